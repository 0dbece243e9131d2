#include "ui/ObjectUtil.h"

#include "platform/lua/Lua.h"
#include "ui/ToolExtensions.h"

namespace shell::Lumora {

LUMORA_LUA_BINDING(ObjectUtil) {
  using O = ObjectUtil;
  lua::Class<O>("ObjectUtil", "One-call placement, rotation, scale, parenting, layers and colours of scene objects")
      .Namespace("Lumora")
      .Static("SetActive", static_cast<void (*)(SceneObject*, bool)>(&O::SetActive), "(obj, isActice)")
      .Static("SetActive", static_cast<void (*)(Transform*, bool)>(&O::SetActive), "(trans, isActive)")
      .Static("GetObjectActive", &O::GetObjectActive, "(obj) Active in the hierarchy")
      .Static("GetTransform", &O::GetTransform, "(obj)")
      .Static("GetCameraTran", &O::GetCameraTran, "The main camera's transform")
      .Static("SetCameraPos", &O::SetCameraPos, "(x, y, z) World position of the main camera")
      .Static("LerpCameraPos", &O::LerpCameraPos, "(x, z) One glide step of the main camera")
      .Static("SetObjectTransform", static_cast<void (*)(Transform*, Vector3)>(&O::SetObjectTransform), "(trans, pos)")
      .Static("SetObjectTransform", [](SceneObject* o, Vector3 p) { O::SetObjectTransform(O::GetTransform(o), p); },
              "(obj, pos)")
      .Static("SetObjectTransform", static_cast<void (*)(Transform*, float, float, float)>(&O::SetObjectTransform),
              "(trans, x, y, z) Local position")
      .Static("SetObjectTransform",
              [](SceneObject* o, float x, float y, float z) { O::SetObjectTransform(O::GetTransform(o), x, y, z); },
              "(obj, x, y, z) Local position")
      .Static("SetObjectTransformUp", &O::SetObjectTransformUp, "(obj, x, y, z) Turns the up axis along (x, y, z)")
      .Static("SetObjectRotation", &O::SetObjectRotation, "(trans, x, y, z) World Euler angles")
      .Static("SetObjectEuler", &O::SetObjectEuler, "(trans, x, y, z) Local Euler angles")
      .Static("AddObjectRotation", &O::AddObjectRotation, "(trans, x, y, z)")
      .Static("SetObjectLookRotation", &O::SetObjectLookRotation, "(trans, x, y, z) Looks along (x, y, z)")
      .Static("SetObjectZero", &O::SetObjectZero, "(trans)")
      .Static("TranslateRight", &O::TranslateRight, "(trans, distance)")
      .Static("GetLocalPosition", [](Transform* t) { Vector3 p = O::GetLocalPosition(t); return std::tuple{p.x, p.y, p.z}; },
              "(trans) x, y, z")
      .Static("GetPosition", [](Transform* t) { Vector3 p = O::GetPosition(t); return std::tuple{p.x, p.y, p.z}; },
              "(trans) x, y, z")
      .Static("LogPos", &O::LogPos, "(obj)")
      .Static("SetScale", static_cast<void (*)(SceneObject*, float, float, float)>(&O::SetScale), "(obj, x, y, z)")
      .Static("SetScale", static_cast<void (*)(SceneObject*, float)>(&O::SetScale), "(obj, scale)")
      .Static("SetParent", [](SceneObject* c, SceneObject* p) { O::SetParent(c ? c->transform() : nullptr, p ? p->transform() : nullptr); },
              "(childNode, parent) Keeps the world placement")
      .Static("SetParent", &O::SetParent, "(childTrans, trans)")
      .Static("DestoryObj", &O::DestoryObj, "(obj) At the end of the frame")
      .Static("SetTexture", &O::SetTexture, "(obj, sp)")
      .Static("ReSetSpriteRendererAlpha", &O::ReSetSpriteRendererAlpha, "(sp, Newalpha)")
      .Static("ReSetSpriteRendererColor", &O::ReSetSpriteRendererColor, "(sp, r, g, b, a)")
      .Static("SetMeshUV2", &O::SetMeshUV2, "(trans, x, y)")
      .Static("SetMeshColors", &O::SetMeshColors, "(trans, r, g, b, a)")
      .Static("UpdateMesh",
              [](Mesh* mesh, std::vector<float> vertices, std::vector<int32_t> triangles, std::vector<float> uvs,
                 std::optional<std::vector<float>> colors, std::optional<bool> hasAlpha,
                 std::optional<std::vector<float>> uv2, std::optional<std::vector<float>> uv3) {
                O::UpdateMesh(mesh, vertices, triangles, uvs, colors ? &*colors : nullptr, hasAlpha.value_or(false),
                              uv2 ? &*uv2 : nullptr, uv3 ? &*uv3 : nullptr);
              },
              "(mesh, vertices, triangles, uvs, colors, hasAlpha, uv2, uv3) Rebuilds a mesh from flat arrays")
      .Static("SetObjectLayerMaskInChildren", &O::SetObjectLayerMaskInChildren, "(obj, layerIndex)")
      .Static("SetObjectLayerInChildren", &O::SetObjectLayerInChildren, "(obj, layerName) Sorting layers")
      .Static("SetObjectLayer", &O::SetObjectLayer, "(obj, layerName)")
      .Static("Set3DUIOrder", [](Transform* t, int order) { return O::Set3DUIOrder(t, order); },
              "(trans, order) Numbers the mesh renderers below; returns the next order (ref parameter)")
      .Static("WorldToScreenPos",
              [](Camera* c, float x, float y, float z) { Vector3 s = O::WorldToScreenPos(c, {x, y, z}); return std::tuple{s.x, s.y, s.z}; },
              "(camera, x, y, z) Screen x, y, z (ref parameters)")
      .Static("SetMeshRenderTextureScaleAndOffset",
              [](MeshRenderer* r, Texture2D* t, float sx, float sy, float ox, float oy) {
                O::SetMeshRenderTextureScaleAndOffset(r, t, sx, sy, ox, oy);
              },
              "(meshRenderer, texture, scaleX, scaleY, offsetX, offsetY)")
      .Static("SetObjTextureScaleAndOffset",
              [](SceneObject* o, Texture2D* t, float sx, float sy, float ox, float oy) {
                O::SetObjTextureScaleAndOffset(o, t, sx, sy, ox, oy);
              },
              "(obj, texture, scaleX, scaleY, offsetX, offsetY)")
      .StaticProperty("vec3", [] { return O::vec3; }, "The camera glide target");
}

namespace Extend {
namespace {
using V = lua::LuaValue;
// The array part of a table argument; nil gives an empty list (a null source).
std::vector<V> Items(const V& value) {
  std::vector<V> out;
  if (value.Type() != LUA_TTABLE) return out;
  auto t = value.As<lua::LuaTable>();
  for (size_t i = 1, n = t.Length(); i <= n; ++i) out.push_back(t.Get<V>(static_cast<int64_t>(i)));
  return out;
}
bool IsNull(const V& value) { return value.Type() != LUA_TTABLE; }
}  // namespace

LUMORA_LUA_BINDING(ToolExtensions) {
  using T = ToolExtensions;
  lua::Class<T>("ToolExtensions", "Collection helpers on array tables")
      .Namespace("Lumora.Extend")
      .Static("Shuffle",
              [](lua::LuaTable list) {
                std::vector<V> items = Items(list);
                T::Shuffle(items);
                for (size_t i = 0; i < items.size(); ++i) list.Set(static_cast<int64_t>(i + 1), items[i]);
              },
              "(list) Shuffles in place")
      .Static("KFirstOrDefault", [](V s) { auto v = Items(s); return T::KFirstOrDefault(&v); },
              "(source) First element or nil")
      .Static("KFirst", [](V s, int n) { auto v = Items(s); return T::KFirst(IsNull(s) ? nullptr : &v, n); },
              "(source, num) The first num elements")
      .Static("KLastOrDefault", [](V s) { auto v = Items(s); return T::KLastOrDefault(&v); },
              "(source) Last element or nil")
      .Static("KLast", [](V s, int n) { auto v = Items(s); return T::KLast(IsNull(s) ? nullptr : &v, n); },
              "(source, num) The last num elements in order")
      .Static("KFilter",
              [](V s, lua::LuaFunction test) {
                auto v = Items(s);
                return T::KFilter<V>(&v, [&](const V& e) { return test.Call<bool>(e); });
              },
              "(source, testAction) The elements passing the test")
      .Static("AddRange",
              [](lua::LuaTable set, V items) {
                bool allNew = true;
                for (const V& e : Items(items)) {
                  if (!set.Get<V>(e).IsNil()) allNew = false;
                  else set.Set(e, true);
                }
                return allNew;
              },
              "(set, items) Adds items as keys of the set table; true only when each was new")
      .Static("KToList", [](V s) { return Items(s); }, "(source) A copy")
      .Static("KToArray", [](V s) { return Items(s); }, "(source) A copy")
      .Static("KUnion",
              [](V a, V b, V cmp) {
                if (cmp.Type() != LUA_TFUNCTION) return T::KUnion(Items(a), Items(b));
                auto fn = cmp.As<lua::LuaFunction>();
                return T::KUnion(Items(a), Items(b), [&](const V& x, const V& y) { return fn.Call<bool>(x, y); });
              },
              "(first, second, comparer) first then second without repeats")
      .Static("KJoin", [](std::vector<std::string> s, std::string sp) { return T::KJoin(s, sp); }, "(source, sp)")
      .Static("KContains", [](V s, V value) { return T::KContains(Items(s), value); },
              "(source, value)")
      .Static("SubArray", [](V s, int index, int length) { return T::SubArray(Items(s), index, length); },
              "(data, index, length) 0-based index")
      .Static("SearchCharIndex",
              [](std::string str, int expect, std::string c) {
                if (c.size() != 1) throw std::invalid_argument("SearchCharIndex: c must be one character");
                return T::SearchCharIndex(str, expect, c[0]);
              },
              "(str, expectSearch, c) Index of the expectSearch-th c, or -1");
  lua::Class<CorvelToolExtensions>("CorvelToolExtensions", "Collection helpers")
      .Static("KContains", [](V s, V value) { return T::KContains(Items(s), value); },
              "(source, value)");
}

}  // namespace Extend
}  // namespace shell::Lumora
