#include "int_option.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vyx::tools {
namespace {

struct IntCase {
  std::string text;
  long long lo, hi;
  bool ok;
  long long value;
};

// Both tools read every number of their options this way, so the forms that
// are taken and the ones that are refused are the same in both.
TEST(IntOption, TakesDecimalAndHexOnlyWithinTheRange) {
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  const IntCase cases[] = {
      {"15", 0, 16, true, 15},
      {"-1", -1, 15, true, -1},
      {"0xffff", 0, 0xffff, true, 0xffff},
      {"0XA", 0, 99, true, 10},
      {"010", 0, 99, true, 10},  // decimal, never octal
      {"-128", -128, 127, true, -128},
      {"-9223372036854775808", kMin, kMax, true, kMin},
      {"9223372036854775807", kMin, kMax, true, kMax},
      {"9223372036854775808", kMin, kMax, false, 0},
      {"17", 0, 16, false, 0},
      {"-2", -1, 15, false, 0},
      {"", 0, 9, false, 0},
      {"-", -9, 9, false, 0},
      {"0x", 0, 9, false, 0},
      {"+5", 0, 9, false, 0},
      {" 5", 0, 9, false, 0},
      {"5 ", 0, 9, false, 0},
      {"--5", -9, 9, false, 0},
      {"-0x-5", -9, 9, false, 0},
      {"5x", 0, 9, false, 0},
      {"1e3", 0, 9999, false, 0},
  };
  for (const IntCase& c : cases) {
    long long v = 42;
    EXPECT_EQ(parseIntOption(c.text, c.lo, c.hi, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 42) << '"' << c.text << "\" left the value alone on refusal";
  }
  int small = 7;
  EXPECT_TRUE(parseIntOption("60", 1, 60, small));
  EXPECT_EQ(small, 60);
  EXPECT_FALSE(parseIntOption("4294967297", 1, 60, small));  // not wrapped into int range
  EXPECT_EQ(small, 60);
}

}  // namespace
}  // namespace vyx::tools
