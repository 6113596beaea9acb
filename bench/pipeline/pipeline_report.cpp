// vyx-pipeline-report: joins the simulator's frame log with the probe's
// per-picture log and prints, per channel and in total, the frames sent,
// pictures converted and shown, frames never shown, and the latency from the
// simulator writing a frame's last packet to the probe's labelled picture.
//
//   vyx-pipeline-report --frame-log F --picture-log P --probe-json J --channels N [--tail-ms T]
//                       [--match-by-time]
//
// Both logs stamp CLOCK_MONOTONIC microseconds (the simulator's clock and the
// client's steady clock). A picture is matched to the frame sent with the
// same channel and frame index nearest to it in time (the clip repeats an
// index only every few seconds). A frame counts as not shown when no picture
// matched it and it was sent more than T ms (500) before the channel's last
// picture: the frames after that were still on their way when the probe hung
// up. Frames not shown in each channel's first second are counted apart: a
// decoder sets up its first picture meanwhile, and the frames that queued are
// converted back to back, each replacing the one before in the channel's
// output picture before the render step took it.
//
// For runs of minutes (the overload benchmark) it also prints the latency of
// the first and of the last minute (pictures labelled in them, each
// channel's first second left out), the p99 of every whole minute, and the
// pictures per second of the slowest and the fastest channel over the span
// of their pictures.
//
// With --match-by-time (for a clip without the code strip, such as a
// recording of a real camera, where what the pane reads is noise), and for
// pictures whose frame index could not be read, a picture is matched by time
// instead: to the last frame sent
// before the picture's frame arrived (frames are 33 ms apart, a frame crosses
// the loopback in well under 1 ms; on a starved machine the receive stamp is
// late and some pictures find their frame taken: "without a matching frame").
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A picture further than this from every send of its frame index matches none.
constexpr std::int64_t kMatchWindowUs = 1'000'000;
// How much earlier than the simulator's stamp a frame may arrive.
constexpr std::int64_t kSendSlackUs = 2'000;
// The first second of a channel's video: each decoder sets up its first
// picture, and the frames that queue meanwhile are converted back to back.
constexpr std::int64_t kStartupUs = 1'000'000;

struct Sent {
  std::int64_t us = 0;
  bool shown = false;
};

struct Shown {
  int frameIndex = -1;
  std::int64_t received = 0, assembled = 0, decoded = 0, converted = 0, labelled = 0;
};

struct Channel {
  std::map<int, std::vector<Sent>> sentByIndex;  // in send order per index
  std::uint64_t sent = 0;
  std::int64_t firstSendUs = 0;
  std::vector<Shown> shown;
  std::uint64_t converted = 0;
  std::vector<Sent*> inSendOrder;  // filled after the frame log was read
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i =
      std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[i];
}

