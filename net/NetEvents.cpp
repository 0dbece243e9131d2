#include "net/NetEvents.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "net/RingQueue.h"

namespace shell {

namespace {

// A locked FIFO whose storage only grows, so a steady stream does not allocate.
template <class T>
class ConcurrentQueue {
 public:
  ConcurrentQueue() : queue_(256, true) {}
  void Push(T value) {
    std::lock_guard lock(mutex_);
    queue_.Push(value);
  }
  std::optional<T> Pop() {
    std::lock_guard lock(mutex_);
    return queue_.Pop();
  }
  // Moves every pending element into `out`.
  void Drain(std::vector<T>& out) { DrainUpTo(out, SIZE_MAX); }
  // Moves up to `max` of the oldest elements into `out`, under one lock.
  void DrainUpTo(std::vector<T>& out, size_t max) {
    std::lock_guard lock(mutex_);
    for (size_t n = 0; n < max; ++n) {
      auto v = queue_.Pop();
      if (!v) return;
      out.push_back(std::move(*v));
    }
  }
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  mutable std::mutex mutex_;
  RingQueue<T> queue_;
};

ConcurrentQueue<std::unique_ptr<Message>>& Messages() {
  static ConcurrentQueue<std::unique_ptr<Message>> q;
  return q;
}

ConcurrentQueue<ConnEvent>& ConnEvents() {
  static ConcurrentQueue<ConnEvent> q;
  return q;
}

// The main thread takes messages in batches, one lock per batch instead of one per message
// (the receive worker pushes meanwhile): the oldest pending messages wait here, in order.
constexpr size_t kTakeBatch = 256;
struct TakenBatch {
  std::vector<std::unique_ptr<Message>> items;
  size_t next = 0;
  size_t Left() const { return items.size() - next; }
};
TakenBatch& Taken() {
  static TakenBatch batch;
  return batch;
}

}  // namespace

MessagePool& NetEvents::Pool() {
  static MessagePool pool(64, BufferSize, 8, BigBufferSize);
  return pool;
}

void NetEvents::AddConnEvent(ConnEvent evt) { ConnEvents().Push(evt); }

void NetEvents::AddEvent(int32_t packetId, std::string_view msgName, int32_t reqId, const ByteBuffer& buffer, int32_t bufferLen) {
  std::unique_ptr<Message> m = Pool().Pop(bufferLen > BigBufferSize);
  m->MsgName.assign(msgName);
  m->PacketId = packetId;
  m->ReqId = reqId;
  if (bufferLen > 0) m->Data.Write(buffer.Data() + buffer.ReadPosition(), bufferLen);
  Messages().Push(std::move(m));
}

void NetEvents::CleanNetEvents() {
  std::vector<std::unique_ptr<Message>> dropped;
  TakenBatch& taken = Taken();
  for (; taken.next < taken.items.size(); ++taken.next) dropped.push_back(std::move(taken.items[taken.next]));
  taken.items.clear();
  taken.next = 0;
  Messages().Drain(dropped);
  std::vector<ConnEvent> events;
  ConnEvents().Drain(events);
  for (auto& m : dropped) Pool().Push(std::move(m));
}

std::optional<ConnEvent> NetEvents::TakeConnEvent() { return ConnEvents().Pop(); }

std::unique_ptr<Message> NetEvents::TakeMessage() {
  TakenBatch& taken = Taken();
  if (taken.Left() == 0) {
    taken.items.clear();
    taken.next = 0;
    Messages().DrainUpTo(taken.items, kTakeBatch);
    if (taken.items.empty()) return nullptr;
  }
  return std::move(taken.items[taken.next++]);
}

size_t NetEvents::PendingConnEvents() { return ConnEvents().Size(); }
size_t NetEvents::PendingMessages() { return Taken().Left() + Messages().Size(); }

}  // namespace shell
