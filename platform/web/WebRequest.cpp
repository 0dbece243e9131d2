#include "platform/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/base/RegularFile.h"
#include "platform/base/Settings.h"
#include "platform/scene/Engine.h"

namespace shell {

namespace {

constexpr size_t kPendingLimit = 4 * 1024 * 1024;  // receiver mode: bytes buffered before pausing
constexpr long kMaxRedirects = 32;

std::string ReadFile(const std::filesystem::path& path) {
  auto bytes = RegularFile::Read(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  FILE* file = nullptr;
  bool receiverMode = false;
  std::shared_ptr<TransferSink> sink;  // receiver mode with a sink
  bool buffered = false;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headersIn;  // of the latest response
  std::string dataError;

  std::atomic<uint64_t> downloaded{0};
  std::atomic<uint64_t> total{0};

  // Written by the transfer thread before `finished` is set; read by the main thread after.
  std::string text;
  int result = 0;
  std::string error;
  int64_t status = 0;
  std::atomic<bool> finished{false};

  std::mutex chunkLock;
  std::vector<uint8_t> pending;  // receiver mode
  bool paused = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (file) std::fclose(file);
  }

  static size_t OnData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    // The length is known once the headers are in, before the first byte of the body: kept
    // here, so the main thread never sees body bytes without the length that goes with them
    // (libcurl's progress callback may come only after the data).
    if (t->total.load(std::memory_order_relaxed) == 0) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        t->total.store(static_cast<uint64_t>(length));
    }
    if (t->file) {
      if (std::fwrite(data, 1, n, t->file) != n) {
        t->dataError = std::string("Data processing error: cannot write the download file: ") + std::strerror(errno);
        return 0;
      }
    } else if (t->sink) {
      if (!t->sink->Write(reinterpret_cast<const uint8_t*>(data), n)) {
        t->dataError = "Data processing error: the receiver refused the data";
        return 0;
      }
    } else if (t->receiverMode) {
      bool wake = false;
      {
        std::lock_guard lock(t->chunkLock);
        if (!t->pending.empty() && t->pending.size() + n > kPendingLimit) {
          t->paused = true;
          Engine::Wake();
          return CURL_WRITEFUNC_PAUSE;
        }
        wake = t->pending.empty();
        t->pending.insert(t->pending.end(), data, data + n);
      }
      // Once per batch: the main thread takes everything pending when it polls.
      if (wake) Engine::Wake();
    } else {
      t->text.append(data, n);
    }
    t->downloaded.fetch_add(n);
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      t->statusLine.assign(line);
      t->headersIn.clear();  // a redirect's or an interim response's headers are not kept
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      if (t->headersIn.size() < 256) t->headersIn.emplace_back(line.substr(0, colon), value);
    }
    return n;
  }

  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (dltotal > 0) t->total.store(static_cast<uint64_t>(dltotal));
    return 0;
  }

  // Transfer thread, once libcurl reports the end of the transfer.
  void Complete(CURLcode code) {
    long httpStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
    status = httpStatus;
    if (file && std::fclose(file) != 0 && code == CURLE_OK) {
      code = CURLE_WRITE_ERROR;
      dataError = "Data processing error: cannot write the download file";
    }
    file = nullptr;
    if (code == CURLE_OK) {
      if (status >= 400) {
        result = static_cast<int>(Result::ProtocolError);
        error = statusLine.empty() ? "HTTP error " + std::to_string(status) : statusLine;
      } else {
        result = static_cast<int>(Result::Success);
      }
    } else if (code == CURLE_WRITE_ERROR && !dataError.empty()) {
      result = static_cast<int>(Result::DataProcessingError);
      error = dataError;
    } else {
      result = static_cast<int>(Result::ConnectionError);
      error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    }
    if (sink) sink->Finish(result == static_cast<int>(Result::Success), status, total.load());
    finished.store(true, std::memory_order_release);
    Engine::Wake();
  }
};

namespace {

// The transfer thread: one libcurl multi handle driving every running transfer. The service
// itself is never destroyed (requests may be dropped by statics torn down at exit); its
// thread runs from the first transfer until Stop, which the session's end calls and a static
// of this file calls at exit. Start, Cancel, Resume and Stop run on the main thread.
class TransferService {
 public:
  static TransferService& Instance() {
    static TransferService* service = new TransferService();
    // Destroyed at exit before anything that was built before the first transfer: from then
    // on transfers fail at once instead of starting the thread again.
    static struct StopAtExit {
      ~StopAtExit() { service->Stop(/*forGood=*/true); }
    } stopAtExit;
    return *service;
  }

