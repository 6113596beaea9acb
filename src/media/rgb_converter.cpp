/*
 * Turns decoded frames into 32-bit RGB pixels with libswscale and keeps one cached conversion
 * context per supported size in slots_. convertInto() runs convert() inside the output picture's
 * buffer callback, so pixels are written straight into a pooled buffer and converted_us is set
 * before the picture is published. convert() picks the slot by frame size, remakes its context
 * when the source pixel format differs, and scales the whole frame at the same size.
 */
#include "media/rgb_converter.h"

#include "media/media_clock.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace vyx {

RgbConverter::~RgbConverter() {
  // sws_freeContext() does nothing on null, so slots that were never used need no check.
  for (Slot& s : slots_) sws_freeContext(s.ctx);
}

int RgbConverter::contextCount() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.ctx ? 1 : 0;
  return n;
}

bool RgbConverter::convertInto(OutputPicture& out, const AVFrame& frame, FrameTimes& times,
                               ChannelStats& stats) {
  // Checked before a buffer is requested, so a refused size takes nothing from the pool.
  if (supportedSizeIndex(frame.width, frame.height) < 0) {
    stats.unsupported_size.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  bool ran = false;
  // OutputPicture::convertInto() copies `times` after the conversion, so the
  // stamp set here travels with the picture.
  const bool converted =
      out.convertInto(frame.width, frame.height, times, [&](std::uint8_t* bits, int stride) {
        ran = true;
        const Result result = convert(frame, bits, stride, stats);
        times.converted_us = steadyMicros();
        return result == Result::Converted;
      });
  // ran stays false only when the output picture never called the lambda, which is counted as no
  // free buffer.
  if (!ran) stats.render_pool_busy.fetch_add(1, std::memory_order_relaxed);
  return converted;
}

RgbConverter::Result RgbConverter::convert(const AVFrame& frame, std::uint8_t* dst, int dstStride,
                                           ChannelStats& stats) {
  const int idx = supportedSizeIndex(frame.width, frame.height);
  if (idx < 0) {
    stats.unsupported_size.fetch_add(1, std::memory_order_relaxed);
    return Result::UnsupportedSize;
  }
  Slot& slot = slots_[static_cast<std::size_t>(idx)];
  // A format change at the same size, e.g. YUV420P then NV12 at 1280x720, frees the old context so
  // it is remade for the new layout below.
  if (slot.ctx && slot.srcFormat != frame.format) {
    sws_freeContext(slot.ctx);
    slot.ctx = nullptr;
  }
  if (!slot.ctx) {
    slot.ctx =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                       frame.height, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // ctx stays null, so the next frame of any format retries creation.
    if (!slot.ctx) return Result::NoContext;
    slot.srcFormat = frame.format;
    stats.conversion_contexts.fetch_add(1, std::memory_order_relaxed);
  }
  // RGB32 is a single packed plane, so only the first pointer and stride are used.
  std::uint8_t* const planes[4] = {dst, nullptr, nullptr, nullptr};
  const int strides[4] = {dstStride, 0, 0, 0};
  sws_scale(slot.ctx, frame.data, frame.linesize, 0, frame.height, planes, strides);
  return Result::Converted;
}

}  // namespace vyx
