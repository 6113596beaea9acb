// vyx-clip-stamp: stamps the test pattern's code strip on raw pictures, so a
// camera-like clip can be told apart frame by frame.
//
//   vyx-clip-stamp --size WxH --channel C
//
// Reads YUV 4:2:0 planar pictures of W x H (raw video, ffmpeg's yuv420p) from
// standard input and writes each to standard output with the code strip of
// channel C and the picture's position in the stream (0, 1, ... modulo 4096)
// drawn over its bottom eighth. The simulator numbers a file clip's frames the
// same way (no B-frames: decode order is picture order), so the probe reads
// back which frame of the clip each picture is.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_pattern.h"

namespace {

namespace tp = vyx::testpattern;

int usage(const char* why) {
  std::fprintf(stderr, "vyx-clip-stamp: %s\nusage: vyx-clip-stamp --size WxH --channel C  < yuv420p > yuv420p\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0, channel = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage(("missing value of " + a).c_str());
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--size") {
      char x = 0;
      if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x') return usage("bad value of --size");
    } else if (a == "--channel") {
      const long c = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || c < 0 || c >= tp::kChannelCount) return usage("bad value of --channel");
      channel = static_cast<int>(c);
    } else {
      return usage(("unknown option " + a).c_str());
    }
  }
  if (channel < 0) return usage("--channel is required");
  if (w < tp::kMinWidth || h < tp::kMinHeight || w > 8192 || h > 8192 || w % 2 || h % 2)
    return usage("--size must be even, at least 64x32 and at most 8192x8192");

  const std::size_t lumaBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> frame(lumaBytes * 3 / 2);
  const tp::Yuv420Picture picture{frame.data(), w, frame.data() + lumaBytes, w / 2,
                                  frame.data() + lumaBytes * 5 / 4, w / 2, w, h};
  for (int index = 0;; index = (index + 1) % (tp::kMaxFrameIndex + 1)) {
    const std::size_t got = std::fread(frame.data(), 1, frame.size(), stdin);
    if (got == 0 && std::feof(stdin)) break;
    if (got != frame.size()) return usage("the input ends inside a picture (wrong --size?)");
    tp::drawCodeStrip(picture, channel, index);
    if (std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size()) return 1;  // the reader went away
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
