#pragma once
// Comma-separated-values reader and writer for tooling data tables (not script-visible).
// Any thread.
#include <string>
#include <vector>

namespace shell {

struct CsvTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // one value per column
  // Column the default view is sorted by ("" when unsorted) and the rows in view order.
  std::string sort;
  std::vector<size_t> defaultView;
};

class CSVFileHelper {
 public:
  // UTF-8 with a byte-order mark: the column names, then one quoted-as-needed line per row.
  static void SaveCSV(const CsvTable& dt, const std::string& fullPath);
  // Header line = column names; each further line split at every "," (quotes are not
  // interpreted), missing fields empty. With data rows the view is sorted by the first column.
  static CsvTable OpenCSV(const std::string& filePath);
  // One value as written by SaveCSV.
  static std::string Quote(const std::string& value);
};

}  // namespace shell
