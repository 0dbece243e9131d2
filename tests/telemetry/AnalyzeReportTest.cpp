// The dot-log and the game event reports against a real loopback HTTP server.
#include "telemetry/AnalyzeReport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Util.h"
#include "net/NetworkManager.h"
#include "platform/base/Settings.h"
#include "platform/scene/SceneObject.h"
#include "platform/storage/Preferences.h"
#include "sdk/InitSdk.h"
#include "telemetry/LossTrack.h"
#include "telemetry/ReportExtrasData.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/JvmTest.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

struct ReceivedReport {
  std::string path, contentType, body;
};

class Reports : public ::testing::Test {
 protected:
  // One server for the process: the dot-log address is computed once per process.
  static void SetUpTestSuite() {
    server_ = new test::HttpServerFixture(test::HttpServerFixture::Kind::Http, [](httplib::Server& s) {
      for (const char* path : {"/sulog/dotlog", "/auth/reportevent"})
        s.Post(path, [](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex_);
          received_.push_back({req.path, req.get_header_value("Content-Type"), req.body});
          res.set_content("{\"code\":0}", "application/json");
        });
    });
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    test::DisableJvm();
    test::LoadSdkTestSettings();
    UseGate(server_->BaseUrl());
    manager_ = SceneObject::Create("Network")->AddComponent<NetworkManager>();
    GameVersion::InAppVersion = std::make_shared<Version>("1.2.3");
    std::lock_guard lock(mutex_);
    received_.clear();
  }
  void TearDown() override {
    ReportExtrasData::Clear();
    GameVersion::InAppVersion.reset();
    GateConfig::Reset();
    areas_.reset();
  }
  void UseGate(const std::string& gate) {
    areas_.reset();
    areas_ = std::make_unique<test::Areas>(
        test::PackageKind::Directory,
        std::map<std::string, std::string>{{"config.json", R"({"Develop":{"Gate":")" + gate + R"("}})"}, {"stage", "Develop"}});
    GateConfig::Reset();
  }
  // Waits until `n` requests arrived and returns them.
  std::vector<ReceivedReport> WaitFor(size_t n) {
    rt_.RunUntil([&] {
      std::lock_guard lock(mutex_);
      return received_.size() >= n;
    });
    std::lock_guard lock(mutex_);
    return received_;
  }

  static inline test::HttpServerFixture* server_ = nullptr;
  static inline std::mutex mutex_;
  static inline std::vector<ReceivedReport> received_;
  std::unique_ptr<test::Areas> areas_;
  test::RealTimeEngine rt_;
  NetworkManager* manager_ = nullptr;
};

TEST_F(Reports, DotLogBodyCarriesTheContextAndASaltedToken) {
  ReportExtrasData::ServerId = "5";
  ReportExtrasData::SetAccountId("acc-1");
  ReportExtrasData::SetRoleId("role-2");
  ReportExtrasData::UserName = "Nick";
  ReportExtrasData::BaseLevel = 12;
  ReportExtrasData::AllianceId = "al-3";
  int64_t before = Util::GetTimestamp();
  AnalyzeReport::RawSend(3, "v", "777");
  auto got = WaitFor(1);
  int64_t after = Util::GetTimestamp();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/sulog/dotlog");
  EXPECT_EQ(got[0].contentType, "application/json;charset=utf-8");
  auto body = nlohmann::ordered_json::parse(got[0].body);
  std::vector<std::string> keys;
  for (auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Token", "Time", "ServerId", "AccountId", "RoleId", "RoleName", "BaseLevel",
                                            "AllianceId", "DeviceId", "StepType", "StepId", "Value", "AppVersion"}));
  int64_t time = body["Time"].get<int64_t>();
  EXPECT_GE(time, before);
  EXPECT_LE(time, after);
  // The token is the MD5 of the salt followed by the same "Time" number.
  EXPECT_EQ(body["Token"], Util::md5(Settings::Get("telemetry.dotLogSalt") + std::to_string(time)));
  EXPECT_EQ(body["Token"].get<std::string>().size(), 32u);
  EXPECT_EQ(body["ServerId"], "5");
  EXPECT_EQ(body["AccountId"], "acc-1");
  EXPECT_EQ(body["RoleId"], "role-2");
  EXPECT_EQ(body["RoleName"], "Nick");
  EXPECT_EQ(body["BaseLevel"], 12);
  EXPECT_EQ(body["AllianceId"], "al-3");
  EXPECT_EQ(body["DeviceId"], "");  // no JVM in this process: the SDK has no device id
  EXPECT_EQ(body["StepType"], 3);
  EXPECT_EQ(body["StepId"], "777");
  EXPECT_EQ(body["Value"], "v");
  EXPECT_EQ(body["AppVersion"], "1.2.3");
}

