#include "app/SourceWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace shell::app {
namespace {

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF;

bool Ignored(const std::string& name) { return name.empty() || name.front() == '.' || name.back() == '~'; }

}  // namespace

SourceWatcher::SourceWatcher(const std::filesystem::path& root) : root_(root) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot watch " + root.string() + ": inotify is not available");
  Watch(root_);
}

SourceWatcher::~SourceWatcher() {
  if (fd_ >= 0) close(fd_);
}

void SourceWatcher::Watch(const std::filesystem::path& dir) {
  int wd = inotify_add_watch(fd_, dir.c_str(), kMask);
  if (wd < 0) {
    if (dir == root_) throw std::runtime_error("cannot watch " + dir.string());
    return;
  }
  dirs_[wd] = dir;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_directory(ec) && !e.is_symlink(ec) && !Ignored(e.path().filename().string())) Watch(e.path());
}

std::vector<std::string> SourceWatcher::Changes() {
  std::vector<std::string> changed;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      auto dir = dirs_.find(ev->wd);
      if (dir == dirs_.end()) continue;
      if (ev->mask & (IN_IGNORED | IN_DELETE_SELF)) {
        if (ev->mask & IN_IGNORED) dirs_.erase(dir);
        continue;
      }
      const std::string name = ev->len ? std::string(ev->name) : std::string();
      if (Ignored(name)) continue;
      const std::filesystem::path full = dir->second / name;
      if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && (ev->mask & IN_ISDIR)) Watch(full);
      // A new empty file or folder is no change yet; its writing and closing is.
      if ((ev->mask & IN_CREATE) && !(ev->mask & IN_ISDIR)) continue;
      std::string rel = std::filesystem::relative(full, root_).generic_string();
      if (std::find(changed.begin(), changed.end(), rel) == changed.end()) changed.push_back(rel);
    }
  }
  return changed;
}

}  // namespace shell::app
