// Callback dispatch and the SDK bootstrap without a JVM (SDK calls are logged no-ops).
#include "sdk/LumoraSDKEventHandler.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "platform/scene/Application.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/SceneObject.h"
#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

namespace shell::Lumora {
namespace {

class SdkDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    test::DisableJvm();
    GateConfig::Stage = "Develop";
    XLuaEvent::Clear();
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
    XLuaEvent::AddNotOnceEvent("START_LUA_CALLBACK", [this](const XLuaEvent::Args& a) {
      seen_.push_back("bus:" + std::any_cast<std::string>(a.at(0)));
    });
    level_ = Log::GetLogLevel();
    Log::SetLogLevel(LogLevel::All);  // the handlers' lines are debug lines
    handler_ = LumoraSDKEventHandler::Instance();
  }
  void TearDown() override {
    LumoraSDKEventHandler::Dispose();
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
    ObjectMessages::Reset();
    GateConfig::Stage.clear();
    Log::SetLogLevel(level_);
  }
  LogLevel level_ = LogLevel::Info;
  test::VirtualEngine ve_;
  test::LogCapture log_;
  LumoraSDKEventHandler* handler_ = nullptr;
  std::vector<std::string> seen_;
};

TEST_F(SdkDispatch, KiroNativeBackHandsTheTextToTheBusBeforeParsing) {
  handler_->OnLoginSuccess.Add([this](std::string m) { seen_.push_back("login:" + m); });
  const std::string ok = R"({"event_name":"onKiroLoginSuccess","data":{"account_id":5}})";
  handler_->KiroNativeBack(ok);
  EXPECT_EQ(seen_, (std::vector<std::string>{"bus:" + ok, "login:" + ok}));
  EXPECT_EQ(log_.Matching("=================SDK EventHandler:Login Success!===================").size(), 1u);
  EXPECT_EQ(log_.Matching("=======KiroNativeBack=======SDK回调方法名：========>onKiroLoginSuccess").size(), 1u);
  // Rejected text: the scripts still got it first; then the error line.
  seen_.clear();
  handler_->KiroNativeBack("{broken");
  EXPECT_EQ(seen_, std::vector<std::string>{"bus:{broken"});
  EXPECT_TRUE(test::LoggedError(log_, "Json Deserialize Failed {broken"));
  // Parsed but nothing to dispatch: no error.
  log_.Clear();
  for (const char* text : {R"({"event_name":"noSuchCallback"})", R"({"x":1})", R"({"event_name":7})"})
    handler_->KiroNativeBack(text);
  EXPECT_FALSE(test::LoggedError(log_, "Json Deserialize Failed"));
  EXPECT_EQ(seen_.size(), 4u);
}

TEST_F(SdkDispatch, InitCallbacksSetTheFlagWithoutListeners) {
  SDK::KiroSdkTool::OnInitFailed();
  handler_->KiroNativeBack(R"({"event_name":"onInitSuccess"})");
  EXPECT_TRUE(SDK::KiroSdkTool::IsInited());
  EXPECT_TRUE(test::Logged(log_, "OnInitSuccess 注册成功！"));
  handler_->KiroNativeBack(R"({"event_name":"onInitFailed"})");
  EXPECT_FALSE(SDK::KiroSdkTool::IsInited());
  std::string arg;
  handler_->OnInitSuccess.Add([&](std::string a) { arg = a; });
  handler_->KiroNativeBack(R"({"event_name":"onInitSuccess"})");
  EXPECT_EQ(arg, "Init Succeess!");
}

TEST_F(SdkDispatch, BindSuccessWithoutListenersKeepsTheBindingList) {
  const std::string msg = R"({"event_name":"onKiroBindSuccess","data":{"account_id":123,"bind_infos":["google","vk"]}})";
  handler_->KiroNativeBack(msg);
  EXPECT_EQ(Util::GetPlayerData("BindInfo123"), R"(["google","vk"])");
  EXPECT_TRUE(test::Logged(log_, "OnBindSuccess注册失败！"));
  // With a listener nothing is stored.
  Util::SetPlayerData("BindInfo124", "");
  std::string got;
  handler_->OnBindSuccess.Add([&](std::string m) { got = m; });
  const std::string other = R"({"event_name":"onKiroBindSuccess","data":{"account_id":124,"bind_infos":[]}})";
  handler_->KiroNativeBack(other);
  EXPECT_EQ(got, other);
  EXPECT_EQ(Util::GetPlayerData("BindInfo124"), "");
}

