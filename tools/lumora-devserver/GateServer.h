#pragma once
// The gate: "/auth/checkupdate" answered from a release file, and the recorder of
// "/sulog/dotlog" and "/auth/reportevent". Every request is kept for "/_dev/log".
#include <httplib.h>

#include <atomic>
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
  // The answer for one check body, the `check`-th answered one (the release file is read
  // again for every check; "key@N" lines apply from the N-th check on).
  std::string Answer(const std::string& requestBody, int check = 1) const;

 private:
  void Record(const std::string& path, const std::string& body);
  std::filesystem::path releaseFile_;
  std::filesystem::path recordFile_;
  Faults& faults_;
  std::mutex mutex_;
  std::vector<std::string> records_;  // one JSON object per request
  std::atomic<int> answered_{0};      // checks answered from the release file
};

}  // namespace devserver
