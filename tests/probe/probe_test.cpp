// vyx-probe as a user runs it, against the DVR simulator in this process:
// four channels of 352x240 for three seconds, then a refused login and a
// refused connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "dvrsim.h"
#include "fake_dns_server.h"
#include "json_flat.h"
#include "png_read.h"
#include "probe_process.h"
#include "test_pattern.h"

namespace vyx::probe::test {
namespace {

namespace tp = vyx::testpattern;

constexpr const char* kPassword = "pw-Zq81";
constexpr std::int64_t kDvrClock = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
// Every name lookup of the probe goes to a closed loopback port.
constexpr const char* kDns = "127.0.0.1:9";

dvrsim::DvrSimOptions simOptions() {
  dvrsim::DvrSimOptions o;
  o.port = 0;
  o.maxChannel = 4;
  o.width = 352;
  o.height = 240;
  o.users = {{"admin", kPassword}};
  o.dvrClock = kDvrClock;
  o.cacheDir = scratchDir() + "/clips";
  o.onProtocolErrors = [](const std::string& report) { ADD_FAILURE() << report; };
  return o;
}

std::vector<std::string> probeArgs(int port, const std::string& password) {
  return {"--host", "127.0.0.1",  "--port", std::to_string(port), "--user",
          "admin",  "--password", password, "--dns-server",       kDns};
}

std::uint64_t number(FlatJson& j, const std::string& key) {
  return std::stoull(j[key]);
}

// Pixels of a box that are near white.
int whitePixels(const std::vector<std::uint8_t>& rgb, int w, int x0, int y0, int bw, int bh) {
  int n = 0;
  for (int y = y0; y < y0 + bh; ++y)
    for (int x = x0; x < x0 + bw; ++x) {
      const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      if (p[0] >= 230 && p[1] >= 230 && p[2] >= 230) ++n;
    }
  return n;
}

TEST(Probe, WatchesFourChannelsOfTheSimulator) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  for (int ch = 0; ch < 4; ++ch) ASSERT_TRUE(sim.clip(ch)) << ch;  // encoded before the run

  const std::string snapshots = scratchDir() + "/snapshots", pictureLog = scratchDir() + "/pictures.log";
  auto args = probeArgs(port, kPassword);
  args.insert(args.end(),
              {"--seconds", "3", "--json", "--snapshot-dir", snapshots, "--picture-log", pictureLog});
  const ProbeResult r = runProbe(args, std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find(kPassword), std::string::npos);
  EXPECT_EQ(r.err.find(kPassword), std::string::npos);

  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
  EXPECT_EQ(j["connected"], "true");
  EXPECT_EQ(j["status"], "Disconnected");
  EXPECT_EQ(j["login.max_channel"], "4");
  ASSERT_EQ(j["channels.length"], "4");

  std::uint64_t shownTotal = 0;
  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::string c = "channels." + std::to_string(ch) + ".";
    EXPECT_EQ(j[c + "channel"], std::to_string(ch));
    EXPECT_EQ(j[c + "width"], "352");
    EXPECT_EQ(j[c + "height"], "240");
    // Every picture shows its own channel's code and colour, in clip order.
    const std::uint64_t shown = number(j, c + "pictures_shown");
    shownTotal += shown;
    EXPECT_GE(shown, 45u);  // 1.5 s of the 3 at 30 fps
    EXPECT_EQ(number(j, c + "pattern.read"), shown);
    EXPECT_EQ(j[c + "pattern.channel"], std::to_string(ch));
    EXPECT_EQ(j[c + "pattern.colour_channel"], std::to_string(ch));
    EXPECT_EQ(j[c + "pattern.other_channel"], "0");
    EXPECT_EQ(j[c + "pattern.unreadable"], "0");
    EXPECT_EQ(j[c + "pattern.out_of_order"], "0");
    // Nothing lost on the way: every frame the simulator sent was converted,
    // but for the few still on their way when the probe hung up.
    const std::uint64_t sent = sim.framesSent(ch), converted = number(j, c + "pictures_converted");
    EXPECT_LE(converted, sent);
    EXPECT_GE(converted + 6, sent);
    // The pane misses a converted frame only when the next one replaced it in
    // the output picture before the render step came (the decoders catch up
    // after the set-up of their first picture): the frames before the first
    // picture (video starts at frame 0) and the gaps are exactly those, plus
    // at most the last conversions, which the end of the session may leave
    // unrendered.
    const std::uint64_t skipped =
        number(j, c + "pattern.first_frame") + number(j, c + "pattern.frames_missing");
    EXPECT_LE(skipped, 15u);
    ASSERT_GE(converted, shown);
    EXPECT_GE(converted - shown, skipped);
    EXPECT_LE(converted - shown, skipped + 2);
    EXPECT_EQ(j[c + "network_drops"], "0");
    EXPECT_EQ(j[c + "buffer_drops"], "0");
    EXPECT_EQ(j[c + "decoder_errors"], "0");
    EXPECT_GT(std::stod(j[c + "fps"]), 25.0);
    EXPECT_LT(std::stod(j[c + "fps"]), 35.0);
    // The DVR clock from the sender reports, a few seconds into the run.
    const auto dvrTime = static_cast<std::int64_t>(number(j, c + "dvr_time_s"));
    EXPECT_GE(dvrTime, kDvrClock);
    EXPECT_LE(dvrTime, kDvrClock + 10);
    EXPECT_EQ(j[c + "dvr_time"].rfind("2023-11-14 22:13:", 0), 0u) << j[c + "dvr_time"];
    // Keep-alives every 950 ms once all channels are logged in (after a
    // second or more on a slow build); the last one may be cut off by the
    // reset that closes the connection.
    const std::uint64_t keepAlives = number(j, c + "keepalives_sent");
    const std::size_t heard = sim.keepAlives(ch).size();
    EXPECT_GE(keepAlives, 1u);
    EXPECT_LE(heard, keepAlives);
    EXPECT_GE(heard + 1, keepAlives);

