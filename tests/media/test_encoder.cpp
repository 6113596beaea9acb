/*
 * Builds an H.264 encoder from libavcodec's libx264 and turns solid-colour pictures into encoded
 * bytes. The constructor opens the codec context first and only when that succeeds allocates the
 * frame and packet that every later encode call reuses, so ok() depends on ctx_ alone. Each encode
 * call fills all three planes, stamps the next pts, sends the frame and appends whatever packets
 * the encoder hands back.
 */
#include "test_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace vyx::test {

TestEncoder::TestEncoder(int width, int height, int gop) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  // Without libx264 in this libavcodec build, ctx_ stays null and ok() reports false.
  if (!codec) return;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = AVRational{1, 25};
  ctx->framerate = AVRational{25, 1};
  ctx->gop_size = gop;
  ctx->keyint_min = gop;
  // With no B-frames and one thread, frames are not reordered, so a packet can come back from the
  // same encode call that sent its frame.
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  // Key frames exactly every `gop` frames, whatever the colours do.
  av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
  // On failure the context is freed and every member stays null; the destructor's free calls then
  // receive null pointers, which these libavcodec functions accept.
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return;
  }
  ctx_ = ctx;
  frame_ = av_frame_alloc();
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width;
  frame_->height = height;
  av_frame_get_buffer(frame_, 0);
  packet_ = av_packet_alloc();
}

TestEncoder::~TestEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

std::vector<std::uint8_t> TestEncoder::encode(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
  std::vector<std::uint8_t> au;
  // av_frame_make_writable is needed because the encoder may still hold the previous frame's
  // buffers.
  if (!ctx_ || av_frame_make_writable(frame_) < 0) return au;
  const std::uint8_t fill[3] = {y, cb, cr};
  for (int p = 0; p < 3; ++p) {
    // Chroma planes have half the rows, rounded up: a height of 481 gives 241 chroma rows. Each
    // row is filled across its whole linesize, padding included.
    const int rows = p == 0 ? frame_->height : (frame_->height + 1) / 2;
    for (int r = 0; r < rows; ++r)
      std::memset(frame_->data[p] + r * frame_->linesize[p], fill[p],
                  static_cast<std::size_t>(frame_->linesize[p]));
  }
  // pts counts up from 0 in the 1/25 time base.
  frame_->pts = pts_++;
  if (avcodec_send_frame(ctx_, frame_) < 0) return au;
  // Drains every packet ready for this frame; the packet is unreferenced each time so it can be
  // reused for the next one.
  while (avcodec_receive_packet(ctx_, packet_) == 0) {
    au.insert(au.end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
  return au;
}

}  // namespace vyx::test
