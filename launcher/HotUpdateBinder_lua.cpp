#include "launcher/HotUpdateBinder.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(HotUpdateBinder) {
  lua::Class<UI_progressBar>("UI_progressBar", "Progress bar of the loading screen")
      .Base<UiProgressBar>()
      .Constant("URL", std::string(UI_progressBar::URL))
      .Static("CreateInstance", &UI_progressBar::CreateInstance)
      .Property("m_bar", [](UI_progressBar& c) { return c.m_bar; });
  lua::Class<UI_btn_loading>("UI_btn_loading", "Dialog button of the loading screen")
      .Base<UiButton>()
      .Constant("URL", std::string(UI_btn_loading::URL))
      .Static("CreateInstance", &UI_btn_loading::CreateInstance)
      .Property("m_color", [](UI_btn_loading& c) { return c.m_color; })
      .Property("m_title", [](UI_btn_loading& c) { return c.m_title; });
  lua::Class<UI_btnClose>("UI_btnClose", "Close button of the loading screen's dialogs")
      .Base<UiButton>()
      .Constant("URL", std::string(UI_btnClose::URL))
      .Static("CreateInstance", &UI_btnClose::CreateInstance)
      .Property("m_button", [](UI_btnClose& c) { return c.m_button; });
  lua::Class<UI_HotUpdate>("UI_HotUpdate", "The loading screen")
      .Base<UiComponent>()
      .Constant("URL", std::string(UI_HotUpdate::URL))
      .Constant("BG_PATH", std::string(UI_HotUpdate::BG_PATH))
      .Static("CreateInstance", &UI_HotUpdate::CreateInstance)
      .Property("m_c1", [](UI_HotUpdate& c) { return c.m_c1; })
      .Property("m_bg", [](UI_HotUpdate& c) { return c.m_bg; })
      .Property("m_progressBar", [](UI_HotUpdate& c) { return c.m_progressBar; })
      .Property("m_txtUp", [](UI_HotUpdate& c) { return c.m_txtUp; })
      .Property("m_textDown", [](UI_HotUpdate& c) { return c.m_textDown; })
      .Property("m_version", [](UI_HotUpdate& c) { return c.m_version; })
      .Property("m_closeTips", [](UI_HotUpdate& c) { return c.m_closeTips; });
  lua::Class<UI_Alert>("UI_Alert", "The loading screen's dialog")
      .Base<UiComponent>()
      .Constant("URL", std::string(UI_Alert::URL))
      .Static("CreateInstance", &UI_Alert::CreateInstance)
      .Property("m_c1", [](UI_Alert& c) { return c.m_c1; })
      .Property("m_bgMask", [](UI_Alert& c) { return c.m_bgMask; })
      .Property("m_bg", [](UI_Alert& c) { return c.m_bg; })
      .Property("m_btnClose", [](UI_Alert& c) { return c.m_btnClose; })
      .Property("m_btnRight", [](UI_Alert& c) { return c.m_btnRight; })
      .Property("m_btnLeft", [](UI_Alert& c) { return c.m_btnLeft; })
      .Property("m_content", [](UI_Alert& c) { return c.m_content; });
  lua::Class<HotUpdateBinder>("HotUpdateBinder", "Binds the classes of the HotUpdate package")
      .Static("BindAll", &HotUpdateBinder::BindAll, "Registers each class for its item URL");
}

}  // namespace shell
