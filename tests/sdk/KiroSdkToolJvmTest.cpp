// The SDK facade against the desktop Java host: the exact Java methods and arguments.
#include "sdk/KiroSdkTool.h"

#include <gtest/gtest.h>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "platform/base/Settings.h"
#include "sdk/LumoraSDK.h"
#include "sdk/LumoraSDKEventHandler.h"
#include "telemetry/ReportExtrasData.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"

namespace shell::Lumora::SDK {
namespace {

using test::JavaCall;
using test::TakeJavaCalls;

class KiroSdkToolJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartTestJvm();
    test::LoadSdkTestSettings();
    GateConfig::Stage = "Develop";
    deviceId_ = KiroSdkTool::Instance().GetDeviceId();
    TakeJavaCalls();
  }
  void TearDown() override {
    LumoraSDKEventHandler::Dispose();
    GateConfig::Stage.clear();
    GameVersion::FormalServer.clear();
  }
  test::VirtualEngine ve_;
  std::string deviceId_;
};

TEST_F(KiroSdkToolJvm, EachOperationCallsItsJavaMethodWithItsArguments) {
  ReportExtrasData::SetAccountId("acc9");
  ReportExtrasData::SetRoleId("role3");
  ReportExtrasData::ServerId = "27";
  ReportExtrasData::UserName = "Nick";
  TakeJavaCalls();
  auto& tool = KiroSdkTool::Instance();
  const std::string dev = "s:" + deviceId_;
  struct Row {
    const char* what;
    std::function<void()> call;
    std::vector<JavaCall> java;
  };
  const Row rows[] = {
      {"setDebug(true)", [&] { tool.setDebug(true); }, {{"requestDebug", {"s:1"}}}},
      {"setDebug(false)", [&] { tool.setDebug(false); }, {{"requestDebug", {"s:2"}}}},
      {"setOperation", [] { KiroSdkTool::setOperation("Beta"); }, {{"requestABServer", {"s:Beta"}}}},
      {"Login", [] { KiroSdkTool::Login("google"); }, {{"requestLogin", {"s:google"}}}},
      {"LoginNewAccount", [] { KiroSdkTool::LoginNewAccount(); }, {{"requestLoginNewAccount", {}}}},
      {"Bind", [] { KiroSdkTool::Bind("vk"); }, {{"requestBind", {"s:vk"}}}},
      {"Unbind", [] { KiroSdkTool::Unbind("vk"); }, {{"requestUnBind", {"s:vk"}}}},
      {"VerifyAccount", [] { KiroSdkTool::VerifyAccount("line"); }, {{"verifyAccount", {"s:line"}}}},
      {"EnterGame", [] { KiroSdkTool::EnterGame("gpg"); }, {{"enterGame", {"s:gpg"}}}},
      {"LoadBindInfo", [] { KiroSdkTool::LoadBindInfo("123"); }, {{"requestBindInfo", {"s:123"}}}},
      {"IsBindAccount facebook", [] { KiroSdkTool::IsBindAccount("facebook"); }, {{"requestIsBindFaceBook", {}}}},
      {"IsBindAccount google", [] { KiroSdkTool::IsBindAccount("google"); }, {{"requestIsBindGoogle", {}}}},
      {"IsBindAccount vk", [] { KiroSdkTool::IsBindAccount("vk"); }, {{"requestIsBindVK", {}}}},
      {"IsBindAccount apple", [] { EXPECT_FALSE(KiroSdkTool::IsBindAccount("apple")); }, {}},
      {"IsBindThird", [] { KiroSdkTool::IsBindThird("twitter"); }, {{"requestIsBind", {"s:twitter"}}}},
      {"IsBindGpg", [] { KiroSdkTool::IsBindGpg(); }, {{"requestIsBindGPG", {}}}},
      {"BindEmail", [] { KiroSdkTool::BindEmail("a", "e@x", "pw", "c"); }, {{"bindEmail", {"s:a", "s:e@x", "s:pw", "s:c"}}}},
      {"GetEmailCode", [] { KiroSdkTool::GetEmailCode("e@x", "fr"); }, {{"getEmailCode", {"s:e@x", "s:fr"}}}},
      {"VerifyEmailCode", [] { KiroSdkTool::VerifyEmailCode("e@x", "99"); }, {{"verifyEmailCode", {"s:e@x", "s:99"}}}},
      {"CheckBindEmailStatus", [] { KiroSdkTool::CheckBindEmailStatus("5"); }, {{"checkBindEmailStatus", {"s:5"}}}},
      {"CheckBindAccountStatus", [] { KiroSdkTool::CheckBindAccountStatus("e@x"); }, {{"checkBindAccountStatus", {"s:e@x"}}}},
      {"LoginByEmail", [] { KiroSdkTool::LoginByEmail("e@x", "pw"); }, {{"requestEmailLogin", {"s:e@x", "s:pw"}}}},
      {"updatePwdbyEmail", [] { KiroSdkTool::updatePwdbyEmail("tok", "pw"); }, {{"requestUpdatePwd", {"s:tok", "s:pw"}}}},
      {"DeleteAccount", [] { KiroSdkTool::DeleteAccount(); }, {{"deleteAccount", {}}}},
      {"UserId", [] { KiroSdkTool::UserId(); }, {{"getUserId", {}}}},
      {"GetDeviceManuf", [] { KiroSdkTool::GetDeviceManuf(); }, {{"requestDeviceManuf", {}}}},
      {"GetDeviceModel", [] { KiroSdkTool::GetDeviceModel(); }, {{"requestDeviceModel", {}}}},
      {"GetAdId", [] { KiroSdkTool::GetAdId(); }, {{"getAdId", {}}}},
      {"GetAppsflyID", [] { KiroSdkTool::GetAppsflyID(); }, {{"getAppsFlyerId", {}}}},
      {"GetSDKVersion", [] { KiroSdkTool::GetSDKVersion(); }, {{"getSDKVersion", {}}}},
      {"GetOpenAppUrl", [&] { tool.GetOpenAppUrl(); }, {{"getOpenByUrl", {}}}},
      {"IsWindowsPlatform", [] { EXPECT_FALSE(KiroSdkTool::IsWindowsPlatform()); }, {{"isWindowsPlatForm", {}}}},
      {"InitAdSDK", [&] { tool.InitAdSDK(); }, {{"requestInitAdSDK", {}}}},
      {"ShowAd", [] { KiroSdkTool::ShowAd("unit1"); }, {{"showAd", {"s:unit1"}}}},
      {"IsAdReady", [] { EXPECT_TRUE(KiroSdkTool::IsAdReady("unit1")); }, {{"isReady", {"s:unit1"}}}},
      {"trackEvent AppsFlyer", [] { KiroSdkTool::trackEvent("AppsFlyer", "n", "k", "v"); }, {{"trackEvent", {"s:n", "s:k", "s:v"}}}},
      {"trackEvent Firebase", [] { KiroSdkTool::trackEvent("Firebase", "n", "k", "v"); },
       {{"requestFireBaseEvent", {"s:n", "s:k", "s:v"}}}},
      {"trackEvent other", [] { KiroSdkTool::trackEvent("appsflyer", "n", "k", "v"); }, {}},
      {"TrackRichEvent AppsFlyer", [] { KiroSdkTool::TrackRichEvent("AppsFlyer", "n", "{}"); }, {{"trackEvent", {"s:n", "s:{}"}}}},
      {"TrackRichEvent Firebase", [] { KiroSdkTool::TrackRichEvent("Firebase", "n", "{}"); },
       {{"requestFireBaseEvent", {"s:n", "s:{}"}}}},
      {"TrackRichEvent other", [] { KiroSdkTool::TrackRichEvent("", "n", "{}"); }, {}},
      {"AFEvent without values", [] { KiroSdkTool::AFEvent("login", "", ""); },
       {{"getDeviceID", {}}, {"trackEvent", {"s:login", "s:{\"device_id\":\"" + deviceId_ + "\"}"}}}},
      {"AFEvent with key", [] { KiroSdkTool::AFEvent("login", "step", "3"); }, {{"trackEvent", {"s:login", "s:step", "s:3"}}}},
      {"AFEvent values without key", [] { KiroSdkTool::AFEvent("login", "", "{\"a\":1}"); },
       {{"trackEvent", {"s:login", "s:{\"a\":1}"}}}},
      {"FirebaseEvent", [] { KiroSdkTool::FirebaseEvent("n", "k", "v"); }, {{"requestFireBaseEvent", {"s:n", "s:k", "s:v"}}}},
      {"FirebaseEventMoreAttribute", [] { KiroSdkTool::FirebaseEventMoreAttribute("n", "{\"x\":2}"); },
       {{"requestFireBaseEvent", {"s:n", "s:{\"x\":2}"}}}},
      {"AFEventAndFirebaseEvent", [] { KiroSdkTool::AFEventAndFirebaseEvent("n", "k", "v"); },
       {{"trackEvent", {"s:n", "s:k", "s:v"}}, {"requestFireBaseEvent", {"s:n", "s:k", "s:v"}}}},
      {"GetFireBaseToken", [] { KiroSdkTool::GetFireBaseToken(); }, {{"getFireBaseToken", {}}}},
      {"ShowToast", [&] { tool.ShowToast("hi"); }, {{"showMsg", {"s:hi"}}}},
      {"CopyData", [] { KiroSdkTool::CopyData("text"); }, {{"copy", {"s:text"}}}},
      {"SelectPic camera", [] { KiroSdkTool::SelectPic(true); }, {{"selectImage", {"s:1"}}}},
      {"SelectPic album", [] { KiroSdkTool::SelectPic(false); }, {{"selectImage", {"s:2"}}}},
      {"SelectAvatar", [] { KiroSdkTool::SelectAvatar(false, 128); }, {{"selectCustomImage", {"s:2", "i:128", "i:128"}}}},
      {"UploadFile", [&] { tool.UploadFile("/tmp/a.jpg"); }, {{"uploadFile", {"s:/tmp/a.jpg"}}}},
      {"CallSDKShare", [] { KiroSdkTool::CallSDKShare("https://i"); }, {{"requestCallSDKShare", {"s:https://i"}}}},
      {"NativeShare", [] { KiroSdkTool::NativeShare("/p.png"); }, {{"sharePic", {"s:/p.png"}}}},
      {"ShowForum", [] { KiroSdkTool::ShowForum(10, 20, 30, 40, "https://f"); },
       {{"showCommunity", {"i:10", "i:20", "i:30", "i:40", "s:https://f"}}}},
      {"CloseForum", [] { KiroSdkTool::CloseForum(); }, {{"dismissCommunity", {}}}},
      {"JumpToMoudle", [] { KiroSdkTool::JumpToMoudle("mail"); }, {{"jumpToEntry", {"s:mail"}}}},
      {"OpenFaq", [] { KiroSdkTool::OpenFaq("42"); }, {{"jumpToEntry", {"s:42"}}}},
      {"OpenServiceChat", [] { KiroSdkTool::OpenServiceChat(); }, {{"jumpToEntry", {"s:onlinechat"}}}},
      {"QueryUnreadMessageNumber", [] { KiroSdkTool::QueryUnreadMessageNumber(); }, {{"queryUnreadMessageNumber", {}}}},
      {"QRLogin", [] { KiroSdkTool::QRLogin(5, "r1", "Rn"); }, {{"qrCodeScan", {"i:5", "s:r1", "s:Rn"}}}},
      {"UpdateRoleInfo", [] { KiroSdkTool::UpdateRoleInfo("fr", "QUJD"); },
       {{"getDeviceID", {}}, {"updateUserInfo", {"s:fr", "s:acc9", "s:acc9", "s:role3", "s:27", "s:Nick", "s:QUJD", dev}}}},
      {"InitChatConfig", [&] { tool.InitChatConfig(2, "key", "gid"); }, {{"initConfig", {"i:2", "s:key", "s:gid"}}}},
      {"loadQuestionData", [&] { tool.loadQuestionData("{\"q\":1}"); }, {{"loadQuestionData", {"s:{\"q\":1}"}}}},
      {"openQuesitonWeb", [&] { tool.openQuesitonWeb(); }, {{"requestOpenWebView", {}}}},
      {"OpenDMA", [&] { tool.OpenDMA("https://u", "https://p", true); }, {{"openMDA", {"s:https://u", "s:https://p", "z:true"}}}},
      {"StartAuthRealName", [] { KiroSdkTool::StartAuthRealName("acc1"); },
       {{"startAuthRealName",
         {"s:https://profile.example.test/v1/profile/lumora?user_name=acc1&hash=af9b4a0e4728853cfcc937b97e1ef35f"}}}},
      {"OpenURL, SaveEmailToFirebase", [&] {
         tool.OpenURL("https://x");
         KiroSdkTool::SaveEmailToFirebase("e@x");
       }, {}},
  };
  for (const Row& row : rows) {
    row.call();
    EXPECT_EQ(TakeJavaCalls(), row.java) << row.what;
  }
  ReportExtrasData::Clear();
}

