#include "platform/render/Renderer.h"

#include <map>

namespace shell {
namespace {
std::map<std::string, float, std::less<>>& Globals() {
  static std::map<std::string, float, std::less<>> g;
  return g;
}
}  // namespace

void Renderer::CopySettingsTo(Renderer& to) const {
  to.sortingLayerName_ = sortingLayerName_;
  to.sortingOrder_ = sortingOrder_;
  to.material_ = material_;
  to.block_ = block_;
}

std::unique_ptr<Component> SpriteRenderer::CloneComponent() const {
  auto c = std::make_unique<SpriteRenderer>();
  CopySettingsTo(*c);
  c->sprite_ = sprite_;
  c->color_ = color_;
  return c;
}

std::unique_ptr<Component> MeshRenderer::CloneComponent() const {
  auto c = std::make_unique<MeshRenderer>();
  CopySettingsTo(*c);
  return c;
}

std::unique_ptr<Component> MeshFilter::CloneComponent() const {
  auto c = std::make_unique<MeshFilter>();
  if (own_) {
    c->SetSharedMesh(own_.get());
    c->mesh();  // its own copy, made from ours
  } else {
    c->shared_ = shared_;
  }
  return c;
}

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
