// Recording file names (address made safe, channel from 1, DVR time as UTC)
// and the folder check before a recording starts.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "record/recording_files.h"
#include "scratch_dir.h"

namespace vyx {
namespace {

// In seconds, unlike the microseconds the writer tests use.
constexpr std::int64_t kT0 = 1262304000;  // 2010-01-01 00:00:00

struct NameCase {
  const char* name;
  const char* address;
  int channel;
  std::int64_t seconds;
  // nullopt means fileName must refuse the input.
  std::optional<std::string> expected;
};
// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class FileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsBuiltFromAddressChannelAndTime) {
  const NameCase& c = GetParam();
  EXPECT_EQ(RecordingFiles::fileName(c.address, c.channel, c.seconds), c.expected);
}

// The time is formatted as UTC: kT0 + 3661 gives 01:01:01, and kT0 + 86399 gives 23:59:59. Channel
// 15 becomes CH16, and 16 and -1 are refused. Colons, slashes, spaces, tabs, DEL and the
// characters Windows refuses each become one '_'. Dots are kept except the leading one, so
// "../etc/passwd" gives "_._etc_passwd". An empty address becomes "DVR". Times before 1970 and at
// or after 253402300800 seconds are refused.
INSTANTIATE_TEST_SUITE_P(
    Record, FileName,
    ::testing::Values(
        NameCase{"DottedAddress", "192.168.1.10", 0, kT0, "192.168.1.10_CH1_20100101-000000.mp4"},
        NameCase{"HostAndPortLastChannel", "dvr.example.com:8000", 15, kT0 + 3661,
                 "dvr.example.com_8000_CH16_20100101-010101.mp4"},
        NameCase{"Ipv6Address", "fe80::1", 4, kT0 + 86399, "fe80__1_CH5_20100101-235959.mp4"},
        NameCase{"PathInTheAddress", "../etc/passwd", 1, kT0, "_._etc_passwd_CH2_20100101-000000.mp4"},
        NameCase{"CharactersWindowsRefuses", "a*b?c\"d<e>f|g\\h", 2, kT0, "a_b_c_d_e_f_g_h_CH3_20100101-000000.mp4"},
        NameCase{"SpacesAndControlCharacters", "cam 1\t\x7f", 0, kT0, "cam_1___CH1_20100101-000000.mp4"},
        NameCase{"NoAddress", "", 0, kT0, "DVR_CH1_20100101-000000.mp4"},
        NameCase{"Epoch", "h", 0, 0, "h_CH1_19700101-000000.mp4"},
        NameCase{"ChannelAbove15", "h", 16, kT0, std::nullopt},
        NameCase{"NegativeChannel", "h", -1, kT0, std::nullopt},
        NameCase{"TimeBefore1970", "h", 0, -1, std::nullopt},
        NameCase{"TimeAfter9999", "h", 0, 253402300800, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFileName, LongAddressIsCut) {
  // 300 'a's are cut to 100 before the channel and time are added.
  const std::string name = *RecordingFiles::fileName(std::string(300, 'a'), 0, kT0);
  EXPECT_EQ(name, std::string(100, 'a') + "_CH1_20100101-000000.mp4");
}

TEST(RecordFileName, SuffixGoesBeforeTheExtension) {
  // The suffix goes before the file name's last extension; a dot in a folder name ("/v/a.b/x") is
  // no extension, so the suffix is appended.
  EXPECT_EQ(RecordingFiles::withSuffix("/v/x_CH1_20100101-000000.mp4", "partial"),
            "/v/x_CH1_20100101-000000-partial.mp4");
  EXPECT_EQ(RecordingFiles::withSuffix("/v/a.b/x", "2"), "/v/a.b/x-2");
  EXPECT_EQ(RecordingFiles::withSuffix("x.mp4", "2"), "x-2.mp4");
}

TEST(RecordFolderCheck, NamesTheProblem) {
  const std::string dir = test::scratchDir();
  EXPECT_TRUE(RecordingFiles::checkFolder(dir).ok);
  // A usable folder gives an empty message.
  EXPECT_TRUE(RecordingFiles::checkFolder(dir).message.empty());

  const auto missing = RecordingFiles::checkFolder(dir + "/no-such-folder");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, "The folder \"" + dir + "/no-such-folder\" does not exist.");

  const std::string file = dir + "/plain-file";
  std::ofstream(file) << "x";
  const auto notFolder = RecordingFiles::checkFolder(file);
  EXPECT_FALSE(notFolder.ok);
  EXPECT_EQ(notFolder.message, "\"" + file + "\" is not a folder.");

  // No user, root included, can create a file in /proc.
  const auto readOnly = RecordingFiles::checkFolder("/proc");
  EXPECT_FALSE(readOnly.ok);
  // rfind with position 0 tests that the message starts with this text; the reason after it is not
  // fixed.
  EXPECT_EQ(readOnly.message.rfind("The folder \"/proc\" cannot be written: ", 0), 0u) << readOnly.message;

  // An empty path is never a usable folder.
  EXPECT_FALSE(RecordingFiles::checkFolder("").ok);
}

}  // namespace
}  // namespace vyx