TEST_F(SdkDispatch, DeeplyNestedBindInfosAreRefusedWithAClearError) {
  std::string deep = R"({"event_name":"onKiroBindSuccess","data":{"account_id":125,"bind_infos":)";
  deep += std::string(100000, '[') + std::string(100000, ']') + "}}";
  Util::SetPlayerData("BindInfo125", "");
  handler_->KiroNativeBack(deep);
  EXPECT_EQ(Util::GetPlayerData("BindInfo125"), "");
  EXPECT_TRUE(test::LoggedError(log_, "Json Deserialize Failed"));
  EXPECT_THROW(
      try { handler_->onBindSuccess(deep); } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
        throw;
      },
      std::invalid_argument);
  // Nesting within the limit is kept as before.
  const std::string fine = R"({"event_name":"onKiroBindSuccess","data":{"account_id":126,"bind_infos":)" + std::string(200, '[') +
                           std::string(200, ']') + "}}";
  handler_->KiroNativeBack(fine);
  EXPECT_EQ(Util::GetPlayerData("BindInfo126"), std::string(200, '[') + std::string(200, ']'));
}

TEST_F(SdkDispatch, FailingListenersAreLoggedMaskedAndTheNextOneRuns) {
  std::vector<std::string> got;
  handler_->OnLoginSuccess.Add([](std::string) { throw std::runtime_error(R"(listener broke on {"m_sign":"s3cr3t"})"); });
  handler_->OnLoginSuccess.Add([&](std::string m) { got.push_back(m); });
  const std::string msg = R"({"event_name":"onKiroLoginSuccess","data":{"account_id":5,"m_sign":"s3cr3t"}})";
  handler_->KiroNativeBack(msg);
  EXPECT_EQ(got, std::vector<std::string>{msg});
  EXPECT_TRUE(test::LoggedError(log_, R"(SDK event listener failed: listener broke on {"m_sign":"***"})"));
  for (const auto& e : log_.Entries()) {
    if (e.type != LogType::Log) {
      EXPECT_EQ(e.condition.find("s3cr3t"), std::string::npos) << e.condition;
    }
  }
  // A listener that disposes of the handler ends the raise.
  got.clear();
  handler_->OnLoginSuccess.Clear();
  handler_->OnLoginSuccess.Add([](std::string) { LumoraSDKEventHandler::Dispose(); });
  handler_->OnLoginSuccess.Add([&](std::string m) { got.push_back(m); });
  handler_->KiroNativeBack(msg);
  EXPECT_TRUE(got.empty());
  handler_ = LumoraSDKEventHandler::Instance();
}

TEST_F(SdkDispatch, HandlerMethodsAreMessageTargetsAndNoListenerLinesAreWritten) {
  ve_.engine();
  ObjectMessages::Pump pump(ve_.engine());
  std::vector<std::string> got;
  handler_->OnRewardAdPlayStateChanged.Add([&](std::string m) { got.push_back("play:" + m); });
  handler_->OnCloseAuthRealName.Add([&](std::string m) { got.push_back("realname:" + m); });
  ObjectMessages::Post("LumoraSDKEventHandler", "onRewardAdPlayStateChanged", "play_end");
  ObjectMessages::Post("LumoraSDKEventHandler", "closeAuthRealNameUrl", "{}");
  ObjectMessages::Post("LumoraSDKEventHandler", "onLoginFailed", "bad");
  ObjectMessages::Post("LumoraSDKEventHandler", "fireBaseMsgToken", "tok-1");
  ObjectMessages::Post("LumoraSDKEventHandler", "SetKeyboardHeight", "312");
  ObjectMessages::Post("LumoraSDKEventHandler", "PermissionRequestFail", "camera");
  ve_.Step();
  EXPECT_EQ(got, (std::vector<std::string>{"play:play_end", "realname:{}"}));
  EXPECT_TRUE(test::Logged(log_, "OnLoginFailed注册失败！"));
  EXPECT_TRUE(test::Logged(log_, "OnRequestPermissionFail注册失败！"));
  EXPECT_EQ(LumoraSDKEventHandler::token, "tok-1");
  EXPECT_EQ(handler_->GetKeyboardHeight(), "312");
}

