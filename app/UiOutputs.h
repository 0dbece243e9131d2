#pragma once
// What `run` and `lua` show of the UI root: a PNG picture at a frame or at the end of the
// run (--screenshot FILE [--screenshot-frame N]), a button pressed by title once it has
// been shown for a few seconds (--answer TITLE; a warning names the shown buttons when none
// has that title, and the end of the run says when it was never pressed), and a live terminal view that replaces the
// scrolling log while stdin and stdout are terminals (the log then goes to its file).
// Shown web views are part of both: the picture has each one's page, as the browser drew
// it, over the UI at its place on the screen (at the end of the run after waiting, at most
// kWebViewWait seconds, for pages still loading); the terminal view names each page's
// title and address. Nothing of it is installed when nothing is asked for. Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"

namespace shell::app {

struct UiOutputOptions {
  std::filesystem::path screenshot;
  int64_t screenshotFrame = -1;  // -1: when the run ends
  std::string answer;
  double answerDelay = 3;  // seconds a button is shown before --answer presses it
  enum class View { Auto, On, Off } view = View::Auto;
};

class UiOutputs {
 public:
  static constexpr double kWebViewWait = 5;

  UiOutputs(Engine& engine, UiOutputOptions options);
  ~UiOutputs();
  // The end of the run: writes the picture when no frame was given. Returns false when a
  // requested picture could not be written.
  bool Finish();
  bool terminalActive() const { return terminal_ != nullptr; }
  // A line for the terminal view's foot (it shows the last few notes and errors, which the
  // log file alone would hide while the view runs). Any thread.
  static void Note(const std::string& text);

 private:
  struct Terminal;
  void Frame();
  bool WritePicture(bool atEnd);
  Engine& engine_;
  UiOutputOptions o_;
  int hook_ = 0;
  bool written_ = false;
  double answerSeen_ = -1;  // engine time the answer button was first seen
  bool answered_ = false;
  std::vector<std::string> otherButtons_;  // the buttons shown while the answer button is not
  double otherSeen_ = -1;
  bool otherReported_ = false;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace shell::app
