// One H.264 decoding context with the settings of the live decoders, made for
// reuse by the playback thread. Low delay: AV_CODEC_FLAG_LOW_DELAY, one
// decoding thread (so no frame is held back for reordering or threading),
// skip_frame at the library default.
//
// Decoder health: after open() and after every reopen the decoder drops input
// until a key frame (a frame that begins with an SPS or SEI unit); after
// kReopenAfterFailures packets rejected in a row it closes and reopens the
// context. Opening and closing hold the process-wide codecLock().
//
// Threads: an instance belongs to one thread (a decoder thread, or the
// playback thread for all its contexts); it is not locked.
#pragma once
#include <cstdint>

#include "media/media_stats.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vyx {

class H264Decoder {
 public:
  static constexpr int kReopenAfterFailures = 8;
  // Every input buffer must have this many zero bytes behind the frame
  // (AV_INPUT_BUFFER_PADDING_SIZE of the decoding library).
  static constexpr int kInputPadding = 64;

  H264Decoder(int channel, ChannelStats& stats);
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // Finds the decoder, allocates and opens the context. Logs the failing step
  // ("thx_index:%d, avcodec2 == NULL, error!!!", "... avctx2 == NULL ...",
  // "... avcodec_open(), error!!!") and returns false on failure.
  bool open();
  void close();
  bool isOpen() const { return ctx_ != nullptr; }

  enum class Result { Picture, NoPicture, Rejected, Skipped };
  // Decodes one frame of `size` bytes (followed by kInputPadding zero bytes).
  // Picture: picture() holds a new decoded picture.
  Result decode(const std::uint8_t* data, int size);

  // Forgets the pictures it refers to (after frames were left out): the next
  // frame should be a key frame.
  void flush();
  // Skips the deblocking filter while on (a cheaper decode that catches up a
  // channel that fell behind, at the cost of blockier pictures until the
  // next key frame). Off after open().
  void setFastDecode(bool on);

  const AVFrame* picture() const { return frame_; }
  // The context's present size (the stream's, once a picture was decoded).
  int width() const;
  int height() const;
  bool waitingForKeyFrame() const { return keyWait_; }

 private:
  int channel_;
  ChannelStats& stats_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;  // latest picture
  AVFrame* spare_ = nullptr;  // receives the next one, then swapped in
  AVPacket* packet_ = nullptr;
  bool keyWait_ = true;
  int failures_ = 0;
};

}  // namespace vyx
