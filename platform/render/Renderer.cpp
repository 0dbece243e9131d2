#include "platform/render/Renderer.h"

#include <map>

namespace shell {
namespace {
std::map<std::string, float, std::less<>>& Globals() {
  static std::map<std::string, float, std::less<>> g;
  return g;
}
}  // namespace

Mesh* MeshFilter::mesh() {
  if (!own_) {
    own_ = std::make_unique<Mesh>();
    if (Mesh* s = shared_.Get()) {
      own_->vertices = s->vertices;
      own_->uv = s->uv;
      own_->triangles = s->triangles;
      own_->colors = s->colors;
      own_->uv2 = s->uv2;
      own_->uv3 = s->uv3;
      own_->SetName(s->name());
    }
    shared_ = own_.get();
  }
  return own_.get();
}

void Shader::SetGlobalFloat(std::string_view name, float value) { Globals()[std::string(name)] = value; }

float Shader::GetGlobalFloat(std::string_view name) {
  auto it = Globals().find(name);
  return it == Globals().end() ? 0 : it->second;
}

void Shader::ClearGlobals() { Globals().clear(); }

}  // namespace shell
