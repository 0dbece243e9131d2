#include "launcher/BoundedBody.h"

#include <mutex>

#include "platform/base/Format.h"

namespace shell {

struct BoundedBody::Collector final : TransferSink {
  explicit Collector(size_t max) : limit(max) {}
  bool Write(const uint8_t* data, size_t length) override {
    std::lock_guard lock(mutex);
    if (closed || exceeded) return false;
    if (length > limit - body.size()) {
      exceeded = true;
      return false;
    }
    body.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  const size_t limit;
  std::mutex mutex;
  std::string body;
  bool exceeded = false, closed = false;
};

namespace {
// The body never passes through the buffer; its length sets how often the main thread hears
// of collected bytes.
std::span<uint8_t> Unused() {
  static uint8_t buffer[64 * 1024];
  return buffer;
}
}  // namespace

BoundedBody::BoundedBody(size_t limit)
    : DownloadReceiver(Unused()), limit_(limit), collector_(std::make_shared<Collector>(limit)) {}

BoundedBody::~BoundedBody() {
  std::lock_guard lock(collector_->mutex);
  collector_->closed = true;
}

std::shared_ptr<TransferSink> BoundedBody::Sink() { return collector_; }

bool BoundedBody::exceeded() const {
  std::lock_guard lock(collector_->mutex);
  return collector_->exceeded;
}

std::string BoundedBody::Take() {
  std::lock_guard lock(collector_->mutex);
  return std::move(collector_->body);
}

Task BoundedBody::Get(std::string url, int timeoutSeconds, size_t limit, const char* what, Result& out) {
  out = {};
  BoundedBody body(limit);
  auto request = WebRequest::Get(url);
  request->SetTimeout(timeoutSeconds);
  request->SetReceiver(&body);
  request->Send();
  co_await WaitUntil([r = request.get()] { return r->isDone(); });
  if (body.exceeded())
    out.error = std::string(what) + " exceeds the limit of " + std::to_string(limit) + " bytes";
  else if (request->result() != WebRequest::Result::Success)
    out.error = request->error().empty() ? FormatText("http error: {0}", request->responseCode()) : request->error();
  out.ok = out.error.empty();
  request.reset();
  if (out.ok) out.body = body.Take();
}

}  // namespace shell
