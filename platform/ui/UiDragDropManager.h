#pragma once
// Dragging with the finger: while a drag runs, a loader (the drag agent) on top of the root
// shows the dragged icon where the finger is, and the data the drag carries waits for the
// drop. One manager, made on first use; Dispose removes the agent and forgets the drag (a
// soft restart), and the next Instance makes a fresh manager. Main thread only.
#include <any>
#include <memory>
#include <string>

#include "platform/scene/Object.h"

namespace shell {

class UiLoader;
class UiObject;

class UiDragDropManager {
 public:
  static UiDragDropManager& Instance();
  static bool Exists();
  static void Dispose();
  ~UiDragDropManager();

  // The agent, made on first use: a loader that takes no touches.
  UiLoader* dragAgent();
  bool dragging() const { return dragging_; }
  // Starts a drag from `source` (null: none) showing `icon` (a "ui://" URL) at the source's
  // centre, carrying `userData`. A drag already running is cancelled first.
  void StartDrag(UiObject* source, const std::string& icon, std::any userData);
  // Moves the agent's centre to a point in root coordinates.
  void MoveTo(float x, float y);
  // Ends the drag: the agent goes, and the data is handed back (empty when no drag ran).
  std::any Drop();
  void Cancel();
  // The object the running drag started from, or null.
  UiObject* source() const;

 private:
  UiDragDropManager() = default;
  Ref<UiLoader> agent_;
  Ref<UiObject> source_;
  std::any data_;
  bool dragging_ = false;
};

}  // namespace shell
