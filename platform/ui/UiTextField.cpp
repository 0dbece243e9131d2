/*
 * Turns strings into positioned glyphs, and builds marked-up text and typed input on top of that.
 * Text becomes runs of one style, the runs are broken into lines at a given scale, and Layout fits
 * the lines to the box by the auto-size mode before aligning them. Layout does its work only when
 * the dirty flag is set, so the getters can call it each time. Rich text replaces the step that
 * makes the runs, using bracket tags and an emoji map. Text input keeps a selection counted in
 * code points, and an edit replaces that range and lays the text out again.
 */
#include "platform/base/CallOut.h"
#include "platform/ui/UiTextField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/ui/FontManager.h"
#include "platform/base/Text.h"

namespace shell {

using text::Utf32ToUtf8;
using text::Utf8ToUtf32;

void UiTextField::SetText(std::string text) {
  text_ = std::move(text);
  dirty_ = true;
  Layout();
}

float UiTextField::textWidth() { Layout(); return textWidth_; }
float UiTextField::textHeight() { Layout(); return textHeight_; }
const std::vector<UiTextField::Line>& UiTextField::lines() { Layout(); return lines_; }

std::vector<UiTextField::Run> UiTextField::BuildRuns() const {
  Run r;
  r.text = Utf8ToUtf32(text_);
  r.color = format_.color;
  r.size = format_.size;
  r.bold = format_.bold;
  r.font = format_.font;
  return {std::move(r)};
}

namespace {
bool BreaksAnywhere(uint32_t cp) { return cp >= 0x2e80; }  // CJK and the like wrap between any two characters

// Fonts are told apart by address, which holds only while they stay alive; the cache lasts for a
// single Layout call. Parts a lookup does not need are left at 0.
struct MetricsKey {
  const void* font;
  uint32_t a, b;
  float size;
  bool operator==(const MetricsKey& o) const { return font == o.font && a == o.a && b == o.b && size == o.size; }
};
struct MetricsKeyHash {
  size_t operator()(const MetricsKey& k) const {
    uint32_t bits = 0;
    std::memcpy(&bits, &k.size, sizeof bits);
    size_t h = std::hash<const void*>()(k.font);
    for (uint64_t v : {uint64_t(k.a), uint64_t(k.b), uint64_t(bits)}) h = (h ^ v) * 0x100000001b3ULL;
    return h;
  }
};
}  // namespace

// A text repeats few characters, and a character's face, advance and kerning at one size are
// the same every time: each is asked of the font once per layout, whatever the text's length.
struct UiTextField::MetricsCache {
  const std::shared_ptr<UiFont>& Face(const std::shared_ptr<UiFont>& font, uint32_t cp) {
    // try_emplace adds an empty entry when the key is new, and `fresh` tells whether the font must
    // still be asked. A null face is remembered too, so a failed lookup is not repeated. The
    // returned reference survives later inserts, since unordered_map does not move its elements.
    auto [it, fresh] = faces.try_emplace(MetricsKey{font.get(), cp, 0, 0});
    if (fresh) it->second = FontManager::FaceFor(font, cp);
    return it->second;
  }
  float Advance(const UiFont& face, uint32_t cp, float size) {
    auto [it, fresh] = advances.try_emplace(MetricsKey{&face, cp, 0, size});
    if (fresh) it->second = face.Advance(cp, size);
    return it->second;
  }
  float Kerning(const UiFont& font, uint32_t a, uint32_t b, float size) {
    auto [it, fresh] = kernings.try_emplace(MetricsKey{&font, a, b, size});
    if (fresh) it->second = font.Kerning(a, b, size);
    return it->second;
  }
  std::unordered_map<MetricsKey, std::shared_ptr<UiFont>, MetricsKeyHash> faces;
  std::unordered_map<MetricsKey, float, MetricsKeyHash> advances, kernings;
};

// Lays the runs out without touching the field's own lines, so Shrink can try several scales. A
// wrapWidth of 0 means no wrapping. There is one line from the start, so lines.back() is valid and
// an empty text still yields a line with a height.
std::vector<UiTextField::Line> UiTextField::LayoutRuns(const std::vector<Run>& runs, float scale, float wrapWidth,
                                                       MetricsCache& metrics) const {
  std::vector<Line> lines(1);
  float spacing = format_.lineSpacing * scale;
  auto place = [&](Glyph g) {
    Line& line = lines.back();
    g.x = line.width;
    line.width += g.advance;
    line.glyphs.push_back(std::move(g));
  };
  auto newLine = [&] { lines.emplace_back(); };
  for (const Run& run : runs) {
    float size = run.size * scale;
    if (!run.imageUrl.empty()) {
      Glyph g;
      g.imageUrl = run.imageUrl;
      g.imageWidth = (run.imageWidth > 0 ? run.imageWidth : run.size) * scale;
      g.imageHeight = (run.imageHeight > 0 ? run.imageHeight : run.size) * scale;
      g.advance = g.imageWidth;
      g.size = size;
      // An image too wide for any line is still placed when the line is empty; otherwise it would
      // leave a blank line before it.
      if (wrapWidth > 0 && lines.back().width + g.advance > wrapWidth && !lines.back().glyphs.empty()) newLine();
      place(std::move(g));
      continue;
    }
    auto font = FontManager::GetFont(run.font, run.bold);
    // Kerning starts afresh in each run, since the font or size may differ from the run before.
    uint32_t prev = 0;
    for (char32_t cp : run.text) {
      if (cp == '\r') continue;
      if (cp == '\n') {
        if (singleLine_) continue;
        newLine();
        prev = 0;
        continue;
      }
      Glyph g;
      g.codepoint = cp;
      g.size = size;
      g.color = run.color;
      g.bold = run.bold;
      g.font = run.font;
      g.face = metrics.Face(font, cp);
      g.advance = (g.face ? metrics.Advance(*g.face, cp, size) : size * 0.5f) + format_.letterSpacing * scale;
      // Kerning changes the advance of the glyph before, and the line width with it, because
      // place() takes the next x from that width. With an advance of 10 and a kerning of -1, the
      // next glyph starts at 9. It is skipped when this character comes from a fallback face.
      if (font && g.face == font && prev && !lines.back().glyphs.empty()) {
        float k = metrics.Kerning(*font, prev, cp, size);
        lines.back().glyphs.back().advance += k;
        lines.back().width += k;
      }
      prev = cp;
      Line& line = lines.back();
      // A space never starts a wrap: it may hang over the edge and is trimmed if the line breaks
      // later.
      if (wrapWidth > 0 && !singleLine_ && line.width + g.advance > wrapWidth && !line.glyphs.empty() && cp != ' ') {
        // Break at the last space of the line, else before this character.
        size_t cut = line.glyphs.size();
        if (!BreaksAnywhere(cp)) {
          for (size_t i = line.glyphs.size(); i-- > 0;) {
            if (line.glyphs[i].codepoint == ' ') { cut = i + 1; break; }
            if (BreaksAnywhere(line.glyphs[i].codepoint)) { cut = i + 1; break; }
          }
        }
        std::vector<Glyph> moved(line.glyphs.begin() + long(cut), line.glyphs.end());
        line.glyphs.resize(cut);
        while (!line.glyphs.empty() && line.glyphs.back().codepoint == ' ') line.glyphs.pop_back();
        line.width = line.glyphs.empty() ? 0 : line.glyphs.back().x + line.glyphs.back().advance;
        // Adding a line can reallocate the vector, so `line` must not be used from here on. The
        // moved glyphs go through place() again to get their x from the new line's start.
        newLine();
        for (auto& m : moved) place(std::move(m));
      }
      place(std::move(g));
    }
  }
  // Heights and baselines.
  float y = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& line = lines[i];
    float asc = 0, h = 0;
    // The tallest ascent sets one baseline for the line, so mixed sizes stand level. An image
    // counts its full height as ascent and so rests on the baseline.
    for (auto& g : line.glyphs) {
      if (!g.imageUrl.empty()) {
        asc = std::max(asc, g.imageHeight);
        h = std::max(h, g.imageHeight);
        continue;
      }
      const auto& font = g.face;
      if (!font) continue;
      asc = std::max(asc, font->Ascent(g.size));
      h = std::max(h, font->LineHeight(g.size));
    }
    // A blank line takes its height from the field's own format, so empty lines in a text keep
    // their space.
    if (line.glyphs.empty()) {
      auto font = FontManager::GetFont(format_.font, format_.bold);
      float s = format_.size * scale;
      asc = font ? font->Ascent(s) : s;
      h = font ? font->LineHeight(s) : s;
    }
    line.y = y;
    line.height = h;
    for (auto& g : line.glyphs) g.baseline = y + asc;
    y += h + (i + 1 < lines.size() ? spacing : 0);
  }
  return lines;
}

