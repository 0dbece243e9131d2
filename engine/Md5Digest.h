#pragma once
// A running MD5 digest for data that arrives in pieces (a download as it is written), or
// reused digest after digest through Reset. One thread at a time; not copyable.
#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace shell {

class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  void Update(const void* data, size_t size);
  // The digest as 32 lower-case hex digits; the digest is finished afterwards.
  std::string HexFinal();
  // Starts a new digest.
  void Reset();

 private:
  evp_md_ctx_st* ctx_;
  bool finished_ = false;
};

}  // namespace shell
