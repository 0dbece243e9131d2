#pragma once
// A pool of reusable objects: idle ones wait in a FIFO, new ones come from a generator,
// surplus ones go to a disposer. Up to maxPool + 1 objects stay idle. Main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>

namespace shell {

template <class T>
class AudioPool {
 public:
  // Throws std::invalid_argument naming a missing generator or disposer.
  AudioPool(std::function<T()> objectGenerator, std::function<void(T)> objectDestroy, int32_t maxPool)
      : _objectGenerator(std::move(objectGenerator)), _objectDestroy(std::move(objectDestroy)), _maxPool(maxPool) {
    if (!_objectGenerator) throw std::invalid_argument("objectGenerator");
    if (!_objectDestroy) throw std::invalid_argument("objectDestroy");
  }

  // An idle object, or a new one.
  T GetObject() {
    if (_objects.empty()) return _objectGenerator();
    T item = std::move(_objects.front());
    _objects.pop_front();
    return item;
  }
  // Keeps `item` idle, or disposes of it when more than maxPool are idle already.
  void PutObject(T item) {
    if (static_cast<int64_t>(_objects.size()) > _maxPool) {
      _objectDestroy(std::move(item));
      return;
    }
    _objects.push_back(std::move(item));
  }
  size_t IdleCount() const { return _objects.size(); }
  int32_t maxPool() const { return _maxPool; }

 private:
  std::deque<T> _objects;
  std::function<T()> _objectGenerator;
  std::function<void(T)> _objectDestroy;
  int32_t _maxPool;
};

}  // namespace shell
