/*
 * Wraps one libavcodec H.264 context: open builds and configures it, decode feeds it one frame and
 * keeps the newest picture in frame_, and close frees it. decode drops input until a key frame
 * after every open. It counts rejections and reopens the context itself after kReopenAfterFailures
 * errors in a row, which brings back the wait for a key frame. frame_, spare_ and packet_ survive
 * a reopen and are freed only by the destructor.
 */
#include "media/h264_decoder.h"

#include <mutex>
#include <utility>

#include "common/byte_order.h"
#include "common/log.h"
#include "media/codec_lock.h"
#include "media/codec_type.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

static_assert(vyx::H264Decoder::kInputPadding == AV_INPUT_BUFFER_PADDING_SIZE);

namespace vyx {

H264Decoder::H264Decoder(int channel, ChannelStats& stats) : channel_(channel), stats_(stats) {}

H264Decoder::~H264Decoder() {
  close();
  av_frame_free(&frame_);
  av_frame_free(&spare_);
  av_packet_free(&packet_);
}

bool H264Decoder::open() {
  // Reopening goes through here: the old context is freed first, while the frame and packet
  // buffers are kept.
  close();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) {
    VYX_LOG(Media, "thx_index:%d, avcodec2 == NULL, error!!!", channel_);
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) {
    VYX_LOG(Media, "thx_index:%d, avctx2 == NULL, error!!!", channel_);
    return false;
  }
  // Initial size; the decoder replaces it from the stream.
  ctx->width = 352;
  ctx->height = 240;
  ctx->skip_frame = AVDISCARD_DEFAULT;
  ctx->idct_algo = FF_IDCT_AUTO;
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  ctx->workaround_bugs = FF_BUG_AUTODETECT;
  ctx->thread_count = 1;
  int rc;
  {
    std::lock_guard lock(codecLock());
    rc = avcodec_open2(ctx, codec, nullptr);
  }
  if (rc < 0) {
    VYX_LOG(Media, "thx_index:%d, avcodec_open(), error!!!", channel_);
    std::lock_guard lock(codecLock());
    avcodec_free_context(&ctx);
    return false;
  }
  if (!frame_) frame_ = av_frame_alloc();
  if (!spare_) spare_ = av_frame_alloc();
  if (!packet_) packet_ = av_packet_alloc();
  ctx_ = ctx;
  if (!frame_ || !spare_ || !packet_) {
    close();
    return false;
  }
  // A fresh context has no parameter sets yet, so input is dropped until a key frame.
  keyWait_ = true;
  failures_ = 0;
  return true;
}

void H264Decoder::close() {
  if (!ctx_) return;
  std::lock_guard lock(codecLock());
  avcodec_free_context(&ctx_);
}

void H264Decoder::flush() {
  if (ctx_) avcodec_flush_buffers(ctx_);
}

void H264Decoder::setFastDecode(bool on) {
  if (ctx_) ctx_->skip_loop_filter = on ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
}

int H264Decoder::width() const {
  return ctx_ ? ctx_->width : 0;
}
int H264Decoder::height() const {
  return ctx_ ? ctx_->height : 0;
}

H264Decoder::Result H264Decoder::decode(const std::uint8_t* data, int size) {
  if (!ctx_ || !data || size <= 0) return Result::Rejected;
  if (keyWait_) {
    std::uint8_t key = 0;
    // Only a frame that getCodecType reports with key 1 ends the wait; a parse failure counts as a
    // non-key frame.
    if (getCodecType(ByteView(data, static_cast<std::size_t>(size)), &key) < 0 || key != 1) {
      stats_.decoder_keyframe_drops.fetch_add(1, std::memory_order_relaxed);
      return Result::Skipped;
    }
    keyWait_ = false;
  }
  // Not reference-counted: the library copies the bytes it keeps.
  packet_->data = const_cast<std::uint8_t*>(data);
  packet_->size = size;
  int rc = avcodec_send_packet(ctx_, packet_);
  // The packet only borrows the caller's bytes, and clearing it leaves no pointer into that buffer
  // after the call.
  packet_->data = nullptr;
  packet_->size = 0;
  bool got = false;
  // Low delay gives at most one picture per packet; take all that are ready
  // and keep the newest.
  for (;;) {
    int r = avcodec_receive_frame(ctx_, spare_);
    if (r != 0) break;
    // The swap keeps the newest picture in frame_ and hands the older AVFrame back for the next
    // receive, so no AVFrame is allocated per call.
    std::swap(frame_, spare_);
    got = true;
  }
  // EAGAIN only means the decoder wants its output read first, so it is not a failure. Any other
  // error counts toward a reopen: the 8th rejection in a row reopens the context and returns
  // Rejected.
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    stats_.decoder_errors.fetch_add(1, std::memory_order_relaxed);
    if (++failures_ >= kReopenAfterFailures) {
      VYX_LOG(Media, "thx_index:%d, %d frames rejected in a row, reopening the decoder", channel_, failures_);
      stats_.decoder_reopens.fetch_add(1, std::memory_order_relaxed);
      open();
      return Result::Rejected;
    }
    return got ? Result::Picture : Result::Rejected;
  }
  failures_ = 0;
  if (!got) return Result::NoPicture;
  stats_.frames_decoded.fetch_add(1, std::memory_order_relaxed);
  return Result::Picture;
}

}  // namespace vyx
