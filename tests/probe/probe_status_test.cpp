// vyx-probe --json against a simulator whose status is scripted: each of the
// DVR's flags shows on the channel the script gives it to, and nowhere else,
// next to the channel's stream health over the run.
#include <gtest/gtest.h>

#include "dvrsim.h"
#include "json_flat.h"
#include "probe_process.h"

namespace vyx::probe::test {
namespace {

dvrsim::StatusEntry entry(int ch) {
  dvrsim::StatusEntry e;
  e.channel = ch;
  return e;
}

TEST(ProbeStatus, EachScriptedFlagShowsOnItsChannelWithTheStreamHealth) {
  dvrsim::DvrSimOptions o;
  o.port = 0;
  o.maxChannel = 5;
  o.width = 352;
  o.height = 240;
  o.cacheDir = scratchDir() + "/clips";
  o.onProtocolErrors = [](const std::string& report) { ADD_FAILURE() << report; };
  dvrsim::StatusEntry all = entry(-1);
  all.hdd = 250000;
  dvrsim::StatusEntry rec = entry(0), motion = entry(1), alarm = entry(2), lost = entry(3), recOnMotion = entry(4);
  rec.record = 2;
  motion.motion = 1;
  alarm.alarm = 1;
  lost.videoLoss = true;
  // Recording on motion (record 1): the motion is not reported on its own.
  recOnMotion.record = 1;
  recOnMotion.motion = 1;
  o.status = {all, rec, motion, alarm, lost, recOnMotion};
  dvrsim::DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  for (int ch = 0; ch < 5; ++ch) ASSERT_TRUE(sim.clip(ch)) << ch;

  const ProbeResult r = runProbe({"--host", "127.0.0.1", "--port", std::to_string(port), "--user", "admin",
                                  "--password", "1111", "--dns-server", "127.0.0.1:9", "--seconds", "4", "--json"},
                                 std::chrono::seconds(40));
  ASSERT_FALSE(r.timedOut);
  FlatJson j;
  ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
  ASSERT_EQ(j["channels.length"], "5");

  struct Expected {
    bool recording, motion, alarm, videoLoss;
  };
  const Expected expected[5] = {
      {true, false, false, false},  // record 2
      {false, true, false, false},  // motion mask bit 1
      {false, false, true, false},  // alarm
      {false, false, false, true},  // no video sent
      {true, false, false, false},  // record 1 hides motion
  };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  for (int ch = 0; ch < 5; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::string s = "channels." + std::to_string(ch) + ".";
    const Expected& e = expected[ch];
    EXPECT_EQ(j[s + "status.known"], "true");
    EXPECT_EQ(j[s + "status.recording"], flag(e.recording));
    EXPECT_EQ(j[s + "status.motion"], flag(e.motion));
    EXPECT_EQ(j[s + "status.alarm"], flag(e.alarm));
    EXPECT_EQ(j[s + "status.video_loss"], flag(e.videoLoss));
    EXPECT_EQ(j[s + "status.hdd_space"], "250000");
    const double p50 = std::stod(j[s + "latency_ms_p50"]), p99 = std::stod(j[s + "latency_ms_p99"]);
    const double fps = std::stod(j[s + "fps_shown"]), kbps = std::stod(j[s + "kbps"]);
    if (e.videoLoss) {
      EXPECT_EQ(fps, 0.0);
      EXPECT_EQ(kbps, 0.0);
      EXPECT_EQ(p50, 0.0);
    } else {
      // 30 fps for the part of the run after the login (a second or more on
      // a busy machine).
      EXPECT_GT(fps, 5.0);
      EXPECT_LE(fps, 31.0);
      EXPECT_GT(kbps, 0.0);
      EXPECT_GT(p50, 0.0);
      EXPECT_GE(p99, p50);
    }
  }
}

}  // namespace
}  // namespace vyx::probe::test
