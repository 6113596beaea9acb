/*
 * Encodes a test clip once for each channel, size, rate and frame count, and caches it under a
 * mutex. Each frame's units become one access unit, with a four-byte start code before every unit.
 */
#include "clip_frames.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>

#include "clip_encoder.h"

namespace vyx::test {

const std::vector<ClipAu>& clipAus(int channel, int width, int height, int fps, int frames) {
  static std::mutex mutex;
  static std::map<std::tuple<int, int, int, int, int>, std::vector<ClipAu>> cache;
  std::lock_guard lock(mutex);
  auto& aus = cache[{channel, width, height, fps, frames}];
  // An empty entry means the clip is not encoded yet. After a failed encode the entry stays empty,
  // so the next call encodes again.
  if (!aus.empty()) return aus;
  std::string error;
  const auto clip = dvrsim::encodeClip(channel, dvrsim::ClipFormat{width, height, fps, frames, false}, &error);
  if (!clip) throw std::runtime_error("encoding the clip failed: " + error);
  for (const dvrsim::ClipFrame& f : clip->frames) {
    ClipAu au;
    au.key = f.key;
    for (const auto& nal : f.nals) {
      au.bytes.insert(au.bytes.end(), {0, 0, 0, 1});
      au.bytes.insert(au.bytes.end(), nal.begin(), nal.end());
    }
    aus.push_back(std::move(au));
  }
  return aus;
}

}  // namespace vyx::test
