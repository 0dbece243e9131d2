#pragma once
// The launcher's full-screen loading screen and its three blocking dialogs, built from the
// "HotUpdate" UI package of the built-in resources. All members are static and main-thread
// only; every operation except Open does nothing while no screen is open.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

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

  static void AlertRetry(const std::string& tips, std::function<void()> callback);
  // Shows the retry dialog and, once "Retry" is pressed, runs `task` to its end.
  // Ends at once when no screen is open.
  static Task AlertRetryEnumerator(std::string tips, std::function<Task()> task);
  static void AlertUpdateApp();
  static void AlertLoginFailed(const std::string& errCode);

  static void LoadBg();
  static void RetainRes();
  static void ClosePlay();

 private:
  static UI_Alert* NewAlert(const std::string& log, const std::string& text, bool fullScreen);
};

}  // namespace shell
