#pragma once
// A controller of a component: a named list of pages, one selected. Children shown only on
// some pages (UiObject::gears) follow the selection. Owned by its component; an engine
// object, so scripts see it as destroyed with the component. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Event.h"
#include "platform/scene/Object.h"

namespace shell {

class UiComponent;

class UiController : public Object {
 public:
  UiController(std::string name, std::vector<std::string> pages) : name_(std::move(name)), pages_(std::move(pages)) {}

  const std::string& name() const { return name_; }
  const std::vector<std::string>& pages() const { return pages_; }
  size_t pageCount() const { return pages_.size(); }
  int selectedIndex() const { return selected_; }
  // Selects a page by index; out of range raises std::out_of_range. Fires onChanged when the
  // page changes.
  void SetSelectedIndex(int index);
  // The selected page's name ("" when there are no pages).
  std::string selectedPage() const;
  // Selects a page by name; an unknown name raises std::invalid_argument.
  void SetSelectedPage(std::string_view page);
  int previousIndex() const { return previous_; }

  Event<UiController*> onChanged;
  UiComponent* owner = nullptr;

 private:
  std::string name_;
  std::vector<std::string> pages_;
  int selected_ = 0;
  int previous_ = -1;
};

}  // namespace shell
