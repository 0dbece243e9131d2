#pragma once
// JVM tests: starts the process's one JVM with the desktop host jar (JNI checks on) and
// reads back the calls the Java host recorded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/Settings.h"
#include "platform/host/JavaBridge.h"

namespace shell::test {

// The SDK's test settings (keys, ids, addresses: test values only).
inline void LoadSdkTestSettings() {
  ASSERT_TRUE(Settings::LoadFile(LUMORA_SOURCE_DIR "/tests/support/sdk-test.settings"));
}

// For tests of the paths without a JVM: makes this process's bridge unavailable.
inline void DisableJvm() {
  JavaBridge::Options o;
  o.javaHome = "/nonexistent/jdk";
  JavaBridge::Start(o);
  ASSERT_FALSE(JavaBridge::IsAvailable()) << "this test executable must not start a JVM";
}

// Starts the JVM once per process; fails the calling test when it cannot run.
inline void StartTestJvm() {
  static const bool ok = [] {
    JavaBridge::Options o = JavaBridge::OptionsFromSettings();
    o.vmOptions = {"-Xcheck:jni"};
    return JavaBridge::Start(o);
  }();
  ASSERT_TRUE(ok) << JavaBridge::UnavailableReason();
}

// One call that reached the Java host: its method name and typed arguments
// ("s:text", "i:12", "z:true", "m:{...}", "n" for null).
struct JavaCall {
  std::string method;
  std::vector<std::string> args;
  bool operator==(const JavaCall&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const JavaCall& c) {
    os << c.method << "(";
    for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
    return os << ")";
  }
};

// The calls recorded since the last take, oldest first.
inline std::vector<JavaCall> TakeJavaCalls() {
  std::string text = JavaClass::Find("com.lumora.host.CallLog").CallStatic<std::string>("take");
  std::vector<JavaCall> calls;
  for (auto& e : nlohmann::json::parse(text)) calls.push_back({e["method"], e["args"].get<std::vector<std::string>>()});
  return calls;
}

}  // namespace shell::test
