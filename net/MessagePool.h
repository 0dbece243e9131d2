#pragma once
// Pool of received messages: a small and a big queue of idle messages, each with a lock of
// its own (no operation holds both). Pop runs on the socket's receive worker, Push and Clear
// on the main thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/Message.h"
#include "net/RingQueue.h"

namespace shell {

class MessagePool {
 public:
  MessagePool(int32_t maxPoolSize, int32_t bufferSize, int32_t maxBigPoolSize, int32_t bigBufferSize);

  // Oldest idle message of the chosen queue, or a new one; its body positions are 0, the
  // other fields keep their old values. The caller owns it until it is pushed back.
  std::unique_ptr<Message> Pop(bool big);
  // Keeps the message in the queue its current body capacity belongs to, or drops it.
  void Push(std::unique_ptr<Message> message);
  void Clear();

  size_t IdleCount(bool big) const;
  int32_t bufferSize() const { return bufferSize_; }
  int32_t bigBufferSize() const { return bigBufferSize_; }

 private:
  int32_t bufferSize_;
  int32_t bigBufferSize_;
  int32_t maxPoolSize_;
  int32_t maxBigPoolSize_;
  mutable std::mutex smallLock_;
  mutable std::mutex bigLock_;
  RingQueue<std::unique_ptr<Message>> messageQueue_;
  RingQueue<std::unique_ptr<Message>> messageQueueBig_;
};

}  // namespace shell
