#pragma once
// A response body kept in memory up to a limit: the body is collected on the transfer
// thread, and a body that would pass the limit stops the transfer at that write (the request
// then fails as a data processing error). Attach it before Send and read it once the request
// is done. Main thread, except the collection on the transfer thread.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/scene/Task.h"
#include "platform/web/WebRequest.h"

namespace shell {

class BoundedBody final : public DownloadReceiver {
 public:
  explicit BoundedBody(size_t limit);
  // The transfer may still hold the collector: from here on it takes nothing.
  ~BoundedBody() override;
  BoundedBody(const BoundedBody&) = delete;
  BoundedBody& operator=(const BoundedBody&) = delete;

  bool ReceiveData(const uint8_t*, int32_t) override { return false; }
  std::shared_ptr<TransferSink> Sink() override;

  // Once the request is done: whether the body passed the limit, and what arrived before.
  bool exceeded() const;
  std::string Take();
  size_t limit() const { return limit_; }

  struct Result {
    bool ok = false;
    std::string body;
    std::string error;  // the transfer's error, "http error: N", or that the body passed the limit
  };
  // GET of `url` with a time-out, keeping at most `limit` bytes of its body. `what` names the
  // body in the error text ("the version list exceeds the limit of N bytes").
  static Task Get(std::string url, int timeoutSeconds, size_t limit, const char* what, Result& out);

 private:
  struct Collector;
  size_t limit_;
  std::shared_ptr<Collector> collector_;
};

}  // namespace shell
