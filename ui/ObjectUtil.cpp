#include "ui/ObjectUtil.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Time.h"

namespace shell::Lumora {
namespace {
template <class T>
T* Need(T* p, const char* what) {
  if (!p) throw std::invalid_argument(std::string("null reference: ") + what + " is nil");
  return p;
}
std::string Text(Vector3 v) { return FormatText("({0:F2}, {1:F2}, {2:F2})", v.x, v.y, v.z); }

// This object and every descendant, inactive ones included, depth first.
void Collect(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (size_t i = 0; i < o->childCount(); ++i) Collect(o->GetChild(i), out);
}

void Number(Transform* t, int& order) {
  for (size_t i = 0; i < t->childCount(); ++i) {
    Transform* child = t->GetChild(i);
    if (auto* r = child->GetComponent<MeshRenderer>()) r->SetSortingOrder(order++);
    Number(child, order);
  }
}

std::vector<Vector2> Pairs(const std::vector<float>& f) {
  std::vector<Vector2> out(f.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = {f[2 * i], f[2 * i + 1]};
  return out;
}
}  // namespace

Vector3 ObjectUtil::vec3;

void ObjectUtil::SetActive(SceneObject* obj, bool isActive) { Need(obj, "obj")->SetActive(isActive); }
void ObjectUtil::SetActive(Transform* trans, bool isActive) { Need(trans, "trans")->sceneObject()->SetActive(isActive); }
bool ObjectUtil::GetObjectActive(SceneObject* obj) { return Need(obj, "obj")->activeInHierarchy(); }
Transform* ObjectUtil::GetTransform(SceneObject* obj) { return Need(obj, "obj")->transform(); }

Transform* ObjectUtil::GetCameraTran() {
  Camera* c = Camera::main();
  return c ? c->transform() : nullptr;
}

void ObjectUtil::SetCameraPos(float x, float y, float z) {
  Camera* c = Need(Camera::main(), "the main camera");
  Log::Debug("main camera {0} at {1}", c->sceneObject()->name(), Text(c->transform()->position()));
  c->transform()->SetPosition({x, y, z});
}

void ObjectUtil::LerpCameraPos(float x, float z) {
  Camera* c = Need(Camera::main(), "the main camera");
  Vector3 p = c->transform()->position();
  vec3 = {x, p.y, z};
  c->transform()->SetPosition(Vector3::Lerp(p, vec3, std::clamp(Time::deltaTime() * 5, 0.0f, 1.0f)));
}

void ObjectUtil::SetObjectTransform(Transform* trans, Vector3 pos) { Need(trans, "trans")->SetLocalPosition(pos); }
void ObjectUtil::SetObjectTransform(Transform* trans, float x, float y, float z) { SetObjectTransform(trans, {x, y, z}); }

void ObjectUtil::SetObjectTransformUp(SceneObject* obj, float x, float y, float z) {
  Transform* t = Need(obj, "obj")->transform();
  t->SetRotation(Quaternion::FromToRotation({0, 1, 0}, {x, y, z}));
}

void ObjectUtil::SetObjectRotation(Transform* trans, float x, float y, float z) {
  Need(trans, "trans")->SetRotation(Quaternion::Euler(x, y, z));
}
void ObjectUtil::SetObjectEuler(Transform* trans, float x, float y, float z) {
  Need(trans, "trans")->SetLocalEulerAngles({x, y, z});
}
void ObjectUtil::AddObjectRotation(Transform* trans, float x, float y, float z) {
  Vector3 e = Need(trans, "trans")->eulerAngles();
  trans->SetRotation(Quaternion::Euler(e + Vector3{x, y, z}));
}
void ObjectUtil::SetObjectLookRotation(Transform* trans, float x, float y, float z) {
  Need(trans, "trans")->SetLocalRotation(Quaternion::LookRotation({x, y, z}, {0, 1, 0}));
}
void ObjectUtil::SetObjectZero(Transform* trans) {
  Need(trans, "trans")->SetLocalPosition({});
  trans->SetLocalScale(Vector3::One());
  trans->SetLocalEulerAngles({});
}
void ObjectUtil::TranslateRight(Transform* trans, float distance) {
  Need(trans, "trans");
  trans->SetLocalPosition(trans->localPosition() + trans->rotation() * Vector3{1, 0, 0} * distance);
}
Vector3 ObjectUtil::GetLocalPosition(Transform* trans) { return Need(trans, "trans")->localPosition(); }
Vector3 ObjectUtil::GetPosition(Transform* trans) { return Need(trans, "trans")->position(); }
void ObjectUtil::LogPos(SceneObject* obj) { Log::Debug("{0} at {1}", Need(obj, "obj")->name(), Text(obj->transform()->position())); }
void ObjectUtil::SetScale(SceneObject* obj, float x, float y, float z) { Need(obj, "obj")->transform()->SetLocalScale({x, y, z}); }
void ObjectUtil::SetScale(SceneObject* obj, float scale) { SetScale(obj, scale, scale, scale); }
void ObjectUtil::SetParent(Transform* child, Transform* parent) { Need(child, "childTrans")->SetParent(parent, true); }
void ObjectUtil::DestoryObj(SceneObject* obj) { SceneObject::Destroy(Need(obj, "obj")); }

void ObjectUtil::SetTexture(SceneObject* obj, Sprite* sp) {
  auto* r = Need(obj, "obj")->GetComponent<SpriteRenderer>();
  Need(r, "the object's SpriteRenderer")->SetSprite(sp);
}

void ObjectUtil::ReSetSpriteRendererAlpha(SpriteRenderer* sp, float newAlpha) {
  Color c = Need(sp, "sp")->color();
  c.a = newAlpha;
  sp->SetColor(c);
}
void ObjectUtil::ReSetSpriteRendererColor(SpriteRenderer* sp, float r, float g, float b, float a) {
  Need(sp, "sp")->SetColor({r, g, b, a});
}

void ObjectUtil::SetMeshUV2(Transform* trans, float x, float y) {
  auto* f = Need(trans, "trans")->GetComponent<MeshFilter>();
  if (!f) {
    EngineLog::Write(LogType::Error, "not found MeshFilter component");
    return;
  }
  Mesh* m = f->mesh();
  m->uv2.assign(m->vertices.size(), {x, y});
}

void ObjectUtil::SetMeshColors(Transform* trans, float r, float g, float b, float a) {
  auto* f = Need(trans, "trans")->GetComponent<MeshFilter>();
  if (!f) {
    EngineLog::Write(LogType::Error, "not found MeshFilter component");
    return;
  }
  Mesh* m = f->mesh();
  m->colors.assign(m->vertices.size(), {r, g, b, a});
}

void ObjectUtil::UpdateMesh(Mesh* mesh, const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                            const std::vector<float>& uvs, const std::vector<float>* colors, bool hasAlpha,
                            const std::vector<float>* uv2, const std::vector<float>* uv3) {
  Need(mesh, "mesh")->Clear();
  size_t n = vertices.size() / 3;
  for (int32_t t : triangles)
    if (t < 0 || static_cast<size_t>(t) >= n) throw std::invalid_argument("UpdateMesh: triangle index outside the vertices");
  mesh->vertices.resize(n);
  for (size_t i = 0; i < n; ++i) mesh->vertices[i] = {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
  mesh->triangles = triangles;
  mesh->uv = Pairs(uvs);
  if (colors && !colors->empty()) {
    size_t k = hasAlpha ? 4 : 3;
    for (size_t i = 0; i + k <= colors->size(); i += k)
      mesh->colors.push_back({(*colors)[i], (*colors)[i + 1], (*colors)[i + 2], hasAlpha ? (*colors)[i + 3] : 1.0f});
  }
  if (uv2 && !uv2->empty()) mesh->uv2 = Pairs(*uv2);
  if (uv3 && !uv3->empty()) mesh->uv3 = Pairs(*uv3);
}

void ObjectUtil::SetObjectLayerMaskInChildren(SceneObject* obj, int layerIndex) {
  std::vector<SceneObject*> all;
  Collect(Need(obj, "obj"), all);
  for (SceneObject* o : all) o->SetLayer(layerIndex);
}

void ObjectUtil::SetObjectLayerInChildren(SceneObject* obj, const std::string& layerName) {
  std::vector<SceneObject*> all;
  Collect(Need(obj, "obj"), all);
  for (SceneObject* o : all)
    for (auto* r : o->GetComponents<MeshRenderer>()) r->SetSortingLayerName(layerName);
  for (SceneObject* o : all)
    for (auto* r : o->GetComponents<SpriteRenderer>()) r->SetSortingLayerName(layerName);
}

void ObjectUtil::SetObjectLayer(SceneObject* obj, const std::string& layerName) {
  if (auto* m = Need(obj, "obj")->GetComponent<MeshRenderer>()) m->SetSortingLayerName(layerName);
  if (auto* s = obj->GetComponent<SpriteRenderer>()) s->SetSortingLayerName(layerName);
}

int ObjectUtil::Set3DUIOrder(Transform* trans, int order) {
  Number(Need(trans, "trans"), order);
  return order;
}

Vector3 ObjectUtil::WorldToScreenPos(Camera* camera, Vector3 world) { return Need(camera, "camera")->WorldToScreenPoint(world); }

void ObjectUtil::SetMeshRenderTextureScaleAndOffset(MeshRenderer* meshRenderer, Texture* texture, float scaleX,
                                                    float scaleY, float offsetX, float offsetY) {
  MaterialPropertyBlock block;
  Need(meshRenderer, "meshRenderer")->GetPropertyBlock(block);
  if (texture) block.SetTexture("_MainTex", texture);
  if (scaleX != 0 && scaleY != 0) block.SetVector4("_MainTex_ST", {scaleX, scaleY, offsetX, offsetY});
  meshRenderer->SetPropertyBlock(block);
}

void ObjectUtil::SetObjTextureScaleAndOffset(SceneObject* obj, Texture* texture, float scaleX, float scaleY,
                                             float offsetX, float offsetY) {
  auto* r = Need(obj, "obj")->GetComponentInChildren<MeshRenderer>(true);
  SetMeshRenderTextureScaleAndOffset(Need(r, "the object's MeshRenderer"), texture, scaleX, scaleY, offsetX, offsetY);
}

}  // namespace shell::Lumora