TEST_F(SdkDispatch, InstanceAfterDisposeIsANewObject) {
  ObjectHandle first = handler_->sceneObject()->Handle();
  EXPECT_EQ(LumoraSDKEventHandler::Instance(), handler_);
  LumoraSDKEventHandler::Dispose();
  EXPECT_FALSE(Object::Resolve(first));
  LumoraSDKEventHandler* second = LumoraSDKEventHandler::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->sceneObject()->Handle(), first);
  EXPECT_EQ(second->sceneObject()->name(), "LumoraSDKEventHandler");
  EXPECT_EQ(second->HandlerCount(), 8u);
  // Registration reached the host layer, which has no activity without a JVM.
  EXPECT_TRUE(test::LoggedError(log_, "setListener error, current activity is null"));
}

TEST_F(SdkDispatch, SdkCallsWithoutJvmAreLoggedNoOps) {
  EXPECT_NO_THROW(SDK::KiroSdkTool::Login("google"));
  EXPECT_FALSE(SDK::KiroSdkTool::IsBindGoogle());
  EXPECT_EQ(SDK::KiroSdkTool::Instance().GetDeviceId(), "");
  EXPECT_EQ(InitSdk::GetCountry(), "");
  EXPECT_NO_THROW(InitSdk::AutoLogin());
}

TEST_F(SdkDispatch, JavaCallLuaRaisesLuaFunExceptTheNativeOnes) {
  InitSdk* init = SceneObject::Create("Launcher")->AddComponent<InitSdk>();
  std::vector<std::string> raised;
  for (const char* name : {"NotchHeightInfo", "onInitFail", "onInitSuccess", "OnShare"})
    XLuaEvent::AddNotOnceEvent(name, [&raised, name](const XLuaEvent::Args& a) {
      raised.push_back(std::string(name) + "=" + std::any_cast<std::string>(a.at(0)));
    });
  InitSdk::topNotchHeight = 1;
  InitSdk::bottomNotchHeight = 2;
  init->JavaCallLua(R"({"luaFun":"NotchHeightInfo","topNotchHeight":88})");
  EXPECT_EQ(InitSdk::topNotchHeight, 88);
  EXPECT_EQ(InitSdk::bottomNotchHeight, 2);
  init->JavaCallLua(R"({"luaFun":"onInitFail"})");
  init->JavaCallLua(R"({"luaFun":"onInitSuccess"})");
  init->JavaCallLua(R"({"luaFun":"OnShare","ok":true})");
  EXPECT_EQ(raised, std::vector<std::string>{R"(OnShare={"luaFun":"OnShare","ok":true})"});
  init->JavaCallLua(R"({"nothing":1})");
  EXPECT_TRUE(test::LoggedError(log_, R"(========luaFun id not found ==============={"nothing":1})"));
  EXPECT_ANY_THROW(init->JavaCallLua("not json"));
  EXPECT_ANY_THROW(init->JavaCallLua("[1]"));
}

TEST(InitSdkAvatars, WrittenOncePerNameAndOnlyInsideTheAvatarFolder) {
  test::TempDir dir;
  Application::SetPaths({}, dir.path());
  const std::string first = Util::ToBase64String(std::vector<uint8_t>{0xFF, 0xD8, 0x01});
  const std::string second = Util::ToBase64String(std::vector<uint8_t>{0x02});
  std::string path = InitSdk::Base64ToImg(first, "head_7");
  EXPECT_EQ(path, (dir.path() / "Avatar" / "head_7.jpg").string());
  EXPECT_EQ(test::ReadText(path), "\xFF\xD8\x01");
  EXPECT_EQ(InitSdk::Base64ToImg(second, "head_7"), path);
  EXPECT_EQ(test::ReadText(path), "\xFF\xD8\x01");  // not written again in this run
  EXPECT_THROW(InitSdk::Base64ToImg("@@not base64@@", "head_8"), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Avatar" / "head_8.jpg"));
  EXPECT_EQ(InitSdk::Base64ToImg(second, "head_8"), (dir.path() / "Avatar" / "head_8.jpg").string());
  for (const char* bad : {"../escape", "a/b", "", ".."}) EXPECT_THROW(InitSdk::Base64ToImg(second, bad), std::invalid_argument) << bad;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.jpg"));
  // A write that fails (a directory stands in the way) is not taken as done.
  const auto blocked = dir.path() / "Avatar" / "head_9.jpg";
  std::filesystem::create_directories(blocked);
  EXPECT_THROW(InitSdk::Base64ToImg(first, "head_9"), std::runtime_error);
  std::filesystem::remove(blocked);
  EXPECT_EQ(InitSdk::Base64ToImg(first, "head_9"), blocked.string());
  EXPECT_EQ(test::ReadText(blocked.string()), "\xFF\xD8\x01") << "written by the call after the failed one";
  Application::SetPaths({}, {});
}

}  // namespace
}  // namespace shell::Lumora
