#pragma once
// Threads for work that neither the main thread nor the transfer thread should wait for:
// hashing document files and downloaded bodies, inflating and parsing version lists, writing
// them. A WorkerJob owns its work and its result until the main thread takes it: the worker
// publishes the result and sets Done; the main thread polls Done once per frame (a task
// awaits it) and then reads the result. Work whose job was dropped still runs to its end and
// frees its result on the worker. Jobs never wait for each other.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/scene/Task.h"

namespace shell {

class WorkerPool {
 public:
  // Runs `job` on one of the pool's threads (up to four, living for the process). Any thread.
  static void Submit(std::function<void()> job);
  // A task that ends in the first frame in which `done` holds, at once when it holds now.
  // Main thread. (Defined out of line: a coroutine in a template trips clang's debug info.)
  static Task AwaitDone(std::function<bool()> done);
};

template <class T>
class WorkerJob {
 public:
  // Starts `work` on the pool; an exception it throws becomes error(). Any thread.
  static std::shared_ptr<WorkerJob> Run(std::function<T()> work) {
    auto job = std::shared_ptr<WorkerJob>(new WorkerJob());
    WorkerPool::Submit([job, work = std::move(work)] {
      try {
        job->result_.emplace(work());
      } catch (const std::exception& e) {
        job->error_ = e.what();
      } catch (...) {
        job->error_ = "unknown error";
      }
      {
        std::lock_guard lock(job->lock_);
        job->done_.store(true, std::memory_order_release);
      }
      job->cv_.notify_all();
    });
    return job;
  }

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Blocks until the work is done, for a caller that cannot wait a frame.
  void Wait() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [this] { return Done(); });
  }
  // Once Done, on the thread that polled it: the result, or none when the work threw.
  std::optional<T>& Result() { return result_; }
  const std::string& error() const { return error_; }

  // A task that ends in the first frame in which `job` is done (at once when it is).
  static Task Await(std::shared_ptr<WorkerJob> job) {
    return WorkerPool::AwaitDone([job] { return job->Done(); });
  }

 private:
  WorkerJob() = default;
  std::atomic<bool> done_{false};
  std::mutex lock_;
  std::condition_variable cv_;
  std::optional<T> result_;
  std::string error_;
};

}  // namespace shell
