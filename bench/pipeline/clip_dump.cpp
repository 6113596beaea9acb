// vyx-clip-dump: the simulator's encoded clips for the pipeline benchmark.
//
//   vyx-clip-dump --cache-dir D --size WxH [--fps N] [--clip-seconds N] --warm CHANNELS
//       encodes the clips of channels 0..CHANNELS-1 that the cache folder
//       lacks, so the simulator serves them without encoding during a run
//   vyx-clip-dump --cache-dir D --size WxH [--fps N] [--clip-seconds N] --channel C --frames N
//       writes N frames of channel C's looping clip to standard output as an
//       Annex B H.264 stream, the frames the simulator sends, for a reference
//       decoder (ffmpeg) to decode
//
// It uses the simulator's own clip cache, so both read the same files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clip_cache.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "vyx-clip-dump: %s\n"
               "usage: vyx-clip-dump --cache-dir D --size WxH [--fps N] [--clip-seconds N]"
               " (--warm CHANNELS | --channel C --frames N)\n",
               why);
  return 2;
}

bool toInt(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cacheDir;
  vyx::dvrsim::ClipFormat format;
  int clipSeconds = 4, warm = 0, channel = -1, frames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage(("missing value of " + a).c_str());
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--cache-dir")
      cacheDir = v;
    else if (a == "--size")
      ok = std::sscanf(v, "%dx%d", &format.width, &format.height) == 2;
    else if (a == "--fps")
      ok = toInt(v, 1, 60, format.fps);
    else if (a == "--clip-seconds")
      ok = toInt(v, 1, 60, clipSeconds);
    else if (a == "--warm")
      ok = toInt(v, 1, 16, warm);
    else if (a == "--channel")
      ok = toInt(v, 0, 15, channel);
    else if (a == "--frames")
      ok = toInt(v, 1, 1 << 24, frames);
    else
      return usage(("unknown option " + a).c_str());
    if (!ok) return usage(("bad value of " + a).c_str());
  }
  if (cacheDir.empty()) return usage("--cache-dir is required");
  if ((warm > 0) == (channel >= 0)) return usage("give either --warm or --channel");
  format.frames = format.fps * clipSeconds;  // as the simulator does
  vyx::dvrsim::ClipCache cache(cacheDir, format);

  if (warm > 0) {
    for (int ch = 0; ch < warm; ++ch)
      if (!cache.get(ch)) return usage(("cannot encode the clip of channel " + std::to_string(ch)).c_str());
    return 0;
  }
  if (frames <= 0) return usage("--frames is required with --channel");
  const auto clip = cache.get(channel);
  if (!clip || clip->frames.empty()) return usage("cannot encode the clip");
  static constexpr unsigned char kStartCode[4] = {0, 0, 0, 1};
  for (int i = 0; i < frames; ++i) {
    for (const auto& nal : clip->frames[static_cast<std::size_t>(i) % clip->frames.size()].nals) {
      if (std::fwrite(kStartCode, 1, 4, stdout) != 4 ||
          std::fwrite(nal.data(), 1, nal.size(), stdout) != nal.size())
        return 1;  // the reader went away
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