TEST_F(KiroSdkToolJvm, ResultsComeBackFromJava) {
  EXPECT_EQ(KiroSdkTool::Instance().GetDeviceId(), deviceId_);
  EXPECT_EQ(deviceId_.size(), 36u);
  EXPECT_EQ(KiroSdkTool::GetSDKVersion(), "desktop-host-1");
  EXPECT_FALSE(KiroSdkTool::IsBindGoogle());
  KiroSdkTool::Login("google");  // the host binds the login channel
  EXPECT_TRUE(KiroSdkTool::IsBindGoogle());
  EXPECT_TRUE(KiroSdkTool::IsBindAccount("google"));
  EXPECT_TRUE(KiroSdkTool::IsBindThird("google"));
  EXPECT_FALSE(KiroSdkTool::IsBindThird("vk"));
  EXPECT_FALSE(KiroSdkTool::UserId().empty());
}

TEST_F(KiroSdkToolJvm, AstcSupportNeedsAllSixBlockSizes) {
  const std::pair<const char*, bool> cases[] = {
      {"48,49,50,51,52,53", true}, {"48,49,50,51,52", false}, {"49,50,51,52,53", false}, {"", false}};
  for (auto& [formats, want] : cases) {
    Settings::Set("device.textureFormats", formats);
    KiroSdkTool::CheckDeviceSupportASTC();
    EXPECT_EQ(TakeJavaCalls(), (std::vector<JavaCall>{{"supportASTC", {want ? "z:true" : "z:false"}}})) << formats;
  }
  Settings::Set("device.textureFormats", "");
}

