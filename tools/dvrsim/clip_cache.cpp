/*
 * Serves each channel's encoded clip from a per-channel slot. It falls back first to the cache
 * file and then to encodeClip, and writes a freshly encoded clip to disk. Each of the 16 slots has
 * its own mutex, held across loading and encoding. Only one thread loads or encodes a given
 * channel; the others block and then get the same shared pointer. writeFile and readFile mirror
 * each other over the layout below.
 */
#include "clip_cache.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/byte_order.h"
#include "common/log.h"

namespace vyx::dvrsim {
namespace {

// Bump when the test pattern or the encoder settings change.
constexpr int kClipVersion = 1;

// File layout, all integers little-endian:
//   "VYXCLIP1", width u32, height u32, fps u32, frame count u32,
//   per frame: key u8, NAL count u32, per NAL: size u32, bytes.
constexpr char kMagic[8] = {'V', 'Y', 'X', 'C', 'L', 'I', 'P', '1'};

void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  putLe32(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

// An empty folder argument is replaced at construction, and defaultFolder never returns an empty
// string, so folder_ is never empty.
ClipCache::ClipCache(std::string folder, ClipFormat format)
    : folder_(folder.empty() ? defaultFolder() : std::move(folder)), format_(format) {}

// Each variable counts only when it is set and nonempty.
std::string ClipCache::defaultFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/vyx-dvrsim";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/vyx-dvrsim";
  return "/tmp/vyx-dvrsim";
}

// Example: an intra-only format, channel 3, 704x480 at 30 fps with 120 frames gives
// folder/rec-v1-ch03-704x480-30fps-120f.vyxclip. The rec/clip prefix keeps intra-only and GOP
// clips of the same size apart.
std::string ClipCache::fileName(int channel) const {
  char name[128];
  std::snprintf(name, sizeof name, "%s-v%d-ch%02d-%dx%d-%dfps-%df.vyxclip", format_.intraOnly ? "rec" : "clip",
                kClipVersion, channel,
                format_.width, format_.height, format_.fps, format_.frames);
  return folder_ + "/" + name;
}

std::shared_ptr<const Clip> ClipCache::get(int channel) {
  // Channels outside 0..15 would index past slots_, so they get nullptr before any lock is taken.
  if (channel < 0 || channel >= 16) return nullptr;
  Slot& slot = slots_[static_cast<std::size_t>(channel)];
  std::lock_guard lock(slot.mutex);
  // A stored clip is returned on every later call. The slot is only ever assigned, never cleared,
  // so a channel is loaded or encoded successfully at most once per cache.
  if (slot.clip) return slot.clip;
  std::string path = fileName(channel);
  if (auto clip = readFile(path, format_, channel)) {
    slot.clip = clip;
    return clip;
  }
  std::string error;
  auto started = std::chrono::steady_clock::now();
  auto clip = encodeClip(channel, format_, &error);
  // A failed encode stores nothing, so the next get() of this channel tries the file and the
  // encoder again.
  if (!clip) {
    VYX_LOG(Sim, "encoding the clip of channel %d failed: %s", channel, error.c_str());
    return nullptr;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  VYX_LOG(Sim, "encoded the clip of channel %d (%dx%d, %d frames) in %lld ms", channel, format_.width,
          format_.height, format_.frames, static_cast<long long>(ms.count()));
  // The clip is published in the slot before the file write, so a write failure costs only later
  // runs, not this one.
  slot.clip = std::make_shared<const Clip>(std::move(*clip));
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec || !writeFile(path, *slot.clip)) VYX_LOG(Sim, "cannot write the clip cache file %s", path.c_str());
  return slot.clip;
}

bool ClipCache::writeFile(const std::string& path, const Clip& clip) {
  // Eight magic bytes plus four u32 fields make a 24-byte fixed header, which matches the has(0,
  // 24) check in readFile.
  std::vector<std::uint8_t> bytes(kMagic, kMagic + 8);
  appendLe32(bytes, static_cast<std::uint32_t>(clip.width));
  appendLe32(bytes, static_cast<std::uint32_t>(clip.height));
  appendLe32(bytes, static_cast<std::uint32_t>(clip.fps));
  appendLe32(bytes, static_cast<std::uint32_t>(clip.frames.size()));
  for (const auto& f : clip.frames) {
    // Each frame starts with one key byte and a four-byte NAL count, which is the five bytes
    // readFile checks before reading a frame.
    bytes.push_back(f.key ? 1 : 0);
    appendLe32(bytes, static_cast<std::uint32_t>(f.nals.size()));
    for (const auto& nal : f.nals) {
      appendLe32(bytes, static_cast<std::uint32_t>(nal.size()));
      bytes.insert(bytes.end(), nal.begin(), nal.end());
    }
  }
  // Written under a temporary name and renamed, so that a reader never sees half a file.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  // The pid suffix keeps two processes writing the same clip off one temporary file. rename
  // replaces any file already at path.
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

std::shared_ptr<const Clip> ClipCache::readFile(const std::string& path, const ClipFormat& expected,
                                                int channel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The whole file is read into memory. Each read below goes through a ByteView::has bounds check
  // first.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ByteView v(bytes.data(), bytes.size());
  if (!v.has(0, 24) || std::memcmp(bytes.data(), kMagic, 8) != 0) return nullptr;
  auto clip = std::make_shared<Clip>();
  clip->channel = channel;
  clip->width = static_cast<int>(v.le32(8));
  clip->height = static_cast<int>(v.le32(12));
  clip->fps = static_cast<int>(v.le32(16));
  std::uint32_t count = v.le32(20);
  // A file for a different size, rate or frame count is treated as missing, so get() encodes again
  // and overwrites it.
  if (clip->width != expected.width || clip->height != expected.height || clip->fps != expected.fps ||
      count != static_cast<std::uint32_t>(expected.frames))
    return nullptr;
  std::size_t off = 24;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Every length is checked against the bytes left before it is used, so a truncated file
    // returns nullptr instead of reading past the buffer.
    if (!v.has(off, 5)) return nullptr;
    ClipFrame f;
    f.key = v.u8(off) != 0;
    std::uint32_t nals = v.le32(off + 1);
    off += 5;
    for (std::uint32_t n = 0; n < nals; ++n) {
      if (!v.has(off, 4)) return nullptr;
      std::uint32_t size = v.le32(off);
      off += 4;
      if (size == 0 || !v.has(off, size)) return nullptr;
      f.nals.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(off),
                          bytes.begin() + static_cast<std::ptrdiff_t>(off + size));
      off += size;
    }
    if (f.nals.empty()) return nullptr;
    clip->frames.push_back(std::move(f));
  }
  // The file is rejected for trailing bytes after the last frame, for an empty clip, or for a
  // first frame not marked key. A clip read from disk therefore always starts on a key frame.
  if (off != bytes.size() || clip->frames.empty() || !clip->frames[0].key) return nullptr;
  return clip;
}

}  // namespace vyx::dvrsim
