#pragma once
// A UI window whose behaviour is a Lua table: the module "UI/<pkgName>/<uiName>" makes the
// instance with its New(window), and the instance's OnInit, OnOpen, OnClose, DoOpenAnim and
// DoCloseAnim run at the window's steps. Script errors in those steps are logged, not
// raised (the steps run from frames as well as from scripts). Main thread only.
#include <string>
#include <vector>

#include "platform/lua/LuaHandle.h"
#include "platform/ui/UiButton.h"

namespace shell {

class FUIController : public UiWindow {
 public:
  // Requires the module "UI/" + pkgName + "/" + uiName and creates the instance table;
  // the component is the last "/"-separated segment of uiName. Throws lua::Error when the
  // module fails to load.
  FUIController(std::string pkgName, std::string uiName, bool isFull);
  ~FUIController() override;

  // Arguments for the next OnOpen and DoOpenAnim: the instance table, then `args`. Until
  // the first call OnOpen gets no arguments at all.
  void SetArgs(std::vector<lua::LuaValue> args);
  // Releases the instance table and the functions, then disposes the window.
  void DisposeController();

  std::string _pkgName;
  std::string _uiName;
  bool _isFull = false;
  lua::LuaTable _luaTable;
  lua::LuaFunction luaOnInit, luaOnOpen, luaOnClose, luaDoOpenAnim, luaDoCloseAnim;
  std::vector<lua::LuaValue> _lastOnOpenArgs;
  std::string key;
  int uiType = 0;

 protected:
  void OnInit() override;
  void OnShown() override;
  void OnHide() override;
  void DoShowAnimation() override;
  void DoHideAnimation() override;
  void OnDispose() override;

 private:
  void Release();
};

}  // namespace shell
