#include "net/NetEvents.h"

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
  void Drain(std::vector<T>& out) {
    std::lock_guard lock(mutex_);
    while (auto v = queue_.Pop()) out.push_back(std::move(*v));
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
  Messages().Drain(dropped);
  std::vector<ConnEvent> events;
  ConnEvents().Drain(events);
  for (auto& m : dropped) Pool().Push(std::move(m));
}

std::optional<ConnEvent> NetEvents::TakeConnEvent() { return ConnEvents().Pop(); }

std::unique_ptr<Message> NetEvents::TakeMessage() {
  auto m = Messages().Pop();
  return m ? std::move(*m) : nullptr;
}

size_t NetEvents::PendingConnEvents() { return ConnEvents().Size(); }
size_t NetEvents::PendingMessages() { return Messages().Size(); }

}  // namespace shell
