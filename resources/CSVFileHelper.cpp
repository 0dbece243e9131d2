#include "resources/CSVFileHelper.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "platform/base/RegularFile.h"

namespace shell {
namespace {

std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

std::string CSVFileHelper::Quote(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  if (value.find_first_of(",\"\r\n") != std::string::npos) out = "\"" + out + "\"";
  return out;
}

void CSVFileHelper::SaveCSV(const CsvTable& dt, const std::string& fullPath) {
  std::filesystem::path parent = std::filesystem::path(fullPath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(fullPath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Could not write file '" + fullPath + "'.");
  out << "\xEF\xBB\xBF";
  for (size_t i = 0; i < dt.columns.size(); ++i) out << (i ? "," : "") << dt.columns[i];
  out << "\n";
  for (const auto& row : dt.rows) {
    for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << Quote(row[i]);
    out << "\n";
  }
  if (!out) throw std::runtime_error("Could not write file '" + fullPath + "'.");
}

CsvTable CSVFileHelper::OpenCSV(const std::string& filePath) {
  if (std::error_code ec; std::filesystem::exists(filePath, ec) && !RegularFile::Is(filePath))
    throw std::runtime_error("Could not read file '" + filePath + "': not a regular file.");
  std::ifstream in(filePath, std::ios::binary);
  if (!in) throw std::runtime_error("Could not find file '" + filePath + "'.");
  CsvTable table;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      table.columns = SplitCommas(line);
      first = false;
      continue;
    }
    auto fields = SplitCommas(line);
    fields.resize(table.columns.size());
    table.rows.push_back(std::move(fields));
  }
  table.defaultView.resize(table.rows.size());
  std::iota(table.defaultView.begin(), table.defaultView.end(), 0);
  if (!table.rows.empty() && !table.columns.empty()) {
    table.sort = table.columns[0] + " asc";
    std::stable_sort(table.defaultView.begin(), table.defaultView.end(),
                     [&](size_t a, size_t b) { return table.rows[a][0] < table.rows[b][0]; });
  }
  return table;
}

}  // namespace shell
