#pragma once
// One-call helpers for the scripts to place, turn, scale, parent, layer and colour scene
// objects and to rebuild meshes. Stateless apart from reusable scratch lists. Angles are in
// degrees. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"

namespace shell::Lumora {

class ObjectUtil {
 public:
  static void SetActive(SceneObject* obj, bool isActive);
  static void SetActive(Transform* trans, bool isActive);
  static bool GetObjectActive(SceneObject* obj);
  static Transform* GetTransform(SceneObject* obj);
  static Transform* GetCameraTran();
  static void SetCameraPos(float x, float y, float z);
  // Glides the main camera toward (x, its height, z) by clamp(frame time * 5, 0, 1).
  static void LerpCameraPos(float x, float z);
  static void SetObjectTransform(Transform* trans, Vector3 pos);
  static void SetObjectTransform(Transform* trans, float x, float y, float z);
  static void SetObjectTransformUp(SceneObject* obj, float x, float y, float z);
  static void SetObjectRotation(Transform* trans, float x, float y, float z);
  static void SetObjectEuler(Transform* trans, float x, float y, float z);
  static void AddObjectRotation(Transform* trans, float x, float y, float z);
  static void SetObjectLookRotation(Transform* trans, float x, float y, float z);
  static void SetObjectZero(Transform* trans);
  static void TranslateRight(Transform* trans, float distance);
  static Vector3 GetLocalPosition(Transform* trans);
  static Vector3 GetPosition(Transform* trans);
  static void LogPos(SceneObject* obj);
  static void SetScale(SceneObject* obj, float x, float y, float z);
  static void SetScale(SceneObject* obj, float scale);
  static void SetParent(Transform* child, Transform* parent);
  static void DestoryObj(SceneObject* obj);
  static void SetTexture(SceneObject* obj, Sprite* sp);
  static void ReSetSpriteRendererAlpha(SpriteRenderer* sp, float newAlpha);
  static void ReSetSpriteRendererColor(SpriteRenderer* sp, float r, float g, float b, float a);
  static void SetMeshUV2(Transform* trans, float x, float y);
  static void SetMeshColors(Transform* trans, float r, float g, float b, float a);
  static void UpdateMesh(Mesh* mesh, const std::vector<float>& vertices, const std::vector<int32_t>& triangles,
                         const std::vector<float>& uvs, const std::vector<float>* colors, bool hasAlpha,
                         const std::vector<float>* uv2, const std::vector<float>* uv3);
  static void SetObjectLayerMaskInChildren(SceneObject* obj, int layerIndex);
  static void SetObjectLayerInChildren(SceneObject* obj, const std::string& layerName);
  static void SetObjectLayer(SceneObject* obj, const std::string& layerName);
  // Numbers the mesh renderers below `trans` depth first from `order`; returns one past the last.
  static int Set3DUIOrder(Transform* trans, int order);
  static Vector3 WorldToScreenPos(Camera* camera, Vector3 world);
  static void SetMeshRenderTextureScaleAndOffset(MeshRenderer* meshRenderer, Texture* texture, float scaleX,
                                                 float scaleY, float offsetX, float offsetY);
  static void SetObjTextureScaleAndOffset(SceneObject* obj, Texture* texture, float scaleX, float scaleY,
                                          float offsetX, float offsetY);

  static Vector3 vec3;  // the camera glide target
};

}  // namespace shell::Lumora
