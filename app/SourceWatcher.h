#pragma once
// Watches a source folder and everything below it (inotify) for saved changes: a file
// written and closed, moved in or out, created or deleted, a folder added (then watched
// too). Polled without blocking; files and folders whose name starts with "." and editor
// back-up files ("~" at the end) do not count. Main thread only.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shell::app {

class SourceWatcher {
 public:
  // Throws std::runtime_error when the folder cannot be watched.
  explicit SourceWatcher(const std::filesystem::path& root);
  ~SourceWatcher();
  SourceWatcher(const SourceWatcher&) = delete;
  SourceWatcher& operator=(const SourceWatcher&) = delete;

  // The paths (relative to the root) changed since the last call, each once, in order.
  std::vector<std::string> Changes();

 private:
  void Watch(const std::filesystem::path& dir);
  int fd_ = -1;
  std::filesystem::path root_;
  std::map<int, std::filesystem::path> dirs_;  // watch descriptor -> folder
};

}  // namespace shell::app
