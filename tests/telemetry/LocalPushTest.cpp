// Local notifications end to end on the desktop host: the SQLite store in the document area,
// firing from the frame loop on the engine clock, the bus event, replacement, cancellation,
// survival of a restart and the desktop notifier.
#include "telemetry/LocalPush.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "engine/LuaModule.h"
#include "engine/XLuaEvent.h"
#include "platform/notify/NotificationService.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace shell::Lumora::SDK {
namespace {

constexpr int64_t kStartWall = 1'800'000'000'000;  // some day in 2027, Unix ms

class LocalPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
    XLuaEvent::Clear();
    NotificationService::SetNotifierProgram("");
    Start();
  }
  void TearDown() override {
    LocalPush::UnRegisteEvent();
    NotificationService::Shutdown();
    NotificationService::SetWallClock(nullptr);
    NotificationService::SetNotifierProgram("notify-send");
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
  }
  // A shell start: a fresh engine on the same document area whose wall clock starts at
  // `wallMs` and advances with the engine's virtual clock.
  void Start(int64_t wallMs = kStartWall) {
    EngineConfig config;
    config.dataDir = dir_.path();
    engine_ = std::make_unique<test::VirtualEngine>(1.0 / 32, config);
    NotificationService::SetWallClock(
        [this, wallMs]() { return wallMs + static_cast<int64_t>(engine_->clock().Now() * 1000); });
    LocalPush::Init();
    XLuaEvent::AddNotOnceEvent(LocalPush::kReceiveEvent, [this](const XLuaEvent::Args& a) {
      received_.push_back(std::any_cast<std::string>(a.at(0)));
    });
  }
  void Restart(int64_t wallMs) {
    LocalPush::UnRegisteEvent();
    NotificationService::Shutdown();
    XLuaEvent::Clear();
    engine_.reset();
    received_.clear();
    Start(wallMs);
  }
  static NotifyInfo Notify(int32_t id, double delay, std::string intent) {
    return {"Title " + std::to_string(id), "Body", "ch", std::move(intent), id, delay};
  }

  test::TempDir dir_;
  std::unique_ptr<test::VirtualEngine> engine_;
  std::vector<std::string> received_;
};

TEST_F(LocalPushTest, FiresInTimeOrderAtTheirTimeAndReplacesBySameId) {
  LocalPush::CreatChannel("ch");
  LocalPush::SendNotify(Notify(1, 2.0, "second"));
  LocalPush::SendNotify(Notify(2, 1.0, "first"));
  LocalPush::SendNotify(Notify(3, 1.5, "replaced"));
  LocalPush::SendNotify(Notify(3, 3.0, "third"));  // same id: the later one stays
  ASSERT_EQ(NotificationService::Pending().size(), 3u);
  EXPECT_EQ(NotificationService::Pending()[0].smallIcon, "notify_icon_small");
  EXPECT_EQ(NotificationService::Pending()[0].largeIcon, "notify_icon_big");

  engine_->Step(30);  // 0.94 s
  EXPECT_TRUE(received_.empty());
  engine_->Step(3);  // 1.03 s
  EXPECT_EQ(received_, std::vector<std::string>{"first"});
  engine_->Step(70);
  EXPECT_EQ(received_, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(NotificationService::Pending().empty());

  auto channels = NotificationService::Channels();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].name, "Importance Channel");
  EXPECT_EQ(channels[0].description, "Push importance message!");
  EXPECT_EQ(channels[0].importance, NotificationImportance::High);
}

TEST_F(LocalPushTest, ScheduledNotificationsSurviveARestartAndCancelledOnesNeverArrive) {
  LocalPush::SendNotify(Notify(7, 10, "after restart"));
  LocalPush::SendNotify(Notify(8, 3600, "missed while closed"));
  LocalPush::SendNotify(Notify(9, 7200, "later"));
  engine_->Step(5);
  Restart(kStartWall + 5000);  // five seconds later by the wall clock
  ASSERT_EQ(NotificationService::Pending().size(), 3u);
  engine_->Step(32 * 4);
  EXPECT_TRUE(received_.empty());
  engine_->Step(32 * 2);
  EXPECT_EQ(received_, std::vector<std::string>{"after restart"});

  // The shell was closed past the second one's time: it fires at the first frame.
  Restart(kStartWall + 3'700'000);
  engine_->Step();
  EXPECT_EQ(received_, std::vector<std::string>{"missed while closed"});

  LocalPush::StopAllNotify();
  Restart(kStartWall + 3'700'000);
  EXPECT_TRUE(NotificationService::Pending().empty());
  engine_->Step(32 * 4000);
  EXPECT_TRUE(received_.empty());
}

TEST_F(LocalPushTest, UnregisteredHandlerHearsNothingAndInitSubscribesOnce) {
  LocalPush::Init();  // a second Init must not deliver twice
  LocalPush::SendNotify(Notify(1, 0, "a"));
  engine_->Step();
  EXPECT_EQ(received_, std::vector<std::string>{"a"});
  LocalPush::UnRegisteEvent();
  LocalPush::SendNotify(Notify(2, 0, "b"));
  engine_->Step();
  EXPECT_EQ(received_, std::vector<std::string>{"a"});
  LocalPush::RegisteEvent();
  LocalPush::SendNotify(Notify(3, 0, "c"));
  engine_->Step();
  EXPECT_EQ(received_, (std::vector<std::string>{"a", "c"}));
}

TEST_F(LocalPushTest, OutOfRangeDelaysAreLoggedAndScheduleNothing) {
  for (double delay : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 1e13}) {
    test::LogCapture log;
    LocalPush::SendNotify({"T", "C", "ch", "x", 4, delay});
    auto errors = log.Matching("ArgumentOutOfRangeException,title=T, contentC,delayTime=");
    ASSERT_EQ(errors.size(), 1u) << delay;
    EXPECT_EQ(errors[0].type, LogType::Error);
    EXPECT_TRUE(NotificationService::Pending().empty()) << delay;
  }
  // A negative delay within the calendar fires at once.
  LocalPush::SendNotify(Notify(5, -30, "past"));
  engine_->Step();
  EXPECT_EQ(received_, std::vector<std::string>{"past"});
}

TEST_F(LocalPushTest, ShownThroughTheDesktopNotifierWithoutAShell) {
  // A stand-in notifier program that records its argument vector; a title with shell
  // syntax must reach it as one argument, untouched.
  auto script = dir_.path() / "notifier.sh";
  auto out = dir_.path() / "args.txt";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out.string() << "'; done\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  NotificationService::SetNotifierProgram(script.string());
  LocalPush::SendNotify({"$(touch pwned); -x", "line; rm -rf /", "ch", "i", 1, 0});
  engine_->Step();
  ASSERT_EQ(received_.size(), 1u);
  std::string text;
  for (int i = 0; i < 200 && text.find("rm -rf") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
  }
  EXPECT_EQ(text, "--app-name=Lumora\n--\n$(touch pwned); -x\nline; rm -rf /\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  // No notifier installed: the notification still arrives.
  NotificationService::SetNotifierProgram("lumora-no-such-notifier");
  LocalPush::SendNotify(Notify(2, 0, "quiet"));
  engine_->Step();
  EXPECT_EQ(received_.back(), "quiet");
}

}  // namespace
}  // namespace shell::Lumora::SDK
