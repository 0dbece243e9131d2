#include "platform/lua/Lua.h"
#include "platform/ui/UiObject.h"
#include "ui/FUIController.h"

namespace shell {
namespace {

// SetArgs(...): any number of values of any type. Raw: errors are raised after leaving the
// catch block.
int SetArgs(lua_State* L) {
  std::string error;
  try {
    FUIController* self = lua::detail::GetObject<FUIController>(L, 1, false);
    std::vector<lua::LuaValue> args;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i) args.push_back(lua::LuaValue::FromStack(L, i));
    self->SetArgs(std::move(args));
    return 0;
  } catch (const std::exception& e) {
    error = std::string("FUIController.SetArgs: ") + e.what();
  }
  // Raised from a message kept outside this frame: the longjmp skips our destructors.
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

}  // namespace

LUMORA_LUA_BINDING(FUIController) {
  lua::Class<FUIController>("FUIController", "A UI window whose behaviour is a Lua table of module UI/<pkg>/<name>")
      .Base<UiWindow>()
      .Constructor([](const std::string& pkgName, const std::string& uiName, bool isFull) {
                     return UiObject::Create<FUIController>(pkgName, uiName, isFull);
                   },
                   "(pkgName, uiName, isFull) Requires UI/<pkgName>/<uiName> and makes its instance")
      .RawMethod("SetArgs", &SetArgs, "(...: any) Arguments of the next OnOpen and DoOpenAnim, after the instance")
      .Method("Dispose", &FUIController::DisposeController, "Releases the instance table and disposes the window")
      .Property("_luaTable", [](FUIController& c) { return c._luaTable; })
      .Field("key", &FUIController::key)
      .Field("uiType", &FUIController::uiType);
}

}  // namespace shell
