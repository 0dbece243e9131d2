#pragma once
// The content server: static files of a lumora-pack content tree (and pages for the web
// view, with their content types), with injected faults.
// Requests are counted per path for "/_dev/requests".
#include <httplib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "tools/lumora-devserver/Faults.h"

namespace devserver {

class ContentServer {
 public:
  ContentServer(std::filesystem::path root, Faults& faults) : root_(std::move(root)), faults_(faults) {}
  void Register(httplib::Server& server);
  // The Content-Type of a file by its extension (pages and pictures for the web view).
  static const char* ContentType(const std::string& path);

 private:
  std::filesystem::path root_;
  Faults& faults_;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

}  // namespace devserver
