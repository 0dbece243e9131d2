#include "platform/touch/TouchReplay.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace shell {
namespace {
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

bool ParseNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  return *end == 0 && std::isfinite(out);
}
}  // namespace

std::vector<TouchReplay::Entry> TouchReplay::Parse(std::string_view text) {
  std::vector<Entry> out;
  double last = 0;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string timeWord, action, fingerWord, xWord, yWord, extra;
    if (!(in >> timeWord)) continue;  // blank or comment
    auto fail = [&](const std::string& why) {
      throw TouchReplayError("touch replay line " + std::to_string(lineNo) + ": " + why);
    };
    if (!(in >> action >> fingerWord >> xWord >> yWord)) fail("expected TIME ACTION FINGER X Y");
    if (in >> extra) fail("unexpected text '" + extra + "'");
    bool relative = timeWord[0] == '+';
    double t = 0;
    if (!ParseNumber(relative ? timeWord.substr(1) : timeWord, t) || t < 0) fail("bad time '" + timeWord + "'");
    if (relative) t += last;
    if (t < last) fail("time goes backwards");
    last = t;
    FingerEvent e;
    if (action == "down") e.phase = TouchPhase::Began;
    else if (action == "move") e.phase = TouchPhase::Moved;
    else if (action == "up") e.phase = TouchPhase::Ended;
    else if (action == "cancel") e.phase = TouchPhase::Canceled;
    else fail("unknown action '" + action + "' (down, move, up, cancel)");
    double finger = 0, x = 0, y = 0;
    if (!ParseNumber(fingerWord, finger) || finger != std::floor(finger) || finger < 0 ||
        finger >= TouchInput::kMaxFingers)
      fail("finger must be a whole number 0..9, got '" + fingerWord + "'");
    // Positions are floats, as TouchInput takes them: one beyond a float's range is refused too.
    if (!ParseNumber(xWord, x) || !ParseNumber(yWord, y) || std::fabs(x) > std::numeric_limits<float>::max() ||
        std::fabs(y) > std::numeric_limits<float>::max())
      fail("bad position '" + xWord + " " + yWord + "'");
    e.fingerId = static_cast<int>(finger);
    e.position = {static_cast<float>(x), static_cast<float>(y)};
    out.push_back({t, e});
  }
  return out;
}

std::vector<TouchReplay::Entry> TouchReplay::Load(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) throw TouchReplayError("touch replay '" + file.string() + "' cannot be read");
  if (size > kMaxFileBytes) throw TouchReplayError("touch replay '" + file.string() + "' is larger than 64 MiB");
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw TouchReplayError("touch replay '" + file.string() + "' cannot be read");
  return Parse(text);
}

TouchReplay::Playback::Playback(std::vector<Entry> entries) : entries_(std::move(entries)) {
  source_ = TouchInput::AddSource([this](double now, std::vector<FingerEvent>& out) {
    if (start_ < 0) start_ = now;
    // A small tolerance keeps times written in decimals on the frame they name.
    while (next_ < entries_.size() && entries_[next_].time <= now - start_ + 1e-9) out.push_back(entries_[next_++].event);
  });
}

TouchReplay::Playback::~Playback() { TouchInput::RemoveSource(source_); }

}  // namespace shell
