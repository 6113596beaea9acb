// Writes one channel's H.264 access units into an MP4 file without
// re-encoding (a libavformat remux).
//
// Input: access units in the depacketizer's start-code form, each with its
// DVR time in microseconds since 1970 and a key flag (holds an IDR slice).
// The file starts at the first key frame that carries an SPS and a PPS:
// the track's avcC record and picture size come from them, and the file's
// creation time is that frame's DVR time. Frames before it are refused
// (WaitingForKey).
//
// Time base: the API speaks DVR microseconds; the file's video track counts
// 90 kHz ticks from its first frame (0), so a frame's place in the file is
// its DVR time minus the creation time. Timestamps are kept as given: a gap
// in the recording stays a gap, no frame is invented. Each frame lasts until
// the next one (the writer holds one frame back to know it); the last lasts
// as long as the one before it.
//
// Layouts: Plain (one index at the end, for export) or Fragmented (an empty
// index up front, then a fragment at every key frame and at least every
// second, each synced to the disk, so a killed process or a power loss
// leaves a file playable up to its last fragment).
//
// Errors never throw. A frame that is not a well-formed access unit, or
// whose time is not after the previous frame's, is refused and the file
// goes on (Rejected). When the file cannot take more (disk full, file size
// limit, a failed write) the writer closes it at once with what it has and
// returns Stopped from then on; error() says why. Space for the index is
// kept ahead of the frames (OutputFile), so a full disk still leaves a
// playable file.
//
// One owner thread; not thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "record/output_file.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace vyx {

class Mp4Writer {
 public:
  enum class Layout { Plain, Fragmented };
  struct Options {
    Layout layout = Layout::Plain;
    std::chrono::microseconds fragment{1000000};  // longest fragment (Fragmented)
  };
  enum class Result { Written, WaitingForKey, Rejected, Stopped };

  struct Totals {
    std::uint64_t frames = 0;  // frames in the file
    std::uint64_t bytes = 0;   // their access units' bytes
    std::int64_t firstUs = 0;  // DVR time of the first and the last frame
    std::int64_t lastUs = 0;
    int width = 0;
    int height = 0;
  };

  Mp4Writer();
  ~Mp4Writer();  // finish()
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // Creates the file (never replacing one: see OutputFile::create).
  bool open(const std::string& path, const Options& options, std::string* error);
  Result write(ByteView accessUnit, std::int64_t dvrUs, bool key);
  // Writes what is held back and the index, and closes the file. A file
  // that never got a frame is removed. True when the file ended without an
  // error (error() says what went wrong otherwise).
  bool finish();
  // After finish(): renames the file to "<name>-<suffix>.mp4".
  bool addSuffix(const std::string& suffix);

  const std::string& path() const { return file_.path(); }
  const std::string& error() const { return error_; }
  bool stopped() const { return stopped_; }
  bool finished() const { return finished_; }
  const Totals& totals() const { return totals_; }

 private:
  bool startFile(ByteView au, std::int64_t dvrUs);
  bool flushPending(std::int64_t durationUs);
  std::uint64_t spaceNeeded(std::size_t frameSize) const;
  Result stop(const std::string& why);
  void setError(const std::string& why);

  Options options_;
  OutputFile file_;
  AVFormatContext* fmt_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool opened_ = false, headerWritten_ = false, stopped_ = false, finished_ = false;
  // The frame held back until the next one gives its duration: length
  // prefixed, with the padding libavcodec asks for.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingSize_ = 0;
  std::int64_t pendingUs_ = 0;
  bool pendingKey_ = false, hasPending_ = false;
  std::int64_t lastDurationUs_ = 0;
  std::uint64_t unflushedBytes_ = 0;  // handed to the muxer, not yet seen in the file
  Totals totals_;
  std::string error_;
};

}  // namespace vyx