  void Start(std::shared_ptr<WebRequest::Transfer> t) {
    if (stoppedForGood_) {
      Fail(*t);
      return;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    Command({Op::Start, std::move(t)});
  }
  void Cancel(std::shared_ptr<WebRequest::Transfer> t) {
    if (thread_.joinable()) Command({Op::Cancel, std::move(t)});
  }
  void Resume(std::shared_ptr<WebRequest::Transfer> t) {
    if (thread_.joinable()) Command({Op::Resume, std::move(t)});
  }
  const std::string& DefaultCaFile() const { return defaultCaFile_; }

  // Joins the thread; every transfer it had, or had yet to start, ends as failed.
  void Stop(bool forGood) {
    if (forGood) stoppedForGood_ = true;
    if (!thread_.joinable()) return;
    stop_.store(true);
    curl_multi_wakeup(multi_);
    thread_.join();
    stop_.store(false);
    for (auto& [easy, t] : active_) {
      curl_multi_remove_handle(multi_, easy);
      Fail(*t);
    }
    active_.clear();
    std::vector<Cmd> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(commands_);
    }
    for (Cmd& c : left)
      if (c.op == Op::Start) Fail(*c.transfer);
  }

 private:
  enum class Op { Start, Cancel, Resume };
  struct Cmd {
    Op op;
    std::shared_ptr<WebRequest::Transfer> transfer;
  };

  TransferService() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (CURL* probe = curl_easy_init()) {
      char* path = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path) defaultCaFile_ = path;
      curl_easy_cleanup(probe);
    }
  }

  static void Fail(WebRequest::Transfer& t) {
    if (t.finished.load()) return;
    std::snprintf(t.errbuf, sizeof t.errbuf, "%s", "the transfer service has stopped");
    t.Complete(CURLE_ABORTED_BY_CALLBACK);
  }

  void Command(Cmd cmd) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(std::move(cmd));
    }
    curl_multi_wakeup(multi_);
  }

  void Run() {
    std::vector<Cmd> commands;
    while (!stop_.load()) {
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
      }
      for (Cmd& c : commands) Apply(c);
      commands.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active_.find(msg->easy_handle);
        if (it == active_.end()) continue;
        std::shared_ptr<WebRequest::Transfer> t = it->second;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_, t->easy);
        active_.erase(it);
        t->Complete(code);
      }
      curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
  }

  void Apply(Cmd& c) {
    WebRequest::Transfer& t = *c.transfer;
    switch (c.op) {
      case Op::Start:
        if (curl_multi_add_handle(multi_, t.easy) == CURLM_OK) {
          active_[t.easy] = c.transfer;
        } else {
          std::snprintf(t.errbuf, sizeof t.errbuf, "%s", "cannot start the transfer");
          t.Complete(CURLE_FAILED_INIT);
        }
        break;
      case Op::Cancel:
        if (active_.erase(t.easy)) curl_multi_remove_handle(multi_, t.easy);
        break;
      case Op::Resume:
        if (active_.count(t.easy)) curl_easy_pause(t.easy, CURLPAUSE_CONT);
        break;
    }
  }

  CURLM* multi_ = nullptr;
  std::string defaultCaFile_;
  std::atomic<bool> stop_{false};
  bool stoppedForGood_ = false;
  std::mutex mutex_;
  std::vector<Cmd> commands_;
  std::map<CURL*, std::shared_ptr<WebRequest::Transfer>> active_;
  std::thread thread_;
};

// Requests sent and not yet done, and the frame hook that polls them (main thread).
std::vector<WebRequest*>& Live() {
  static auto* live = new std::vector<WebRequest*>();  // requests may be destroyed by statics at exit
  return *live;
}

Engine* g_hookedEngine = nullptr;

// Destroyed with the hook, so a new engine gets a hook of its own.
struct HookToken {
  ~HookToken() { g_hookedEngine = nullptr; }
};

void EnsureFrameHook() {
  Engine* engine = Engine::Current();
  if (!engine || engine == g_hookedEngine) return;
  g_hookedEngine = engine;
  auto token = std::make_shared<HookToken>();
  engine->AddFrameHook(Engine::HookPhase::PreTasks, [token] { WebRequest::PollAll(); });
  engine->AddFrameHook(Engine::HookPhase::Idle, [token] { WebRequest::PollAll(); });
}