TEST_F(Reports, TrackLossTagsNewAndOldUsers) {
  Preferences::DeleteKey("OldUerTagID");
  ReportExtrasData::SetNewUerTagId(Preferences::GetInt("OldUerTagID", 0));  // a fresh installation
  AnalyzeReport::TrackLoss(2002);
  EXPECT_EQ(Preferences::GetInt("OldUerTagID", 0), 2002);
  AnalyzeReport::TrackLoss(30000);  // above the last milestone: nothing
  AnalyzeReport::TrackLoss(20002);  // the new user's last report turns the user old
  AnalyzeReport::TrackLoss(2002);
  AnalyzeReport::RawSend(2, "", "sentinel");  // after this one, nothing else can be on its way
  auto got = WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  std::erase_if(got, [](const ReceivedReport& r) { return nlohmann::json::parse(r.body)["StepId"] == "sentinel"; });
  ASSERT_EQ(got.size(), 3u);
  std::vector<std::string> steps;
  for (auto& r : got) {
    auto body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["StepType"], 1);
    EXPECT_EQ(body["Value"], "");
    steps.push_back(body["StepId"]);
  }
  // Requests may complete in any order; the set of step ids is what was sent.
  std::sort(steps.begin(), steps.end());
  EXPECT_EQ(steps, (std::vector<std::string>{"10002002", "10020002", "20002002"}));
  EXPECT_EQ(Preferences::GetInt("OldUerTagID", 0), 20002);
  EXPECT_EQ(ReportExtrasData::NewUerTagId(), 20002);
}

TEST_F(Reports, TheDotLogAddressIsFixedAtItsFirstUse) {
  AnalyzeReport::RawSend(1, "", "first");
  ASSERT_EQ(WaitFor(1).size(), 1u);
  test::HttpServerFixture other(test::HttpServerFixture::Kind::Http, [](httplib::Server& s) {
    s.Post("/sulog/dotlog", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  });
  UseGate(other.BaseUrl());
  AnalyzeReport::RawSend(1, "", "second");
  auto got = WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(got[1].body)["StepId"], "second");
}

TEST_F(Reports, FunnelStepsPostCustomEventsToTheGate) {
  Lumora::InitSdk::LocalVersion = "1.2.7";
  Lumora::InitSdk::PkgVersion = "1.2.3";
  LossTrack::Add(LossReason::check_update_end, "1");
  auto got = WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/auth/reportevent");
  EXPECT_EQ(got[0].body,
            R"({"device_id":"","app_version":"1.2.7","pkg_version":"1.2.3","player_id":"","server_id":"","event":"custom_loss","key":"check_update_end","value":"1"})");
  LossTrack::AddEvent("connect_gate", "127.0.0.1", "ok");
  got = WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  auto body = nlohmann::json::parse(got[1].body);
  EXPECT_EQ(body["event"], "connect_gate");
  EXPECT_EQ(body["key"], "127.0.0.1");
  EXPECT_EQ(body["value"], "ok");
  Lumora::InitSdk::LocalVersion.clear();
  Lumora::InitSdk::PkgVersion.clear();
}

TEST(LossReasonNames, NamesAndNumbers) {
  EXPECT_EQ(LossReasonName(LossReason::launchgame), "launchgame");
  EXPECT_EQ(LossReasonName(static_cast<LossReason>(17)), "transfer_pre_hotupdate_resource_file_begin");
  EXPECT_EQ(LossReasonName(LossReason::recommend_gate), "recommend_gate");
  EXPECT_EQ(static_cast<int>(LossReason::recommend_gate), 35);
  EXPECT_EQ(LossReasonName(static_cast<LossReason>(36)), "");
  EXPECT_EQ(UserEventKeyName(2002), "CHECK_UPDATE_END");
  EXPECT_EQ(UserEventKeyName(20002), "CITYRESOURCE_LAUNCH_END");
  EXPECT_EQ(UserEventKeyName(2003), std::nullopt);
}

}  // namespace
}  // namespace shell
