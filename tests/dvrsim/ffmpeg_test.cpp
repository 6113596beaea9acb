// A standard RTSP client (Debian's ffmpeg and ffprobe) watches channel 3 of
// `vyx-dvrsim --open` run as a subprocess.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "test_pattern.h"

// Passed to posix_spawn so that each child inherits this process's environment.
extern char** environ;

namespace vyx::dvrsim::test {
namespace {

// A child process with its standard output on a pipe.
class Child {
 public:
  // The child's standard output is the pipe's write end and the read end is closed there; the
  // parent closes its own write end so that read() sees end of output once the child exits.
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] has to be a full path.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  // Kills and reaps the child unless wait() already did.
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool running() const { return pid_ > 0; }
  // Reads standard output until n bytes, end of output or the time-out.
  std::string read(std::size_t n, std::chrono::milliseconds timeout, bool untilNewline = false) {
    std::string s;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[65536];
    while (s.size() < n && !(untilNewline && s.find('\n') != std::string::npos)) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      // When reading to a newline, bytes are taken one at a time so nothing past the newline is
      // consumed; later reads still get those bytes.
      ssize_t got = ::read(out_, buf, std::min(sizeof buf, untilNewline ? std::size_t{1} : n - s.size()));
      if (got <= 0) break;
      s.append(buf, static_cast<std::size_t>(got));
    }
    return s;
  }
  // Sends a signal and returns the exit status (-1 when it did not end normally).
  int wait(int sig = 0) {
    // With sig 0 this only waits for the child to exit.
    if (sig) kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(DvrSimWithFfmpeg, FfmpegReadsSixtyFramesOfChannelThree) {
  const std::string requestLog = cacheDir() + "/ffmpeg-requests.log",
                    frameLog = cacheDir() + "/ffmpeg-frames.log";
  Child sim({VYX_DVRSIM_PATH, "--open", "--port", "0", "--size", "352x240", "--cache-dir", cacheDir(),
             "--log", requestLog, "--frame-log", frameLog});
  ASSERT_TRUE(sim.running());
  // With --port 0 the port is chosen at run time, and the first output line names it.
  std::string first = sim.read(200, std::chrono::seconds(10), true);
  ASSERT_EQ(first.rfind("listening 127.0.0.1:", 0), 0u) << first;
  const std::string port = first.substr(20, first.find('\n') - 20);
  const std::string url = "rtsp://127.0.0.1:" + port + "/Live/Channel=3";

  Child probe({"/usr/bin/ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
               "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", url});
  EXPECT_EQ(probe.read(100, std::chrono::seconds(20)), "h264,352,240\n");
  EXPECT_EQ(probe.wait(), 0);

  const int w = 352, h = 240, frames = 60;
  // 352 × 240 × 3 = 253440 bytes per RGB24 frame.
  const std::size_t frameBytes = static_cast<std::size_t>(w * h * 3);
  Child ffmpeg({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", url,
                "-frames:v", std::to_string(frames), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                "rgb24", "pipe:1"});
  // Asking for one byte more than 60 frames makes any extra output show up in the size check.
  std::string raw = ffmpeg.read(frameBytes * frames + 1, std::chrono::seconds(30));
  EXPECT_EQ(ffmpeg.wait(), 0);
  ASSERT_EQ(raw.size(), frameBytes * frames);

  namespace tp = vyx::testpattern;
  int previous = -1;
  for (int i = 0; i < frames; ++i) {
    const auto* px =
        reinterpret_cast<const std::uint8_t*>(raw.data()) + frameBytes * static_cast<std::size_t>(i);
    auto r = tp::readPattern(px, w, h, w * 3, tp::PixelLayout::Rgb24);
    ASSERT_TRUE(r.ok) << "frame " << i;
    EXPECT_EQ(r.channel, 3);
    EXPECT_EQ(r.colourChannel, 3);
    // The channel colour itself, sampled in the middle of the colour region.
    tp::Rect region = tp::colourRegion(w, h);
    // The byte offset of the middle pixel of the colour region, at 3 bytes per pixel.
    const std::uint8_t* c = px + ((region.y + region.h / 2) * w + region.x + region.w / 2) * 3;
    tp::Rgb want = tp::channelColour(3);
    // A tolerance of 12 allows for what encoding and colour conversion change.
    EXPECT_NEAR(c[0], want.r, 12);
    EXPECT_NEAR(c[1], want.g, 12);
    EXPECT_NEAR(c[2], want.b, 12);
    if (previous >= 0) {
      // Frame indices wrap at 120.
      EXPECT_EQ(r.frameIndex, (previous + 1) % 120) << "frame " << i;
    }
    previous = r.frameIndex;
  }
  // SIGTERM should end the simulator normally, after which it prints its error count.
  EXPECT_EQ(sim.wait(SIGTERM), 0);
  // Two standard RTSP clients broke no rule of the DVR's protocol.
  EXPECT_EQ(sim.read(200, std::chrono::seconds(5), true), "protocol errors: 0\n");

  // The request log: one line per request of both clients, channel learnt from DESCRIBE.
  std::ifstream requests(requestLog);
  std::string line;
  std::vector<std::string> methods;
  while (std::getline(requests, line)) {
    std::istringstream in(line);
    long long us;
    std::string conn, ch, method;
    in >> us >> conn >> ch >> method;
    // Only connection 2's lines are checked, the one the test expects to be ffmpeg's, with
    // ffprobe's coming first.
    if (conn == "conn=2") {
      EXPECT_EQ(ch, "ch=3") << line;
      methods.push_back(method);
    }
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));

  // The frame log: every frame of channel 3 in order, 1/30 s apart in RTP time.
  std::ifstream framesSent(frameLog);
  std::getline(framesSent, line);
  EXPECT_EQ(line, "# mono_us connection channel frame_index rtp_timestamp bytes");
  long long lastUs = 0;
  int count = 0;
  std::uint32_t lastTs = 0;
  while (std::getline(framesSent, line)) {
    std::istringstream in(line);
    long long us;
    int conn, ch, index;
    std::uint32_t ts;
    std::size_t bytes;
    ASSERT_TRUE(in >> us >> conn >> ch >> index >> ts >> bytes) << line;
    if (conn != 2) continue;
    EXPECT_EQ(ch, 3);
    EXPECT_EQ(index, count % 120);
    EXPECT_GE(us, lastUs);
    if (count > 0) {
      // At the 90 kHz RTP video clock one 30 fps frame is 3000 ticks; the unsigned difference
      // still holds across a timestamp wrap.
      EXPECT_EQ((ts - lastTs) % 3000, 0u) << line;
    }
    EXPECT_GT(bytes, 0u);
    lastUs = us;
    lastTs = ts;
    ++count;
  }
  // The simulator may send more than ffmpeg kept before the TEARDOWN.
  EXPECT_GE(count, frames);
}

}  // namespace
}  // namespace vyx::dvrsim::test
