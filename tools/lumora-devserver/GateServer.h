#pragma once
// The gate: "/auth/checkupdate" answered from a release file, and the recorder of
// "/sulog/dotlog" and "/auth/reportevent". Every request is kept for "/_dev/log".
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tools/lumora-devserver/Faults.h"

namespace devserver {

class GateServer {
 public:
  GateServer(std::filesystem::path releaseFile, std::filesystem::path recordFile, Faults& faults);
  void Register(httplib::Server& server);
  // The answer for one check body (the release file is read again for every check).
  std::string Answer(const std::string& requestBody) const;

 private:
  void Record(const std::string& path, const std::string& body);
  std::filesystem::path releaseFile_;
  std::filesystem::path recordFile_;
  Faults& faults_;
  std::mutex mutex_;
  std::vector<std::string> records_;  // one JSON object per request
};

}  // namespace devserver
