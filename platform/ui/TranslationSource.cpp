#include "platform/ui/TranslationSource.h"
#include "platform/base/Text.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace shell {
namespace {

std::map<std::string, std::string, std::less<>>& Texts() {
  static std::map<std::string, std::string, std::less<>> texts;
  return texts;
}

// A small well-formedness-checking reader for elements, attributes, text, comments,
// CDATA, processing instructions and the predefined and numeric entities.
class XmlReader {
 public:
  explicit XmlReader(std::string_view s) : s_(s) {}

  std::map<std::string, std::string, std::less<>> Read() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    SkipMisc();
    if (pos_ >= s_.size() || s_[pos_] != '<') Fail("root element expected");
    Element(0);
    SkipMisc();
    if (pos_ != s_.size()) Fail("content after the root element");
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("translation XML: " + why + " at offset " + std::to_string(pos_));
  }
  bool At(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  void SkipPast(std::string_view end) {
    size_t e = s_.find(end, pos_);
    if (e == std::string_view::npos) Fail("unterminated markup");
    pos_ = e + end.size();
  }
  // White space, comments, processing instructions and a document type outside elements.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (At("<?")) SkipPast("?>");
      else if (At("<!--")) SkipPast("-->");
      else if (At("<!DOCTYPE")) SkipPast(">");
      else return;
    }
  }
  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  std::string Name() {
    size_t b = pos_;
    while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
    if (b == pos_) Fail("name expected");
    return std::string(s_.substr(b, pos_ - b));
  }
  void Entity(std::string& out) {
    size_t semi = s_.find(';', pos_);
    if (semi == std::string_view::npos || semi - pos_ > 12) Fail("bad entity");
    std::string_view e = s_.substr(pos_ + 1, semi - pos_ - 1);
    pos_ = semi + 1;
    if (e == "lt") out += '<';
    else if (e == "gt") out += '>';
    else if (e == "amp") out += '&';
    else if (e == "quot") out += '"';
    else if (e == "apos") out += '\'';
    else if (e.size() > 1 && e[0] == '#') {
      uint32_t cp = 0;
      bool hex = e[1] == 'x' || e[1] == 'X';
      std::string_view digits = e.substr(hex ? 2 : 1);
      if (digits.empty()) Fail("bad character reference");
      for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0' : hex && (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1;
        if (d < 0) Fail("bad character reference");
        cp = cp * (hex ? 16 : 10) + uint32_t(d);
        if (cp > 0x10FFFF) Fail("bad character reference");
      }
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("bad character reference");
      text::AppendUtf8(out, cp);
    } else {
      Fail("unknown entity");
    }
  }
  void Element(int depth) {
    if (depth > 256) Fail("nested too deeply");
    ++pos_;  // '<'
    std::string tag = Name();
    std::map<std::string, std::string> attrs;
    for (;;) {
      SkipSpace();
      if (At("/>") || At(">")) break;
      std::string key = Name();
      SkipSpace();
      if (!At("=")) Fail("'=' expected");
      ++pos_;
      SkipSpace();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) Fail("quoted value expected");
      char q = s_[pos_++];
      std::string value;
      while (pos_ < s_.size() && s_[pos_] != q) {
        if (s_[pos_] == '<') Fail("'<' in a value");
        if (s_[pos_] == '&') Entity(value);
        else value += s_[pos_++];
      }
      if (pos_ >= s_.size()) Fail("unterminated value");
      ++pos_;
      attrs[key] = value;
    }
    std::string text;
    if (At("/>")) {
      pos_ += 2;
    } else {
      ++pos_;  // '>'
      for (;;) {
        if (pos_ >= s_.size()) Fail("unterminated element <" + tag + ">");
        if (At("</")) {
          pos_ += 2;
          if (Name() != tag) Fail("mismatched end tag of <" + tag + ">");
          SkipSpace();
          if (!At(">")) Fail("'>' expected");
          ++pos_;
          break;
        }
        if (At("<!--")) SkipPast("-->");
        else if (At("<![CDATA[")) {
          size_t b = pos_ + 9;
          SkipPast("]]>");
          text.append(s_.substr(b, pos_ - 3 - b));
        } else if (At("<?")) SkipPast("?>");
        else if (s_[pos_] == '<') Element(depth + 1);
        else if (s_[pos_] == '&') Entity(text);
        else text += s_[pos_++];
      }
    }
    if (tag == "string")
      if (auto it = attrs.find("name"); it != attrs.end()) out_[it->second] = text;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::map<std::string, std::string, std::less<>> out_;
};

}  // namespace

void TranslationSource::SetXml(std::string_view xml) { Texts() = XmlReader(xml).Read(); }

std::optional<std::string> TranslationSource::Get(std::string_view key) {
  auto it = Texts().find(key);
  if (it == Texts().end()) return std::nullopt;
  return it->second;
}

size_t TranslationSource::Count() { return Texts().size(); }
void TranslationSource::Clear() { Texts().clear(); }

}  // namespace shell
