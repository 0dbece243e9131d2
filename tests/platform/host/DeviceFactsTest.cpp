#include "platform/host/DeviceFacts.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/base/Settings.h"
#include "platform/web/Ping.h"
#include "platform/web/Reachability.h"

namespace shell {
namespace {

TEST(DeviceFacts, OperatingSystemIsTheHosts) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(DeviceFacts::OperatingSystem(), std::string(u.sysname) + " " + u.release);
}

TEST(DeviceFacts, TextureFormatsComeFromTheSetting) {
  Settings::Set("device.textureFormats", "48, 49,50");
  EXPECT_TRUE(DeviceFacts::SupportsTextureFormat(49));
  EXPECT_TRUE(DeviceFacts::SupportsTextureFormat(50));
  EXPECT_FALSE(DeviceFacts::SupportsTextureFormat(4));
  EXPECT_FALSE(DeviceFacts::SupportsTextureFormat(51));
  Settings::Set("device.textureFormats", "");
  EXPECT_FALSE(DeviceFacts::SupportsTextureFormat(48));
}

bool WaitDone(Ping& p) {
  for (int i = 0; i < 3000 && !p.isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return p.isDone();
}

TEST(Ping, BadAddressFailsAtOnce) {
  Ping p("not-an-ip");
  EXPECT_TRUE(p.isDone());
  EXPECT_EQ(p.time(), -1);
  EXPECT_NE(p.error(), "");
}

// Loopback in this process: answered where the kernel allows ping sockets, else a clear refusal.
TEST(Ping, LoopbackAnswersOrIsClearlyUnsupported) {
  for (const char* ip : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(ip);
    Ping p(ip);
    ASSERT_TRUE(WaitDone(p));
    if (p.supported()) {
      EXPECT_GE(p.time(), 0) << p.error();
      EXPECT_EQ(p.error(), "");
    } else {
      EXPECT_EQ(p.time(), -1);
      EXPECT_NE(p.error().find("unsupported"), std::string::npos);
    }
  }
}

// Runs inside a fresh network namespace that allows ping sockets and has only loopback.
TEST(DeviceFactsNetnsChild, LoopbackOnly) {
  if (!std::getenv("LUMORA_NETNS_CHILD")) GTEST_SKIP() << "started only inside a network namespace";
  EXPECT_EQ(Reachability::internetReachability(), NetworkReachability::NotReachable);
  for (const char* ip : {"127.0.0.1", "::1"}) {
    Ping p(ip);
    ASSERT_TRUE(WaitDone(p)) << ip;
    EXPECT_TRUE(p.supported()) << ip;
    EXPECT_GE(p.time(), 0) << ip << ": " << p.error();
  }
}

TEST(DeviceFacts, IsolatedNamespaceHasNoNetworkAndPingsLoopback) {
  if (geteuid() != 0 || std::system("unshare -n true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "network namespaces need root here";
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string cmd = "LUMORA_NETNS_CHILD=1 unshare -n sh -c 'echo \"0 2147483647\" > /proc/sys/net/ipv4/ping_group_range"
                    " && ip link set lo up && exec \"$0\" --gtest_filter=DeviceFactsNetnsChild.LoopbackOnly' '" +
                    exe + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "the child's checks failed; run it by hand: " << cmd;
}

}  // namespace
}  // namespace shell
