// The temporary file of one download attempt: what it moves into place, and that a dropped
// attempt neither writes nor moves anything.
#include "resources/DownloadTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Util.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

namespace shell::GameEngine::Download {
namespace {

struct SinkCase {
  const char* name;
  int64_t resumedFrom;  // bytes of "OLD-PART" kept in the temporary file
  int64_t totalSize;    // -1: the announced length
  int64_t status;
  bool rightDigest;
  bool dropBeforeFinish;
  bool moved;
};

TEST(DownloadFileSinkTest, MovesOnlyAVerifiedWholeFileAndNothingOnceDropped) {
  const std::string body = "0123456789abcdef";
  const SinkCase cases[] = {
      {"fresh, announced length", 0, -1, 200, true, false, true},
      {"fresh, known size", 0, 16, 200, true, false, true},
      {"short", 0, 17, 200, true, false, false},
      {"digest mismatch", 0, 16, 200, false, false, false},
      {"http error", 0, 16, 500, true, false, false},
      {"resumed, partial answer", 4, 20, 206, true, false, true},
      {"resumed, whole file answered", 4, 20, 200, true, false, false},
      {"dropped", 0, 16, 200, true, true, false},
  };
  for (const SinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto temp = dir.path() / "tmp" / "f";
    const auto save = dir.path() / "f";
    std::ofstream(save) << "previous";
    std::string expected = body;
    if (c.resumedFrom > 0) {
      std::filesystem::create_directories(temp.parent_path());
      std::ofstream(temp) << "OLD-PART-that-is-cut";
      expected = std::string("OLD-PART").substr(0, static_cast<size_t>(c.resumedFrom)) + body;
    }
    const std::string md5 = c.rightDigest ? Util::md5(expected) : Util::md5("other");
    DownloadFileSink sink({temp.string(), save.string(), md5, c.totalSize, c.resumedFrom});
    ASSERT_TRUE(sink.Write(reinterpret_cast<const uint8_t*>(body.data()), 10));
    if (c.dropBeforeFinish) {
      sink.Close();
      EXPECT_FALSE(sink.Write(reinterpret_cast<const uint8_t*>(body.data()) + 10, 6));
    } else {
      ASSERT_TRUE(sink.Write(reinterpret_cast<const uint8_t*>(body.data()) + 10, 6));
    }
    sink.Finish(true, c.status, body.size());
    EXPECT_EQ(sink.moved(), c.moved);
    EXPECT_EQ(test::ReadText(save), c.moved ? expected : "previous");
  }
}

TEST(DownloadFileSinkTest, AFailedTransferMovesNothing) {
  test::TempDir dir;
  const auto save = dir.path() / "f";
  std::ofstream(save) << "previous";
  DownloadFileSink sink({(dir.path() / "t").string(), save.string(), "", 3, 0});
  ASSERT_TRUE(sink.Write(reinterpret_cast<const uint8_t*>("abc"), 3));
  sink.Finish(false, 200, 3);
  EXPECT_TRUE(sink.finished());
  EXPECT_FALSE(sink.moved());
  EXPECT_EQ(test::ReadText(save), "previous");
}

}  // namespace
}  // namespace shell::GameEngine::Download
