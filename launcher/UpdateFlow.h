#pragma once
// The update flow: the gate check and every decision it leads to, the hot update, the
// staging of the next version and its transfer, and the reconciliation after a package
// change. It runs its tasks on `Main::Instance` and keeps its state in `GameVersion`;
// scripts reach these operations as members of `GameVersion`. Main thread only.
#include <string>

namespace shell {

class UpdateFlow {
 public:
  // The foreground check: opens the loading screen, reads the version files again and asks
  // the gate; ends in the game, a hot update or a dialog.
  static void CheckUpdate();
  // The silent check while the game runs: stages the next version where the gate says so.
  static void BackCheckVersion();
  // Dynamic resources changed in the last update.
  static bool IsDynChanged();
  // Makes the document area claim the package version again (its lists are removed).
  static void CleanHotUpdateStatus();
  // Writes "version.txt" (atomically); false (logged) when it could not be written.
  static bool SetLocalVersion(const std::string& content);
  // Writes the gzip of the version list text (atomically); false (logged) when it could not.
  static bool SetLocalVersionList(const std::string& content);
  // Reads the local and in-app version numbers again.
  static void ReInitVars();
};

}  // namespace shell
