// The Java host started in the background: SDK operations without a result issued while it
// starts are queued and reach Java in order once it runs; an operation with a result waits.
#include <gtest/gtest.h>

#include "platform/host/JavaBridge.h"
#include "sdk/LumoraHostSupportAndroid.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"

namespace shell::lumorasdk {
namespace {

using test::JavaCall;

TEST(HostStartJvm, CallsDuringABackgroundStartRunInOrderOnceItHasStarted) {
  test::LoadSdkTestSettings();
  test::VirtualEngine ve;
  JavaBridge::Options o = JavaBridge::OptionsFromSettings();
  o.vmOptions = {"-Xcheck:jni"};
  JavaBridge::StartInBackground(o);
  ASSERT_TRUE(JavaBridge::IsStarting()) << "the start returned before the JVM ran";

  auto& host = LumoraHostSupportAndroid::getInstance();
  host.setDebug(true);          // no result: queued while the JVM starts
  host.setOperation("abTest");  // queued after it
  // A call with a result waits for the start and runs after the queued ones.
  const std::string device = host.getDeviceId();
  EXPECT_FALSE(JavaBridge::IsStarting());
  ASSERT_TRUE(JavaBridge::IsAvailable()) << JavaBridge::UnavailableReason();
  EXPECT_FALSE(device.empty());
  auto calls = test::TakeJavaCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], (JavaCall{"requestDebug", {"s:1"}}));
  EXPECT_EQ(calls[1], (JavaCall{"requestABServer", {"s:abTest"}}));
  EXPECT_EQ(calls[2].method, "getDeviceID");
}

TEST(HostStartJvm, QueuedCallsRunInTheFirstFrameAfterTheStart) {
  test::LoadSdkTestSettings();
  test::VirtualEngine ve;
  JavaBridge::Options o = JavaBridge::OptionsFromSettings();
  JavaBridge::StartInBackground(o);
  auto& host = LumoraHostSupportAndroid::getInstance();
  host.setDebug(false);
  ASSERT_TRUE(JavaBridge::IsAvailable());  // waits for the start; nothing has run the queue yet
  EXPECT_TRUE(test::TakeJavaCalls().empty());
  ve.Step();
  auto calls = test::TakeJavaCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (JavaCall{"requestDebug", {"s:2"}}));
}

}  // namespace
}  // namespace shell::lumorasdk
