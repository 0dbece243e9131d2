#include "launcher/HotUpdateBinder.h"

#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"

namespace shell {
namespace {
template <class T>
T* CreateItem(const char* itemName) {
  UiObject* o = UiPackage::CreateObject("HotUpdate", itemName);
  if (auto* t = dynamic_cast<T*>(o)) return t;
  if (o) o->Dispose();  // the package is there but the class is not bound
  return nullptr;
}
template <class T>
T* ChildAt(UiComponent& c, size_t i) {
  return dynamic_cast<T*>(c.GetChildAt(i));
}
}  // namespace

UI_progressBar* UI_progressBar::CreateInstance() { return CreateItem<UI_progressBar>("progressBar"); }
void UI_progressBar::OnConstructed() {
  UiProgressBar::OnConstructed();
  m_bar = ChildAt<UiImage>(*this, 2);
}

UI_btn_loading* UI_btn_loading::CreateInstance() { return CreateItem<UI_btn_loading>("btn_loading"); }
void UI_btn_loading::OnConstructed() {
  UiButton::OnConstructed();
  m_color = GetControllerAt(0);
  m_title = ChildAt<UiTextField>(*this, 2);
}

UI_btnClose* UI_btnClose::CreateInstance() { return CreateItem<UI_btnClose>("btnClose"); }
void UI_btnClose::OnConstructed() {
  UiButton::OnConstructed();
  m_button = GetControllerAt(0);
}

UI_HotUpdate* UI_HotUpdate::CreateInstance() { return CreateItem<UI_HotUpdate>("HotUpdate"); }
void UI_HotUpdate::OnConstructed() {
  m_bg = ChildAt<UiLoader>(*this, 0);
  m_progressBar = ChildAt<UI_progressBar>(*this, 4);
  m_txtUp = ChildAt<UiTextField>(*this, 5);
  m_textDown = ChildAt<UiTextField>(*this, 6);
  m_version = dynamic_cast<UiTextField*>(GetChild("_version"));
  m_c1 = GetController("c1");
}

UI_Alert* UI_Alert::CreateInstance() { return CreateItem<UI_Alert>("Alert"); }
void UI_Alert::OnConstructed() {
  m_c1 = GetControllerAt(0);
  m_bgMask = ChildAt<UiLoader>(*this, 0);
  m_bg = ChildAt<UiLoader>(*this, 1);
  m_btnClose = ChildAt<UI_btnClose>(*this, 2);
  m_btnRight = ChildAt<UI_btn_loading>(*this, 3);
  m_btnLeft = ChildAt<UI_btn_loading>(*this, 4);
  m_content = ChildAt<UiTextField>(*this, 5);
}

void HotUpdateBinder::BindAll() {
  UiFactory::SetPackageItemExtension(UI_HotUpdate::URL, [] { return std::make_unique<UI_HotUpdate>(); });
  UiFactory::SetPackageItemExtension(UI_Alert::URL, [] { return std::make_unique<UI_Alert>(); });
  UiFactory::SetPackageItemExtension(UI_btn_loading::URL, [] { return std::make_unique<UI_btn_loading>(); });
  UiFactory::SetPackageItemExtension(UI_btnClose::URL, [] { return std::make_unique<UI_btnClose>(); });
  UiFactory::SetPackageItemExtension(UI_progressBar::URL, [] { return std::make_unique<UI_progressBar>(); });
}

}  // namespace shell
