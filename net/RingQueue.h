#pragma once
// FIFO over a circular array. Bounded queues refuse a push when full; growing ones double
// their storage, so a queue that reached its working size never allocates again.
// Not synchronised; the owners lock around it.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace shell {

template <class T>
class RingQueue {
 public:
  explicit RingQueue(size_t capacity, bool growing) : slots_(capacity ? capacity : 1), growing_(growing) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // False (and `value` untouched) when a bounded queue is full.
  bool Push(T& value) {
    if (count_ == slots_.size()) {
      if (!growing_) return false;
      Grow();
    }
    slots_[(head_ + count_) % slots_.size()] = std::move(value);
    ++count_;
    return true;
  }
  bool Push(T&& value) { return Push(value); }

  std::optional<T> Pop() {
    if (count_ == 0) return std::nullopt;
    T v = std::move(slots_[head_]);
    slots_[head_] = T();
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return v;
  }

  void Clear() {
    while (Pop()) {
    }
    head_ = 0;
  }

 private:
  void Grow() {
    std::vector<T> bigger(slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<T> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
  bool growing_;
};

}  // namespace shell
