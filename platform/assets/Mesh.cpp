#include "platform/assets/Mesh.h"

#include "platform/assets/AssetData.h"

namespace shell {

std::vector<uint8_t> Mesh::Encode() const {
  AssetDataWriter w;
  w.U32(static_cast<uint32_t>(vertices.size()));
  for (auto v : vertices) w.Vec3(v);
  w.U32(static_cast<uint32_t>(uv.size()));
  for (auto v : uv) w.Vec2(v);
  w.U32(static_cast<uint32_t>(triangles.size()));
  for (auto i : triangles) w.I32(i);
  return w.Take();
}

std::unique_ptr<Mesh> Mesh::Decode(const std::string& name, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto m = std::make_unique<Mesh>();
  m->SetName(name);
  uint32_t n = r.Count(12);
  m->vertices.reserve(n);
  for (uint32_t i = 0; i < n; ++i) m->vertices.push_back(r.Vec3());
  uint32_t u = r.Count(8);
  if (u != 0 && u != n) throw AssetDataError("uv count differs from the vertex count");
  m->uv.reserve(u);
  for (uint32_t i = 0; i < u; ++i) m->uv.push_back(r.Vec2());
  uint32_t k = r.Count(4);
  if (k % 3 != 0) throw AssetDataError("triangle index count not a multiple of 3");
  m->triangles.reserve(k);
  for (uint32_t i = 0; i < k; ++i) {
    int32_t idx = r.I32();
    if (idx < 0 || static_cast<uint32_t>(idx) >= n) throw AssetDataError("triangle index out of range");
    m->triangles.push_back(idx);
  }
  r.ExpectEnd();
  return m;
}

}  // namespace shell
