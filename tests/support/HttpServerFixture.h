#pragma once
// A loopback HTTP or HTTPS server for tests (cpp-httplib on 127.0.0.1, ephemeral port).
// HTTPS uses a key and a self-signed certificate for the name "localhost" (not for the
// address 127.0.0.1) made with OpenSSL when the fixture starts; trust it by pointing the
// extra CA setting at caFile().
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace shell::test {

// Writes "cert.pem" and "key.pem" (RSA 2048, valid for a day, a CA certificate for the
// DNS name `commonName`) into `dir`.
void MakeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& commonName = "localhost");

class HttpServerFixture {
 public:
  enum class Kind { Http, Https };
  // `routes` adds handlers before the server starts listening.
  explicit HttpServerFixture(Kind kind = Kind::Http, const std::function<void(httplib::Server&)>& routes = {});
  ~HttpServerFixture();
  HttpServerFixture(const HttpServerFixture&) = delete;
  HttpServerFixture& operator=(const HttpServerFixture&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:port" or "https://localhost:port".
  std::string BaseUrl() const;
  const std::filesystem::path& caFile() const { return certFile_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  Kind kind_;
  std::filesystem::path dir_;
  std::filesystem::path certFile_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace shell::test
