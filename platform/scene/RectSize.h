#pragma once
// The rectangle an object spans in its local x/y plane: a width and a height in local units,
// kept next to the transform for layout helpers. Main thread only.
#include <memory>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class RectSize : public Component {
 public:
  Vector2 size() const { return size_; }
  void SetSize(Vector2 size) { size_ = size; }
  std::unique_ptr<Component> CloneComponent() const override {
    auto c = std::make_unique<RectSize>();
    c->size_ = size_;
    return c;
  }

 private:
  Vector2 size_{100, 100};
};

}  // namespace shell
