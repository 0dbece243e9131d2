// The bridge without a JVM (this executable never starts one).
#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/EngineLog.h"
#include "platform/host/JavaBridge.h"

namespace shell {
namespace {

TEST(JavaBridgeWithoutJvm, SaysSoOnceAndEveryCallRaisesUnavailable) {
  std::atomic<int> lines{0};
  int hook = EngineLog::AddHook([&](const std::string& text, const std::string&, LogType type) {
    if (type == LogType::Warning && text.find("Java VM unavailable") != std::string::npos) ++lines;
  });
  JavaBridge::Options o;
  o.javaHome = "/nonexistent/jdk";
  EXPECT_FALSE(JavaBridge::Start(o));
  EXPECT_FALSE(JavaBridge::Start(o));
  EXPECT_FALSE(JavaBridge::IsAvailable());
  EXPECT_NE(JavaBridge::UnavailableReason(), "");
  EXPECT_EQ(lines.load(), 1);
  EXPECT_THROW(JavaClass::Find("java.lang.Integer"), JavaUnavailable);
  EXPECT_THROW(JavaBridge::Env(), JavaUnavailable);
  EngineLog::RemoveHook(hook);
}

}  // namespace
}  // namespace shell
