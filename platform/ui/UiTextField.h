#pragma once
// Text objects: a text field laid out with its font's real metrics, rich text with a small
// markup language and emoji pictures, and a text input with a caret and a selection.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiFont.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiObject.h"

namespace shell {

// How a field's size follows its text.
enum class UiAutoSize { None = 0, Both = 1, Height = 2, Shrink = 3, Ellipsis = 4 };
enum class UiAlign { Left = 0, Center = 1, Right = 2 };
enum class UiVAlign { Top = 0, Middle = 1, Bottom = 2 };

struct UiTextFormat {
  std::string font;  // a FontManager name; "" is the default font
  float size = 24;
  UiColor color = 0x000000ff;
  bool bold = false;
  bool underline = false;
  float lineSpacing = 3;
  float letterSpacing = 0;
  UiAlign align = UiAlign::Left;
  UiVAlign verticalAlign = UiVAlign::Top;
};

// A picture that stands for one character of rich text.
struct UiEmoji {
  std::string url;
  float width = 0, height = 0;  // 0: the line's font size
};
using UiEmojiMap = std::map<uint32_t, UiEmoji>;

class UiTextField : public UiObject {
 public:
  UiKind kind() const override { return UiKind::Text; }

  const std::string& text() const { return text_; }
  virtual void SetText(std::string text);
  const UiTextFormat& textFormat() const { return format_; }
  // Takes a format; call ApplyFormat (or set the text) to lay out again.
  void SetTextFormat(const UiTextFormat& format) { format_ = format; dirty_ = true; }
  UiTextFormat& mutableTextFormat() { dirty_ = true; return format_; }
  void ApplyFormat() { dirty_ = true; Layout(); }
  UiAutoSize autoSize() const { return autoSize_; }
  void SetAutoSize(UiAutoSize mode) { autoSize_ = mode; dirty_ = true; Layout(); }
  bool singleLine() const { return singleLine_; }
  void SetSingleLine(bool v) { singleLine_ = v; dirty_ = true; Layout(); }
  UiColor color() const { return format_.color; }
  void SetColor(UiColor c) { format_.color = c; }

  // Size of the laid-out text at the format's size (before shrinking), in design units.
  float textWidth();
  float textHeight();

  // One laid-out element: a glyph or an emoji picture, positioned in the field.
  struct Glyph {
    uint32_t codepoint = 0;
    float x = 0, baseline = 0, advance = 0, size = 0;
    UiColor color = 0;
    bool bold = false;
    std::string font;
    std::shared_ptr<UiFont> face;  // the face drawing the glyph (a fallback for missing ones)
    std::string imageUrl;  // emoji or inline picture
    float imageWidth = 0, imageHeight = 0;
  };
  struct Line {
    float y = 0, width = 0, height = 0;
    std::vector<Glyph> glyphs;
  };
  // The laid-out lines, ready to draw (shrink and ellipsis applied).
  const std::vector<Line>& lines();
  // The font scale shrink applied (1 otherwise).
  float shrinkScale() { Layout(); return shrink_; }

 protected:
  // One run of text with one style, as the layout consumes it.
  struct Run {
    std::u32string text;
    UiColor color = 0;
    float size = 0;
    bool bold = false;
    std::string font;
    std::string imageUrl;  // a picture run has no text
    float imageWidth = 0, imageHeight = 0;
  };
  virtual std::vector<Run> BuildRuns() const;
  void OnSizeChanged() override { dirty_ = true; }
  void Layout();
  bool dirty_ = true;

 private:
  struct MetricsCache;
  // Lays the runs out once; `metrics` remembers the font lookups across the passes of one
  // layout (shrinking lays out again at smaller sizes).
  std::vector<Line> LayoutRuns(const std::vector<Run>& runs, float scale, float wrapWidth, MetricsCache& metrics) const;
  std::string text_;
  UiTextFormat format_;
  UiAutoSize autoSize_ = UiAutoSize::Both;
  bool singleLine_ = false;
  std::vector<Line> lines_;
  float textWidth_ = 0, textHeight_ = 0, shrink_ = 1;
  bool laying_ = false;
};

// Markup: [color=#rrggbb]..[/color], [b]..[/b], [size=N]..[/size], [u]..[/u],
// [img]url[/img]. Unknown or unbalanced tags are shown as text.
class UiMarkupParser {
 public:
  struct Span {
    std::string text;
    std::optional<UiColor> color;
    std::optional<float> size;
    bool bold = false, underline = false;
    std::string imageUrl;
  };
  std::vector<Span> Parse(const std::string& markup) const;
  // Removes the markup, keeping the text.
  std::string Strip(const std::string& markup) const;
};

class UiRichText : public UiTextField {
 public:
  UiKind kind() const override { return UiKind::RichText; }
  bool markupEnabled = true;
  // Characters drawn as pictures (shared with the emoji table that fills it).
  std::shared_ptr<const UiEmojiMap> emojies;

 protected:
  std::vector<Run> BuildRuns() const override;
};

class UiTextInput : public UiTextField {
 public:
  UiTextInput() { SetAutoSize(UiAutoSize::None); }
  UiKind kind() const override { return UiKind::TextInput; }
  void SetText(std::string text) override;

  // Selection in characters (code points); the caret is at start + length.
  int selectionStart() const { return selStart_; }
  int selectionLength() const { return selLength_; }
  // Clamps to the text.
  void SetSelection(int start, int length);
  // Replaces the selected characters (or inserts at the caret) and puts the caret after.
  void ReplaceSelection(const std::string& text);
  // A key from the keyboard: printable text is typed, "Backspace" deletes, "Enter" submits.
  void OnKey(const std::string& key);
  int maxLength = 0;  // 0: no limit
  std::string promptText;
  Event<UiTextInput*> onChanged;
  Event<UiTextInput*> onSubmit;

 private:
  int selStart_ = 0, selLength_ = 0;
};


}  // namespace shell