    // The snapshot: the channel's last picture with its label.
    char name[16];
    std::snprintf(name, sizeof name, "/ch%02d.png", ch);
    EXPECT_EQ(j[c + "snapshot"], snapshots + name);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(readPngFile(snapshots + name, w, h, rgb));
    ASSERT_EQ(w, 352);
    ASSERT_EQ(h, 240);
    const tp::PatternReading reading = tp::readPattern(rgb.data(), w, h, w * 3, tp::PixelLayout::Rgb24);
    EXPECT_TRUE(reading.ok);
    EXPECT_EQ(reading.channel, ch);
    // "CH-n" in white 14 pixels high in the top-left corner, nothing white
    // in the top-right one.
    EXPECT_GT(whitePixels(rgb, w, 4, 4, 40, 16), 20);
    EXPECT_EQ(whitePixels(rgb, w, w - 44, 4, 40, 16), 0);
  }

  // The per-picture log: one line per picture, stage stamps in order.
  std::ifstream log(pictureLog);
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line,
            "# channel frame_index sequence received_us assembled_us decoded_us converted_us labelled_us");
  std::uint64_t lines = 0;
  while (std::getline(log, line)) {
    std::istringstream in(line);
    int ch = -1, index = -1;
    unsigned long long seq = 0;
    long long received = 0, assembled = 0, decoded = 0, converted = 0, labelled = 0;
    ASSERT_TRUE(in >> ch >> index >> seq >> received >> assembled >> decoded >> converted >> labelled)
        << line;
    EXPECT_TRUE(ch >= 0 && ch < 4) << line;
    EXPECT_GE(index, 0) << line;
    EXPECT_GT(received, 0) << line;
    EXPECT_TRUE(received <= assembled && assembled <= decoded && decoded <= converted &&
                converted <= labelled)
        << line;
    ++lines;
  }
  EXPECT_EQ(lines, shownTotal);
}

// A TCP port on 127.0.0.1 that refuses connections: bound but not listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Probe, ExitsWithTheStatusTextWhenTheSessionNeverComesUp) {
  dvrsim::DvrSim sim(simOptions());
  ASSERT_GT(sim.start(), 0) << sim.error();
  ClosedPort closed;
  ASSERT_GT(closed.port(), 0);

  struct Case {
    const char* name;
    int port;
    const char* password;
    const char* status;
  };
  const Case cases[] = {
      {"refused login", sim.port(), "wrong-pw", "Invalid Password"},
      {"refused connection", closed.port(), kPassword, "Connection Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = probeArgs(c.port, c.password);
    args.insert(args.end(), {"--seconds", "5"});
    const auto started = std::chrono::steady_clock::now();
    const ProbeResult r = runProbe(args, std::chrono::seconds(30));
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.exitCode, 0);
    // The session ends by itself, well before the five seconds are up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_NE(r.err.find(c.status), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(std::string("status: ") + c.status), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(c.password), std::string::npos);
    EXPECT_EQ(r.err.find(c.password), std::string::npos);
  }
}

// A DVR named by a host name: the resolver's trace goes to standard error,
// so standard output is still one JSON report.
TEST(Probe, JsonReportStaysCleanWhenANameIsResolved) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  const std::string host = "dvr.example.com";
  vyx::test::FakeDnsServer dns([&](const vyx::test::Bytes& q) {
    return std::vector<vyx::test::Datagram>{
        {vyx::test::FakeDnsServer::withQueryId(vyx::test::simpleReply(0, host, "127.0.0.1"), q)}};
  });
  const ProbeResult r =
      runProbe({"--host", host, "--port", std::to_string(port), "--user", "admin", "--password", kPassword,
                "--dns-server", "127.0.0.1:" + std::to_string(dns.port()), "--seconds", "1", "--json"},
               std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(dns.queries().size(), 1u);
  EXPECT_NE(r.err.find("Sending Packet..."), std::string::npos) << r.err;
  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
  EXPECT_EQ(j["connected"], "true");
}

}  // namespace
}  // namespace vyx::probe::test
