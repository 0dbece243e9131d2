#pragma once
// The engine's HTTP request: GET or POST with headers, body and time-out; the response is
// buffered, streamed into a file, or handed to a DownloadReceiver in chunks. Transfers run
// on one transfer thread (libcurl), so throughput does not depend on the frame rate; the
// main thread sees a request's state change once per frame (PollAll, hooked into the
// current engine) and, when a transfer ends or a receiver's data waits, also between frames
// (the transfer thread wakes the engine's idle hooks); every callback comes there. Server certificates are always verified
// (chain against the system trust store plus the optional extra CA file of the setting
// "web.extra_ca_file", and the host name). Main thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// Takes a response body on the transfer thread (a file write, a running digest), so the main
// thread only hears how many bytes arrived. Shared with the transfer, which may still be
// writing when the main thread drops its request: a sink refuses data once it is closed.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // Transfer thread. Returning false stops the request (a data processing error).
  virtual bool Write(const uint8_t* data, size_t length) = 0;
  // Transfer thread, once the transfer has ended and before the main thread hears of it:
  // `success` as the request's result will say, the final HTTP status and the body length
  // the response announced (0 when it announced none).
  virtual void Finish(bool /*success*/, int64_t /*status*/, uint64_t /*contentLength*/) {}
};

// Receives a response body in chunks of at most the length of the buffer it was made with,
// on the main thread. A receiver with a sink (Sink() at Send) gets the bytes there instead,
// and ReceiveWritten on the main thread for every buffer length written (the last one for
// the rest).
class DownloadReceiver {
 public:
  // `buffer` is the caller's and must outlive the receiver.
  explicit DownloadReceiver(std::span<uint8_t> buffer) : buffer_(buffer) {}
  virtual ~DownloadReceiver() = default;
  virtual void ReceiveContentLength(uint64_t /*contentLength*/) {}
  // `data` points into the buffer; returning false stops the request (a data processing error).
  virtual bool ReceiveData(const uint8_t* data, int32_t length) = 0;
  // Sink mode: `length` more bytes went into the sink; returning false stops the request.
  virtual bool ReceiveWritten(int32_t /*length*/) { return true; }
  // Asked once at Send: a sink takes the body on the transfer thread.
  virtual std::shared_ptr<TransferSink> Sink() { return nullptr; }
  // After the last chunk of a successful transfer.
  virtual void CompleteContent() {}
  std::span<uint8_t> buffer() const { return buffer_; }

 private:
  std::span<uint8_t> buffer_;
};

class WebRequest {
 public:
  // Numbered as scripts see them: the failure kinds are 2, 3 and 4.
  enum class Result { InProgress = 0, Success = 1, ConnectionError = 2, ProtocolError = 3, DataProcessingError = 4 };
  static constexpr const char* kExtraCaFileSetting = "web.extra_ca_file";

  static std::unique_ptr<WebRequest> Get(std::string url);
  // POST with a raw body; an empty body sends none.
  static std::unique_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);
  // POST of an URL-encoded form.
  static std::unique_ptr<WebRequest> PostForm(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
  // Disposing a request that is still running aborts it.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  void SetRequestHeader(std::string name, std::string value);
  // Whole-request time-out in seconds; 0 or less: none.
  void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }
  // Streams the body into `path` (created or truncated) instead of buffering it.
  void SetDownloadFile(std::filesystem::path path);
  // Hands the body to `receiver` (not owned; must outlive the request or its Dispose).
  void SetReceiver(DownloadReceiver* receiver);
  // Called on the main thread once the request is done (not after Abort or Dispose).
  void SetCompleted(std::function<void(WebRequest&)> completed) { completed_ = std::move(completed); }

  // Starts the transfer; a request is sent once.
  void Send();
  void Abort();
  void Dispose();

  bool isDone() const { return done_; }
  Result result() const { return result_; }
  const std::string& error() const { return error_; }
  // HTTP status of the final response, 0 when none was received.
  int64_t responseCode() const { return responseCode_; }
  // A header of the final response (name in any case), "" when absent; once done.
  std::string responseHeader(std::string_view name) const;
  // 0..1 while downloading (0 while the length is unknown), 1 once done successfully.
  float downloadProgress() const;
  uint64_t downloadedBytes() const;
  // Buffered response body (empty in file and receiver mode).
  const std::string& text() const { return text_; }
  const std::string& url() const { return url_; }

  // Advances every sent request: delivers chunks, completes finished ones and calls their
  // callbacks. The current engine calls it once per frame; tests without an engine may call it.
  static void PollAll();
  // Stops the transfer thread (end of a session; at exit it stops by itself): transfers still
  // running end as failed ("the transfer service has stopped"), their requests see that at
  // the next poll, and the next Send starts the thread again. Main thread.
  static void StopTransfers();
  // Percent-encodes everything but unreserved characters (RFC 3986).
  static std::string Escape(std::string_view text);

  struct Transfer;

 private:
  WebRequest(std::string method, std::string url);
  // Pending: still running. Finished: completed in this poll (its callback is due).
  // Done: ended by a receiver callback (abort, dispose). Gone: deleted by a receiver callback.
  enum class PollResult { Pending, Finished, Done, Gone };
  PollResult Poll();
  void Finish(int result, std::string error);

  std::string method_;
  std::string url_;
  std::string body_;
  std::vector<std::string> headers_;
  int timeoutSeconds_ = 0;
  std::filesystem::path file_;
  DownloadReceiver* receiver_ = nullptr;
  std::function<void(WebRequest&)> completed_;
  std::shared_ptr<Transfer> transfer_;
  std::vector<uint8_t> chunks_;  // receiver mode: bytes taken from the transfer thread
  uint64_t written_ = 0;         // sink mode: bytes already reported to the receiver
  bool sent_ = false;
  bool lengthReported_ = false;
  bool done_ = false;
  Result result_ = Result::InProgress;
  std::string error_;
  int64_t responseCode_ = 0;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  std::string text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
};

}  // namespace shell
