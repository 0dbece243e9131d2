#include "ui/FUIController.h"

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "platform/lua/Lua.h"
#include "platform/ui/UiPackage.h"

namespace shell {
namespace {

lua::LuaFunction FunctionField(const lua::LuaTable& t, const char* name) {
  if (!t.Valid()) return {};
  lua::LuaValue v = t.Get<lua::LuaValue>(name);
  return v.Type() == LUA_TFUNCTION ? v.As<lua::LuaFunction>() : lua::LuaFunction();
}

// Calls fn(args...) from a list of values; errors are logged with the step's name.
void CallWith(const lua::LuaFunction& fn, const std::vector<lua::LuaValue>& args, const char* step) {
  if (!fn.Valid()) return;
  lua_State* L = fn.State();
  int base = lua_gettop(L);
  if (!lua_checkstack(L, int(args.size()) + 4)) {
    Log::Error("FUIController.{0}: Lua stack overflow", step);
    return;
  }
  lua_pushcfunction(L, [](lua_State* s) -> int {
    luaL_traceback(s, s, lua_tostring(s, 1), 1);
    return 1;
  });
  int handler = lua_gettop(L);
  fn.Push(L);
  for (auto& a : args) a.Push(L);
  if (lua_pcall(L, int(args.size()), 0, handler) != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    Log::Error("FUIController.{0}: {1}", step, msg ? msg : "error object is not a string");
  }
  lua_settop(L, base);
}

}  // namespace

FUIController::FUIController(std::string pkgName, std::string uiName, bool isFull)
    : _pkgName(std::move(pkgName)), _isFull(isFull) {
  const std::string full = uiName;
  auto slash = uiName.rfind('/');
  _uiName = slash == std::string::npos ? uiName : uiName.substr(slash + 1);
  SetName(_uiName);
  _luaTable = LuaModule::Instance().CreateByNew("UI/" + _pkgName + "/" + full, this);
  luaOnInit = FunctionField(_luaTable, "OnInit");
  luaOnOpen = FunctionField(_luaTable, "OnOpen");
  luaOnClose = FunctionField(_luaTable, "OnClose");
  luaDoOpenAnim = FunctionField(_luaTable, "DoOpenAnim");
  luaDoCloseAnim = FunctionField(_luaTable, "DoCloseAnim");
}

FUIController::~FUIController() = default;

void FUIController::SetArgs(std::vector<lua::LuaValue> args) {
  _lastOnOpenArgs.clear();
  _lastOnOpenArgs.push_back(_luaTable);
  for (auto& a : args) _lastOnOpenArgs.push_back(std::move(a));
}

void FUIController::OnInit() {
  UiObject* content = UiPackage::CreateObject(_pkgName, _uiName);
  auto* pane = dynamic_cast<UiComponent*>(content);
  if (!pane) {
    if (content) content->Dispose();
    Log::Error("FUIController: no component {0} in package {1}", _uiName, _pkgName);
  } else {
    SetContentPane(pane);
    if (_luaTable.Valid())
      for (size_t i = 0; i < pane->numChildren(); ++i) {
        UiObject* child = pane->GetChildAt(i);
        if (child->name().starts_with("_")) _luaTable.Set(child->name(), child);
      }
  }
  CallWith(luaOnInit, {_luaTable}, "OnInit");
  if (_isFull) MakeFullScreen();
  if (pane && _isFull) pane->SetSize(width(), height());
}

void FUIController::OnShown() { CallWith(luaOnOpen, _lastOnOpenArgs, "OnOpen"); }

void FUIController::OnHide() {
  CallWith(luaOnClose, {_luaTable}, "OnClose");
  UiWindow::OnHide();
}

void FUIController::DoShowAnimation() {
  CallWith(luaDoOpenAnim, _lastOnOpenArgs, "DoOpenAnim");
  OnShown();
}

void FUIController::DoHideAnimation() {
  CallWith(luaDoCloseAnim, {_luaTable}, "DoCloseAnim");
  HideImmediately();
}

void FUIController::Release() {
  _luaTable.Reset();
  luaOnInit.Reset();
  luaOnOpen.Reset();
  luaOnClose.Reset();
  luaDoOpenAnim.Reset();
  luaDoCloseAnim.Reset();
  _lastOnOpenArgs.clear();
}

void FUIController::OnDispose() { Release(); }

void FUIController::DisposeController() {
  Release();
  Dispose();
}

}  // namespace shell
