/*
 * Carries NUL-ended JSON messages between the main thread and the browser. Send appends to out_
 * and Flush writes from outAt_ on, both without a lock because only the main thread touches them.
 * On the other side ReadLoop collects bytes and cuts them at each NUL, and Handle parses a
 * message, decodes its picture and queues it under mutex_ for Take. Reading ends once, through
 * EndReading, which stores the reason and wakes the same waiters as a new message does.
 */
#include "platform/webview/DevToolsPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/BoundedJson.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Text.h"
#include "platform/scene/Engine.h"

namespace shell {
namespace {

// Writes without raising SIGPIPE in the process when the browser has closed its end: the
// signal is blocked on this thread for the write and a pending one is taken afterwards.
ssize_t WriteNoSignal(int fd, const char* data, size_t length) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = ::write(fd, data, length);
  const int err = errno;
  // A SIGPIPE raised by write is pending on this very thread; it has to be taken before the old
  // mask returns, or it would be delivered then. The zero timeout keeps this from waiting.
  if (n < 0 && err == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The calls above may change errno, and Flush decides by it whether to retry, wait or give up.
  errno = err;
  return n;
}

// Moves the picture out of `holder`. Without a "data" string the body stays as it is; with text
// that cannot be decoded the result is null, but the text is still removed.
std::shared_ptr<const WebViewPicture> TakePicture(nlohmann::json& holder) {
  if (!holder.is_object()) return nullptr;
  auto it = holder.find("data");
  if (it == holder.end() || !it->is_string()) return nullptr;
  std::shared_ptr<const WebViewPicture> picture;
  try {
    picture = WebViewPicture::FromPng(text::FromBase64(it->get_ref<const std::string&>()));
  } catch (const std::invalid_argument&) {
  }
  holder.erase(it);
  return picture;
}

}  // namespace

DevToolsPipe::DevToolsPipe(int commandFd, int eventFd) : commandFd_(commandFd), eventFd_(eventFd) {
  fcntl(commandFd_, F_SETFL, fcntl(commandFd_, F_GETFL) | O_NONBLOCK);
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) == 0) {
    stopRead_ = stop[0];
    stopWrite_ = stop[1];
  }
  // Started last, since the thread reads the stop descriptor set just above.
  reader_ = std::thread([this] { ReadLoop(); });
}

// The order matters: the stop byte ends the reader's poll, the join waits for the thread, and only
// then are the descriptors it polls closed, so it cannot read from a reused number.
DevToolsPipe::~DevToolsPipe() {
  CloseCommands();
  if (stopWrite_ >= 0) {
    const char byte = 1;
    (void)!::write(stopWrite_, &byte, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (int fd : {eventFd_, stopRead_, stopWrite_})
    if (fd >= 0) ::close(fd);
}

// True means queued, not delivered. A text of 100 bytes takes 101 with its NUL; if the pipe
// accepts 60 now, outAt_ is 60 and queuedBytes() gives 41 until a later Flush.
bool DevToolsPipe::Send(const std::string& text) {
  if (writeFailed_ || commandFd_ < 0) return false;
  if (outAt_ == out_.size()) {
    out_.clear();
    outAt_ = 0;
  }
  out_ += text;
  out_ += '\0';
  Flush();
  return !writeFailed_;
}

void DevToolsPipe::Flush() {
  while (!writeFailed_ && commandFd_ >= 0 && outAt_ < out_.size()) {
    ssize_t n = WriteNoSignal(commandFd_, out_.data() + outAt_, out_.size() - outAt_);
    if (n > 0) {
      outAt_ += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the pipe is full: the rest goes at the next flush
    } else {
      // This is final: Send returns false from here on and Flush writes nothing more.
      writeFailed_ = true;
    }
  }
  if (outAt_ == out_.size()) {
    out_.clear();
    outAt_ = 0;
  }
}

std::vector<DevToolsPipe::Message> DevToolsPipe::Take() {
  std::lock_guard lock(mutex_);
  // The whole queue is swapped out, so the caller works through the messages without holding up
  // the reader.
  return std::exchange(queue_, {});
}

void DevToolsPipe::WaitForMessages(double seconds) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !queue_.empty() || readEnded_.load(); });
}

