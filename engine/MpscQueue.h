#pragma once
// Unbounded FIFO with many producers and one consumer. Push never blocks and takes no lock
// (one atomic exchange); TryPop belongs to the single consumer thread. A producer that was
// interrupted between its two steps hides the entries behind its own until it resumes, so
// TryPop may briefly report nothing while Size() is not 0.
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace shell {

template <class T>
class MpscQueue {
 public:
  MpscQueue() : head_(&stub_), tail_(&stub_) {}
  ~MpscQueue() { Clear(); }
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Any thread.
  void Push(T value) {
    Node* node = new Node{std::move(value), {nullptr}};
    size_.fetch_add(1, std::memory_order_relaxed);
    Node* prev = head_.exchange(node, std::memory_order_acq_rel);
    prev->next.store(node, std::memory_order_release);
  }

  // Consumer thread: the oldest entry, or nothing.
  std::optional<T> TryPop() {
    Node* tail = tail_;
    Node* next = tail->next.load(std::memory_order_acquire);
    if (tail == &stub_) {
      if (!next) return std::nullopt;
      tail_ = next;
      tail = next;
      next = next->next.load(std::memory_order_acquire);
    }
    if (next) {
      tail_ = next;
      return Take(tail);
    }
    if (tail != head_.load(std::memory_order_acquire)) return std::nullopt;  // a push is half done
    // `tail` is the last entry: put the stub behind it so that it can be taken.
    stub_.next.store(nullptr, std::memory_order_relaxed);
    Node* prev = head_.exchange(&stub_, std::memory_order_acq_rel);
    prev->next.store(&stub_, std::memory_order_release);
    next = tail->next.load(std::memory_order_acquire);
    if (!next) return std::nullopt;
    tail_ = next;
    return Take(tail);
  }

  // Consumer thread: drops every entry that is fully pushed.
  void Clear() {
    while (TryPop()) {
    }
  }

  // Entries pushed and not yet taken. Any thread.
  size_t Size() const { return size_.load(std::memory_order_relaxed); }

 private:
  struct Node {
    T value;
    std::atomic<Node*> next;
  };
  std::optional<T> Take(Node* node) {
    std::optional<T> out(std::move(node->value));
    delete node;
    size_.fetch_sub(1, std::memory_order_relaxed);
    return out;
  }

  Node stub_{T(), {nullptr}};
  std::atomic<Node*> head_;  // newest, where producers append
  Node* tail_;               // oldest, consumer only
  std::atomic<size_t> size_{0};
};

}  // namespace shell
