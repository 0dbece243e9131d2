#include "tests/support/HttpServerFixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace shell::test {

namespace {

std::filesystem::path FreshDir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("lumora-http-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

}  // namespace

void MakeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& commonName) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  Check(key != nullptr, "key generation");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  const std::string san = "DNS:" + commonName;
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  Check(X509_sign(cert, key, EVP_sha256()) > 0, "signing");
  FILE* f = std::fopen((dir / "cert.pem").c_str(), "wb");
  Check(f && PEM_write_X509(f, cert), "writing cert.pem");
  std::fclose(f);
  f = std::fopen((dir / "key.pem").c_str(), "wb");
  Check(f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr), "writing key.pem");
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

HttpServerFixture::HttpServerFixture(Kind kind, const std::function<void(httplib::Server&)>& routes)
    : kind_(kind), dir_(FreshDir()) {
  if (kind == Kind::Https) {
    MakeSelfSignedCertificate(dir_);
    certFile_ = dir_ / "cert.pem";
    server_ = std::make_unique<httplib::SSLServer>(certFile_.c_str(), (dir_ / "key.pem").c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("HTTP fixture: server set-up failed");
  // One request per connection, so stopping does not wait for idle keep-alive connections.
  server_->set_keep_alive_max_count(1);
  if (routes) routes(*server_);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HTTP fixture: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServerFixture::~HttpServerFixture() {
  server_->stop();
  thread_.join();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string HttpServerFixture::BaseUrl() const {
  return (kind_ == Kind::Https ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

}  // namespace shell::test
