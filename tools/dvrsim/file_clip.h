// Camera-like streams: the clip of a channel read from an H.264 file the user
// gives (--stream-file), an elementary stream or any container FFmpeg reads.
// Its access units become the clip's frames in file order, as Annex B NAL
// units; every key frame gets the SPS and PPS in front of it (taken from the
// file or the container's header), frames before the first key frame are
// left out, so the clip loops cleanly from its first key frame. The
// streamer sends it with the same RTP, RTCP and pacing (--fps) as the test
// pattern.
//
// Thread-safe: FileClips::get() may be called from every connection thread;
// a file is read once per process and shared read-only.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "clip.h"
#include "options.h"

namespace vyx::dvrsim {

// Reads the first H.264 video stream of `path`. Sets *error and returns
// nothing when the file cannot be read, holds no H.264 video, or no key frame.
std::optional<Clip> readFileClip(const std::string& path, int fps, std::string* error);

// The file given for a channel (a per-channel --stream-file wins over one for
// all channels), or nullptr when the channel plays the test pattern.
const std::string* streamFileFor(const DvrSimOptions& options, int channel);

class FileClips {
 public:
  // The clips of every simulator in the process (files are immutable input).
  static FileClips& shared();
  // The clip of `path`, read on first use and shared by every channel that
  // plays it; nullptr (logged once) when the file cannot be used.
  std::shared_ptr<const Clip> get(const std::string& path, int fps);

 private:
  std::mutex mutex_;  // guards clips_ and is held while a file is read
  std::map<std::string, std::shared_ptr<const Clip>> clips_;
};

}  // namespace vyx::dvrsim