void UiTextField::Layout() {
  // laying_ turns away a call made while a layout is already running, as a size change below might
  // cause.
  if (!dirty_ || laying_) return;
  laying_ = true;
  auto runs = BuildRuns();
  auto measure = [](const std::vector<Line>& ls, float& w, float& h) {
    w = 0;
    for (auto& l : ls) w = std::max(w, l.width);
    h = ls.empty() ? 0 : ls.back().y + ls.back().height;
  };
  const bool wraps = autoSize_ != UiAutoSize::Both && !singleLine_;
  // At least 1, because LayoutRuns would read a width of 0 as no wrapping.
  float wrap = wraps ? std::max(width_, 1.f) : 0;
  shrink_ = 1;
  MetricsCache metrics;
  lines_ = LayoutRuns(runs, 1, wrap, metrics);
  measure(lines_, textWidth_, textHeight_);
  switch (autoSize_) {
    case UiAutoSize::Both:
      SetSize(std::ceil(textWidth_), std::ceil(textHeight_));
      break;
    case UiAutoSize::Height:
      SetSize(width_, std::ceil(textHeight_));
      break;
    case UiAutoSize::Shrink: {
      // The largest of the scales 0.95, 0.95^2, ... (down to 0.1) at which the text fits,
      // found by halving the range: smaller text never needs more room, so a few layouts
      // decide it, however long the text.
      auto fits = [&](const std::vector<Line>& ls) {
        float w = 0, h = 0;
        measure(ls, w, h);
        // Width counts only for text that does not wrap. The 0.01 keeps float rounding from
        // rejecting a text that fits exactly.
        return !(h > height_ + 0.01f || (!wraps && w > width_ + 0.01f));
      };
      if (fits(lines_)) break;
      std::vector<float> scales;  // 0.95^k as repeated multiplication gives it, while above 0.1
      // The test comes before the multiplication, so the last entry is the first one not above
      // 0.1: 45 scales, and at most six layouts to search them.
      for (float s = 1; s > 0.1f;) scales.push_back(s *= 0.95f);
      size_t lo = 0, hi = scales.size() - 1;  // the answer is in [lo, hi]; the last one if none fits
      std::vector<Line> best;
      size_t bestAt = scales.size();
      while (lo < hi) {
        // Rounding down keeps mid below hi, so either branch narrows the range and the loop ends.
        const size_t mid = (lo + hi) / 2;
        std::vector<Line> ls = LayoutRuns(runs, scales[mid], wrap, metrics);
        if (fits(ls)) {
          hi = mid;
          best = std::move(ls);
          bestAt = mid;
        } else {
          lo = mid + 1;
        }
      }
      shrink_ = scales[lo];
      // `best` belongs to the smallest index found to fit. If none fitted, bestAt is still past
      // the end and the last scale is laid out here.
      lines_ = bestAt == lo ? std::move(best) : LayoutRuns(runs, shrink_, wrap, metrics);
      break;
    }
    case UiAutoSize::Ellipsis: {
      // Keep the lines that fit; end the last one kept with an ellipsis when text was cut.
      size_t keep = lines_.size();
      while (keep > 1 && lines_[keep - 1].y + lines_[keep - 1].height > height_ + 0.01f) --keep;
      bool cut = keep < lines_.size();
      lines_.resize(keep);
      Line& last = lines_.back();
      if (!wraps && last.width > width_ + 0.01f) cut = true;
      if (cut && !last.glyphs.empty()) {
        // Copying the last glyph gives the ellipsis its size, colour, font and baseline.
        Glyph dots = last.glyphs.back();
        dots.imageUrl.clear();
        dots.codepoint = 0x2026;
        dots.face = FontManager::FaceFor(FontManager::GetFont(dots.font, dots.bold), 0x2026);
        dots.advance = dots.face ? dots.face->Advance(0x2026, dots.size) : dots.size;
        // In a width of 100 with advances of 12 and an ellipsis of 10, glyphs go until seven are
        // left: 84 + 10 fits, where 96 + 10 did not. If all are removed, the ellipsis stands alone
        // at 0.
        while (!last.glyphs.empty() && last.glyphs.back().x + last.glyphs.back().advance + dots.advance > width_)
          last.glyphs.pop_back();
        dots.x = last.glyphs.empty() ? 0 : last.glyphs.back().x + last.glyphs.back().advance;
        last.glyphs.push_back(dots);
        last.width = dots.x + dots.advance;
      }
      break;
    }
    case UiAutoSize::None:
      break;
  }
  // Alignment inside the field.
  float contentH = lines_.empty() ? 0 : lines_.back().y + lines_.back().height;
  float dy = 0;
  if (format_.verticalAlign == UiVAlign::Middle) dy = (height_ - contentH) / 2;
  else if (format_.verticalAlign == UiVAlign::Bottom) dy = height_ - contentH;
  for (auto& l : lines_) {
    float dx = 0;
    if (format_.align == UiAlign::Center) dx = (width_ - l.width) / 2;
    else if (format_.align == UiAlign::Right) dx = width_ - l.width;
    l.y += dy;
    for (auto& g : l.glyphs) {
      g.x += dx;
      g.baseline += dy;
    }
  }
  dirty_ = false;
  laying_ = false;
}

