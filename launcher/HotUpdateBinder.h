#pragma once
// The component classes of the "HotUpdate" UI package and their registration: each class is
// made for its item URL and picks its children by index or name once built. Main thread.
#include <string>

#include "platform/ui/UiButton.h"
#include "platform/ui/UiController.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiTextField.h"
#include "platform/ui/UiTransition.h"

namespace shell {

class UI_progressBar : public UiProgressBar {
 public:
  static constexpr const char* URL = "ui://7j8fcjo5tp5n2";
  // A new "progressBar" of the package "HotUpdate" (loose), or null when not added.
  static UI_progressBar* CreateInstance();
  void OnConstructed() override;
  Ref<UiImage> m_bar;
};

class UI_btn_loading : public UiButton {
 public:
  static constexpr const char* URL = "ui://7j8fcjo5ap2qa";
  static UI_btn_loading* CreateInstance();
  void OnConstructed() override;
  Ref<UiController> m_color;
  Ref<UiTextField> m_title;
};

class UI_btnClose : public UiButton {
 public:
  static constexpr const char* URL = "ui://7j8fcjo5ea4wb";
  static UI_btnClose* CreateInstance();
  void OnConstructed() override;
  Ref<UiController> m_button;
};

class UI_HotUpdate : public UiComponent {
 public:
  static constexpr const char* URL = "ui://7j8fcjo5tp5n0";
  static constexpr const char* BG_PATH = "tex/loading";
  static UI_HotUpdate* CreateInstance();
  void OnConstructed() override;
  Ref<UiController> m_c1;
  Ref<UiLoader> m_bg;
  Ref<UI_progressBar> m_progressBar;
  Ref<UiTextField> m_txtUp;
  Ref<UiTextField> m_textDown;
  Ref<UiTextField> m_version;
  Ref<UiTransition> m_closeTips;  // never assigned by the package binding
};

class UI_Alert : public UiComponent {
 public:
  static constexpr const char* URL = "ui://7j8fcjo5tp5n5";
  static UI_Alert* CreateInstance();
  void OnConstructed() override;
  Ref<UiController> m_c1;
  Ref<UiLoader> m_bgMask;
  Ref<UiLoader> m_bg;
  Ref<UI_btnClose> m_btnClose;
  Ref<UI_btn_loading> m_btnRight;
  Ref<UI_btn_loading> m_btnLeft;
  Ref<UiTextField> m_content;
};

class HotUpdateBinder {
 public:
  // Registers every class above for its item URL with the UI object factory.
  static void BindAll();
};

}  // namespace shell
