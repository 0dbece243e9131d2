// Telemetry paths that reach the Java side: analytics events, the crash helper, OS facts.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "config/GateConfig.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/scene/SceneObject.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/AnalyzeReport.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/FirebaseTool.h"
#include "telemetry/LossTrack.h"
#include "telemetry/ReportExtrasData.h"
#include "telemetry/SDKHelper.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"

namespace shell {
namespace {

using test::JavaCall;

// The recorded calls of one method.
std::vector<JavaCall> CallsOf(const std::string& method) {
  std::vector<JavaCall> out;
  for (auto& c : test::TakeJavaCalls())
    if (c.method == method) out.push_back(c);
  return out;
}

class TelemetryJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartTestJvm();
    test::LoadSdkTestSettings();
    GateConfig::Stage = "Develop";
    device_ = DeviceInfo::GetUdid();
    test::TakeJavaCalls();
  }
  void TearDown() override {
    FirebaseTool::Instance().UnregisterLog();
    FirebaseTool::needReport = false;
    ReportExtrasData::Clear();
    GateConfig::Stage.clear();
    Settings::Set("app.identifier", "");
  }
  test::VirtualEngine ve_;
  std::string device_;
};

TEST_F(TelemetryJvm, NetworkStepsGoOutOncePerProcessInProductionLikeStagesOnly) {
  AnalyzeReport::TrackNetState("check_update_begin", "", "", -1, "");
  EXPECT_TRUE(CallsOf("trackEvent").empty()) << "Develop stage";
  GateConfig::Stage = "Product";
  AnalyzeReport::TrackNetState("check_update_begin", "", "", -1, "");
  AnalyzeReport::TrackNetState("check_update_end", "", "", -1, "");
  AnalyzeReport::TrackNetState("check_update_begin", "", "", -1, "");  // already sent
  AnalyzeReport::TrackNetState("check_update_begin", "https://g", "p=1", 500, "boom");  // another url and code
  auto calls = CallsOf("trackEvent");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (JavaCall{"trackEvent",
                                {"s:login_process",
                                 "s:{\"user_server_id\":\"-1\",\"account_id\":\"\",\"role_id\":\"\",\"device_id\":\"" + device_ +
                                     "\",\"device_os\":\"ANDROID\",\"step\":\"check_update_begin\",\"failed_url\":\"\","
                                     "\"failed_url_parameter\":\"\",\"failed_code\":-1,\"failed_description\":\"\"}"}}));
  EXPECT_NE(calls[1].args[1].find("\"step\":\"check_update_end\""), std::string::npos);
  EXPECT_NE(calls[2].args[1].find("\"failed_url\":\"https://g\",\"failed_url_parameter\":\"p=1\",\"failed_code\":500"),
            std::string::npos);
  // The mirror build reports in any stage.
  GateConfig::Stage = "Develop";
  Settings::Set("app.identifier", "com.omnilumora.mirror");
  EXPECT_TRUE(AnalyzeReport::NeedTrack());
  AnalyzeReport::TrackNetState("resource_update_begin", "", "", -1, "");
  EXPECT_EQ(CallsOf("trackEvent").size(), 1u);
}

TEST_F(TelemetryJvm, FunnelStepsAlsoGoToBothAnalyticsChannels) {
  LossTrack::Add(LossReason::launchgame, "1");  // no network manager: the gate report is dropped
  std::vector<JavaCall> expected = {
      {"getDeviceID", {}},  // for the gate report's body
      {"getDeviceID", {}},  // the attribution event's default values
      {"trackEvent", {"s:launchgame", "s:{\"device_id\":\"" + device_ + "\"}"}},
      {"requestFireBaseEvent", {"s:launchgame", "s:", "s:"}},
  };
  EXPECT_EQ(test::TakeJavaCalls(), expected);
}

TEST_F(TelemetryJvm, CrashHelperGetsErrorsOnlyInProductionLikeStages) {
  SceneObject::Create("SDK")->AddComponent<SDKHelper>();
  ASSERT_TRUE(SDKHelper::Exists());
  FirebaseTool::Instance().Init();  // Develop
  EngineLog::Write(LogType::Error, "develop error");
  FirebaseTool::Instance().SetUseId("u1");
  EXPECT_EQ(test::TakeJavaCalls(), (std::vector<JavaCall>{{"setCrashUserId", {"s:u1"}}}));

  GateConfig::Stage = "Staging";
  FirebaseTool::Instance().Init();
  EngineLog::Write(LogType::Warning, "a warning");
  EngineLog::Write(LogType::Error, "staging error", "at frame 1");
  EngineLog::Write(LogType::Exception, "an exception", "at frame 2");
  std::vector<JavaCall> expected = {
      {"logCrashInfo", {"s:C# Exception:", "s:staging error"}},
      {"reportException", {"s:C# Exception:", "s:staging error", "s:at frame 1", "n"}},
      {"logCrashInfo", {"s:C# Exception:", "s:an exception"}},
      {"reportException", {"s:C# Exception:", "s:an exception", "s:at frame 2", "n"}},
  };
  EXPECT_EQ(test::TakeJavaCalls(), expected);
  FirebaseTool::Instance().UnregisterLog();
  EngineLog::Write(LogType::Error, "after unregister");
  EXPECT_TRUE(test::TakeJavaCalls().empty());

  // The role id updates the helper's user id and every custom key.
  ReportExtrasData::ServerId = "9";
  ReportExtrasData::SetRoleId("role-5");
  auto calls = test::TakeJavaCalls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], (JavaCall{"setCrashUserId", {"s:role-5"}}));
  EXPECT_EQ(calls[1], (JavaCall{"setCustomKey", {"s:AccountId", "s:"}}));
  EXPECT_EQ(calls[2], (JavaCall{"setCustomKey", {"s:serverId", "s:9"}}));
  EXPECT_EQ(calls[3], (JavaCall{"setCustomKey", {"s:PlayerId", "s:role-5"}}));
  EXPECT_EQ(calls[4].args[0], "s:GameVersion");
  EXPECT_EQ(calls[5].args[0], "s:PublicIP");
  EXPECT_EQ(calls[6], (JavaCall{"setCustomKey", {"s:DocVersion", "s:"}}));
  // SDKHelper's own calls.
  EXPECT_TRUE(SDKHelper::IsLakeCameraPerion());
  SDKHelper::OpenFaceBook("fb://page/1", "https://fb/1");
  EXPECT_EQ(test::TakeJavaCalls(), (std::vector<JavaCall>{{"checkCameraPermission", {}}, {"OpenFB", {"s:fb://page/1", "s:https://fb/1"}}}));
}

TEST_F(TelemetryJvm, PlayerContextAndDeviceFactsFromJava) {
  ReportExtrasData::SetAccountId("acc-3");
  EXPECT_EQ(ReportExtrasData::GetUserId(), "acc-3");
  ReportExtrasData::ServerId = "4";
  ReportExtrasData::Clear();
  EXPECT_EQ(ReportExtrasData::ServerId, "-1");
  EXPECT_EQ(ReportExtrasData::AccountId(), "");
  EXPECT_EQ(ReportExtrasData::GetUserId(), device_);
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(DeviceInfo::GetOsVersion(), u.release);
}

}  // namespace
}  // namespace shell
