// Recording benchmark: what keeping the video costs next to showing it.
//
// One process runs the DVR simulator (its threads are not counted) and a
// live session that decodes, converts and labels every channel into
// headless panes. Phase A watches for N seconds; phase B watches as long
// again with a ChannelRecorder on every channel's frame tap. Per phase it
// sums the CPU time of the named threads from /proc/self/task:
//   showing   = chNN-decode + render
//   recording = chNN-record + the growth of recv's CPU from A to B (the
//               tap's copy into the queue runs on the receive thread)
// and reports recording / showing (goal: at most 10 %), the growth of the
// resident memory per recorded channel (goal: at most 4 MiB), the frames
// each recorder kept and dropped (goal: 0 dropped), and the files.
//
// usage: vyx-bench-record [--seconds N] [--channels N] [--size WxH] [--fps N]
//                         [--layout plain|fragmented] [--out DIR] [--cache DIR]
//                         [--stream-file PATH]   (a camera-like H.264 file every channel streams)
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dvrsim.h"
#include "record/channel_recorder.h"
#include "record/recording_files.h"
#include "session/live_session.h"

namespace {

using namespace vyx;

class NullView : public ChannelView {
 public:
  void setImage(PictureRef) override { pictures.fetch_add(1, std::memory_order_relaxed); }
  void setLogo() override {}
  double frameWidth() const override { return 480.0; }
  std::atomic<std::uint64_t> pictures{0};
};

class HeadlessPanel : public PanelPort {
 public:
  ChannelView* getView(int channel) override { return &views[static_cast<std::size_t>(channel)]; }
  int getSelectChannel() const override { return 0; }
  void showStatus(const std::string&) override {}
  void showConnState(ConnState state) override { connected = state == ConnState::Connected; }
  void alterEntrySetupButton() override {}
  std::array<NullView, 16> views;
  std::atomic<bool> connected{false};
};

// CPU seconds of this process's threads, by name.
std::map<std::string, double> threadCpu() {
  std::map<std::string, double> out;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    out[name] += static_cast<double>(utime + stime) / tick;
  }
  return out;
}

double sumWhere(const std::map<std::string, double>& cpu, const std::string& suffix) {
  double s = 0;
  for (const auto& [name, secs] : cpu)
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      s += secs;
  return s;
}

long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

struct Phase {
  double showing = 0, recv = 0, recording = 0;
};

Phase measure(int seconds) {
  // Threads that end during the phase are lost to /proc: none of the
  // measured ones does.
  const auto before = threadCpu();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = threadCpu();
  auto delta = [&](const std::string& suffix) { return sumWhere(after, suffix) - sumWhere(before, suffix); };
  return {delta("-decode") + delta("render"), delta("recv"), delta("-record")};
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30, channels = 16, width = 704, height = 480, fps = 30;
  std::string out, cache, layout = "plain", streamFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--seconds") seconds = std::atoi(v.c_str());
    else if (k == "--channels") channels = std::atoi(v.c_str());
    else if (k == "--size") std::sscanf(v.c_str(), "%dx%d", &width, &height);
    else if (k == "--fps") fps = std::atoi(v.c_str());
    else if (k == "--layout") layout = v;
    else if (k == "--out") out = v;
    else if (k == "--cache") cache = v;
    else if (k == "--stream-file") streamFile = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (out.empty()) out = std::filesystem::temp_directory_path() / ("vyx-record-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(out);
  const auto folder = RecordingFiles::checkFolder(out);
  if (!folder.ok) {
    std::fprintf(stderr, "%s\n", folder.message.c_str());
    return 1;
  }

  dvrsim::DvrSimOptions o;
  o.port = 0;
  o.maxChannel = channels;
  o.width = width;
  o.height = height;
  o.fps = fps;
  o.cacheDir = cache;
  if (!streamFile.empty()) o.streamFiles.push_back({-1, streamFile});
  dvrsim::DvrSim sim(o);
  const int port = sim.start();
  if (port <= 0) {
    std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
    return 1;
  }
  for (int ch = 0; ch < channels; ++ch) sim.clip(ch);  // encoded before anything is measured

  HeadlessPanel panel;
  // A dotted address needs no name lookup; these settings could not send one
  // off this machine anyway.
  LiveSessionOptions so;
  so.dns = DnsConfig{"vyxdns.test", "no-server", "no-server", 53};
  so.ddns = DdnsConfig{"vyxddns.test", 1, so.dns};
  LiveSession session(panel, so);
  ConnectParams params;
  params.address = "127.0.0.1";
  params.port = port;
  params.id = "admin";
  params.password = "1111";
  session.start(params);
  for (int i = 0; i < 200 && !panel.connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!panel.connected) {
    std::fprintf(stderr, "not connected: %s\n", session.endText().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // every channel decoding

  const long rssA = rssKiB();
  const Phase a = measure(seconds);

  std::vector<std::unique_ptr<ChannelRecorder>> recorders;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secondsNow = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  ChannelRecorder::Options ro;
  ro.writer.layout = layout == "fragmented" ? Mp4Writer::Layout::Fragmented : Mp4Writer::Layout::Plain;
  for (int ch = 0; ch < channels; ++ch) {
    ro.channel = ch;
    ro.path = out + "/" + *RecordingFiles::fileName(session.dvrAddress(), ch, secondsNow);
    recorders.push_back(std::make_unique<ChannelRecorder>(ro));
    std::string error;
    if (!recorders.back()->start(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    session.frameTaps().setSink(ch, recorders.back().get());
  }
  const Phase b = measure(seconds);
  const long rssB = rssKiB();
  for (int ch = 0; ch < channels; ++ch) session.frameTaps().setSink(ch, nullptr);

  std::uint64_t frames = 0, drops = 0, bytes = 0;
  int failed = 0;
  for (auto& r : recorders) {
    const RecordingResult res = r->stop();
    frames += res.frames;
    drops += res.queueDrops;
    bytes += res.bytes;
    failed += res.ok ? 0 : 1;
    if (!res.ok) std::fprintf(stderr, "ch %d: %s\n", res.channel + 1, res.error.c_str());
  }
  session.stopAndWait();
  sim.stop();

  const double recording = b.recording + (b.recv - a.recv);
  const double showing = b.showing;
  std::printf("channels %d  %dx%d at %d fps  %s  %s MP4  %d s per phase\n", channels, width, height, fps,
              streamFile.empty() ? "test pattern" : streamFile.c_str(), layout.c_str(), seconds);
  std::printf("showing (decode + render) CPU s: A %.2f  B %.2f\n", a.showing, b.showing);
  std::printf("recv CPU s: A %.2f  B %.2f\n", a.recv, b.recv);
  std::printf("record threads CPU s: %.2f\n", b.recording);
  std::printf("recording / showing: %.1f %% (goal <= 10 %%)\n", showing > 0 ? 100.0 * recording / showing : 0.0);
  std::printf("resident memory: A %ld KiB  B %ld KiB  per recorded channel %.2f MiB (goal <= 4 MiB)\n", rssA, rssB,
              static_cast<double>(rssB - rssA) / 1024.0 / channels);
  std::printf("frames recorded %llu  bytes %llu  dropped %llu (goal 0)  failed files %d\n",
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(drops), failed);
  std::printf("files in %s\n", out.c_str());
  return failed == 0 && drops == 0 ? 0 : 1;
}
