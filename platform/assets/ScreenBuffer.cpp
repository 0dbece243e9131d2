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

}  // namespace shell
