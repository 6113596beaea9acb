// The probe's own logic without a session: the frame index bookkeeping, the
// PNG writer (read back with libpng), the command line and the report.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "frame_sequence.h"
#include "json_flat.h"
#include "png_writer.h"
#include "probe_options.h"
#include "probe_report.h"

namespace vyx::probe::test {
namespace {

TEST(FrameSequence, CountsMissingAndOutOfOrderAcrossTheClipsWrap) {
  struct Case {
    const char* name;
    int clipFrames;
    std::vector<int> indexes;
    std::uint64_t missing, outOfOrder;
    int first, last;
  };
  const Case cases[] = {
      {"in order over the wrap", 120, {117, 118, 119, 0, 1}, 0, 0, 117, 1},
      {"gaps", 120, {10, 12, 15}, 3, 0, 10, 15},
      {"gap over the wrap", 120, {118, 1}, 2, 0, 118, 1},
      {"one late picture", 120, {5, 7, 6, 8}, 1, 1, 5, 8},
      {"the same index twice", 120, {5, 5, 6}, 0, 1, 5, 6},
      {"unreadable pictures ignored", 120, {3, -1, 4}, 0, 0, 3, 4},
      {"video restarted at frame 0", 120, {50, 51, 0, 1, 2}, 0, 1, 50, 2},
      {"a jump of more than half the clip", 120, {0, 61, 62}, 0, 1, 0, 62},
      {"no clip length: a wrap is one step back", 0, {118, 119, 0, 1}, 0, 1, 118, 1},
      {"no clip length: gaps", 0, {1, 4}, 2, 0, 1, 4},
  };
  for (const Case& c : cases) {
    FrameSequence s(c.clipFrames);
    for (int i : c.indexes) s.add(i);
    EXPECT_EQ(s.missing(), c.missing) << c.name;
    EXPECT_EQ(s.outOfOrder(), c.outOfOrder) << c.name;
    EXPECT_EQ(s.first(), c.first) << c.name;
    EXPECT_EQ(s.last(), c.last) << c.name;
  }
}

// Decodes a PNG file image with libpng into packed RGB.
bool readPng(const std::vector<std::uint8_t>& file, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

TEST(PngWriter, LibpngReadsBackEveryPixel) {
  // An odd width and rows with padding, as a pooled picture may have.
  const int w = 37, h = 5, stride = w * 4 + 12;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * h), 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = 0xFF000000u | static_cast<std::uint32_t>(x * 7) << 16 |
                               static_cast<std::uint32_t>(y * 50) << 8 | static_cast<std::uint32_t>(x + y);
      std::memcpy(&bits[static_cast<std::size_t>(y * stride + x * 4)], &px, 4);
    }
  Picture picture{w, h, stride, bits.data()};

  int rw = 0, rh = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(readPng(encodePng(picture), rw, rh, rgb));
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      ASSERT_EQ(p[0], x * 7) << x << "," << y;
      ASSERT_EQ(p[1], y * 50) << x << "," << y;
      ASSERT_EQ(p[2], x + y) << x << "," << y;
    }

  EXPECT_TRUE(encodePng(Picture{}).empty());
  EXPECT_TRUE(encodePng(Picture{w, h, w * 4 - 1, bits.data()}).empty());  // stride shorter than a row
}

TEST(ProbeOptions, ParsesTheCommandLineAndNeverEchoesThePassword) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* errorHas;
  };
  const std::string pw = "pw-Zq81";
  const Case cases[] = {
      {{"--host", "127.0.0.1", "--user", "admin", "--password", pw}, true, ""},
      {{"--user", "admin", "--password", pw}, false, "--host"},
      {{"--host", "h", "--password", pw}, false, "--user"},
      {{"--host", "h", "--user", "u"}, false, "--password"},
      {{"--host", "h", "--user", "u", "--password", pw, "--port", "70000"}, false, "--port"},
      {{"--host", "h", "--user", "u", "--password", pw, "--seconds", "0"}, false, "--seconds"},
      {{"--host", "h", "--user", "u", "--password", pw, "--seconds", "2x"}, false, "--seconds"},
      {{"--host", "h", "--user", "u", "--password", pw, "--dns-server", "dns.example"}, false, "dotted"},
      {{"--host", "h", "--user", "u", "--password", pw, "--bogus"}, false, "--bogus"},
      {{"--host", "h", "--user", "u", "--password"}, false, "needs a value"},
      {{"--help"}, true, ""},
  };
  for (const Case& c : cases) {
    ProbeOptions o;
    std::string error;
    EXPECT_EQ(parseProbeCommandLine(c.args, o, error), c.ok) << c.errorHas;
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    EXPECT_EQ(error.find(pw), std::string::npos) << error;
  }

  ProbeOptions o;
  std::string error;
  ASSERT_TRUE(parseProbeCommandLine(
      {"--host", "10.0.0.9", "--port", "6000", "--user", "u", "--password", pw, "--seconds", "2.5", "--json",
       "--dns-server", "127.0.0.1:5353", "--clip-frames", "0"},
      o, error))
      << error;
  EXPECT_EQ(o.port, 6000);
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.dnsServer, "127.0.0.1");
  EXPECT_EQ(o.dnsPort, 5353);
  EXPECT_EQ(o.clipFrames, 0);
  EXPECT_EQ(o.password, pw);
}

TEST(ProbeReport, JsonParsesAndCarriesTheTexts) {
  ProbeReport r;
  r.host = "dvr\"1\\";
  r.port = 5445;
  r.user = "ad\tmin";
  r.connected = true;
  r.status = "Disconnected\n";
  r.login.max_channel = 2;
  ChannelStats stats;
  stats.pictures_converted = 90;
  ViewSummary view;
  view.pictures = 31;
  view.firstLabelledUs = 1'000'000;
  view.lastLabelledUs = 2'000'000;
  view.width = 352;
  view.height = 240;
  view.patternRead = 31;
  view.channelRead = 1;
  r.channels.push_back(makeChannelReport(1, stats, view, 1'700'000'000, 3));

  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.json(), j)) << r.json();
  EXPECT_EQ(j["host"], r.host);
  EXPECT_EQ(j["user"], r.user);
  EXPECT_EQ(j["status"], r.status);
  EXPECT_EQ(j["connected"], "true");
  EXPECT_EQ(j["login.max_channel"], "2");
  EXPECT_EQ(j["channels.length"], "1");
  EXPECT_EQ(j["channels.0.label"], "CH-2");
  EXPECT_EQ(j["channels.0.pictures_converted"], "90");
  EXPECT_EQ(j["channels.0.fps"], "30.00");
  EXPECT_EQ(j["channels.0.dvr_time"], "2023-11-14 22:13:20");
  EXPECT_EQ(j["channels.0.keepalives_sent"], "3");
  EXPECT_EQ(j["channels.0.pattern.channel"], "1");

  const std::string text = r.text();
  EXPECT_NE(text.find("2023-11-14 22:13:20"), std::string::npos) << text;
  EXPECT_NE(text.find("CH-2"), std::string::npos) << text;
  EXPECT_EQ(formatDvrTime(0), "-");

  FlatJson bad;
  EXPECT_FALSE(parseFlatJson("{\"a\":1,}", bad));
  EXPECT_FALSE(parseFlatJson("{\"a\":1} x", bad));
}

}  // namespace
}  // namespace vyx::probe::test
