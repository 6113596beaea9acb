// The encoded clips of all channels at one format, kept in memory and on
// disk. A clip is encoded the first time a channel needs it, written to the
// cache folder, and read back from there by later runs, so that a warm start
// serves within a second. File names carry the pattern and format, so a
// changed pattern or size never reads an old file.
//
// Thread-safe: get() may be called from every connection thread; different
// channels encode in parallel, callers of the same channel wait for one encode.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "clip.h"
#include "clip_encoder.h"

namespace vyx::dvrsim {

class ClipCache {
 public:
  // folder "" = $XDG_CACHE_HOME/vyx-dvrsim, else ~/.cache/vyx-dvrsim.
  ClipCache(std::string folder, ClipFormat format);

  // The clip of a channel (0..15), or nullptr when it cannot be encoded.
  std::shared_ptr<const Clip> get(int channel);

  const std::string& folder() const { return folder_; }
  static std::string defaultFolder();
  // File of a channel's clip inside the folder.
  std::string fileName(int channel) const;

  // Clip file format, public for tests: see clip_cache.cpp.
  static bool writeFile(const std::string& path, const Clip& clip);
  static std::shared_ptr<const Clip> readFile(const std::string& path, const ClipFormat& expected,
                                              int channel);

 private:
  struct Slot {
    std::mutex mutex;                  // held while the clip is loaded or encoded
    std::shared_ptr<const Clip> clip;  // guarded by mutex
  };
  const std::string folder_;
  const ClipFormat format_;
  std::array<Slot, 16> slots_;
};

}  // namespace vyx::dvrsim
