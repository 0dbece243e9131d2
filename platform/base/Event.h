#pragma once
// A multicast event: any number of subscribers called in subscription order.
// Subscribing and unsubscribing are safe from any thread and during a call of the event
// (a call sees the subscribers present when it started). A subscriber may carry a tag that
// identifies it for removal (the Lua bridge tags a Lua function's subscription with the
// function's identity). Calls happen on the thread that raises the event.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace shell {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Adds a subscriber; returns its id (never 0).
  int Add(Handler handler, const void* tag = nullptr) {
    std::lock_guard lock(mutex_);
    auto list = std::make_shared<List>(list_ ? *list_ : List{});
    list->push_back({++lastId_, tag, std::make_shared<Handler>(std::move(handler))});
    list_ = std::move(list);
    return lastId_;
  }
  // Removes the subscriber with this id; false when there is none.
  bool Remove(int id) {
    return RemoveIf([id](const Entry& e) { return e.id == id; });
  }
  // Removes the latest subscriber carrying `tag`; false when there is none.
  bool RemoveTag(const void* tag) {
    return RemoveIf([tag](const Entry& e) { return e.tag == tag; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    list_.reset();
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return list_ ? list_->size() : 0;
  }
  bool Empty() const { return Count() == 0; }

  // Calls every subscriber present now. An exception from a subscriber propagates and
  // the remaining subscribers are not called.
  void Invoke(Args... args) const {
    std::shared_ptr<const List> list;
    {
      std::lock_guard lock(mutex_);
      list = list_;
    }
    if (!list) return;
    for (const Entry& e : *list) (*e.handler)(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }
  // Hands every subscriber present now to `visit` in subscription order, until `visit`
  // returns false. For callers that guard each call (errors, the raiser's own lifetime).
  template <class Visit>
  void ForEach(Visit&& visit) const {
    std::shared_ptr<const List> list;
    {
      std::lock_guard lock(mutex_);
      list = list_;
    }
    if (!list) return;
    for (const Entry& e : *list)
      if (!visit(*e.handler)) return;
  }

 private:
  struct Entry {
    int id;
    const void* tag;
    std::shared_ptr<Handler> handler;
  };
  using List = std::vector<Entry>;

  template <class Pred>
  bool RemoveIf(Pred pred) {
    std::lock_guard lock(mutex_);
    if (!list_) return false;
    auto it = std::find_if(list_->rbegin(), list_->rend(), pred);
    if (it == list_->rend()) return false;
    auto list = std::make_shared<List>(*list_);
    list->erase(list->begin() + (std::distance(it, list_->rend()) - 1));
    list_ = std::move(list);
    return true;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_;
  int lastId_ = 0;
};

}  // namespace shell
