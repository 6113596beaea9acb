// The DVR address and port as typed, checked before a session starts.
#include "sites/dvr_address.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Leading and trailing spaces, tabs, CR and LF are trimmed before the checks. Any colon is
// reported as HasPort, so "::1" is flagged too, while the trimmed text is still returned.
TEST(DvrAddress, TypedAddresses) {
  struct Case {
    const char* typed;
    const char* address;
    AddressProblem problem;
  } cases[] = {
      {"192.0.2.10", "192.0.2.10", AddressProblem::None},
      {"  dvr.example.com \t", "dvr.example.com", AddressProblem::None},
      {"\n192.0.2.10\r\n", "192.0.2.10", AddressProblem::None},
      {"", "", AddressProblem::Empty},
      {" \t ", "", AddressProblem::Empty},
      {"dvr.example.com:5445", "dvr.example.com:5445", AddressProblem::HasPort},
      {" 192.0.2.10:80 ", "192.0.2.10:80", AddressProblem::HasPort},
      {"::1", "::1", AddressProblem::HasPort},
  };
  for (const Case& c : cases) {
    const CheckedAddress a = checkDvrAddress(c.typed);
    EXPECT_EQ(a.address, c.address) << '"' << c.typed << '"';
    EXPECT_EQ(a.problem, c.problem) << '"' << c.typed << '"';
  }
}

// A port must be a whole decimal number from 1 to 65535 after trimming. Leading zeros are accepted
// ("00080" gives 80); signs, inner spaces, trailing letters and digit runs past the range are
// refused.
TEST(DvrAddress, TypedPorts) {
  struct Case {
    const char* typed;
    int port;  // 0: refused
  } cases[] = {
      {"5445", 5445}, {" 80 ", 80}, {"1", 1}, {"65535", 65535}, {"00080", 80},
      {"0", 0},       {"65536", 0}, {"70000", 0}, {"", 0},      {"  ", 0},
      {"80abc", 0},   {"abc", 0},   {"-80", 0},   {"+80", 0},   {"8 0", 0},
      {"999999999999", 0},
  };
  // value_or(0) turns a refused port into the table's 0, so a typed "0" can only show up as a
  // refusal.
  for (const Case& c : cases) EXPECT_EQ(parseDvrPort(c.typed).value_or(0), c.port) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace vyx
