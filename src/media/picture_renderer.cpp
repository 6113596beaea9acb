#include "media/picture_renderer.h"

#include <cstdio>
#include <cstring>

#include "media/media_clock.h"

namespace vyx {
namespace {

// Packed R, G, B bytes to 0xffRRGGBB words in host order.
void rgb24ToRgb32(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width,
                  int height) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
    for (int x = 0; x < width; ++x, s += 3, d += 4) {
      const std::uint32_t px = 0xFF000000u | (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
      std::memcpy(d, &px, 4);
    }
  }
}

}  // namespace

PictureRenderer::PictureRenderer(OutputPictures& pictures, ViewPort& views, MediaStats& stats,
                                 const char* fontPath)
    : pictures_(pictures), views_(views), stats_(stats), painter_(fontPath) {}

void PictureRenderer::invalidate() {
  std::lock_guard lock(mutex_);
  for (ChannelState& s : state_) s.drawn = false;
}

int PictureRenderer::poolBuffersMade(int ch) {
  std::lock_guard lock(mutex_);
  return state_[static_cast<std::size_t>(ch)].pool.buffersMade();
}

void PictureRenderer::render(int ch) {
  if (ch < 0 || ch >= kMaxChannels) return;
  std::lock_guard lock(mutex_);
  OutputPicture& out = pictures_[ch];
  if (out.curWidth() <= 0 || out.curHeight() <= 0) return;
  ChannelState& st = state_[static_cast<std::size_t>(ch)];
  ChannelView* view = views_.getView(ch);
  const double frameWidth = view->frameWidth();
  const std::uint32_t colour = views_.getSelectChannel() == ch ? kYellow : kWhite;

  // Cheap look first: no new conversion (so the same picture size) and the
  // label unchanged.
  const std::uint64_t conversion = out.sequence();
  if (st.drawn && st.conversion == conversion && st.colour == colour &&
      LabelPainter::labelSize(st.width, st.height, frameWidth) == st.labelSize)
    return;

  PicturePool::Lease lease;
  bool busy = false;
  int width = 0, height = 0;
  std::uint64_t drawnConversion = 0;
  const bool have = out.read(
      [&](const std::uint8_t* bits, int lineSize, int w, int h, std::uint64_t seq, const FrameTimes& times) {
        if (!st.pool.acquire(w, h, lease)) {
          busy = true;
          return;
        }
        rgb24ToRgb32(bits, lineSize, lease.bits, w * 4, w, h);
        lease.picture->times = times;
        width = w;
        height = h;
        drawnConversion = seq;
      });
  if (!have) return;
  if (busy) {
    stats_.ch[static_cast<std::size_t>(ch)].render_pool_busy.fetch_add(1, std::memory_order_relaxed);
    return;
  }

  const int size = LabelPainter::labelSize(width, height, frameWidth);
  char text[8];
  std::snprintf(text, sizeof text, "CH-%d", ch + 1);
  painter_.draw(lease.bits, width, height, width * 4, text, size, colour);
  lease.picture->sequence = ++st.pictures;
  lease.picture->times.labelled_us = steadyMicros();

  st.drawn = true;
  st.conversion = drawnConversion;
  st.labelSize = size;
  st.colour = colour;
  st.width = width;
  st.height = height;
  view->setImage(std::move(lease.ref));
  stats_.ch[static_cast<std::size_t>(ch)].pictures_rendered.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vyx
