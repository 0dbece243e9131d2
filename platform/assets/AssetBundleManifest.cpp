#include "platform/assets/AssetBundleManifest.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/assets/AssetData.h"

namespace shell {

const AssetBundleManifest::Info* AssetBundleManifest::Lookup(std::string_view bundle) const {
  auto it = std::lower_bound(names_.begin(), names_.end(), bundle);
  if (it == names_.end() || *it != bundle) return nullptr;
  return &infos_[static_cast<size_t>(it - names_.begin())];
}

std::vector<std::string> AssetBundleManifest::Names(const std::vector<uint32_t>& idx) const {
  std::vector<std::string> out;
  out.reserve(idx.size());
  for (uint32_t i : idx) out.push_back(names_[i]);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const { return names_; }

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const Info* i = Lookup(bundle);
  return i ? Names(i->direct) : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  const Info* i = Lookup(bundle);
  return i ? Names(i->all) : std::vector<std::string>{};
}

std::unique_ptr<AssetBundleManifest> AssetBundleManifest::FromDirect(
    const std::map<std::string, std::vector<std::string>>& direct) {
  auto m = std::make_unique<AssetBundleManifest>();
  for (auto& [name, deps] : direct) m->names_.push_back(name);
  auto index = [&](const std::string& n) -> uint32_t {
    auto it = std::lower_bound(m->names_.begin(), m->names_.end(), n);
    if (it == m->names_.end() || *it != n) throw std::invalid_argument("dependency '" + n + "' is not a listed bundle");
    return static_cast<uint32_t>(it - m->names_.begin());
  };
  m->infos_.resize(m->names_.size());
  size_t k = 0;
  for (auto& [name, deps] : direct) {
    Info& info = m->infos_[k];
    uint32_t self = static_cast<uint32_t>(k++);
    for (auto& d : deps) {
      uint32_t di = index(d);
      if (di != self && std::find(info.direct.begin(), info.direct.end(), di) == info.direct.end())
        info.direct.push_back(di);
    }
    std::vector<bool> seen(m->names_.size(), false);
    seen[self] = true;
    std::function<void(uint32_t)> walk = [&](uint32_t b) {
      for (auto& d : direct.at(m->names_[b])) {
        uint32_t di = index(d);
        if (seen[di]) continue;
        seen[di] = true;
        info.all.push_back(di);
        walk(di);
      }
    };
    walk(self);
  }
  return m;
}

std::vector<uint8_t> AssetBundleManifest::Encode() const {
  AssetDataWriter w;
  w.U32(static_cast<uint32_t>(names_.size()));
  for (size_t i = 0; i < names_.size(); ++i) {
    w.String(names_[i]);
    w.U32(static_cast<uint32_t>(infos_[i].direct.size()));
    for (uint32_t d : infos_[i].direct) w.U32(d);
    w.U32(static_cast<uint32_t>(infos_[i].all.size()));
    for (uint32_t d : infos_[i].all) w.U32(d);
  }
  return w.Take();
}

std::unique_ptr<AssetBundleManifest> AssetBundleManifest::Decode(const std::string& name,
                                                                 std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto m = std::make_unique<AssetBundleManifest>();
  m->SetName(name);
  uint32_t n = r.Count(12);
  auto indices = [&](uint32_t self) {
    uint32_t c = r.Count(4);
    std::vector<uint32_t> out;
    out.reserve(c);
    for (uint32_t i = 0; i < c; ++i) {
      uint32_t v = r.U32();
      if (v >= n || v == self) throw AssetDataError("bad dependency index");
      out.push_back(v);
    }
    return out;
  };
  for (uint32_t i = 0; i < n; ++i) {
    m->names_.push_back(r.String());
    if (m->names_.back().empty() || (i > 0 && m->names_[i - 1] >= m->names_[i]))
      throw AssetDataError("bundle names not sorted or not unique");
    Info info;
    info.direct = indices(i);
    info.all = indices(i);
    m->infos_.push_back(std::move(info));
  }
  r.ExpectEnd();
  return m;
}

}  // namespace shell