// System trust store plus the extra CA file, cached while the file is unchanged.
const std::string& TrustBundle(const std::filesystem::path& extra) {
  static std::filesystem::path cachedPath;
  static std::filesystem::file_time_type cachedTime;
  static std::string bundle;
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(extra, ec);
  if (extra != cachedPath || time != cachedTime || bundle.empty()) {
    cachedPath = extra;
    cachedTime = time;
    bundle = ReadFile(TransferService::Instance().DefaultCaFile());
    bundle += "\n" + ReadFile(extra) + "\n";
  }
  return bundle;
}

}  // namespace

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::unique_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto r = std::unique_ptr<WebRequest>(new WebRequest("POST", std::move(url)));
  r->body_ = std::move(body);
  if (!contentType.empty()) r->SetRequestHeader("Content-Type", std::move(contentType));
  return r;
}

std::unique_ptr<WebRequest> WebRequest::PostForm(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += Escape(name) + "=" + Escape(value);
  }
  return Post(std::move(url), std::move(body), "application/x-www-form-urlencoded");
}

WebRequest::~WebRequest() {
  *alive_ = false;
  Dispose();
}

std::string WebRequest::Escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("header name or value with a line break or colon");
  headers_.push_back(name + ": " + value);
}

void WebRequest::SetDownloadFile(std::filesystem::path path) {
  file_ = std::move(path);
  receiver_ = nullptr;
}

void WebRequest::SetReceiver(DownloadReceiver* receiver) {
  if (receiver && receiver->buffer().empty()) throw std::invalid_argument("DownloadReceiver with an empty buffer");
  receiver_ = receiver;
  file_.clear();
}

void WebRequest::Send() {
  if (sent_) throw std::logic_error("WebRequest sent twice");
  sent_ = true;
  auto t = std::make_shared<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) {
    Finish(static_cast<int>(Result::ConnectionError), "cannot create the transfer");
    return;
  }
  if (!file_.empty()) {
    t->file = std::fopen(file_.c_str(), "wb");
    if (!t->file) {
      Finish(static_cast<int>(Result::DataProcessingError),
             "Data processing error: cannot open the download file " + file_.string() + ": " + std::strerror(errno));
      return;
    }
  }
  t->receiverMode = receiver_ != nullptr;
  if (receiver_) t->sink = receiver_->Sink();
  written_ = 0;
  t->buffered = !t->file && !t->receiverMode;
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  // Bodies in pieces of up to 128 KiB: an eighth of the reads and writes of libcurl's default
  // for large files on one transfer thread.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string extraCa = Settings::Get(kExtraCaFileSetting);
  if (!extraCa.empty()) {
    const std::string& bundle = TrustBundle(extraCa);
    curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (timeoutSeconds_ > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds_));
  if (method_ == "POST") {
    t->body = body_;
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
  }
  t->headers = curl_slist_append(t->headers, "Expect:");
  for (const std::string& h : headers_) t->headers = curl_slist_append(t->headers, h.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  transfer_ = t;
  Live().push_back(this);
  EnsureFrameHook();
  TransferService::Instance().Start(std::move(t));
}

void WebRequest::Finish(int result, std::string error) {
  done_ = true;
  result_ = static_cast<Result>(result);
  error_ = std::move(error);
  std::erase(Live(), this);
}

void WebRequest::Abort() {
  if (done_ || !transfer_) return;
  TransferService::Instance().Cancel(transfer_);
  responseCode_ = 0;
  Finish(static_cast<int>(Result::ConnectionError), "Request aborted");
}

void WebRequest::Dispose() {
  if (transfer_ && !transfer_->finished.load(std::memory_order_acquire)) TransferService::Instance().Cancel(transfer_);
  transfer_.reset();
  std::erase(Live(), this);
  receiver_ = nullptr;
}

float WebRequest::downloadProgress() const {
  if (done_) return result_ == Result::Success ? 1.0f : 0.0f;
  if (!transfer_) return 0.0f;
  const uint64_t total = transfer_->total.load();
  if (total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(transfer_->downloaded.load()) / static_cast<double>(total)));
}

