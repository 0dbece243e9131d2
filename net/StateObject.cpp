#include "net/StateObject.h"

#include "engine/Log.h"

namespace shell {

std::unique_ptr<ByteBuffer> StateObject::PopWriter() {
  std::unique_ptr<ByteBuffer> writer;
  {
    std::lock_guard lock(writerLock_);
    if (!writerQueue_.empty()) {
      writer = std::move(writerQueue_.front());
      writerQueue_.pop_front();
    }
  }
  if (!writer) writer = std::make_unique<ByteBuffer>(kWriterSize, false);
  writer->SetUserData(this);
  writer->ResetPosition();
  return writer;
}

void StateObject::PushWriter(std::unique_ptr<ByteBuffer> writer) {
  if (!writer) return;
  writer->SetUserData(nullptr);
  const int32_t capacity = writer->Size();
  if (capacity > kWriterSize) {
    Log::Error("Free Big Writer...." + std::to_string(capacity));
    return;
  }
  std::deque<std::unique_ptr<ByteBuffer>> dropped;
  {
    std::lock_guard lock(writerLock_);
    writerQueue_.push_back(std::move(writer));
    while (writerQueue_.size() > kMaxIdleWriters) {
      dropped.push_back(std::move(writerQueue_.front()));
      writerQueue_.pop_front();
    }
  }
  for (auto& w : dropped) Log::Error("Free Writer...." + std::to_string(w->Size()));
}

void StateObject::ClearWriter() {
  std::lock_guard lock(writerLock_);
  writerQueue_.clear();
}

size_t StateObject::IdleWriterCount() const {
  std::lock_guard lock(writerLock_);
  return writerQueue_.size();
}

}  // namespace shell