TEST_F(KiroSdkToolJvm, InitChoosesModeEnvironmentAndKeysByStage) {
  const std::string release = "s:-----BEGIN PUBLIC KEY-----\nTESTRELEASEKEY\n-----END PUBLIC KEY-----";
  const std::string product = "s:-----BEGIN PUBLIC KEY-----\nTESTPRODUCTKEY\n-----END PUBLIC KEY-----";
  struct Row {
    const char* stage;
    const char* formalServer;
    const char* debug;
    const char* mode;
    const char* gameId;
    const char* environment;
    bool productKeys;
  };
  const Row rows[] = {
      {"Develop", "", "s:1", "s:Beta", "s:11", "i:0", false},
      {"Product", "", "s:2", "s:formal", "s:11", "i:2", true},
      {"Staging", "", "s:1", "s:advance", "s:11", "i:3", true},
      {"Master", "", "s:2", "s:Release", "s:11", "i:1", false},
      {"ProductTaiwan", "", "s:2", "s:formal", "s:12", "i:2", true},
      {"ProductHuaWei", "", "s:2", "s:formal", "s:13", "i:2", true},
      {"Product", "examine", "s:2", "s:Release", "s:11", "i:1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.stage) + "/" + r.formalServer);
    LumoraSDKEventHandler::Dispose();  // Init registers a fresh listener each time
    GateConfig::Stage = r.stage;
    GameVersion::FormalServer = r.formalServer;
    KiroSdkTool::Instance().Init();
    std::vector<JavaCall> expected = {
        {"requestDebug", {r.debug}},
        {"setSDKListener", {"s:LumoraSDKEventHandler"}},
        {"requestCountryCode", {"s:"}},
        {"requestABServer", {r.mode}},
        {"requestInit", {r.gameId, "s:7", "z:false"}},
        {"initConfig",
         {r.environment, r.productKeys ? product : release, r.productKeys ? "s:TESTSIGNPRODUCT0000000002" : "s:TESTSIGNRELEASE0000000001"}},
    };
    EXPECT_EQ(TakeJavaCalls(), expected);
  }
}

}  // namespace
}  // namespace shell::Lumora::SDK
