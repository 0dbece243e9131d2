#pragma once
// The launcher's full-screen loading screen and its three blocking dialogs.
// All members are static and main-thread only; every operation except Open does nothing
// while no screen is open.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/scene/Task.h"

namespace shell {

class UI_HotUpdate;

class HULoading {
 public:
  static UI_HotUpdate* ins;            // the open screen, or null
  static bool packageAdded;            // the "HotUpdate" package is added and bound
  static std::map<int32_t, bool> reported;  // progress deciles already reported

  static void Open();
  static void Close();
  static void SetLoadingTipUp(const std::string& text);
  static void SetLoadingTip(const std::string& key);
  static void setProgress(double fraction);
  static void SetLoadingPercent(double fraction, double finishedSize, double totalSize);
  static void SetFileCheckPercent(int64_t done, int64_t total);
  static void SetTransferPercent(int64_t done, int64_t total);
  static std::string formatPercent(double fraction);
  static std::string formatSize(double download, double total);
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
};

}  // namespace shell
