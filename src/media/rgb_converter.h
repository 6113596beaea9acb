// Converts decoded pictures to 32-bit pixels in the layout the views draw
// (QImage::Format_RGB32: B, G, R, 0xff bytes in memory, AV_PIX_FMT_RGB32 on a
// little-endian host) at the same size with libswscale, fast bilinear, into a
// caller's buffer (a pooled picture of the channel's output picture).
// One conversion context per supported size (kSupportedSizes), created on
// first use and cached. A context is bound to the source pixel format it was
// made for; a picture of another format gets the context remade, so a
// context is never run on planes of a different layout.
//
// Threads: an instance belongs to one thread (a decoder thread, or the
// playback thread for all channels); it is not locked.
#pragma once
#include <array>
#include <cstdint>

#include "media/media_stats.h"
#include "media/output_picture.h"
#include "media/picture_sizes.h"

struct AVFrame;
struct SwsContext;

namespace vyx {

class RgbConverter {
 public:
  RgbConverter() = default;
  ~RgbConverter();
  RgbConverter(const RgbConverter&) = delete;
  RgbConverter& operator=(const RgbConverter&) = delete;

  enum class Result { Converted, UnsupportedSize, NoContext };

  // Converts every row of `frame` into dst (rows of dstStride bytes, room
  // for at least the frame's size). Counts contexts made and sizes refused
  // in `stats`. UnsupportedSize: not in the table, nothing written.
  // NoContext: no context could be made; the next picture tries again.
  Result convert(const AVFrame& frame, std::uint8_t* dst, int dstStride, ChannelStats& stats);

  // The step every decoding thread (live decoder, playback) runs after a
  // picture was decoded: converts `frame` straight into a buffer of the
  // channel's output picture and publishes it there with `times` (which
  // gets converted_us). A size outside the table counts as unsupported and
  // takes no buffer; no free buffer (all still held by views) counts in
  // render_pool_busy. True when the output picture holds the new picture.
  bool convertInto(OutputPicture& out, const AVFrame& frame, FrameTimes& times, ChannelStats& stats);

  int contextCount() const;

 private:
  struct Slot {
    SwsContext* ctx = nullptr;
    int srcFormat = -1;
  };
  std::array<Slot, kSupportedSizes.size()> slots_{};
};

}  // namespace vyx