std::string DevToolsPipe::readEndReason() const {
  std::lock_guard lock(mutex_);
  return endReason_;
}

void DevToolsPipe::ExpectPicture(int64_t id) {
  // Handle looks the id up on the reader thread, hence the lock.
  std::lock_guard lock(mutex_);
  pictureIds_.insert(id);
}

void DevToolsPipe::CloseCommands() {
  if (commandFd_ >= 0) ::close(commandFd_);
  commandFd_ = -1;
}

void DevToolsPipe::EndReading(std::string reason) {
  {
    // The flag changes under the lock so that WaitForMessages cannot miss it between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    endReason_ = std::move(reason);
    readEnded_ = true;
  }
  cv_.notify_all();
  Engine::Wake();
}

// Reader thread.
void DevToolsPipe::ReadLoop() {
  std::string partial;
  std::vector<char> chunk(256 * 1024);
  size_t scanned = 0;     // bytes of `partial` known to hold no NUL
  bool dropping = false;  // inside a message too long to keep: skipped up to its end
  for (;;) {
    pollfd fds[2] = {{eventFd_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
    if (::poll(fds, stopRead_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return EndReading(std::string("cannot wait for the browser: ") + std::strerror(errno));
    }
    // Checked before the read, so a closing connection does not wait for more browser output.
    if (fds[1].revents) return EndReading("the connection was closed");
    ssize_t n = ::read(eventFd_, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return EndReading(std::string("cannot read from the browser: ") + std::strerror(errno));
    if (n == 0) return EndReading("the browser closed its end of the pipe");
    std::string_view data(chunk.data(), size_t(n));
    if (dropping) {
      const size_t end = data.find('\0');
      if (end == std::string_view::npos) continue;
      dropping = false;
      data.remove_prefix(end + 1);
    }
    partial.append(data);
    size_t start = 0;
    for (;;) {
      // Starting at `scanned` avoids searching a long message again from its beginning with each
      // chunk of up to 256 KiB.
      size_t end = partial.find('\0', std::max(start, scanned));
      if (end == std::string::npos) break;
      // A message can pass the limit in the same chunk that brings its end, so the check below the
      // loop would not see it.
      if (end - start > kMaxMessageBytes)
        Dropped();
      else
        Handle(std::string_view(partial).substr(start, end - start));
      // Handle ended the reading because of a bad message; whatever follows it is not looked at.
      if (readEnded_) return;
      start = end + 1;
    }
    // Only the unfinished tail stays. After `{1}`, NUL, `{2` the first three bytes were handled,
    // start is 4 and `{2` waits for its end.
    partial.erase(0, start);
    scanned = partial.size();
    if (partial.size() > kMaxMessageBytes) {
      Dropped();
      partial.clear();
      scanned = 0;
      // The rest of this message is skipped up to its NUL without another warning.
      dropping = true;
    }
  }
}

// Reader thread: a message too long to keep (a page script's text, most likely) is left out.
void DevToolsPipe::Dropped() {
  EngineLog::Write(LogType::Warning, "web view: left out a message from the browser longer than " +
                                         std::to_string(kMaxMessageBytes >> 20) + " MiB");
}

// Reader thread.
void DevToolsPipe::Handle(std::string_view text) {
  Message m;
  try {
    m.body = BoundedJson::Parse(text);
  } catch (const nlohmann::json::exception& e) {
    return EndReading(std::string("the browser wrote a message that is not JSON: ") + e.what());
  }
  if (!m.body.is_object()) return EndReading("the browser wrote a message that is not a JSON object");
  if (auto id = m.body.find("id"); id != m.body.end() && id->is_number_integer()) {
    bool picture = false;
    {
      std::lock_guard lock(mutex_);
      // Erasing tells whether the id was expected and forgets it in one step, even when the reply
      // turns out to be an error without "result".
      picture = pictureIds_.erase(id->get<int64_t>()) > 0;
    }
    if (picture && m.body.contains("result")) m.picture = TakePicture(m.body["result"]);
  } else if (auto method = m.body.find("method");
             method != m.body.end() && *method == "Page.screencastFrame" && m.body.contains("params")) {
    m.picture = TakePicture(m.body["params"]);
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(m));
  }
  cv_.notify_all();
  Engine::Wake();
}

}  // namespace shell
