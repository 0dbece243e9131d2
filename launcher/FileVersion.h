#pragma once
// One entry of a version list: a resource file of one version with its digest and size.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace shell {

struct FileVersion {
  std::string Name;  // path relative to the bundle directory, "/" separated
  std::string Url;   // full download URL
  std::string MD5;   // 32 lower-case hex digits
  int64_t Size = 0;
  int32_t Priority = 0;
  bool IsDyn = false;
};

// A parsed version list: entries in list order, looked up by name. A repeated name keeps
// its first position and takes the later entry's values.
class FileVersionMap {
 public:
  void Add(FileVersion entry) {
    auto [it, inserted] = index_.try_emplace(entry.Name, entries_.size());
    if (inserted) entries_.push_back(std::move(entry));
    else entries_[it->second] = std::move(entry);
  }
  const FileVersion* Find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
  }
  const std::vector<FileVersion>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<FileVersion> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace shell