std::string WebRequest::responseHeader(std::string_view name) const {
  auto same = [&](const std::string& h) {
    return h.size() == name.size() && std::equal(h.begin(), h.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  for (const auto& [h, value] : responseHeaders_)
    if (same(h)) return value;
  return "";
}

uint64_t WebRequest::downloadedBytes() const { return transfer_ ? transfer_->downloaded.load() : 0; }

// Main thread: one step of a sent request; true once it is done. The receiver's callbacks
// may dispose of, abort or delete the request: after each one the request is checked
// through `alive` and, when it is gone or finished, nothing of it is touched again.
WebRequest::PollResult WebRequest::Poll() {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<Transfer> keep = transfer_;
  auto gone = [&] { return !*alive || transfer_ != keep || done_; };
  Transfer& t = *keep;
  const bool finished = t.finished.load(std::memory_order_acquire);
  if (receiver_ && t.sink) {
    // Read after `finished`: once the transfer is over this is every byte it wrote.
    const uint64_t downloaded = t.downloaded.load();
    if (!lengthReported_ && t.total.load() > 0) {
      lengthReported_ = true;
      receiver_->ReceiveContentLength(t.total.load());
      if (gone()) return *alive ? PollResult::Done : PollResult::Gone;
    }
    // Whole chunks only until the transfer ends, so chunk boundaries do not depend on when
    // the main thread polls: every chunk but the last has the buffer's length.
    const uint64_t chunk = receiver_->buffer().size();
    while (downloaded - written_ >= chunk || (finished && written_ < downloaded)) {
      const uint64_t n = std::min(chunk, downloaded - written_);
      written_ += n;
      const bool accepted = receiver_->ReceiveWritten(static_cast<int32_t>(n));
      if (!*alive) return PollResult::Gone;
      if (transfer_ != keep || done_ || !receiver_) return PollResult::Done;
      if (!accepted) {
        TransferService::Instance().Cancel(transfer_);
        Finish(static_cast<int>(Result::DataProcessingError), "Data processing error: the receiver refused the data");
        return PollResult::Finished;
      }
    }
  } else if (receiver_) {
    bool resume = false;
    {
      std::lock_guard lock(t.chunkLock);
      chunks_.swap(t.pending);
      t.pending.clear();
      resume = std::exchange(t.paused, false);
    }
    // Taken after the chunks: the length of every chunk taken is already stored.
    if (!lengthReported_ && t.total.load() > 0) {
      lengthReported_ = true;
      receiver_->ReceiveContentLength(t.total.load());
      if (gone()) {
        chunks_.clear();
        return *alive ? PollResult::Done : PollResult::Gone;
      }
    }
    const std::span<uint8_t> buffer = receiver_->buffer();
    for (size_t at = 0; at < chunks_.size();) {
      const size_t n = std::min(buffer.size(), chunks_.size() - at);
      std::memcpy(buffer.data(), chunks_.data() + at, n);
      at += n;
      const bool accepted = receiver_->ReceiveData(buffer.data(), static_cast<int32_t>(n));
      if (!*alive) return PollResult::Gone;
      if (transfer_ != keep || done_ || !receiver_) {
        chunks_.clear();
        return PollResult::Done;
      }
      if (!accepted) {
        chunks_.clear();
        TransferService::Instance().Cancel(transfer_);
        Finish(static_cast<int>(Result::DataProcessingError), "Data processing error: the receiver refused the data");
        return PollResult::Finished;
      }
    }
    chunks_.clear();
    if (resume && !finished) TransferService::Instance().Resume(transfer_);
  }
  if (!finished) return PollResult::Pending;
  responseCode_ = t.status;
  responseHeaders_ = std::move(t.headersIn);
  text_ = std::move(t.text);
  if (receiver_ && t.result == static_cast<int>(Result::Success)) {
    receiver_->CompleteContent();
    if (!*alive) return PollResult::Gone;
    if (transfer_ != keep || done_) return PollResult::Done;
  }
  Finish(t.result, t.error);
  return PollResult::Finished;
}

void WebRequest::StopTransfers() { TransferService::Instance().Stop(/*forGood=*/false); }

void WebRequest::PollAll() {
  std::vector<WebRequest*> live = Live();
  for (WebRequest* r : live) {
    // Callbacks may dispose of other requests: only those still live are polled.
    if (std::find(Live().begin(), Live().end(), r) == Live().end()) continue;
    if (r->Poll() == PollResult::Finished && r->completed_) {
      auto completed = r->completed_;
      completed(*r);
    }
  }
}

}  // namespace shell
