// The probe's own logic without a session: the frame index bookkeeping, the
// PNG writer (read back with libpng), the command line and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "frame_sequence.h"
#include "json_flat.h"
#include "png_read.h"
#include "png_writer.h"
#include "probe_options.h"
#include "probe_report.h"
#include "probe_view.h"
#include "test_pattern.h"

namespace vyx::probe::test {
namespace {

// Each case feeds its indexes to a fresh FrameSequence and checks the counters and the first and
// last index kept. The clip length decides when a step back to 0 is a wrap: with 120 frames, {118,
// 1} skips 119 and 0, so 2 are missing. A forward jump of more than half the clip, 0 to 61, counts
// as one out-of-order picture rather than 60 missing. An index of -1 is passed over without
// touching any counter.
TEST(FrameSequence, CountsMissingAndOutOfOrderAcrossTheClipsWrap) {
  struct Case {
    const char* name;
    int clipFrames;
    std::vector<int> indexes;
    std::uint64_t missing, outOfOrder;
    int first, last;
  };
  // With a clip length of 0 there is no wrap, so 119 then 0 counts as one picture out of order. A
  // repeated index is out of order too, and the restart from 51 to 0 is out of order even though
  // the clip has 120 frames.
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
  // The sequence is built inside the loop so no counter carries over from one case to the next.
  for (const Case& c : cases) {
    FrameSequence s(c.clipFrames);
    for (int i : c.indexes) s.add(i);
    EXPECT_EQ(s.missing(), c.missing) << c.name;
    EXPECT_EQ(s.outOfOrder(), c.outOfOrder) << c.name;
    EXPECT_EQ(s.first(), c.first) << c.name;
    EXPECT_EQ(s.last(), c.last) << c.name;
  }
}

// Each pixel is a native 0xffRRGGBB word, and readPng hands back packed RGB bytes. This checks
// that the writer takes red from bits 16 to 23 and skips each row's padding.
TEST(PngWriter, LibpngReadsBackEveryPixel) {
  // An odd width and rows with padding, as a pooled picture may have.
  const int w = 37, h = 5, stride = w * 4 + 12;
  // The fill value makes any padding byte that leaks into the image show up as a wrong pixel.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * h), 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Every channel stays within a byte. The largest x is 36, so x*7 reaches 252; y*50 reaches
      // 200 and x+y reaches 40. The expected values below therefore compare without wrapping.
      const std::uint32_t px = 0xFF000000u | static_cast<std::uint32_t>(x * 7) << 16 |
                               static_cast<std::uint32_t>(y * 50) << 8 | static_cast<std::uint32_t>(x + y);
      std::memcpy(&bits[static_cast<std::size_t>(y * stride + x * 4)], &px, 4);
    }
  // The stride is 37*4+12 = 160 bytes, so each row ends in 12 bytes that are not pixels.
  Picture picture{w, h, stride, bits.data()};

  int rw = 0, rh = 0;
  std::vector<std::uint8_t> rgb;
  // ASSERT stops the test before rgb is indexed if the decode fails.
  ASSERT_TRUE(readPng(encodePng(picture), rw, rh, rgb));
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The decoded rows have no padding, so the offset uses w, not stride, at 3 bytes a pixel.
      const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      ASSERT_EQ(p[0], x * 7) << x << "," << y;
      ASSERT_EQ(p[1], y * 50) << x << "," << y;
      ASSERT_EQ(p[2], x + y) << x << "," << y;
    }

  EXPECT_TRUE(encodePng(Picture{}).empty());
  // A row of 37 pixels needs 148 bytes; a stride of 147 must give no PNG at all rather than a
  // damaged one.
  EXPECT_TRUE(encodePng(Picture{w, h, w * 4 - 1, bits.data()}).empty());  // stride shorter than a row
}

// A labelled picture as the render step hands it over: the simulator's test
// pattern of a channel and frame, converted from BT.601 limited-range YUV to
// 0xffRRGGBB words.
PictureRef patternPicture(int w, int h, int channel, int frame, std::int64_t labelledUs) {
  // The chroma planes are a quarter of the luma size (half width, half height), which needs an
  // even w and h; every size passed here is even.
  std::vector<std::uint8_t> y(static_cast<std::size_t>(w * h)), u(static_cast<std::size_t>(w * h / 4)),
      v(u.size());
  testpattern::drawPattern({y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h}, channel, frame);
  // Deriving from Picture lets the shared pointer own the pixel storage that bits points into, so
  // the pixels live exactly as long as the picture.
  struct Owned : Picture {
    std::vector<std::uint8_t> storage;
  };
  auto p = std::make_shared<Owned>();
  p->storage.resize(static_cast<std::size_t>(w * h * 4));
  auto clamp = [](double x) { return static_cast<std::uint32_t>(std::clamp(x, 0.0, 255.0)); };
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // BT.601 limited-range luma: subtract 16 and scale by 1.164. Luma 235 gives 254.9, which the
      // cast in clamp truncates to 254.
      const double Y = 1.164 * (y[static_cast<std::size_t>(row * w + col)] - 16);
      // One chroma sample covers a 2x2 block of pixels, so the row and column are halved. Pixel
      // (3, 5) reads sample 2*(w/2)+1.
      const std::size_t c = static_cast<std::size_t>((row / 2) * (w / 2) + col / 2);
      const double U = u[c] - 128, V = v[c] - 128;
      const std::uint32_t px = 0xFF000000u | clamp(Y + 1.596 * V) << 16 |
                               clamp(Y - 0.392 * U - 0.813 * V) << 8 | clamp(Y + 2.017 * U);
      std::memcpy(&p->storage[static_cast<std::size_t>((row * w + col) * 4)], &px, 4);
    }
  p->width = w;
  p->height = h;
  p->stride = w * 4;
  // bits is taken after the resize and storage is never resized again, so the pointer stays valid.
  p->bits = p->storage.data();
  // The five stage times end at the labelled time and begin 900 µs before it. The fourth one, 300
  // µs before, is the one the log reads as converted_us.
  p->times = {labelledUs - 900, labelledUs - 800, labelledUs - 500, labelledUs - 300, labelledUs};
  return p;
}

