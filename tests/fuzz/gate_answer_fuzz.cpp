// The gate's answer to the update check: a JSON object of strings parses into a decision or
// is refused with a reason. A decision's target (and its staged version, when given) must be
// a version that every later launch can read and compare, and the decision a decimal int32.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/Version.h"
#include "launcher/GateAnswer.h"
#include "platform/base/EngineLog.h"
#include "resources/ResMgr.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto answer = GateAnswer::Parse(text, why);
  if (!answer) {
    if (why.empty() || why.size() > 200) __builtin_trap();  // a reason, short enough to log
    return 0;
  }
  if (size > GateAnswer::kMaxBytes) __builtin_trap();
  for (const std::string* v : {&answer->target, answer->preDownload ? &*answer->preDownload : nullptr}) {
    if (!v || v->empty()) continue;  // an empty staged version means none
    if (!Version::IsWellFormed(*v)) __builtin_trap();
    try {
      // As the next launch compares the version file's text with the package's.
      (void)ResMgr::IsBiggerThan(*v, "1.0.0");
      (void)ResMgr::IsBiggerThan("1.0.0", *v);
    } catch (const std::exception&) {
      __builtin_trap();
    }
    (void)(Version(*v) < Version("1.0.0"));
  }
  return 0;
}
