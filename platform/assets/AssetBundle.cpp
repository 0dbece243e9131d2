#include "platform/assets/AssetBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/assets/AssetBundleFormat.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/AssetDecoders.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/SkeletonData.h"
#include "platform/assets/TextAsset.h"
#include "platform/base/EngineLog.h"
#include "platform/storage/ZipEntry.h"
#include "platform/base/Text.h"

namespace shell {

namespace fmt = bundle_format;

// Random-access bytes of one bundle, counted from the bundle's first byte.
class BundleSource {
 public:
  virtual ~BundleSource() = default;
  virtual uint64_t size() const = 0;
  virtual bool Read(uint64_t offset, uint8_t* dst, size_t n) = 0;
};

namespace {

class FileSource final : public BundleSource {
 public:
  FileSource(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, uint8_t* dst, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
      ssize_t got = ::pread(fd_, dst, n, static_cast<off_t>(base_ + offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t base_, size_;
};

class MemorySource final : public BundleSource {
 public:
  MemorySource(std::vector<uint8_t> bytes, uint64_t base) : bytes_(std::move(bytes)), base_(base) {}
  uint64_t size() const override { return bytes_.size() - base_; }
  bool Read(uint64_t offset, uint8_t* dst, size_t n) override {
    if (offset > size() || n > size() - offset) return false;
    if (n > 0) std::memcpy(dst, bytes_.data() + base_ + offset, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t base_;
};

// A stored (uncompressed) entry of a zip package, read in place.
class ZipEntrySource final : public BundleSource {
 public:
  ZipEntrySource(zip_t* archive, zip_file_t* file, uint64_t base, uint64_t size)
      : archive_(archive), file_(file), base_(base), size_(size) {}
  ~ZipEntrySource() override {
    zip_fclose(file_);
    zip_discard(archive_);
  }
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, uint8_t* dst, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    if (zip_fseek(file_, static_cast<zip_int64_t>(base_ + offset), SEEK_SET) != 0) return false;
    while (n > 0) {
      zip_int64_t got = zip_fread(file_, dst, n);
      if (got <= 0) return false;
      dst += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  zip_t* archive_;
  zip_file_t* file_;
  uint64_t base_, size_;
};

void OpenError(const std::string& label, const std::string& why) {
  EngineLog::Write(LogType::Error, "AssetBundle: cannot open " + label + ": " + why);
}

std::unique_ptr<BundleSource> OpenZipEntry(const std::string& package, const std::string& entry, uint64_t offset,
                                           std::string& why) {
  int err = 0;
  zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &err);
  if (!archive) {
    why = "package cannot be opened";
    return nullptr;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
  if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE)) {
    zip_discard(archive);
    why = "no entry " + entry + " in the package";
    return nullptr;
  }
  if (offset > st.size) {
    zip_discard(archive);
    why = "offset beyond the end";
    return nullptr;
  }
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    zip_discard(archive);
    why = "entry cannot be read";
    return nullptr;
  }
  bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
  if (stored) return std::make_unique<ZipEntrySource>(archive, file, offset, st.size - offset);
  // Compressed entry: inflate it once into memory.
  zip_fclose(file);
  std::string error;
  auto bytes = ZipEntry::Read(archive, static_cast<zip_uint64_t>(index), fmt::kMaxPayloadSize, &error);
  zip_discard(archive);
  if (!bytes) {
    why = "compressed entry cannot be read: " + error;
    return nullptr;
  }
  return std::make_unique<MemorySource>(std::move(*bytes), offset);
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uLong c = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    uInt chunk = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    c = crc32(c, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(c);
}

using text::Lower;

struct BundleList {
  std::vector<std::unique_ptr<AssetBundle>> open;  // in opening order
  std::unordered_map<uint8_t, AssetBundle::Decoder> decoders;
  AssetBundle::ReferenceResolver resolver;
};
BundleList& Bundles() {
  static BundleList* list = new BundleList();  // outlives static destructors of users
  return *list;
}

template <class T>
AssetBundle::Decoder Simple() {
  return [](AssetBundle&, const AssetBundle::Entry& e, std::span<const uint8_t> p) {
    return AssetBundle::Decoded{T::Decode(e.name, p), {}};
  };
}

const AssetBundle::Decoder* FindDecoder(AssetKind kind) {
  auto& d = Bundles().decoders;
  if (d.empty()) {
    d[uint8_t(AssetKind::Text)] = Simple<TextAsset>();
    d[uint8_t(AssetKind::ObjectTemplate)] = Simple<ObjectTemplate>();
    d[uint8_t(AssetKind::Mesh)] = Simple<Mesh>();
    d[uint8_t(AssetKind::AudioClip)] = Simple<AudioClip>();
    d[uint8_t(AssetKind::AnimationClip)] = Simple<AnimationClip>();
    d[uint8_t(AssetKind::AnimatorController)] = Simple<AnimatorController>();
    d[uint8_t(AssetKind::SkeletonData)] = Simple<SkeletonData>();
    d[uint8_t(AssetKind::BuildManifest)] = Simple<AssetBundleManifest>();
    d[uint8_t(AssetKind::Texture)] = AssetDecoders::Texture;
    d[uint8_t(AssetKind::Sprite)] = AssetDecoders::Sprite;
    d[uint8_t(AssetKind::SpriteAtlas)] = AssetDecoders::SpriteAtlas;
    d[uint8_t(AssetKind::Material)] = AssetDecoders::Material;
  }
  auto it = d.find(uint8_t(kind));
  return it == d.end() ? nullptr : &it->second;
}

}  // namespace

AssetBundle::AssetBundle(std::unique_ptr<BundleSource> source, std::string label)
    : source_(std::move(source)), label_(std::move(label)) {}

AssetBundle::~AssetBundle() = default;

void AssetBundle::SetReferenceResolver(ReferenceResolver resolver) { Bundles().resolver = std::move(resolver); }

Object* AssetBundle::ResolveReference(const std::string& bundle, const std::string& name, AssetKind kind) {
  if (bundle.empty()) return LoadAsset(name, kind);
  auto& r = Bundles().resolver;
  return r ? r(bundle, name, kind) : nullptr;
}

void AssetBundle::SetDecoder(AssetKind kind, Decoder decoder) {
  FindDecoder(kind);  // installs the built-in set first
  Bundles().decoders[uint8_t(kind)] = std::move(decoder);
}

namespace {
std::unique_ptr<BundleSource> OpenPlainFile(const std::string& path, uint64_t offset, std::string& why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0) {
    why = std::string("file cannot be opened: ") + std::strerror(errno);
    return nullptr;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "not a regular file";
    return nullptr;
  }
  if (offset > static_cast<uint64_t>(st.st_size)) {
    ::close(fd);
    why = "offset beyond the end";
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, offset, static_cast<uint64_t>(st.st_size) - offset);
}
}  // namespace

AssetBundle* AssetBundle::LoadFromFile(const std::string& path, uint64_t offset) {
  std::string why;
  std::unique_ptr<BundleSource> source;
  constexpr std::string_view kJar = "jar:file://";
  if (path.find('\0') != std::string::npos) {
    // The file system would take the path only up to the NUL: another file than the one named.
    why = "a NUL byte in the path";
  } else if (path.starts_with(kJar)) {
    size_t bang = path.find("!/");
    if (bang == std::string::npos) {
      OpenError(path, "malformed package URL");
      return nullptr;
    }
    std::string package = path.substr(kJar.size(), bang - kJar.size());
    std::string entry = path.substr(bang + 2);
    struct stat st{};
    if (::stat(package.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // The desktop host's package may be a directory holding the packaged assets.
      if (entry.starts_with("assets/"))
        source = OpenPlainFile(package + "/" + entry.substr(7), offset, why);
      else
        why = "no entry " + entry + " in the package";
    } else {
      source = OpenZipEntry(package, entry, offset, why);
    }
  } else {
    source = OpenPlainFile(path, offset, why);
  }
  if (!source) {
    OpenError(path, why);
    return nullptr;
  }
  return Open(std::move(source), path);
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string label) {
  return Open(std::make_unique<MemorySource>(std::move(bytes), 0), std::move(label));
}

AssetBundle* AssetBundle::Open(std::unique_ptr<BundleSource> source, std::string label) {
  std::unique_ptr<AssetBundle> b(new AssetBundle(std::move(source), std::move(label)));
  std::string why;
  if (!b->ReadTable(why)) {
    OpenError(b->label_, why);
    return nullptr;
  }
  AssetBundle* raw = b.get();
  Bundles().open.push_back(std::move(b));
  return raw;
}

bool AssetBundle::ReadTable(std::string& why) {
  uint8_t header[fmt::kHeaderSize];
  if (source_->size() < fmt::kHeaderSize || !source_->Read(0, header, sizeof header)) {
    why = "truncated header";
    return false;
  }
  if (std::memcmp(header, fmt::kMagic, 4) != 0) {
    why = "not a bundle";
    return false;
  }
  try {
    AssetDataReader h({header, sizeof header});
    h.Raw(4);
    uint16_t version = h.U16();
    h.U16();  // flags, none defined
    uint32_t count = h.U32();
    uint32_t tableSize = h.U32();
    uint64_t dataSize = h.U64();
    uint32_t tableCrc = h.U32();
    uint32_t headerCrc = h.U32();
    if (version != fmt::kVersion) {
      why = "unsupported version " + std::to_string(version);
      return false;
    }
    if (Crc32(header, 28) != headerCrc) {
      why = "header checksum mismatch";
      return false;
    }
    if (count > fmt::kMaxEntries || tableSize > fmt::kMaxTableSize ||
        static_cast<uint64_t>(count) * fmt::kMinEntrySize > tableSize) {
      why = "impossible table size";
      return false;
    }
    uint64_t available = source_->size() - fmt::kHeaderSize;
    if (tableSize > available || dataSize > available - tableSize) {
      why = "truncated bundle";
      return false;
    }
    dataStart_ = fmt::kHeaderSize + uint64_t(tableSize);
    std::vector<uint8_t> table(tableSize);
    if (!source_->Read(fmt::kHeaderSize, table.data(), table.size())) {
      why = "table unreadable";
      return false;
    }
    if (Crc32(table.data(), table.size()) != tableCrc) {
      why = "table checksum mismatch";
      return false;
    }
    AssetDataReader t(table);
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      Entry e;
      uint16_t nameLen = t.U16();
      if (nameLen == 0 || nameLen > fmt::kMaxNameLength) throw AssetDataError("bad name length");
      auto name = t.Raw(nameLen);
      e.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
      for (char c : e.name)
        if (c == '\0' || (c >= 'A' && c <= 'Z')) throw AssetDataError("name not in lower case: " + e.name);
      uint8_t kind = t.U8();
      if (!IsKnownAssetKind(kind)) throw AssetDataError("unknown asset kind " + std::to_string(kind));
      e.kind = static_cast<AssetKind>(kind);
      t.U8();  // reserved
      e.offset = t.U64();
      e.size = t.U64();
      e.crc = t.U32();
      if (e.offset > dataSize || e.size > dataSize - e.offset)
        throw AssetDataError("asset " + e.name + " lies outside the data");
      if (!entries_.empty()) {
        const Entry& prev = entries_.back();
        if (std::tie(prev.name, prev.kind) >= std::tie(e.name, e.kind))
          throw AssetDataError("table not sorted or not unique at " + e.name);
      }
      entries_.push_back(std::move(e));
    }
    t.ExpectEnd();
  } catch (const AssetDataError& e) {
    why = std::string("bad table: ") + e.what();
    entries_.clear();
    return false;
  }
  return true;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (auto& b : Bundles().open) out.push_back(b.get());
  return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Unload removes the bundle from the list; work on a snapshot of handles.
  std::vector<Ref<AssetBundle>> all;
  for (auto& b : Bundles().open) all.emplace_back(b.get());
  for (auto& r : all)
    if (AssetBundle* b = r.Get()) b->Unload(unloadAllObjects);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const Entry& e : entries_)
    if (names.empty() || names.back() != e.name) names.push_back(e.name);
  return names;
}

bool AssetBundle::Contains(std::string_view name) const {
  std::string n = Lower(name);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), n,
                             [](const Entry& e, const std::string& k) { return e.name < k; });
  return it != entries_.end() && it->name == n;
}

const AssetBundle::Entry* AssetBundle::Find(std::string_view name, AssetKind kind) const {
  std::string n = Lower(name);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), std::tie(n, kind), [](const Entry& e, const auto& k) {
    return std::tie(e.name, e.kind) < k;
  });
  return it != entries_.end() && it->name == n && it->kind == kind ? &*it : nullptr;
}

