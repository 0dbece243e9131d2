#include "ui/FUIController.h"

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "platform/base/CallOut.h"
#include "platform/lua/Lua.h"
#include "platform/ui/UiPackage.h"

namespace shell {
namespace {

lua::LuaFunction FunctionField(const lua::LuaTable& t, const char* name) {
  if (!t.Valid()) return {};
  lua::LuaValue v = t.Get<lua::LuaValue>(name);
  return v.Type() == LUA_TFUNCTION ? v.As<lua::LuaFunction>() : lua::LuaFunction();
}

// Calls fn(args...) from a list of values; errors are logged with the step's name. The step
// may dispose the window: false then, and the caller touches nothing of it.
bool CallWith(const Ref<FUIController>& window, lua::LuaFunction fn, std::vector<lua::LuaValue> args,
              const char* step) {
  if (!fn.Valid()) return static_cast<bool>(window);
  return CallOut(
      window, [step] { return std::string("FUIController.") + step; },
      [](const lua::LuaFunction& f, const std::vector<lua::LuaValue>& values) { f.Call(lua::Spread<lua::LuaValue>{values}); },
      std::move(fn), std::move(args));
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
  if (!CallWith(Ref<FUIController>(this), luaOnInit, {_luaTable}, "OnInit")) return;
  if (_isFull) MakeFullScreen();
  if (pane && _isFull) pane->SetSize(width(), height());
}

void FUIController::OnShown() { (void)CallWith(Ref<FUIController>(this), luaOnOpen, _lastOnOpenArgs, "OnOpen"); }

void FUIController::OnHide() {
  if (!CallWith(Ref<FUIController>(this), luaOnClose, {_luaTable}, "OnClose")) return;
  UiWindow::OnHide();
}

void FUIController::DoShowAnimation() {
  if (!CallWith(Ref<FUIController>(this), luaDoOpenAnim, _lastOnOpenArgs, "DoOpenAnim")) return;
  OnShown();
}

void FUIController::DoHideAnimation() {
  if (!CallWith(Ref<FUIController>(this), luaDoCloseAnim, {_luaTable}, "DoCloseAnim")) return;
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
