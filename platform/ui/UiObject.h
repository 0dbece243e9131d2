#pragma once
// Display objects of the UI framework: a rectangle in its parent's coordinates (origin top
// left, y down, design units), and the component that holds children, controllers and
// transitions. Ownership is always the framework's: a parent owns its children, and an
// object outside any tree is kept by the framework's pool of loose objects until it is
// added somewhere or disposed. Callers therefore hold plain pointers for the moment and
// Ref<T> across frames. Objects are engine objects, so scripts hold them by handle and see a
// disposed one as destroyed. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Event.h"
#include "platform/scene/Object.h"

namespace shell {

class UiComponent;
class UiController;
class UiTransition;
class UiRoot;

// Kinds the renderer and the scripts tell objects apart by.
enum class UiKind { Object, Image, Loader, Text, RichText, TextInput, Component, Button, Label, ProgressBar, Window };

class UiObject : public Object {
 public:
  UiObject() = default;
  ~UiObject() override;

  // A new loose object of type T (kept by the pool until added or disposed).
  template <class T, class... A>
  static T* Create(A&&... args) {
    auto obj = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = obj.get();
    KeepLoose(std::move(obj));
    return raw;
  }
  // Puts an object into the loose pool; returns it.
  static UiObject* KeepLoose(std::unique_ptr<UiObject> obj);
  // Number of loose objects (tests and leak checks).
  static size_t LooseCount();
  // Disposes every loose object (restart).
  static void DisposeLoose();

  virtual UiKind kind() const { return UiKind::Object; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  float x() const { return x_; }
  float y() const { return y_; }
  float width() const { return width_; }
  float height() const { return height_; }
  void SetPosition(float x, float y) { x_ = x; y_ = y; }
  void SetXY(float x, float y) { SetPosition(x, y); }
  void SetX(float x) { x_ = x; }
  void SetY(float y) { y_ = y; }
  // Resizes; components lay out relations of their children again.
  void SetSize(float width, float height);
  void SetWidth(float w) { SetSize(w, height_); }
  void SetHeight(float h) { SetSize(width_, h); }
  bool visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = a < 0 ? 0 : (a > 1 ? 1 : a); }
  bool touchable() const { return touchable_; }
  void SetTouchable(bool t) { touchable_ = t; }
  // The item URL this object was created from ("" for objects made in code).
  const std::string& resourceURL() const { return resourceURL_; }
  void SetResourceURL(std::string url) { resourceURL_ = std::move(url); }

  UiComponent* parent() const { return parent_; }
  // Visible itself and through every ancestor.
  bool visibleInTree() const;
  // The root this object is shown under, or null.
  UiRoot* root() const;
  // Position of a local point in root coordinates.
  void LocalToRoot(float& x, float& y) const;

  // Makes the object as large as the root and places it at the origin.
  void MakeFullScreen();
  // Centers the object in its parent (or the root when it has none).
  void Center();
  // Removes the object from its parent (or the loose pool) and destroys it with its
  // children; handles to it read as destroyed. Disposing twice is harmless.
  void Dispose();
  bool isDisposed() const { return disposed_; }

  // Clicks reach objects through the root (UiRoot::Click); a touchable object fires onClick.
  Event<UiObject*> onClick;
  // Fired once when the object is disposed (before its children go).
  Event<UiObject*> onDisposed;

  // A script's own table for this object, kept opaque here; released with the object.
  std::shared_ptr<void> scriptPeer;

  // Per-kind state the package gave the object when it was built (child relations).
  struct Relation {
    bool widthToParent = false, heightToParent = false;
    float rightGap = 0, bottomGap = 0;  // kept when the parent grows
  };
  Relation relation;
  // Shown only while a controller of the parent has one of these pages selected.
  struct Gear {
    std::string controller;
    std::vector<int> pages;
  };
  std::vector<Gear> gears;

 protected:
  virtual void OnSizeChanged() {}
  // Called by Dispose on the object and then on each descendant, before any is destroyed.
  virtual void OnDispose() {}
  void DisposeTree();
  friend class UiComponent;
  std::string name_;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  float alpha_ = 1;
  bool touchable_ = true;
  bool disposed_ = false;
  std::string resourceURL_;
  UiComponent* parent_ = nullptr;
};

class UiComponent : public UiObject {
 public:
  UiComponent();
  ~UiComponent() override;
  UiKind kind() const override { return UiKind::Component; }

  // --- children ---
  size_t numChildren() const { return children_.size(); }
  // Moves `child` (loose, or a child elsewhere) to the end of this component's children;
  // returns it. Adding an ancestor of this component is refused (std::invalid_argument).
  UiObject* AddChild(UiObject* child);
  UiObject* AddChildAt(UiObject* child, size_t index);
  // Detaches a child: disposed, or back in the loose pool. False when it is not a child.
  bool RemoveChild(UiObject* child, bool dispose = false);
  void RemoveChildren(bool dispose = true);
  UiObject* GetChildAt(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  // The first direct child of that name, or null.
  UiObject* GetChild(std::string_view name) const;
  int GetChildIndex(const UiObject* child) const;
  void SetChildIndex(UiObject* child, size_t index);
  const std::vector<std::unique_ptr<UiObject>>& children() const { return children_; }

  // --- controllers and transitions ---
  UiController* AddController(std::unique_ptr<UiController> controller);
  UiController* GetController(std::string_view name) const;
  UiController* GetControllerAt(size_t index) const;
  size_t numControllers() const { return controllers_.size(); }
  UiTransition* AddTransition(std::unique_ptr<UiTransition> transition);
  UiTransition* GetTransition(std::string_view name) const;
  UiTransition* GetTransitionAt(size_t index) const;
  const std::vector<std::unique_ptr<UiTransition>>& transitions() const { return transitions_; }

  // Applies the controllers' selected pages to children that show on them.
  void ApplyGears();
  // Advances the transitions of this component and its descendants by dt seconds.
  void AdvanceTransitions(float dt);
  // Called once after the component was built from its package item (children, controllers
  // and transitions in place). Bound classes look up their children here.
  virtual void OnConstructed() {}
  // Runs once after OnConstructed (a creator's extra step, e.g. a script extension); cleared
  // after it ran.
  std::function<void(UiComponent&)> afterConstructed;

  // Clip drawing of children to the component's rectangle.
  bool clipChildren = false;

 protected:
  void OnSizeChanged() override;

 private:
  std::vector<std::unique_ptr<UiObject>> children_;
  std::vector<std::unique_ptr<UiController>> controllers_;
  std::vector<std::unique_ptr<UiTransition>> transitions_;
};

// Casts when the object is of kind K's class, otherwise null.
template <class T>
T* UiCast(UiObject* o) {
  return dynamic_cast<T*>(o);
}

}  // namespace shell
