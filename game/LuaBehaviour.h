#pragma once
// A scene component bound to one Lua instance table: it forwards the engine's lifecycle
// callbacks to the table's functions and, in its late-frame step, advances the timer shared
// by every such component and runs the timed bundle release when its own interval passed.
// Main thread only.
#include <map>
#include <string>
#include <string_view>

#include "platform/lua/LuaHandle.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

namespace shell {

class SceneObject;

class LuaBehaviour : public Component {
 public:
  // Components made by Create, by template name; may name destroyed components.
  static inline std::map<std::string, Ref<LuaBehaviour>, std::less<>> Behaviours;
  // The last component added to each scene object by AddLuaComponent.
  static inline std::map<ObjectHandle, Ref<LuaBehaviour>, bool (*)(ObjectHandle, ObjectHandle)> BehaviourList{
      [](ObjectHandle a, ObjectHandle b) { return a.index != b.index ? a.index < b.index : a.generation < b.generation; }};
  // Advanced by every component's late-frame step (so once per component per frame).
  static inline float currentTimer = 0;

  LuaBehaviour();

  // Instantiates the template, binds `luaPath` to the instance and records the component
  // under the template name (a name already recorded throws std::invalid_argument after the
  // object was made). Returns the instance; null when the template is missing.
  static SceneObject* Create(std::string_view templateName, std::string_view luaPath);
  // The component on `attach` bound to `luaPath`, adding and binding one when there is none.
  // Errors of the module's New and Awake propagate (lua::Error).
  static LuaBehaviour* AddLuaComponent(SceneObject* attach, std::string_view luaPath);
  static LuaBehaviour* GetBehaviour(std::string_view templateName);
  // Drops every table of the components in BehaviourList and destroys them at once.
  static void DisposeLuaTable();

  std::string LuaPath;
  float lastGcTimer = 0;
  int intervalTimer = 10;
  bool isFocused = true;
  const lua::LuaTable& cacheTable() const { return _cacheTable; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool pause) override;

 private:
  // Binds the table (creation step); nothing while LuaPath is empty.
  void Bind();
  void Release();
  // Calls fn(table, args...) when fn is set; a Lua error is logged and the component stays.
  // False when the call destroyed this component: the caller returns without touching it.
  template <class... A>
  [[nodiscard]] bool Forward(const lua::LuaFunction& fn, const char* what, const A&... args);

  lua::LuaTable _cacheTable;
  lua::LuaFunction luaAwake, luaStart, luaUpdate, luaLateUpdate, luaFixedUpdate, luaOnDestroy, luaChangeFocused,
      luaChangePaused, luaKeyEscape;
};

}  // namespace shell
