#include "platform/assets/ScreenBuffer.h"

#include "platform/scene/Time.h"

namespace shell {

RenderTexture& ScreenBuffer::Current() {
  static RenderTexture* buffer = nullptr;  // kept to the end: the object registry may go first
  int w = Screen::width() > 0 ? Screen::width() : 1;
  int h = Screen::height() > 0 ? Screen::height() : 1;
  if (!buffer || buffer->width() != w || buffer->height() != h) {
    delete buffer;
    buffer = new RenderTexture(w, h);
  }
  return *buffer;
}

namespace {
struct RenderState {
  void (*render)() = nullptr;
  int renderedFrame = -1;
};
RenderState& State() {
  static RenderState state;
  return state;
}
}  // namespace

RenderTexture& ScreenBuffer::Rendered() {
  RenderState& s = State();
  if (s.render && s.renderedFrame != Time::frameCount()) {
    s.renderedFrame = Time::frameCount();
    s.render();
  }
  return Current();
}

void ScreenBuffer::SetRenderer(void (*render)()) {
  State().render = render;
  State().renderedFrame = -1;
}

}  // namespace shell
