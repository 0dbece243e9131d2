#pragma once
// A compact text picture of the UI tree for a terminal: each shown view of the root (the
// screen, then dialogs above it) as its texts in tree order, progress bars drawn with block
// characters, and the buttons of the topmost view that has buttons, numbered for keys.
// Main thread only.
#include <string>
#include <vector>

#include "platform/ui/UiButton.h"
#include "platform/ui/UiRoot.h"

namespace shell {

struct UiTextPicture {
  std::vector<std::string> lines;
  std::vector<Ref<UiButton>> buttons;  // key "1" presses buttons[0], ...
  std::string Text() const;
};

class UiTextView {
 public:
  // Describes the root's visible views; progress bars are `barWidth` cells wide.
  static UiTextPicture Describe(UiRoot& root, int barWidth = 30);
  // "[██████░░░░] 60%"
  static std::string Bar(double fraction, int width);
};

}  // namespace shell