TEST(ProbeView, ReadsChannelAndFramesFromEveryPictureSize) {
  // The same sequence runs at three picture sizes, so reading the channel and frame must not
  // depend on resolution.
  for (auto [w, h] : {std::pair{352, 240}, {704, 480}, {1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ProbeView view;
    // Frame indexes wrap at 120 here, so 119 followed by 0 is a wrap and not a step back.
    view.configure(5, 120, true, 16);
    // Frames 118, 119, 0, 2 of channel 5 (1 is missing), one of channel 6.
    const int frames[] = {118, 119, 0, 2};
    // Labelled times are 33,000 µs apart. The fourth picture is labelled at 1,099,000 and
    // converted 300 µs earlier, at 1,098,700, which the log check below expects.
    for (int i = 0; i < 4; ++i) view.setImage(patternPicture(w, h, 5, frames[i], 1'000'000 + i * 33'000));
    // The channel 6 picture comes 4*33,000 after the first and supplies lastLabelledUs and
    // lastFrame 3. It joins the frame sequence, so 118, 119, 0, 2, 3 leaves one missing, frame 1.
    view.setImage(patternPicture(w, h, 6, 3, 1'132'000));
    // The logo is counted apart from the pictures and must leave the snapshot in place.
    view.setLogo();

    const ViewSummary s = view.summary();
    EXPECT_EQ(s.pictures, 5u);
    EXPECT_EQ(s.logos, 1u);
    EXPECT_EQ(s.width, w);
    EXPECT_EQ(s.height, h);
    EXPECT_EQ(s.patternRead, 5u);
    EXPECT_EQ(s.unreadable, 0u);
    EXPECT_EQ(s.otherChannel, 1u);
    EXPECT_EQ(s.channelRead, 6);
    EXPECT_EQ(s.colourChannel, 5) << "the colour is read from the first picture, then one in thirty";
    EXPECT_EQ(s.firstFrame, 118);
    EXPECT_EQ(s.lastFrame, 3);
    EXPECT_EQ(s.framesMissing, 1u);
    EXPECT_EQ(s.outOfOrder, 0u);
    EXPECT_EQ(s.firstLabelledUs, 1'000'000);
    EXPECT_EQ(s.lastLabelledUs, 1'132'000);
    // Each picture spans 900 µs from its first stage time to its label, so five pictures sum to
    // 4,500.
    EXPECT_EQ(s.pipelineUsSum, 5 * 900);
    // The snapshot outlives the switch to the logo.
    ASSERT_TRUE(view.lastPicture());
    EXPECT_EQ(view.lastPicture()->width, w);
    const auto log = view.pictureLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2].frameIndex, 0);
    EXPECT_EQ(log[3].times.converted_us, 1'000'000 + 3 * 33'000 - 300);
  }

  // Without a snapshot or a log nothing is kept; a blank picture is unreadable.
  ProbeView view;
  // Passing false and 0 here leaves nothing kept, as the checks on lastPicture and pictureLog
  // below show.
  view.configure(0, 120, false, 0);
  auto blank = std::make_shared<Picture>();
  std::vector<std::uint8_t> black(64 * 32 * 4, 0);
  *blank = Picture{64, 32, 64 * 4, black.data()};
  view.setImage(blank);
  view.setImage(patternPicture(352, 240, 0, 7, 5));
  EXPECT_FALSE(view.lastPicture());
  EXPECT_TRUE(view.pictureLog().empty());
  EXPECT_EQ(view.summary().unreadable, 1u);
  EXPECT_EQ(view.summary().patternRead, 1u);
}

TEST(ProbeOptions, ParsesTheCommandLineAndNeverEchoesThePassword) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* errorHas;
  };
  const std::string pw = "pw-Zq81";
  // The last accepted --at is the final second a signed 32-bit count of seconds holds. A --days
  // month is tested by its first day: the earliest month starts at second 0, below the floor of 1,
  // and fails, while the month after it passes.
  const Case cases[] = {
      {{"--host", "127.0.0.1", "--user", "admin", "--password", pw}, true, ""},
      {{"--user", "admin", "--password", pw}, false, "--host"},
      {{"--host", "h", "--password", pw}, false, "--user"},
      {{"--host", "h", "--user", "u"}, false, "--password"},
      {{"--host", "h", "--user", "u", "--password", pw, "--port", "70000"}, false, "--port"},
      {{"--host", "h", "--user", "u", "--password", pw, "--port", "0"}, false, "--port"},
      {{"--host", "h", "--user", "u", "--password", pw, "--port", "80a"}, false, "--port"},
      {{"--host", "h", "--user", "u", "--password", pw, "--port", ""}, false, "--port"},
      {{"--host", "", "--user", "u", "--password", pw}, false, "--host"},
      {{"--host", "  ", "--user", "u", "--password", pw}, false, "--host"},
      {{"--host", "dvr.example.com:5445", "--user", "u", "--password", pw}, false, "--port"},
      {{"--host", "h", "--user", "u", "--password", pw, "--seconds", "0"}, false, "--seconds"},
      {{"--host", "h", "--user", "u", "--password", pw, "--seconds", "2x"}, false, "--seconds"},
      {{"--host", "h", "--user", "u", "--password", pw, "--dns-server", "dns.example"}, false, "dotted"},
      {{"--host", "h", "--user", "u", "--password", pw, "--bogus"}, false, "--bogus"},
      {{"--host", "h", "--user", "u", "--password"}, false, "needs a value"},
      {{"--help"}, true, ""},
      // Playback times the commands' signed 32-bit seconds carry: 1970-01-01
      // 00:00:01 to 2038-01-19 03:14:07 (a month by its 1st day).
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--at", "2038-01-19 03:14:07"}, true, ""},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--at", "2038-01-19 03:14:08"}, false, "--at"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--at", "1900-01-01 00:00:00"}, false, "--at"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--at", "2100-01-01 00:00:00"}, false, "--at"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--day", "2038-01-19"}, true, ""},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--day", "2038-01-20"}, false, "--day"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--days", "2038-01"}, true, ""},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--days", "2038-02"}, false, "--days"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--days", "1970-01"}, false, "--days"},
      {{"--host", "h", "--user", "u", "--password", pw, "--playback", "--days", "1970-02"}, true, ""},
  };
  for (const Case& c : cases) {
    ProbeOptions o;
    std::string error;
    EXPECT_EQ(parseProbeCommandLine(c.args, o, error), c.ok) << c.errorHas;
    // An empty errorHas is found in any string, so for the cases that succeed this check always
    // passes.
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    // Even when --password is left without a value, the error text must not contain the password.
    EXPECT_EQ(error.find(pw), std::string::npos) << error;
  }

  ProbeOptions o;
  std::string error;
  // Spaces and a tab around the host and the port are trimmed. The --dns-server value is split at
  // its colon into a server and a port, and --seconds takes a fraction.
  ASSERT_TRUE(parseProbeCommandLine(
      {"--host", " 192.0.2.9\t", "--port", " 6000 ", "--user", "u", "--password", pw, "--seconds", "2.5", "--json",
       "--dns-server", "127.0.0.1:5353", "--clip-frames", "0"},
      o, error))
      << error;
  EXPECT_EQ(o.host, "192.0.2.9");
  EXPECT_EQ(o.port, 6000);
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.dnsServer, "127.0.0.1");
  EXPECT_EQ(o.dnsPort, 5353);
  EXPECT_EQ(o.clipFrames, 0);
  EXPECT_EQ(o.password, pw);

  // Every name goes to --dns-server and nowhere else; the trace only with
  // --verbose, and then on standard error.
  DnsConfig dns = probeDnsConfig(o);
  EXPECT_EQ(dns.source, DnsSource::Servers);
  EXPECT_EQ(dns.providerServer, "127.0.0.1");
  EXPECT_EQ(dns.publicServer, "127.0.0.1");
  EXPECT_EQ(dns.port, 5353);
  EXPECT_EQ(dns.trace, DnsTraceSink::None);
  o.verbose = true;
  EXPECT_EQ(probeDnsConfig(o).trace, DnsTraceSink::StandardError);
}

// The host, user and status hold a quote, a backslash, a tab and a newline. They must come back
// from parseFlatJson equal to the originals, which proves the JSON escaping.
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
  // Channel index 1 is reported with the label CH-2. The fps is 31 pictures labelled over one
  // second, giving 30 intervals per second, so "30.00".
  r.channels.push_back(makeChannelReport(1, stats, view, 1'700'000'000, 3));

  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.json(), j)) << r.json();
  // FlatJson names nested members by dotted paths with array positions, and adds a length entry
  // for each array.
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
  // A DVR time of zero is shown as a dash, not as a date.
  EXPECT_EQ(formatDvrTime(0), "-");

  FlatJson bad;
  // A trailing comma and text after the closing brace must both be rejected.
  EXPECT_FALSE(parseFlatJson("{\"a\":1,}", bad));
  EXPECT_FALSE(parseFlatJson("{\"a\":1} x", bad));
}

}  // namespace
}  // namespace vyx::probe::test
