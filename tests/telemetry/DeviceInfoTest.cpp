#include "telemetry/DeviceInfo.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/Settings.h"
#include "platform/web/Ping.h"
#include "platform/web/Reachability.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/JvmTest.h"
#include "tests/support/LogCapture.h"

namespace shell {
namespace {

class DeviceInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { test::DisableJvm(); }
  void TearDown() override {
    Reachability::SetOverride(std::nullopt);
    Settings::Set("device.publicIpEchoUrl", "");
    Settings::Set("device.textureFormats", "");
    DeviceInfo::PublicIp.clear();
  }
  test::RealTimeEngine rt_;
};

TEST_F(DeviceInfoTest, NetworkTypeFollowsReachability) {
  using R = NetworkReachability;
  const std::pair<R, const char*> cases[] = {
      {R::NotReachable, "NONE"}, {R::ReachableViaCarrierDataNetwork, "3G"}, {R::ReachableViaLocalAreaNetwork, "WIFI"}};
  for (auto& [reach, name] : cases) {
    Reachability::SetOverride(reach);
    EXPECT_EQ(DeviceInfo::GetNetWorkType(), name);
  }
}

TEST_F(DeviceInfoTest, CheckIpStoresTheEchoedAddressAndKeepsItOnFailure) {
  std::atomic<int> status{200};
  test::HttpServerFixture echo(test::HttpServerFixture::Kind::Http, [&](httplib::Server& s) {
    s.Get("/ip", [&](const httplib::Request&, httplib::Response& res) {
      res.status = status.load();
      res.set_content("203.0.113.7\n", "text/plain");
    });
  });
  Settings::Set("device.publicIpEchoUrl", echo.BaseUrl() + "/ip");
  DeviceInfo::CheckIp();
  ASSERT_TRUE(rt_.RunUntil([] { return !DeviceInfo::PublicIp.empty(); }));
  EXPECT_EQ(DeviceInfo::GetPublicIp(), "203.0.113.7");
  // A failing answer (with the same body) is seen through and its address is not taken.
  test::LogCapture log;
  status = 503;
  DeviceInfo::PublicIp = "198.51.100.1";
  DeviceInfo::CheckIp();
  ASSERT_TRUE(rt_.RunUntil([&] { return !log.Matching("CheckIp failed: HTTP/1.1 503").empty(); }));
  EXPECT_EQ(DeviceInfo::PublicIp, "198.51.100.1");
}

TEST_F(DeviceInfoTest, PingOfLoopbackEndsWithATimeOrUnsupported) {
  bool supported = Ping("127.0.0.1").supported();
  DeviceInfo::DelayTime = 12345;
  DeviceInfo::SendPing("127.0.0.1");
  EXPECT_TRUE(DeviceInfo::IsNewPing || !supported);
  ASSERT_TRUE(rt_.RunUntil([] { return !DeviceInfo::IsNewPing; }, 5));
  if (supported) {
    EXPECT_GE(DeviceInfo::GetDelayTime(), 0);
    EXPECT_LT(DeviceInfo::GetDelayTime(), 1000);
  } else {
    EXPECT_EQ(DeviceInfo::GetDelayTime(), -1);
  }
}

TEST_F(DeviceInfoTest, StoredValuesAndBuildFacts) {
  EXPECT_EQ(DeviceInfo::GetOS(), "Android");
  EXPECT_EQ(DeviceInfo::CodeVersion(), 117);
  EXPECT_EQ(DeviceInfo::GetOsVersion(), "");  // no JVM
  EXPECT_GT(DeviceInfo::GetMemorySize(), 0);
  EXPECT_EQ(DeviceInfo::GetGpuLevel(), 1);
  DeviceInfo::SetDeviceLevel(3);
  EXPECT_EQ(DeviceInfo::GetDeviceLevel(), 3);
  DeviceInfo::SetLanguage("fr");
  EXPECT_EQ(DeviceInfo::CurLan, "fr");
  EXPECT_FALSE(DeviceInfo::IsMirrorApp());
  Settings::Set("app.identifier", "com.omnilumora.mirror");
  EXPECT_TRUE(DeviceInfo::IsMirrorApp());
  Settings::Set("app.identifier", "");
  Settings::Set("device.textureFormats", "48,49,50,51,52,53");
  EXPECT_TRUE(DeviceInfo::IsSupportASTC());
  Settings::Set("device.textureFormats", "48,49,50,51,52");
  EXPECT_FALSE(DeviceInfo::IsSupportASTC());
}

}  // namespace
}  // namespace shell