// --- markup ---

namespace {
// Six digits get full alpha, so "#ff8000" gives 0xff8000ff; eight digits carry their own alpha in
// the last two.
std::optional<UiColor> ParseColor(std::string_view v) {
  if (v.size() != 7 && v.size() != 9) return std::nullopt;
  if (v[0] != '#') return std::nullopt;
  uint32_t c = 0;
  for (char ch : v.substr(1)) {
    int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    c = c * 16 + uint32_t(d);
  }
  return v.size() == 7 ? (c << 8) | 0xff : c;
}
}  // namespace

// The top of the stack is the style in force. An opening tag pushes a changed copy of it, and a
// closing tag pops it only when it names the innermost open tag. "a[b]c[/b]" gives a plain "a" and
// a bold "c". Tags that are unknown, malformed or closed out of order stay in the text as written.
std::vector<UiMarkupParser::Span> UiMarkupParser::Parse(const std::string& s) const {
  struct Style { std::string tag; std::optional<UiColor> color; std::optional<float> size; bool bold = false, underline = false; };
  std::vector<Style> stack{Style{}};
  std::vector<Span> out;
  std::string text;
  auto flush = [&] {
    if (text.empty()) return;
    Span sp;
    sp.text = std::move(text);
    text.clear();
    const Style& st = stack.back();
    sp.color = st.color;
    sp.size = st.size;
    sp.bold = st.bold;
    sp.underline = st.underline;
    out.push_back(std::move(sp));
  };
  // Tags are short: a '[' without a ']' soon after is text, so long runs of brackets stay
  // linear. The end of an image is looked for once while none follows.
  constexpr size_t kMaxTag = 64;
  size_t noImgEndFrom = std::string::npos;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '[') { text += s[i++]; continue; }
    size_t close = std::string_view(s).substr(i, kMaxTag).find(']');
    if (close == std::string_view::npos) { text += s[i++]; continue; }
    close += i;
    std::string tag = s.substr(i + 1, close - i - 1);
    bool handled = false;
    if (!tag.empty() && tag[0] == '/') {
      std::string name = tag.substr(1);
      if (stack.size() > 1 && stack.back().tag == name) {
        flush();
        stack.pop_back();
        handled = true;
      }
    } else {
      std::string name = tag, value;
      if (auto eq = tag.find('='); eq != std::string::npos) { name = tag.substr(0, eq); value = tag.substr(eq + 1); }
      Style st = stack.back();
      st.tag = name;
      if (name == "b" && value.empty()) { st.bold = true; handled = true; }
      else if (name == "u" && value.empty()) { st.underline = true; handled = true; }
      else if (name == "color") { if (auto c = ParseColor(value)) { st.color = c; handled = true; } }
      else if (name == "size") {
        char* end = nullptr;
        float v = std::strtof(value.c_str(), &end);
        // The number must fill the whole value, so "12px" is refused.
        if (!value.empty() && *end == 0 && v > 0 && v < 1000) { st.size = v; handled = true; }
      } else if (name == "img" && value.empty()) {
        // If no end was found from an earlier point, none exists from a later one, so the search
        // is skipped. Otherwise many unclosed images would each scan to the end of the text.
        size_t endTag = noImgEndFrom <= close ? std::string::npos : s.find("[/img]", close + 1);
        if (endTag == std::string::npos) noImgEndFrom = std::min(noImgEndFrom, close);
        if (endTag != std::string::npos) {
          flush();
          Span sp;
          sp.imageUrl = s.substr(close + 1, endTag - close - 1);
          sp.size = stack.back().size;
          out.push_back(std::move(sp));
          i = endTag + 6;
          continue;
        }
      }
      // Flush before the push, so that text collected so far gets the style from before the tag.
      if (handled) { flush(); stack.push_back(std::move(st)); }
    }
    if (!handled) { text += s.substr(i, close - i + 1); }
    i = close + 1;
  }
  flush();
  return out;
}

