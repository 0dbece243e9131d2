#include "engine/LuaModule.h"
#include "engine/XLuaEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

TEST_F(XLuaEventTest, AFailingHandlerIsLoggedAndDeliveryGoesOn) {
  test::LogCapture log;
  XLuaEvent::AddEvent("E", [](const XLuaEvent::Args&) { throw std::runtime_error("boom"); });
  XLuaEvent::AddNotOnceEvent("F", [](const XLuaEvent::Args&) { throw std::runtime_error("bang"); });
  XLuaEvent::AddEvent("F", Record("once"));
  EXPECT_NO_THROW(XLuaEvent::Raise("E", std::string("x")));
  EXPECT_EQ(XLuaEvent::HandlerCount("E"), 0);  // the one-shot is gone all the same
  EXPECT_EQ(log.Matching("boom").size(), 1u);
  XLuaEvent::AddNotOnceEvent("G", [](const XLuaEvent::Args&) { throw std::runtime_error("again"); });
  XLuaEvent::AddNotOnceEvent("H", Record("h"));
  std::thread([] {
    XLuaEvent::Raise("G");
    XLuaEvent::Raise("H", std::string("after"));
  }).join();
  XLuaEvent::Update();
  XLuaEvent::Update();
  EXPECT_EQ(calls_, std::vector<std::string>{"h:after"});
  EXPECT_EQ(XLuaEvent::HandlerCount("G"), 1);  // a failing persistent handler stays
}

// Four producers raise while the main thread drains: nothing is lost and each producer's
// events arrive in the order it raised them.
TEST_F(XLuaEventTest, ConcurrentProducersLoseNothingAndKeepTheirOrder) {
  constexpr int kThreads = 4, kPerThread = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  XLuaEvent::AddNotOnceEvent("N", [&](const XLuaEvent::Args& a) {
    seen[std::any_cast<int32_t>(a[0])].push_back(std::any_cast<int32_t>(a[1]));
  });
  std::atomic<int> running{kThreads};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([t, &running] {
      for (int i = 0; i < kPerThread; ++i) XLuaEvent::Raise("N", int32_t(t), int32_t(i));
      running.fetch_sub(1);
    });
  size_t delivered = 0;
  while (delivered < size_t(kThreads) * kPerThread) {
    size_t before = 0;
    for (auto& s : seen) before += s.size();
    XLuaEvent::Update();
    size_t after = 0;
    for (auto& s : seen) after += s.size();
    ASSERT_LE(after - before, 1u) << "one event per Update";
    delivered = after;
    if (after == before && running.load() == 0 && XLuaEvent::QueuedCount() == 0) break;
  }
  for (auto& p : producers) p.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  EXPECT_EQ(XLuaEvent::QueuedCount(), 0u);
}

}  // namespace
}  // namespace shell
