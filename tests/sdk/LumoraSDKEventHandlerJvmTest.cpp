// Callback dispatch from the Java side to script-subscribable events, through object messages.
#include <gtest/gtest.h>

#include <any>
#include <nlohmann/json.hpp>

#include "config/GateConfig.h"
#include "engine/LuaModule.h"
#include "engine/XLuaEvent.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/SceneObject.h"
#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraSDKEventHandler.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"

namespace shell::Lumora {
namespace {

class SdkDispatchJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartTestJvm();
    test::LoadSdkTestSettings();
    GateConfig::Stage = "Develop";
    // Answers of earlier tests in this process (the host answers after 20 ms) are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ObjectMessages::Reset();
    XLuaEvent::Clear();
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
    XLuaEvent::AddNotOnceEvent("START_LUA_CALLBACK", [this](const XLuaEvent::Args& a) {
      seen_.push_back("START_LUA_CALLBACK " + std::any_cast<std::string>(a.at(0)));
    });
    handler_ = LumoraSDKEventHandler::Instance();
    test::TakeJavaCalls();
  }
  void TearDown() override {
    LumoraSDKEventHandler::Dispose();
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
    ObjectMessages::Reset();
    GateConfig::Stage.clear();
  }
  bool WaitFor(size_t n) {
    return rt_.RunUntil([&] { return seen_.size() >= n; }, 10);
  }
  test::RealTimeEngine rt_;
  ObjectMessages::Pump pump_{rt_.engine()};
  LumoraSDKEventHandler* handler_ = nullptr;
  std::vector<std::string> seen_;
};

TEST_F(SdkDispatchJvm, LoginAnswerReachesTheBusFirstThenTheLoginEvent) {
  handler_->OnLoginSuccess.Add([this](std::string msg) { seen_.push_back("OnLoginSuccess " + msg); });
  SDK::KiroSdkTool::Login("google");
  ASSERT_TRUE(WaitFor(2));
  ASSERT_EQ(seen_.size(), 2u);
  const std::string text = seen_[0].substr(std::string("START_LUA_CALLBACK ").size());
  EXPECT_EQ(seen_[1], "OnLoginSuccess " + text);  // the same whole text
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["event_name"], "onKiroLoginSuccess");
  EXPECT_GT(j["data"]["account_id"].get<int>(), 0);
  EXPECT_EQ(j["data"]["channel"], "google");
  EXPECT_EQ(j["data"]["bind_infos"], nlohmann::json::parse(R"(["google"])"));
}

TEST_F(SdkDispatchJvm, InitAnswerSetsTheFlagAndDirectMessagesReachTheirMethods) {
  SDK::KiroSdkTool::OnInitFailed();
  handler_->OnDeleteAccountResult.Add([this](std::string msg) { seen_.push_back("OnDeleteAccountResult " + msg); });
  handler_->OnGetChannelSuccess.Add([this](std::string ch) { seen_.push_back("OnGetChannelSuccess " + ch); });
  SDK::KiroSdkTool::Instance().Init();
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(seen_[0], R"(START_LUA_CALLBACK {"event_name":"onInitSuccess"})");
  EXPECT_TRUE(SDK::KiroSdkTool::IsInited());
  // Answers sent to a named method rather than through KiroNativeBack.
  SDK::KiroSdkTool::DeleteAccount();
  ASSERT_TRUE(WaitFor(2));
  EXPECT_EQ(seen_[1], "OnDeleteAccountResult Delete Account  Succeess!");
  InitSdk::GetChannel();  // only in "Flexion" stages
  GateConfig::Stage = "ProductFlexion";
  InitSdk::GetChannel();
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ(seen_[2], "OnGetChannelSuccess desktop");
  EXPECT_EQ(handler_->GetStoreChannel(), "desktop");
  auto calls = test::TakeJavaCalls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.method == "getChannel"; }), 1);
}

TEST_F(SdkDispatchJvm, JavaCallLuaRaisesItsEventAndDirectCallsReachTheActivity) {
  SceneObject* launcher = SceneObject::Create("Launcher");
  launcher->AddComponent<InitSdk>();
  XLuaEvent::AddEvent("OnPushMessage", [this](const XLuaEvent::Args& a) {
    seen_.push_back("OnPushMessage " + std::any_cast<std::string>(a.at(0)));
  });
  const std::string text = R"({"luaFun":"OnPushMessage","body":"hello"})";
  JavaClass::Find("com.lumora.host.HostPlayer").CallStatic("SendMessage", {"Launcher", "JavaCallLua", text});
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(seen_[0], "OnPushMessage " + text);
  test::TakeJavaCalls();
  InitSdk::AutoLogin();
  InitSdk::GusetLogin();
  InitSdk::pressBack(true);
  InitSdk::GetCountry();
  std::vector<test::JavaCall> expected = {
      {"autoLogin", {}}, {"gusetLogin", {}}, {"pressBack", {"z:true"}}, {"getResources", {}}};
  EXPECT_EQ(test::TakeJavaCalls(), expected);
}

}  // namespace
}  // namespace shell::Lumora