std::string UiMarkupParser::Strip(const std::string& markup) const {
  std::string out;
  for (auto& sp : Parse(markup)) out += sp.text;
  return out;
}

// An emoji splits its span: "a", an emoji and "b" become a text run, an image run and another text
// run, all with the span's style. Without markup the whole text is one span, and brackets are
// shown as they are.
std::vector<UiTextField::Run> UiRichText::BuildRuns() const {
  if (!markupEnabled && !emojies) return UiTextField::BuildRuns();
  const UiTextFormat& f = textFormat();
  std::vector<UiMarkupParser::Span> spans;
  if (markupEnabled) spans = UiMarkupParser().Parse(text());
  else spans.push_back({text(), {}, {}, false, false, {}});
  std::vector<Run> runs;
  for (auto& sp : spans) {
    Run base;
    base.color = sp.color.value_or(f.color);
    base.size = sp.size.value_or(f.size);
    base.bold = sp.bold || f.bold;
    base.font = f.font;
    if (!sp.imageUrl.empty()) {
      base.imageUrl = sp.imageUrl;
      runs.push_back(std::move(base));
      continue;
    }
    Run cur = base;
    for (char32_t cp : Utf8ToUtf32(sp.text)) {
      auto e = emojies ? emojies->find(uint32_t(cp)) : UiEmojiMap::const_iterator{};
      if (emojies && e != emojies->end()) {
        if (!cur.text.empty()) runs.push_back(cur);
        cur.text.clear();
        Run pic = base;
        pic.imageUrl = e->second.url;
        pic.imageWidth = e->second.width;
        pic.imageHeight = e->second.height;
        runs.push_back(std::move(pic));
        continue;
      }
      cur.text.push_back(cp);
    }
    if (!cur.text.empty()) runs.push_back(std::move(cur));
  }
  return runs;
}

