#pragma once
// MD5 digests of document-area files, remembered by (path, size, modification time) in a
// SQLite file of the document area ("digest_index.db"), so a check after a completed update
// reads digests instead of hashing files again. DigestBatch hashes the files the index does
// not know on a small worker pool. Main thread only, except the pool's own threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class DigestIndex {
 public:
  // Digest of the file at `fullPath`, "" when it does not exist. Known digests come from
  // the index; others are computed here and recorded.
  static std::string MD5(const std::string& fullPath);
  // Records a digest just verified for the file as it is now on disk (on a pool thread).
  static void Remember(const std::string& fullPath, const std::string& md5);
  // Closes the index file (the next use reopens it in the current document area).
  static void Close();
  // A digest computed on the hashing threads: `md5` is valid once `done` is set ("" when
  // the file could not be read).
  struct Pending {
    std::atomic<bool> done{false};
    std::string md5;
  };
  static std::shared_ptr<Pending> HashOnPool(const std::string& fullPath);
  // Files hashed (not answered from the index) since the process started.
  static int64_t HashedCount();
};

// One frame's worth of digests: Add the paths, Start, wait until Done, then Find the
// results. The pool answers from the index or hashes and records; the main thread only
// queues and reads.
class DigestBatch {
 public:
  DigestBatch();
  ~DigestBatch();
  DigestBatch(const DigestBatch&) = delete;
  DigestBatch& operator=(const DigestBatch&) = delete;
  void Add(std::string fullPath);
  void Start();
  bool Done() const;
  // The digest found for a path of this batch ("" for an absent file), or null when the
  // path is not in the batch. Only once Done.
  const std::string* Find(const std::string& fullPath) const;
  void Clear();

  struct Job;

 private:
  std::vector<std::shared_ptr<Job>> jobs_;
  std::shared_ptr<std::atomic<int>> pending_;
};

}  // namespace shell
