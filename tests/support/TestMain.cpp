// Test entry point shared by every test executable.
#include <gtest/gtest.h>

#include "platform/base/EngineLog.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Keep test output readable: the engine log's console mirror is off unless asked for.
  if (!std::getenv("LUMORA_TEST_CONSOLE")) shell::EngineLog::SetConsoleEnabled(false);
  return RUN_ALL_TESTS();
}