// --- input ---

void UiTextInput::SetText(std::string text) {
  if (maxLength > 0) {
    // Counted and cut in code points, so a multi-byte character is never split.
    auto u = Utf8ToUtf32(text);
    if (u.size() > size_t(maxLength)) { u.resize(size_t(maxLength)); text = Utf32ToUtf8(u); }
  }
  UiTextField::SetText(std::move(text));
  SetSelection(selStart_, selLength_);
}

void UiTextInput::SetSelection(int start, int length) {
  int n = int(Utf8ToUtf32(this->text()).size());
  if (start < 0) start = n;  // negative: the end
  start = std::clamp(start, 0, n);
  // The length is limited after the start: in a text of 5, start 3 with length 9 selects 2.
  length = std::clamp(length, 0, n - start);
  selStart_ = start;
  selLength_ = length;
}

void UiTextInput::ReplaceSelection(const std::string& insert) {
  auto u = Utf8ToUtf32(this->text());
  auto add = Utf8ToUtf32(insert);
  size_t start = size_t(selStart_), len = size_t(selLength_);
  if (maxLength > 0) {
    // With a limit of 10 and 2 of 9 characters selected, 7 stay and there is room for 3. The
    // comparison comes first because the unsigned subtraction would wrap when the text is already
    // over the limit.
    size_t room = size_t(maxLength) > u.size() - len ? size_t(maxLength) - (u.size() - len) : 0;
    if (add.size() > room) add.resize(room);
  }
  u.replace(start, len, add);
  // Calls the base version, as the limit is already applied and the caret is set just below. The
  // event comes last, when text and selection agree.
  UiTextField::SetText(Utf32ToUtf8(u));
  selStart_ = int(start + add.size());
  selLength_ = 0;
  (void)RaiseOut(Ref<UiTextInput>(this), "UiTextInput onChanged", onChanged, this);
}

void UiTextInput::OnKey(const std::string& key) {
  if (key == "Enter") {
    (void)RaiseOut(Ref<UiTextInput>(this), "UiTextInput onSubmit", onSubmit, this);
    return;
  }
  if (key == "Backspace") {
    if (selLength_ == 0) {
      if (selStart_ == 0) return;
      // With nothing selected, the character before the caret is selected so that the same
      // replacement removes it.
      SetSelection(selStart_ - 1, 1);
    }
    ReplaceSelection("");
    return;
  }
  // A selection collapses to its start; without one the caret moves back by one. The result is
  // held at 0, because SetSelection takes a negative start as the end of the text.
  if (key == "Left") { SetSelection(selStart_ - (selLength_ ? 0 : 1) < 0 ? 0 : selStart_ - (selLength_ ? 0 : 1), 0); return; }
  if (key == "Right") { SetSelection(selStart_ + (selLength_ ? selLength_ : 1), 0); return; }
  // Names such as "Escape" are longer than one character and insert nothing; control characters
  // are dropped. The size test comes first, so key[0] is not read from an empty key.
  if (Utf8ToUtf32(key).size() == 1 && static_cast<unsigned char>(key[0]) >= 0x20) ReplaceSelection(key);
}

}  // namespace shell
