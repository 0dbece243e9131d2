#include "platform/scene/ObjectMessages.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/EngineLog.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

class Inbox : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void Listen(std::vector<std::string>* out, std::string t, const std::string& method = "Say") {
    log = out;
    tag = std::move(t);
    ObjectMessages::AddReceiver(this, method, [this](const std::string& s) { log->push_back(tag + ":" + s); });
  }
};

class ObjectMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjectMessages::Reset();
    hook_ = EngineLog::AddHook([this](const std::string& text, const std::string&, LogType type) {
      if (type != LogType::Log) logged_.push_back(text);
    });
  }
  void TearDown() override {
    EngineLog::RemoveHook(hook_);
    ObjectMessages::Reset();
  }
  test::VirtualEngine ve_;
  ObjectMessages::Pump pump_{ve_.engine()};
  std::vector<std::string> got_;
  std::vector<std::string> logged_;
  int hook_ = 0;
};

TEST_F(ObjectMessagesTest, DeliveredInOrderOnTheNextFrameToEveryComponentOfTheNamedObject) {
  SceneObject* target = SceneObject::Create("Target");
  target->AddComponent<Inbox>()->Listen(&got_, "a");
  target->AddComponent<Inbox>()->Listen(&got_, "b");
  SceneObject::Create("Other")->AddComponent<Inbox>()->Listen(&got_, "other");
  ObjectMessages::Post("Target", "Say", "1");
  ObjectMessages::Post("Target", "Say", "2");
  EXPECT_TRUE(got_.empty());
  ve_.Step();
  EXPECT_EQ(got_, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2"}));
  EXPECT_EQ(ObjectMessages::Pending(), 0u);
}

TEST_F(ObjectMessagesTest, UnknownTargetsAreLoggedAndDropped) {
  SceneObject* hidden = SceneObject::Create("Hidden");
  hidden->AddComponent<Inbox>()->Listen(&got_, "hidden");
  hidden->SetActive(false);
  SceneObject* gone = SceneObject::Create("Gone");
  gone->AddComponent<Inbox>()->Listen(&got_, "gone");
  SceneObject::DestroyImmediate(gone);
  SceneObject::Create("Target")->AddComponent<Inbox>()->Listen(&got_, "t");
  ObjectMessages::Post("Hidden", "Say", "x");
  ObjectMessages::Post("Gone", "Say", "x");
  ObjectMessages::Post("Target", "Shout", "x");
  ObjectMessages::Post("Target", "Say", "ok");
  ve_.Step();
  EXPECT_EQ(got_, std::vector<std::string>{"t:ok"});
  EXPECT_EQ(logged_, (std::vector<std::string>{"SendMessage: object Hidden not found!", "SendMessage: object Gone not found!",
                                               "SendMessage: method Shout of object Target not found!"}));
}

TEST_F(ObjectMessagesTest, AFailingHandlerFailsOnlyItsMessage) {
  auto* inbox = SceneObject::Create("Target")->AddComponent<Inbox>();
  inbox->Listen(&got_, "t");
  ObjectMessages::AddReceiver(inbox, "Boom", [](const std::string&) { throw std::runtime_error("bad json"); });
  ObjectMessages::Post("Target", "Boom", "");
  ObjectMessages::Post("Target", "Say", "after");
  ve_.Step();
  EXPECT_EQ(got_, std::vector<std::string>{"t:after"});
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_NE(logged_[0].find("bad json"), std::string::npos);
}

TEST_F(ObjectMessagesTest, HandlersThatPostOrDestroyAreSafe) {
  SceneObject* target = SceneObject::Create("Target");
  auto* first = target->AddComponent<Inbox>();
  auto* second = target->AddComponent<Inbox>();
  ObjectMessages::AddReceiver(first, "Say", [&, second = Ref<Component>(second)](const std::string& s) {
    got_.push_back("first:" + s);
    if (!second) return;
    ObjectMessages::Post("Target", "Say", "again");  // waits for the next delivery
    SceneObject::DestroyImmediate(second.Get());     // its handler must not run any more
  });
  second->Listen(&got_, "second");
  ObjectMessages::Post("Target", "Say", "1");
  ve_.Step();
  EXPECT_EQ(got_, std::vector<std::string>{"first:1"});
  ve_.Step();
  EXPECT_EQ(got_, (std::vector<std::string>{"first:1", "first:again"}));
}

TEST_F(ObjectMessagesTest, PostsFromManyThreadsKeepEachThreadsOrder) {
  SceneObject::Create("Target")->AddComponent<Inbox>()->Listen(&got_, "t");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) ObjectMessages::Post("Target", "Say", std::to_string(t) + "." + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  ve_.Step();
  ASSERT_EQ(got_.size(), 2000u);
  std::vector<int> next(4, 0);
  for (auto& s : got_) {
    int t = s[2] - '0';
    EXPECT_EQ(s, "t:" + std::to_string(t) + "." + std::to_string(next[t]++));
  }
}

}  // namespace
}  // namespace shell
