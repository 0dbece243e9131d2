#include "net/MessagePool.h"

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "platform/scene/Application.h"

namespace shell {

MessagePool::MessagePool(int32_t maxPoolSize, int32_t bufferSize, int32_t maxBigPoolSize, int32_t bigBufferSize)
    : bufferSize_(bufferSize),
      bigBufferSize_(bigBufferSize),
      maxPoolSize_(maxPoolSize),
      maxBigPoolSize_(maxBigPoolSize),
      messageQueue_(static_cast<size_t>(maxPoolSize > 0 ? maxPoolSize : 0), false),
      messageQueueBig_(static_cast<size_t>(maxBigPoolSize > 0 ? maxBigPoolSize : 0), false) {}

std::unique_ptr<Message> MessagePool::Pop(bool big) {
  std::optional<std::unique_ptr<Message>> idle;
  {
    std::lock_guard lock(big ? bigLock_ : smallLock_);
    idle = (big ? messageQueueBig_ : messageQueue_).Pop();
  }
  std::unique_ptr<Message> m = idle ? std::move(*idle) : std::make_unique<Message>(big ? bigBufferSize_ : bufferSize_);
  m->Data.ResetPosition();
  return m;
}

void MessagePool::Push(std::unique_ptr<Message> message) {
  if (!message) return;
  const int32_t s = message->Data.Size();
  if (s > bigBufferSize_) {
    Log::Error("Free Big Message... size: {0}, msg: {1}", s, message->MsgName);
    return;
  }
  const bool big = s > bufferSize_;
  bool kept = false;
  {
    std::lock_guard lock(big ? bigLock_ : smallLock_);
    auto& queue = big ? messageQueueBig_ : messageQueue_;
    if (static_cast<int64_t>(queue.size()) < (big ? maxBigPoolSize_ : maxPoolSize_)) kept = queue.Push(message);
  }
  // Drops of small messages are only worth a line on a white-listed test device.
  if (!kept && (GameVersion::IsWhiteDevice || Application::isEditor()))
    Log::Error("Free Message... size: {0}, msg: {1}", s, message->MsgName);
}

void MessagePool::Clear() {
  {
    std::lock_guard lock(smallLock_);
    messageQueue_.Clear();
  }
  std::lock_guard lock(bigLock_);
  messageQueueBig_.Clear();
}

size_t MessagePool::IdleCount(bool big) const {
  std::lock_guard lock(big ? bigLock_ : smallLock_);
  return (big ? messageQueueBig_ : messageQueue_).size();
}

}  // namespace shell
