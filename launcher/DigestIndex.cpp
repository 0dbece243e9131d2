#include "launcher/DigestIndex.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

#include "engine/Log.h"
#include "engine/Util.h"
#include "engine/WorkerPool.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace {

struct FileStamp {
  bool exists = false;
  int64_t size = 0;
  int64_t mtimeNs = 0;
};

FileStamp Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::atomic<int64_t> g_hashed{0};
std::atomic<int64_t> g_generation{0};  // bumped by Close: every thread reopens its connection

// One thread's connection to the index file of a document area.
class IndexDb {
 public:
  ~IndexDb() { Close(); }
  void Close() {
    if (get_) sqlite3_finalize(get_);
    if (put_) sqlite3_finalize(put_);
    if (db_) sqlite3_close(db_);
    get_ = put_ = nullptr;
    db_ = nullptr;
    dir_.clear();
  }
  bool Open() { return Open(KResourceModule::DocumentPath()); }
  bool Open(const std::string& dir) {
    if (db_ && dir == dir_ && generation_ == g_generation.load()) return true;
    Close();
    if (dir.empty() || dir == "/") return false;
    if (sqlite3_open((dir + "digest_index.db").c_str(), &db_) != SQLITE_OK) {
      Log::Warning("digest index unavailable: {0}", sqlite3_errmsg(db_));
      Close();
      return false;
    }
    generation_ = g_generation.load();
    sqlite3_busy_timeout(db_, 2000);
    // A cache: a lost commit only costs a hash, and WAL keeps the file sound after a crash, so
    // nothing here waits for the disk.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS digest(path TEXT PRIMARY KEY, size INTEGER, mtime INTEGER, md5 TEXT)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT size, mtime, md5 FROM digest WHERE path=?", -1, &get_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO digest(path, size, mtime, md5) VALUES(?,?,?,?)", -1, &put_,
                           nullptr) != SQLITE_OK) {
      Log::Warning("digest index unavailable: {0}", sqlite3_errmsg(db_));
      Close();
      return false;
    }
    dir_ = dir;
    return true;
  }
  std::string Get(const std::string& path, const FileStamp& s) { return Get(KResourceModule::DocumentPath(), path, s); }
  std::string Get(const std::string& dir, const std::string& path, const FileStamp& s) {
    if (!Open(dir)) return {};
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    std::string md5;
    if (sqlite3_step(get_) == SQLITE_ROW && sqlite3_column_int64(get_, 0) == s.size &&
        sqlite3_column_int64(get_, 1) == s.mtimeNs)
      md5 = reinterpret_cast<const char*>(sqlite3_column_text(get_, 2));
    sqlite3_reset(get_);
    return md5;
  }
  void Put(const std::string& path, const FileStamp& s, const std::string& md5) {
    Put(KResourceModule::DocumentPath(), path, s, md5);
  }
  void Put(const std::string& dir, const std::string& path, const FileStamp& s, const std::string& md5) {
    if (!Open(dir)) return;
    sqlite3_reset(put_);
    sqlite3_bind_text(put_, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(put_, 2, s.size);
    sqlite3_bind_int64(put_, 3, s.mtimeNs);
    sqlite3_bind_text(put_, 4, md5.c_str(), static_cast<int>(md5.size()), SQLITE_TRANSIENT);
    sqlite3_step(put_);
    sqlite3_reset(put_);
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  std::string dir_;
  int64_t generation_ = -1;
};

// This thread's connection (the main thread's and each hashing thread's).
IndexDb& Db() {
  thread_local IndexDb db;
  return db;
}

}  // namespace

struct DigestBatch::Job {
  std::string dir;     // the document area the index belongs to
  std::string path;
  std::string md5;     // written by the worker before it counts down; "" for an absent file
};

std::string DigestIndex::MD5(const std::string& fullPath) {
  FileStamp s = Stamp(fullPath);
  if (!s.exists) return {};
  std::string md5 = Db().Get(fullPath, s);
  if (!md5.empty()) return md5;
  md5 = Util::md5file(fullPath);
  g_hashed.fetch_add(1);
  if (!md5.empty()) Db().Put(fullPath, s, md5);
  return md5;
}

void DigestIndex::Remember(const std::string& fullPath, const std::string& md5) {
  if (md5.empty()) return;
  // Recorded by a hashing thread: the main thread does not wait for the index file.
  WorkerPool::Submit([dir = KResourceModule::DocumentPath(), fullPath, md5] {
    FileStamp s = Stamp(fullPath);
    if (s.exists) Db().Put(dir, fullPath, s, md5);
  });
}

std::shared_ptr<DigestIndex::Pending> DigestIndex::HashOnPool(const std::string& fullPath) {
  auto pending = std::make_shared<Pending>();
  WorkerPool::Submit([pending, fullPath] {
    pending->md5 = Util::md5file(fullPath);
    pending->done.store(true, std::memory_order_release);
  });
  return pending;
}

void DigestIndex::Close() {
  Db().Close();
  g_generation.fetch_add(1);
}
int64_t DigestIndex::HashedCount() { return g_hashed.load(); }

DigestBatch::DigestBatch() : pending_(std::make_shared<std::atomic<int>>(0)) {}
DigestBatch::~DigestBatch() = default;  // jobs are shared with the workers

void DigestBatch::Add(std::string fullPath) {
  auto job = std::make_shared<Job>();
  job->path = std::move(fullPath);
  jobs_.push_back(std::move(job));
}

void DigestBatch::Start() {
  const std::string dir = KResourceModule::DocumentPath();
  for (auto& job : jobs_) {
    job->dir = dir;
    // An absent file needs no digest (a stat is cheap); index lookup, hashing and recording
    // happen on the pool.
    FileStamp s = Stamp(job->path);
    if (!s.exists) continue;
    pending_->fetch_add(1);
    WorkerPool::Submit([job, s, pending = pending_] {
      {
        job->md5 = Db().Get(job->dir, job->path, s);
        if (job->md5.empty()) {
          job->md5 = Util::md5file(job->path);
          g_hashed.fetch_add(1);
          if (!job->md5.empty()) Db().Put(job->dir, job->path, s, job->md5);
        }
      }
      pending->fetch_sub(1, std::memory_order_release);
    });
  }
}

bool DigestBatch::Done() const { return pending_->load(std::memory_order_acquire) == 0; }

const std::string* DigestBatch::Find(const std::string& fullPath) const {
  for (const auto& job : jobs_)
    if (job->path == fullPath) return &job->md5;
  return nullptr;
}

void DigestBatch::Clear() {
  jobs_.clear();
  pending_ = std::make_shared<std::atomic<int>>(0);
}

}  // namespace shell
