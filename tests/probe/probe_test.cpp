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
#include <functional>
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

// The exit status tells scripts what happened, as --help lists it; the JSON
// report names the same end.
TEST(Probe, ExitStatusTellsWhatHappened) {
  ClosedPort closed;
  ASSERT_GT(closed.port(), 0);
  dvrsim::FaultSpec unreadable;
  unreadable.kind = dvrsim::FaultKind::HugeContentLength;
  unreadable.channel = 2;
  unreadable.method = "GET_PARAMETER";
  struct Case {
    const char* name;
    std::function<void(dvrsim::DvrSimOptions&)> dvr;
    bool closedPort;
    const char* password;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {
      {"pictures on every channel", {}, false, kPassword, 0, "stopped"},
      {"parameter sets in STAP-A", [](auto& o) { o.stapA = true; }, false, kPassword, 0, "stopped"},
      {"refused login", {}, false, "wrong-pw", 4, "refused"},
      {"client access off", [](auto& o) { o.forcedLoginResult = -7; }, false, kPassword, 4, "refused"},
      {"device not ready", [](auto& o) { o.forcedLoginResult = -9; }, false, kPassword, 4, "refused"},
      {"refused connection", {}, true, kPassword, 1, "connect-failed"},
      {"unreadable reply on channel 2", [&](auto& o) { o.faults = {unreadable}; }, false, kPassword, 1, "lost"},
      // A picture size the client does not draw: it comes up, but shows nothing.
      {"no pictures",
       [](auto& o) {
         o.width = 64;
         o.height = 32;
       },
       false, kPassword, 5, "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = simOptions();
    if (c.dvr) c.dvr(o);
    dvrsim::DvrSim sim(o);
    ASSERT_GT(sim.start(), 0) << sim.error();
    auto args = probeArgs(c.closedPort ? closed.port() : sim.port(), c.password);
    args.insert(args.end(), {"--seconds", "2", "--json"});
    const ProbeResult r = runProbe(args, std::chrono::seconds(30));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    FlatJson j;
    ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
    EXPECT_EQ(j["end.reason"], std::string(c.reason)) << r.out;
    EXPECT_EQ(j["exit_code"], std::to_string(c.exitCode));
    if (c.exitCode == 0) {
      for (int ch = 0; ch < 4; ++ch) EXPECT_GT(number(j, "channels." + std::to_string(ch) + ".pictures_shown"), 0u);
    }
  }
  const ProbeResult help = runProbe({"--help"}, std::chrono::seconds(10));
  EXPECT_EQ(help.exitCode, 0);
  for (const char* line : {"Exit status:", "  0  came up", "  1  failed to connect", "  2  bad options",
                           "  4  refused", "  5  came up, but no channel drew a picture"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

// A channel that never answers its PLAY is given up after the reply wait:
// the others play, the report names the given-up pane's notice, and the run
// counts as one that played.
TEST(Probe, AStalledChannelIsReportedAndTheOthersPlay) {
  auto o = simOptions();
  dvrsim::FaultSpec stall;
  stall.kind = dvrsim::FaultKind::NoReply;
  stall.channel = 3;
  stall.method = "PLAY";
  o.faults = {stall};
  dvrsim::DvrSim sim(o);
  ASSERT_GT(sim.start(), 0) << sim.error();
  auto args = probeArgs(sim.port(), kPassword);
  args.insert(args.end(), {"--seconds", "8", "--json"});
  const ProbeResult r = runProbe(args, std::chrono::seconds(40));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
  for (int ch = 0; ch < 3; ++ch) {
    const std::string key = "channels." + std::to_string(ch);
    EXPECT_GT(number(j, key + ".pictures_shown"), 0u) << ch;
    EXPECT_EQ(j[key + ".notice"], "") << ch;
  }
  EXPECT_EQ(number(j, "channels.3.pictures_shown"), 0u);
  EXPECT_EQ(j["channels.3.notice"], "Connection Failed");
  EXPECT_EQ(number(j, "channels.3.keepalives_sent"), 0u);
}

std::vector<std::string> namedArgs(const std::string& host, int port, const vyx::test::FakeDnsServer& dns) {
  return {"--host", host,     "--port",       std::to_string(port), "--user", "admin", "--password",
          kPassword, "--dns-server", "127.0.0.1:" + std::to_string(dns.port())};
}

// A DVR named by a host name, live and playback: standard output is one JSON
// report; the resolver's trace goes to standard error with --verbose and
// nowhere without it.
TEST(Probe, ResolverTraceOnlyWithVerboseAndNeverOnStandardOutput) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  const std::string host = "dvr.example.com";
  struct Case {
    const char* name;
    std::vector<std::string> mode;
    bool verbose;
  } cases[] = {
      {"live", {}, false},
      {"live, verbose", {"--verbose"}, true},
      {"playback", {"--playback", "--days", "2023-11"}, false},
      {"playback, verbose", {"--playback", "--days", "2023-11", "--verbose"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vyx::test::FakeDnsServer dns(vyx::test::FakeDnsServer::knowing(host, "127.0.0.1"));
    auto args = namedArgs(host, port, dns);
    args.insert(args.end(), {"--seconds", "1", "--json"});
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    const ProbeResult r = runProbe(args, std::chrono::seconds(30));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(dns.queries().size(), 1u);
    FlatJson j;
    ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
    EXPECT_EQ(j["connected"], "true");
    EXPECT_EQ(r.err.find("Sending Packet...") != std::string::npos, c.verbose) << r.err;
  }
}

// --dns-server is the only resolver: a name only that server knows connects,
// and "localhost", which only the hosts file knows, is not found.
TEST(Probe, DnsServerIsTheOnlyResolver) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  vyx::test::FakeDnsServer dns(vyx::test::FakeDnsServer::knowing("dvr.fake-only.test", "127.0.0.1"));

  auto args = namedArgs("dvr.fake-only.test", port, dns);
  args.insert(args.end(), {"--seconds", "1"});
  ProbeResult r = runProbe(args, std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  // It came up (whether a picture was drawn within the second depends on
  // how busy the machine is: 0 or 5).
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 5) << r.exitCode << r.err;
  const int accepted = sim.connectionsAccepted();
  EXPECT_GT(accepted, 0);

  args = namedArgs("localhost", port, dns);
  args.insert(args.end(), {"--seconds", "5"});
  r = runProbe(args, std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("status: Connection Failed"), std::string::npos) << r.out;
  const std::vector<vyx::test::Bytes> queries = dns.queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(vyx::test::Bytes(queries[1].begin() + 12, queries[1].end()), vyx::test::question("localhost"));
  EXPECT_EQ(sim.connectionsAccepted(), accepted) << "the second run never reached the DVR";
}

// A mistake in the options is named before anything is sent: exit status 2.
TEST(Probe, RefusesAHostWithAPort) {
  const ProbeResult r = runProbe({"--host", "127.0.0.1:5445", "--user", "admin", "--password", kPassword},
                                 std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--host takes no port"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace vyx::probe::test
