#include "platform/storage/BundleWrap.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shell {
namespace {

using test::ToBytes;

TEST(BundleWrapTest, StripUndoesEscapeForCompressibleAndRandomBytes) {
  std::vector<uint8_t> text = ToBytes(std::string(5000, 'a') + "tail");
  std::vector<uint8_t> noise(3000);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (const auto& input : {text, noise, ToBytes("x")}) {
    auto wrapped = BundleWrap::Escape(input);
    EXPECT_TRUE(BundleWrap::IsWrapped(wrapped));
    EXPECT_NE(wrapped, input);
    EXPECT_EQ(BundleWrap::Strip(wrapped), input);
  }
  EXPECT_LT(BundleWrap::Escape(text).size(), text.size() / 10);  // compressible input shrinks
  EXPECT_EQ(BundleWrap::Escape(noise).size(), noise.size() + BundleWrap::kHeaderSize);  // stored
}

TEST(BundleWrapTest, NativeStripGivesLengthZeroForUnwrappedInput) {
  for (std::string in : {std::string("plain bundle bytes here"), std::string("LMWP"), std::string()}) {
    int32_t n = -1;
    uint8_t* out = BundleWrap::strip(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int32_t>(in.size()), &n);
    EXPECT_EQ(n, 0) << in;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(BundleWrap::Strip(ToBytes(in)), ToBytes(in));  // passes unchanged
  }
  int32_t n = -1;
  uint8_t* out = BundleWrap::escape(reinterpret_cast<const uint8_t*>("abc"), 3, &n);
  ASSERT_GT(n, 0);
  std::free(out);  // allocated with the process allocator
}

TEST(BundleWrapTest, DamagedWrappingIsNotUnwrapped) {
  auto input = ToBytes(std::string(2000, 'q') + "payload");
  auto wrapped = BundleWrap::Escape(input);
  struct Case {
    const char* what;
    size_t at;
    uint8_t xorMask;
  } cases[] = {
      {"size field", 8, 0x01},
      {"checksum field", 12, 0x80},
      {"method", 5, 0x07},
      {"body", BundleWrap::kHeaderSize + 3, 0xff},
      {"last body byte", 0, 0x55},  // at = last index
  };
  for (auto c : cases) {
    auto bad = wrapped;
    bad[c.at ? c.at : bad.size() - 1] ^= c.xorMask;
    EXPECT_EQ(BundleWrap::Strip(bad), bad) << c.what;  // left as it was
  }
  auto truncated = std::vector<uint8_t>(wrapped.begin(), wrapped.end() - 5);
  EXPECT_EQ(BundleWrap::Strip(truncated), truncated);
  // A header claiming a huge size is refused before any allocation of that size.
  auto huge = wrapped;
  huge[8] = huge[9] = huge[10] = 0xff;
  huge[11] = 0x7f;
  EXPECT_EQ(BundleWrap::Strip(huge), huge);
}

TEST(BundleWrapTest, EscapeIsDeterministic) {
  auto input = ToBytes(std::string(100, 'z') + "123");
  EXPECT_EQ(BundleWrap::Escape(input), BundleWrap::Escape(input));
}

}  // namespace
}  // namespace shell
