#pragma once
// A triangle mesh: vertex positions, optional texture coordinates, triangle indices.
#include <span>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/base/Math.h"

namespace shell {

class Mesh final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Mesh;
  AssetKind kind() const override { return kKind; }

  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;          // empty or one per vertex
  std::vector<int32_t> triangles;   // three vertex indices per triangle
  // Per-vertex colours and second and third texture coordinates; built at run time, not
  // part of the stored payload.
  std::vector<Color> colors;
  std::vector<Vector2> uv2, uv3;

  void Clear() {
    vertices.clear();
    uv.clear();
    triangles.clear();
    colors.clear();
    uv2.clear();
    uv3.clear();
  }

  // Payload: u32 n + n Vec3, u32 m + m Vec2 (m is 0 or n), u32 k + k i32 (k % 3 == 0,
  // each index < n). Decode throws AssetDataError for anything else.
  std::vector<uint8_t> Encode() const;
  static std::unique_ptr<Mesh> Decode(const std::string& name, std::span<const uint8_t> payload);
};

}  // namespace shell
