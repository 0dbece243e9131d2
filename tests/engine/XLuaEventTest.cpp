#include "engine/LuaModule.h"
#include "engine/XLuaEvent.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/LogCapture.h"

namespace shell {
namespace {

class XLuaEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XLuaEvent::Clear();
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
  }
  void TearDown() override {
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
  }
  XLuaEvent::Handler Record(std::string tag) {
    return [this, tag](const XLuaEvent::Args& a) {
      calls_.push_back(tag + ":" + (a.empty() ? std::string() : std::any_cast<std::string>(a[0])));
    };
  }
  std::vector<std::string> calls_;
};

TEST_F(XLuaEventTest, OneShotFirstRegistrationWinsAndDeliveryDropsBothHandlers) {
  XLuaEvent::AddEvent("E", Record("once1"));
  XLuaEvent::AddEvent("E", Record("once2"));  // ignored: one is registered
  XLuaEvent::AddNotOnceEvent("E", Record("keep"));
  EXPECT_EQ(XLuaEvent::HandlerCount("E"), 2);
  XLuaEvent::Raise("E", std::string("a"));
  EXPECT_EQ(calls_, std::vector<std::string>{"once1:a"});  // the persistent one went with it
  EXPECT_EQ(XLuaEvent::HandlerCount("E"), 0);
  XLuaEvent::Raise("E", std::string("b"));
  EXPECT_EQ(calls_.size(), 1u);
  // A persistent handler alone stays.
  XLuaEvent::AddNotOnceEvent("P", Record("keep"));
  XLuaEvent::Raise("P", std::string("1"));
  XLuaEvent::Raise("P", std::string("2"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"once1:a", "keep:1", "keep:2"}));
  XLuaEvent::Raise("nobody", std::string("x"));  // dropped silently
}

TEST_F(XLuaEventTest, WorkerEventsQueueAndUpdateDeliversOnePerCallOldestFirst) {
  test::LogCapture log;
  XLuaEvent::AddNotOnceEvent("W", Record("w"));
  std::thread([] {
    XLuaEvent::Raise("W", std::string("first"));
    XLuaEvent::Raise("W", std::string("second"));
    XLuaEvent::Update();  // off the main thread: nothing
  }).join();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(XLuaEvent::QueuedCount(), 2u);
  EXPECT_EQ(log.Matching("不是主线程，先缓存W").size(), 2u);
  XLuaEvent::Update();
  EXPECT_EQ(calls_, std::vector<std::string>{"w:first"});
  XLuaEvent::Update();
  XLuaEvent::Update();
  EXPECT_EQ(calls_, (std::vector<std::string>{"w:first", "w:second"}));
  EXPECT_EQ(log.Matching("是主线程，开始调用, W").size(), 2u);
  EXPECT_EQ(log.Matching("InnerCallEvent开始调用: W").size(), 2u);
}

TEST_F(XLuaEventTest, BeforeTheLuaEnvironmentEveryEventQueuesAndClearDropsThem) {
  LuaModule::mainThreadId = 0;
  XLuaEvent::AddNotOnceEvent("E", Record("e"));
  XLuaEvent::Raise("E", std::string("x"));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(XLuaEvent::QueuedCount(), 1u);
  XLuaEvent::Clear();
  EXPECT_EQ(XLuaEvent::QueuedCount(), 0u);
  EXPECT_EQ(XLuaEvent::HandlerCount("E"), 0);
}

TEST_F(XLuaEventTest, HandlersMayRegisterAndRemoveDuringDelivery) {
  XLuaEvent::AddNotOnceEvent("E", [this](const XLuaEvent::Args&) {
    calls_.push_back("self-removing");
    XLuaEvent::DelEvent("E");
  });
  XLuaEvent::AddEvent("R", [this](const XLuaEvent::Args&) {
    calls_.push_back("re-adding");
    XLuaEvent::AddEvent("R", Record("late"));  // removed again by the delivery that runs
  });
  XLuaEvent::Raise("E");
  XLuaEvent::Raise("E");
  XLuaEvent::Raise("R");
  EXPECT_EQ(calls_, (std::vector<std::string>{"self-removing", "re-adding"}));
  EXPECT_EQ(XLuaEvent::HandlerCount("R"), 0);
}

}  // namespace
}  // namespace shell