// Values of a numeric key in order of appearance (the probe's JSON lists channels in order).
std::vector<std::uint64_t> jsonNumbers(const std::string& json, const std::string& key) {
  std::vector<std::uint64_t> out;
  const std::string needle = "\"" + key + "\":";
  for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1))
    out.push_back(std::strtoull(json.c_str() + at + needle.size(), nullptr, 10));
  return out;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "vyx-pipeline-report: %s\nusage: vyx-pipeline-report --frame-log F --picture-log P"
               " --probe-json J --channels N [--tail-ms T] [--match-by-time]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string frameLog, pictureLog, probeJson;
  int channels = 0;
  std::int64_t tailUs = 500'000;
  bool byTime = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--match-by-time") {
      byTime = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return usage(("a value is missing after " + a).c_str());
    const std::string v = argv[i + 1];
    if (a == "--frame-log")
      frameLog = v;
    else if (a == "--picture-log")
      pictureLog = v;
    else if (a == "--probe-json")
      probeJson = v;
    else if (a == "--channels")
      channels = std::atoi(v.c_str());
    else if (a == "--tail-ms")
      tailUs = std::atoll(v.c_str()) * 1000;
    else
      return usage(("unknown option " + a).c_str());
  }
  if (frameLog.empty() || pictureLog.empty() || probeJson.empty() || channels < 1 || channels > 16)
    return usage("every option is required");

  std::vector<Channel> ch(static_cast<std::size_t>(channels));
  std::string line;
  std::ifstream frames(frameLog);
  if (!frames) return usage("cannot read the frame log");
  while (std::getline(frames, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    long long us;
    int conn, c, index;
    if (!(in >> us >> conn >> c >> index) || c < 0 || c >= channels) continue;
    Channel& k = ch[static_cast<std::size_t>(c)];
    k.sentByIndex[index].push_back({us, false});
    if (k.sent == 0) k.firstSendUs = us;
    ++k.sent;
  }
  for (Channel& k : ch) {
    for (auto& [index, sends] : k.sentByIndex)
      for (Sent& s : sends) k.inSendOrder.push_back(&s);
    std::sort(k.inSendOrder.begin(), k.inSendOrder.end(),
              [](const Sent* a, const Sent* b) { return a->us < b->us; });
  }
  std::ifstream pictures(pictureLog);
  if (!pictures) return usage("cannot read the picture log");
  while (std::getline(pictures, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int c;
    unsigned long long seq;
    Shown s;
    long long r, a, d, cv, l;
    if (!(in >> c >> s.frameIndex >> seq >> r >> a >> d >> cv >> l) || c < 0 || c >= channels) continue;
    s.received = r, s.assembled = a, s.decoded = d, s.converted = cv, s.labelled = l;
    ch[static_cast<std::size_t>(c)].shown.push_back(s);
  }
  std::ifstream jsonIn(probeJson);
  std::stringstream json;
  json << jsonIn.rdbuf();
  const auto converted = jsonNumbers(json.str(), "pictures_converted");
  for (std::size_t i = 0; i < ch.size() && i < converted.size(); ++i) ch[i].converted = converted[i];

  std::vector<double> toLabelled, toConverted, steadyLabelled;
  // (labelled time, latency ms) of the steady pictures, for the minutes.
  std::vector<std::pair<std::int64_t, double>> steadyAt;
  double slowestFps = 1e9, fastestFps = 0;
  int slowestCh = -1, fastestCh = -1;
  std::vector<double> stage[5];  // send->received, ->assembled, ->decoded, ->converted, ->labelled
  std::uint64_t totalStartup = 0, totalSent = 0, totalConverted = 0, totalShown = 0, totalNotShown = 0,
                totalTail = 0, totalUnmatched = 0;
  std::printf(
      "| ch | frames sent | converted | shown | not shown, first second | not shown, later | in flight at "
      "the end "
      "| p50 ms | p99 ms | max ms |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int c = 0; c < channels; ++c) {
    Channel& k = ch[static_cast<std::size_t>(c)];
    std::vector<double> lat;
    std::uint64_t unmatched = 0;
    std::int64_t lastLabelled = 0;
    for (const Shown& s : k.shown) {
      lastLabelled = std::max(lastLabelled, s.labelled);
      Sent* match = nullptr;
      if (byTime || s.frameIndex < 0) {
        // The last frame sent before it arrived (the simulator stamps a frame
        // just after its write returned, so allow a little slack).
        auto after = std::upper_bound(k.inSendOrder.begin(), k.inSendOrder.end(), s.received + kSendSlackUs,
                                      [](std::int64_t t, const Sent* x) { return t < x->us; });
        if (after != k.inSendOrder.begin() && !(*(after - 1))->shown &&
            s.received - (*(after - 1))->us <= kMatchWindowUs)
          match = *(after - 1);
      } else if (auto it = k.sentByIndex.find(s.frameIndex); it != k.sentByIndex.end()) {
        // The nearest send of that index: the simulator stamps a frame after
        // its write() returned, so a fast picture may be labelled a little
        // before that stamp.
        auto& sends = it->second;
        auto after = std::lower_bound(sends.begin(), sends.end(), s.labelled,
                                      [](const Sent& x, std::int64_t t) { return x.us < t; });
        if (after == sends.end() ||
            (after != sends.begin() && s.labelled - (after - 1)->us < after->us - s.labelled))
          --after;
        if (std::llabs(s.labelled - after->us) <= kMatchWindowUs) match = &*after;
      }
      if (!match) {
        ++unmatched;
        continue;
      }
      Sent& sent = *match;
      sent.shown = true;
      const double ms = static_cast<double>(s.labelled - sent.us) / 1000.0;
      lat.push_back(ms);
      toLabelled.push_back(ms);
      if (sent.us >= k.firstSendUs + kStartupUs) {
        steadyLabelled.push_back(ms);
        steadyAt.emplace_back(s.labelled, ms);
      }
      toConverted.push_back(static_cast<double>(s.converted - sent.us) / 1000.0);
      const std::int64_t points[6] = {sent.us, s.received, s.assembled, s.decoded, s.converted, s.labelled};
      for (int i = 0; i < 5; ++i) stage[i].push_back(static_cast<double>(points[i + 1] - points[i]) / 1000.0);
    }
    std::uint64_t startup = 0, notShown = 0, tail = 0;
    for (const auto& [index, sends] : k.sentByIndex)
      for (const Sent& s : sends) {
        if (s.shown) continue;
        if (s.us > lastLabelled - tailUs)
          ++tail;
        else if (s.us < k.firstSendUs + kStartupUs)
          ++startup;
        else
          ++notShown;
      }
    std::printf("| %d | %llu | %llu | %zu | %llu | %llu | %llu | %.1f | %.1f | %.1f |\n", c,
                static_cast<unsigned long long>(k.sent), static_cast<unsigned long long>(k.converted),
                k.shown.size(), static_cast<unsigned long long>(startup),
                static_cast<unsigned long long>(notShown), static_cast<unsigned long long>(tail),
                percentile(lat, 50), percentile(lat, 99), percentile(lat, 100));
    if (k.shown.size() > 1) {
      std::int64_t first = k.shown.front().labelled;
      for (const Shown& s : k.shown) first = std::min(first, s.labelled);
      const double fps = static_cast<double>(k.shown.size() - 1) / (static_cast<double>(lastLabelled - first) / 1e6);
      if (fps < slowestFps) slowestFps = fps, slowestCh = c;
      if (fps > fastestFps) fastestFps = fps, fastestCh = c;
    }
    totalStartup += startup;
    totalSent += k.sent;
    totalConverted += k.converted;
    totalShown += k.shown.size();
    totalNotShown += notShown;
    totalTail += tail;
    totalUnmatched += unmatched;
  }
  std::printf("| all | %llu | %llu | %llu | %llu | %llu | %llu | %.1f | %.1f | %.1f |\n\n",
              static_cast<unsigned long long>(totalSent), static_cast<unsigned long long>(totalConverted),
              static_cast<unsigned long long>(totalShown), static_cast<unsigned long long>(totalStartup),
              static_cast<unsigned long long>(totalNotShown), static_cast<unsigned long long>(totalTail),
              percentile(toLabelled, 50), percentile(toLabelled, 99), percentile(toLabelled, 100));
  std::printf("latency send -> labelled after each channel's first second: p50 %.1f ms, p99 %.1f ms\n",
              percentile(steadyLabelled, 50), percentile(steadyLabelled, 99));
  if (!steadyAt.empty()) {
    std::int64_t begin = steadyAt.front().first, end = begin;
    for (const auto& [at, ms] : steadyAt) begin = std::min(begin, at), end = std::max(end, at);
    std::vector<double> firstMinute, lastMinute;
    for (const auto& [at, ms] : steadyAt) {
      if (at < begin + 60'000'000) firstMinute.push_back(ms);
      if (at >= end - 60'000'000) lastMinute.push_back(ms);
    }
    std::printf("latency send -> labelled, first minute: p50 %.1f ms, p99 %.1f ms (%zu pictures); last minute: "
                "p50 %.1f ms, p99 %.1f ms (%zu pictures)\n",
                percentile(firstMinute, 50), percentile(firstMinute, 99), firstMinute.size(),
                percentile(lastMinute, 50), percentile(lastMinute, 99), lastMinute.size());
    // Every whole minute's p99: how much it wanders shows what a first and
    // last minute comparison can tell.
    std::vector<std::vector<double>> minutes(static_cast<std::size_t>((end - begin) / 60'000'000));
    for (const auto& [at, ms] : steadyAt) {
      const auto m = static_cast<std::size_t>((at - begin) / 60'000'000);
      if (m < minutes.size()) minutes[m].push_back(ms);
    }
    if (minutes.size() >= 2) {
      std::printf("latency send -> labelled, p99 of each whole minute (ms):");
      for (const std::vector<double>& m : minutes) std::printf(" %.0f", percentile(m, 99));
      std::printf("\n");
    }
  }
  if (slowestCh >= 0)
    std::printf("pictures shown per second: slowest channel %d %.1f, fastest channel %d %.1f\n", slowestCh,
                slowestFps, fastestCh, fastestFps);
  std::printf("latency send -> converted: p50 %.1f ms, p99 %.1f ms\n", percentile(toConverted, 50),
              percentile(toConverted, 99));
  static const char* kStages[5] = {"send -> received", "received -> assembled", "assembled -> decoded",
                                   "decoded -> converted", "converted -> labelled"};
  std::printf("stages (p50 / p99 ms):");
  for (int i = 0; i < 5; ++i)
    std::printf("%s %s %.2f / %.2f", i ? "," : "", kStages[i], percentile(stage[i], 50),
                percentile(stage[i], 99));
  std::printf("\n");
  if (totalUnmatched)
    std::printf("pictures without a matching frame sent: %llu\n",
                static_cast<unsigned long long>(totalUnmatched));
  // Machine-readable summary for the script.
  std::printf("SUMMARY sent=%llu converted=%llu shown=%llu not_shown=%llu p50_ms=%.1f p99_ms=%.1f\n",
              static_cast<unsigned long long>(totalSent), static_cast<unsigned long long>(totalConverted),
              static_cast<unsigned long long>(totalShown), static_cast<unsigned long long>(totalNotShown),
              percentile(toLabelled, 50), percentile(toLabelled, 99));
  return 0;
}
