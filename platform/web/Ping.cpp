#include "platform/web/Ping.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace shell {
namespace {
std::atomic<unsigned short> g_sequence{1};
constexpr size_t kPayload = 16;
}  // namespace

Ping::Ping(std::string_view address, double timeoutSeconds)
    : ip_(address),
      timeout_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds))) {
  sockaddr_storage to{};
  socklen_t toLen = 0;
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, ip_.c_str(), &a4) == 1) {
    auto* s = reinterpret_cast<sockaddr_in*>(&to);
    s->sin_family = AF_INET;
    s->sin_addr = a4;
    toLen = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, ip_.c_str(), &a6) == 1) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&to);
    s->sin6_family = AF_INET6;
    s->sin6_addr = a6;
    toLen = sizeof(sockaddr_in6);
    ipv6_ = true;
  } else {
    Fail("not an IP address: " + ip_);
    return;
  }
  const int family = ipv6_ ? AF_INET6 : AF_INET;
  const int protocol = ipv6_ ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd_ < 0) {
    int e = errno;
    if (e == EACCES || e == EPERM || e == EPROTONOSUPPORT || e == EAFNOSUPPORT)
      Fail("unsupported: the kernel does not allow unprivileged ICMP sockets here", false);
    else
      Fail(std::string("cannot open an ICMP socket: ") + std::strerror(e));
    return;
  }
  // Echo request; the kernel sets the identifier and the checksum of ping sockets.
  unsigned char packet[8 + kPayload] = {};
  packet[0] = ipv6_ ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
  sequence_ = g_sequence.fetch_add(1);
  packet[6] = static_cast<unsigned char>(sequence_ >> 8);
  packet[7] = static_cast<unsigned char>(sequence_ & 0xFF);
  for (size_t i = 0; i < kPayload; ++i) packet[8 + i] = static_cast<unsigned char>('a' + i);
  sent_ = std::chrono::steady_clock::now();
  if (::sendto(fd_, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&to), toLen) < 0)
    Fail(std::string("cannot send the echo request: ") + std::strerror(errno));
}

Ping::~Ping() {
  if (fd_ >= 0) ::close(fd_);
}

void Ping::Fail(std::string why, bool supported) {
  done_ = true;
  supported_ = supported;
  time_ = -1;
  error_ = std::move(why);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool Ping::isDone() {
  if (done_) return true;
  unsigned char reply[1500];
  for (;;) {
    ssize_t n = ::recv(fd_, reply, sizeof(reply), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        Fail(std::string("no echo reply: ") + std::strerror(errno));
        return true;
      }
      break;
    }
    unsigned char want = ipv6_ ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
    if (n >= 8 && reply[0] == want && ((reply[6] << 8) | reply[7]) == sequence_) {
      auto rtt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent_).count();
      time_ = static_cast<int>(std::lround(rtt));
      done_ = true;
      ::close(fd_);
      fd_ = -1;
      return true;
    }
  }
  if (std::chrono::steady_clock::now() - sent_ >= timeout_) Fail("timed out");
  return done_;
}

}  // namespace shell
