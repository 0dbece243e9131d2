#include "engine/Md5Digest.h"

#include <openssl/evp.h>

#include <span>
#include <stdexcept>

#include "engine/Util.h"

namespace shell {

namespace {
// The MD5 implementation, fetched once (a per-digest fetch costs more than the digest).
const EVP_MD* Md5Algorithm() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}
}  // namespace

Md5Digest::Md5Digest() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || !Md5Algorithm() || EVP_DigestInit_ex(ctx_, Md5Algorithm(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    throw std::runtime_error("MD5 unavailable");
  }
}

void Md5Digest::Reset() {
  if (EVP_DigestInit_ex(ctx_, Md5Algorithm(), nullptr) != 1) throw std::runtime_error("MD5 unavailable");
  finished_ = false;
}

Md5Digest::~Md5Digest() { EVP_MD_CTX_free(ctx_); }

void Md5Digest::Update(const void* data, size_t size) {
  if (finished_) throw std::logic_error("Md5Digest updated after HexFinal");
  if (EVP_DigestUpdate(ctx_, data, size) != 1) throw std::runtime_error("MD5 digest failed");
}

std::string Md5Digest::HexFinal() {
  if (finished_) throw std::logic_error("Md5Digest finished twice");
  finished_ = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, digest, &len) != 1 || len != 16) throw std::runtime_error("MD5 digest failed");
  return Util::GetHexString(std::span<const uint8_t>(digest, len));
}

}  // namespace shell
