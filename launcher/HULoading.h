#pragma once
// The launcher's full-screen loading screen and its three blocking dialogs, built from the
// "HotUpdate" UI package of the built-in resources. All members are static and main-thread
// only; every operation except Open does nothing while no screen is open.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "launcher/HotUpdateBinder.h"
#include "platform/scene/Task.h"

namespace shell {

class HULoading {
 public:
  static UI_HotUpdate* ins;                 // the open screen, or null
  static bool packageAdded;                 // the "HotUpdate" package is added and bound
  static std::map<int32_t, bool> reported;  // progress deciles already reported
  // What "ReLogin" of the login-failed dialog runs: the launcher's update check. Nothing
  // until the launcher installs it.
  static inline std::function<void()> checkUpdate;

  // Adds and binds the package when needed, puts the screen on the UI root (full screen),
  // loads the background and writes the version line. Nothing when a screen is open.
  static void Open();
  // Takes the screen off the root and disposes it, releasing the background texture.
  static void Close();
  static void SetLoadingTipUp(const std::string& text);
  static void SetLoadingTip(const std::string& key);
  static void setProgress(double fraction);
  static void SetLoadingPercent(double fraction, double finishedSize, double totalSize);
  static void SetFileCheckPercent(int64_t done, int64_t total);
  static void SetTransferPercent(int64_t done, int64_t total);
  // The fraction as a whole percentage, rounded down: 0.456 -> "45%".
  static std::string formatPercent(double fraction);
  // "1.50M/20.00M": MB above 1048576 bytes of total, KB above 1024, else bytes.
  static std::string formatSize(double download, double total);
  // Sends "resource_update_<d>per" once per decile d of `fraction`.
  static void reportProgress(std::map<int32_t, bool>& reported, double fraction);
  // The same over any record of the deciles (a script's table): `isReported(d)` reads it,
  // `mark(d)` sets it.
  static void reportProgress(const std::function<bool(int32_t)>& isReported, const std::function<void(int32_t)>& mark,
                             double fraction);

  // Dialog texts longer than this are cut (at a character) and end with an ellipsis.
  static constexpr size_t kMaxDialogTextBytes = 512;
  static std::string DialogText(std::string_view text);

  static void AlertRetry(const std::string& tips, std::function<void()> callback);
  // Shows the retry dialog and, once "Retry" is pressed, runs `task` to its end.
  // Ends at once when no screen is open.
  static Task AlertRetryEnumerator(std::string tips, std::function<Task()> task);
  // Ends once `problem` answers "": it is asked at once, then every second and whenever
  // "Retry" is pressed; while it answers a text, the retry dialog shows that text (again
  // after each Retry), and it goes away when the problem is gone. Without a screen it only
  // asks every second.
  static Task AlertRetryUntil(std::function<std::string()> problem);
  // The same with a problem that takes frames to find (work on a worker): the task `problem`
  // returns sets its argument to the text, "" once the problem is gone.
  static Task AlertRetryUntil(std::function<Task(std::string& tips)> problem);
  static void AlertUpdateApp();
  static void AlertLoginFailed(const std::string& errCode);

  static void LoadBg();
  static void RetainRes();
  static void ClosePlay();

 private:
  static UI_Alert* NewAlert(const std::string& log, const std::string& text, bool fullScreen);
  static UI_Alert* ShowRetry(const std::string& tips, std::function<void()> callback);
};

}  // namespace shell
