// The scripted status read back from the client's side of the socket: the
// REPLY_KEEPALIVE record of each channel, the "VYXV" motion events, and the
// pictures of a channel whose video is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

#include "dvr_clock.h"
#include "dvrsim.h"
#include "raw_client.h"
#include "sim_fixture.h"

namespace vyx::dvrsim::test {
namespace {

using namespace std::chrono_literals;

// ASK_KEEPALIVE on a connection after its handshake; the reply body.
std::vector<std::uint8_t> keepAlive(RawClient& c, int channel, Handshake& h) {
  auto body = vyxcBody(0x13, 16, sessionValue(h.session));
  c.send(getParameterHead(channel, ++h.cseq, h.session, body.size()), body);
  auto r = c.reply(5s);
  EXPECT_TRUE(r);
  return r ? r->body : std::vector<std::uint8_t>{};
}

// Bytes 24..35 of REPLY_KEEPALIVE: video, select, sensor, motion, audio,
// alarm, record, reserved2, hdd_space (little-endian).
TEST(DvrSimStatus, KeepAliveRecordCarriesEachChannelsStatus) {
  DvrSimOptions o = fastOptions();
  o.maxChannel = 5;
  o.status = statusEntries({"0:hdd=777", "0:ch=1,record=1,motion=1,alarm=2", "0:ch=2,video_loss=1",
                            "0:ch=3,hdd=0x01020304,motion=200", "0:ch=4,record=1", "400:ch=4,record=0"});
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();

  struct Row {
    int channel;
    bool video;  // ASK_LIVETRANSFER video=1, and pictures seen before the keep-alive
    std::array<std::uint8_t, 12> bytes;
  } rows[] = {
      {0, false, {0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x03, 0, 0}},
      {1, true, {1, 0, 0, 1, 0, 2, 1, 0, 0x09, 0x03, 0, 0}},
      {2, true, {0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x03, 0, 0}},  // video lost: no pictures, video 0
      {3, false, {0, 0, 0, 200, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("channel " + std::to_string(row.channel));
    RawClient c(port);
    Handshake h = handshake(c, port, row.channel, "", row.video);
    if (row.channel == 1) {
      ASSERT_TRUE(c.waitFrames(0, 1, 10s));
    }
    auto body = keepAlive(c, row.channel, h);
    ASSERT_EQ(body.size(), 36u);
    EXPECT_EQ(body[8], 0x14);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 24, body.end()),
              std::vector<std::uint8_t>(row.bytes.begin(), row.bytes.end()));
  }
  // The request log says what each keep-alive reply carried.
  EXPECT_TRUE(sim.waitForRequest(
      [](const ReceivedRequest& r) {
        return r.channel == 1 && r.code == 0x13 &&
               r.fields.find("video=1 motion=1 alarm=2 record=1 hdd_space=777 ") != std::string::npos;
      },
      0ms));

  // Channel 4's recording stops 400 ms after the start: every reply shows
  // the script at some moment between its request and its arrival.
  RawClient c(port);
  Handshake h = handshake(c, port, 4, "", false);
  const std::int64_t change = sim.startedMonoUs() + 400000;
  bool stopped = false;
  for (int i = 0; i < 100000 && !stopped; ++i) {
    const std::int64_t sent = monotonicMicros();
    auto body = keepAlive(c, 4, h);
    const std::int64_t arrived = monotonicMicros();
    ASSERT_EQ(body.size(), 36u);
    if (arrived < change) {
      EXPECT_EQ(body[30], 1) << "before the change";
    }
    if (sent >= change) {
      EXPECT_EQ(body[30], 0) << "after the change";
    }
    stopped = body[30] == 0;
  }
  EXPECT_TRUE(stopped);
}

// The motion mask goes out whenever it changes: with a looping script the
// events alternate between channel 2's bit and none.
TEST(DvrSimStatus, MotionEventsFollowTheScript) {
  DvrSimOptions o = fastOptions();
  o.status = statusEntries({"0:ch=2,motion=1", "200:ch=2,motion=0"});
  o.statusLoopMs = 400;
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  RawClient c(port);
  handshake(c, port, 0, "", false);
  std::vector<int> masks;
  while (masks.size() < 5) {
    auto r = c.event(5s);
    ASSERT_TRUE(r) << "events so far: " << masks.size();
    ASSERT_EQ(r->body.size(), 144u);
    ASSERT_EQ(std::string(r->body.begin(), r->body.begin() + 4), "VYXV");
    masks.push_back(r->body[136] | (r->body[137] << 8));
  }
  for (std::size_t i = 0; i < masks.size(); ++i) {
    EXPECT_TRUE(masks[i] == 0x0004 || masks[i] == 0) << masks[i];
    if (i > 0) {
      EXPECT_NE(masks[i], masks[i - 1]) << "sent only on a change";
    }
  }
}

// A lost camera sends no pictures (sender reports go on); when it returns,
// its video starts again on a key frame.
TEST(DvrSimStatus, LostVideoSendsNoPicturesUntilItReturns) {
  DvrSimOptions o = fastOptions();
  o.maxChannel = 3;
  o.status = statusEntries({"0:ch=1,video_loss=1", "600:ch=1,video_loss=0", "0:ch=2,video_loss=1"});
  o.frameLogFile = cacheDir() + "/status-frames-" + std::to_string(::getpid()) + ".log";
  DvrSim sim(o);
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  ASSERT_TRUE(sim.clip(1));  // encoded before the clock matters
  RawClient lost(port), back(port);
  handshake(lost, port, 2, "", true);
  handshake(back, port, 1, "", true);

  ASSERT_TRUE(back.waitFrames(0, 10, 10s));
  std::vector<Frame> rtp;
  for (const auto& f : back.frames)
    if (f.channel == 0) rtp.push_back(f);
  EXPECT_EQ(rtp[0].payload[12] & 0x1f, 7) << "the video starts again with the SPS of a key frame";

  ASSERT_TRUE(lost.waitFrames(1, 2, 5s)) << "sender reports go on";
  for (const auto& f : lost.frames) EXPECT_NE(f.channel, 0) << "a picture of the lost camera";
  EXPECT_EQ(sim.framesSent(2), 0u);

  // The first picture of channel 1 left after the loss ended.
  std::ifstream log(o.frameLogFile);
  std::string line;
  std::int64_t first = -1;
  while (first < 0 && std::getline(log, line)) {
    std::istringstream in(line);
    long long us;
    int conn, ch;
    if (line[0] != '#' && in >> us >> conn >> ch && ch == 1) first = us;
  }
  ASSERT_GE(first, 0);
  EXPECT_GE(first, sim.startedMonoUs() + 600000);
}

}  // namespace
}  // namespace vyx::dvrsim::test
