// CSV tables read by the tooling: any file opens into a table whose rows have one value
// per column, with a default view that is a permutation of the rows sorted by the first
// column. The bytes are written to a file of a private temporary folder and opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/EngineLog.h"
#include "resources/CSVFileHelper.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  static const std::string path = (shell::fuzz::FuzzFolder::Make("csv-fuzz") / "table.csv").string();
  shell::fuzz::FuzzFolder::Write(path, std::string_view(reinterpret_cast<const char*>(data), size));
  shell::CsvTable t = shell::CSVFileHelper::OpenCSV(path);
  if (t.defaultView.size() != t.rows.size()) __builtin_trap();
  for (const auto& row : t.rows)
    if (row.size() != t.columns.size()) __builtin_trap();
  std::vector<size_t> seen(t.defaultView);
  std::sort(seen.begin(), seen.end());
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] != i) __builtin_trap();
  if (!t.columns.empty())
    for (size_t i = 1; i < t.defaultView.size(); ++i)
      if (t.rows[t.defaultView[i]][0] < t.rows[t.defaultView[i - 1]][0]) __builtin_trap();
  return 0;
}