std::optional<std::vector<uint8_t>> AssetBundle::ReadPayload(const Entry& e) {
  if (e.size > fmt::kMaxPayloadSize) {
    EngineLog::Write(LogType::Error, "AssetBundle " + label_ + ": asset " + e.name + " too large");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(e.size);
  if (!source_->Read(dataStart_ + e.offset, bytes.data(), bytes.size())) {
    EngineLog::Write(LogType::Error, "AssetBundle " + label_ + ": asset " + e.name + " unreadable");
    return std::nullopt;
  }
  if (Crc32(bytes.data(), bytes.size()) != e.crc) {
    EngineLog::Write(LogType::Error, "AssetBundle " + label_ + ": asset " + e.name + " damaged (checksum mismatch)");
    return std::nullopt;
  }
  return bytes;
}

Object* AssetBundle::LoadAsset(std::string_view name, AssetKind kind) {
  const Entry* e = Find(name, kind);
  if (!e) return nullptr;
  auto key = std::make_pair(e->name, kind);
  if (auto it = loaded_.find(key); it != loaded_.end()) {
    if (Object* a = it->second.Get()) return a;
    loaded_.erase(it);
  }
  const Decoder* decode = FindDecoder(kind);
  if (!decode) {
    EngineLog::Write(LogType::Error, std::string("AssetBundle: no decoder for ") + AssetKindName(kind));
    return nullptr;
  }
  auto payload = ReadPayload(*e);
  if (!payload) return nullptr;
  Decoded decoded;
  const Entry entry = *e;  // a decoder may load sibling assets
  try {
    decoded = (*decode)(*this, entry, *payload);
  } catch (const AssetDataError& err) {
    EngineLog::Write(LogType::Error, "AssetBundle " + label_ + ": asset " + entry.name + " (" + AssetKindName(kind) +
                                         ") malformed: " + err.what());
    return nullptr;
  }
  if (!decoded.object) return nullptr;
  Object* raw = AssetStore::Adopt(std::move(decoded.object), true);
  AssetStore::SetHeldByBundle(raw, true);
  for (Object* used : decoded.uses) AssetStore::MarkUses(raw, used);
  loaded_.emplace(std::move(key), Ref<Object>(raw));
  return raw;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  for (auto& [key, ref] : loaded_) {
    Object* a = ref.Get();
    if (!a) continue;
    if (unloadAllLoadedObjects)
      AssetStore::Unload(a);
    else
      AssetStore::SetHeldByBundle(a, false);
  }
  loaded_.clear();
  auto& open = Bundles().open;
  auto it = std::find_if(open.begin(), open.end(), [this](auto& p) { return p.get() == this; });
  if (it != open.end()) {
    std::unique_ptr<AssetBundle> self = std::move(*it);
    open.erase(it);
  }  // `this` is gone here
}

}  // namespace shell
