#include "platform/base/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace shell {
namespace {

struct Case {
  const char* format;
  FormatArgs args;
  const char* expected;
};

TEST(FormatTest, FormatsLikeTheInvariantCulture) {
  const Case cases[] = {
      // default texts
      {"{0}", {42}, "42"},
      {"{0}", {-7}, "-7"},
      {"{0}", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"{0}", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"{0}", {1.5}, "1.5"},
      {"{0}", {0.1}, "0.1"},
      {"{0}", {2.0}, "2"},
      {"{0}", {1.0 / 3.0}, "0.3333333333333333"},
      {"{0}", {0.1f}, "0.1"},
      {"{0}", {1.1f}, "1.1"},
      {"{0}", {123456789012345.0}, "123456789012345"},
      {"{0}", {1e15}, "1E+15"},
      {"{0}", {1e20}, "1E+20"},
      {"{0}", {0.0001}, "0.0001"},
      {"{0}", {0.00001}, "1E-05"},
      {"{0}", {-2.5e-7}, "-2.5E-07"},
      {"{0}", {std::nan("")}, "NaN"},
      {"{0}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
      {"{0}", {true}, "True"},
      {"{0}", {false}, "False"},
      {"[{0}]", {nullptr}, "[]"},
      {"{0}", {"text"}, "text"},
      // fixed, grouped, decimal, hex, percent, general
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:F2}", {0.125}, "0.13"},
      {"{0:F2}", {1.005}, "1.00"},
      {"{0:F1}", {-0.04}, "0.0"},
      {"{0:F1}", {9.96}, "10.0"},
      {"{0:F}", {1.0}, "1.00"},
      {"{0:F3}", {5}, "5.000"},
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{0:N2}", {1234.5}, "1,234.50"},
      {"{0:N2}", {-1234567.891}, "-1,234,567.89"},
      {"{0:N0}", {999.5}, "1,000"},
      {"{0:N1}", {12.0}, "12.0"},
      {"{0:D5}", {42}, "00042"},
      {"{0:D3}", {-7}, "-007"},
      {"{0:D}", {1234}, "1234"},
      {"{0:X}", {255}, "FF"},
      {"{0:x4}", {255}, "00ff"},
      {"{0:X2}", {10}, "0A"},
      {"{0:X}", {uint64_t{0xDEADBEEFCAFEULL}}, "DEADBEEFCAFE"},
      {"{0:P0}", {0.5}, "50 %"},
      {"{0:P1}", {0.256}, "25.6 %"},
      {"{0:G3}", {1234.5678}, "1.23E+03"},
      {"{0:G3}", {12.345}, "12.3"},
      {"{0:G30}", {0.1}, "0.100000000000000005551115123126"},  // more digits than a short buffer holds
      {"{0:G120}", {1.0 / 3}, "0.333333333333333314829616256247390992939472198486328125"},
      {"{0:0.00}", {3.14159}, "3.14"},
      {"{0:#,##0}", {1234567}, "1,234,567"},
      {"{0:0.0#}", {2.5}, "2.5"},
      {"{0:000}", {7}, "007"},
      {"{0:F2}", {"text"}, "text"},  // strings ignore the specifier
      // layout
      {"[{0,5}]", {42}, "[   42]"},
      {"[{0,-5}]", {"ab"}, "[ab   ]"},
      {"[{0,3}]", {"long text"}, "[long text]"},
      {"[{0,6:F1}]", {2.25}, "[   2.3]"},
      {"[{0,4}]", {"\xE4\xBD\xA0\xE5\xA5\xBD"}, "[  \xE4\xBD\xA0\xE5\xA5\xBD]"},
      {"{{{0}}}", {1}, "{1}"},
      {"{{0}}", {1}, "{0}"},
      {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
      {"{0 , 4 }|", {1}, "   1|"},
      {"no items", {}, "no items"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, c.args), c.expected) << "format " << c.format;
  }
}

TEST(FormatTest, RejectsMalformedTextAndMissingArguments) {
  const Case cases[] = {
      {"{", {1}, ""},         {"}", {1}, ""},        {"{0", {1}, ""},      {"{a}", {1}, ""},
      {"{}", {1}, ""},        {"{1}", {1}, ""},      {"{0,}", {1}, ""},    {"{0,-}", {1}, ""},
      {"{0:F{1}}", {1}, ""},  {"x}y", {}, ""},       {"{0}", {}, ""},      {"{0:X}", {1.5}, ""},
      {"{0:D2}", {1.5}, ""},  {"{0:Q}", {1}, ""},    {"{0:0.0.0}", {1}, ""}, {"{0:0;0}", {1.0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(Format(c.format, c.args), FormatError) << "format " << c.format;
  }
}

TEST(FormatTest, VariadicHelperAndNumberTexts) {
  EXPECT_EQ(FormatText("{0} of {1}: {2:F1}", 3, std::string("ten"), 0.25f), "3 of ten: 0.3");
  EXPECT_EQ(FormatText("plain"), "plain");
  EXPECT_EQ(FormatFixed(-1.5, 0), "-2");
  EXPECT_EQ(FormatFixed(1e21, 1), "1000000000000000000000.0");
  EXPECT_EQ(FormatGrouped(-0.001, 2), "0.00");
  EXPECT_EQ(FormatGrouped(1234567.125, 2), "1,234,567.13");
  // Fraction digits beyond what a double holds are zeros.
  const std::string longPattern = "{0:0." + std::string(1500, '0') + "}";
  EXPECT_EQ(Format(longPattern, FormatArgs{0.5}), "0.5" + std::string(1499, '0'));
  EXPECT_EQ(FormatFixed(1e300, 1200).size(), 301u + 1 + 1200);
}

}  // namespace
}  // namespace shell
