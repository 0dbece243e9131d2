#include "engine/WorkerPool.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace shell {
namespace {

class Pool {
 public:
  static Pool& Get() {
    static Pool* pool = new Pool();  // never destroyed: its threads may outlive statics
    return *pool;
  }
  void Submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  Pool() {
    unsigned n = std::thread::hardware_concurrency();
    n = n == 0 ? 2 : std::min(n, 4u);
    for (unsigned i = 0; i < n; ++i) std::thread([this] { Work(); }).detach();
  }
  void Work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace

void WorkerPool::Submit(std::function<void()> job) { Pool::Get().Submit(std::move(job)); }

Task WorkerPool::AwaitDone(std::function<bool()> done) {
  if (!done()) co_await WaitUntil(done);
}

}  // namespace shell
