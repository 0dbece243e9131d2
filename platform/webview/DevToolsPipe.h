#pragma once
// The DevTools connection to the browser over its pipe: JSON messages ended by a NUL byte,
// commands written to one descriptor, replies and events read from the other. A reader
// thread reads, splits and parses what the browser writes (and decodes the pictures some
// messages carry), then hands each message whole to the main thread through a queue and
// wakes the engine. The main thread writes without blocking: what the pipe cannot take at
// once waits in a buffer until Flush. Main thread only, except where a method says otherwise.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/webview/WebViewPicture.h"

namespace shell {

class DevToolsPipe {
 public:
  // Longest message kept; a longer one is left out (with a warning in the log).
  static constexpr size_t kMaxMessageBytes = size_t(64) << 20;

  struct Message {
    nlohmann::json body;
    // The decoded picture of a screencast frame or of a reply ExpectPicture named; its
    // Base64 text is taken out of the body.
    std::shared_ptr<const WebViewPicture> picture;
  };

  // Takes both descriptors (closed by the destructor) and starts the reader thread.
  DevToolsPipe(int commandFd, int eventFd);
  // Closes both ends and joins the reader thread.
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Queues one message and writes as much as the pipe takes now. False once writing failed
  // (the browser closed its end) or the command end was closed.
  bool Send(const std::string& text);
  // Writes queued bytes as far as the pipe takes them now.
  void Flush();
  size_t queuedBytes() const { return out_.size() - outAt_; }
  // The messages read since the last call, oldest first.
  std::vector<Message> Take();
  // Waits up to `seconds` until a message waits or reading ended.
  void WaitForMessages(double seconds);
  // Any thread: whether reading stopped (the browser closed its end, or wrote a message that
  // is not JSON), and why. Messages read before stay queued.
  bool readEnded() const { return readEnded_.load(); }
  std::string readEndReason() const;
  // The reply with this id carries a PNG picture in Base64 ("result.data"): the reader
  // thread decodes it. Call before sending the command.
  void ExpectPicture(int64_t id);
  // Closes the command end: the browser ends when it reads the end of its input.
  void CloseCommands();

 private:
  void ReadLoop();
  void Handle(std::string_view text);
  void Dropped();
  void EndReading(std::string reason);

  int commandFd_ = -1;
  int eventFd_ = -1;
  int stopRead_ = -1, stopWrite_ = -1;  // wakes the reader's poll for the destructor
  std::string out_;
  size_t outAt_ = 0;
  bool writeFailed_ = false;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Message> queue_;
  std::set<int64_t> pictureIds_;
  std::string endReason_;
  std::atomic<bool> readEnded_{false};
  std::thread reader_;
};

}  // namespace shell
