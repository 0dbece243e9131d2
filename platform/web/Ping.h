#pragma once
// One ICMP echo to an IPv4 or IPv6 address through an unprivileged ICMP socket (Linux
// "ping" sockets, allowed by net.ipv4.ping_group_range). Non-blocking: the request is sent
// when the ping is made; isDone() looks for the answer, so callers poll it once per frame.
// Where the kernel refuses such sockets the ping is done at once, unsupported, with time -1.
// Main thread (one owner).
#include <chrono>
#include <string>
#include <string_view>

namespace shell {

class Ping {
 public:
  // `timeoutSeconds` bounds the wait; an unanswered ping ends with time -1.
  explicit Ping(std::string_view address, double timeoutSeconds = 4.0);
  ~Ping();
  Ping(const Ping&) = delete;
  Ping& operator=(const Ping&) = delete;

  // True once answered, timed out or failed.
  bool isDone();
  // Round-trip time in whole milliseconds; -1 until answered or when it failed.
  int time() const { return time_; }
  bool supported() const { return supported_; }
  // Why the ping failed ("" while running or when answered).
  const std::string& error() const { return error_; }
  const std::string& ip() const { return ip_; }

 private:
  void Fail(std::string why, bool supported = true);

  std::string ip_;
  int fd_ = -1;
  bool ipv6_ = false;
  bool done_ = false;
  bool supported_ = true;
  int time_ = -1;
  unsigned short sequence_ = 0;
  std::string error_;
  std::chrono::steady_clock::time_point sent_;
  std::chrono::steady_clock::duration timeout_;
};

}  // namespace shell
