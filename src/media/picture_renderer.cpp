/*
 * Per-channel render step: render() first checks whether the conversion sequence, label colour or
 * label size changed; then, under the output picture's lock, stampNewest() labels the newest
 * picture in place or labels a pooled copy. After that lock is released, render() hands the result
 * to the view. ChannelState remembers what was last drawn and the pixels under the label, so a
 * later label-only change can restore them.
 */
#include "media/picture_renderer.h"

#include <cstdio>
#include <cstring>

#include "media/media_clock.h"

namespace vyx {

PictureRenderer::PictureRenderer(OutputPictures& pictures, ViewPort& views, MediaStats& stats,
                                 const char* fontPath)
    : pictures_(pictures), views_(views), stats_(stats), painter_(fontPath) {}

void PictureRenderer::invalidate() {
  std::lock_guard lock(mutex_);
  for (ChannelState& s : state_) s.drawn = false;
}

int PictureRenderer::poolBuffersMade(int ch) {
  return pictures_[ch].buffersMade();
}

bool PictureRenderer::stampNewest(ChannelState& st, Picture& newest, std::uint64_t seq, PicturePool& pool,
                                  const char* text, int size, std::uint32_t colour,
                                  PicturePool::Lease& lease) {
  const int w = newest.width, h = newest.height;
  // seq differs from stamped only on the first render of a conversion; a colour or size change on
  // the same conversion falls through to the copy, because the newest buffer may already be on a
  // view.
  if (seq != st.stamped) {
    // A new conversion: keep what the label covers, then stamp in place.
    st.under = painter_.extent(w, h, text, size);
    // Saved before draw(), because stamping destroys these pixels and the copy path needs them
    // back.
    const std::size_t rowBytes = static_cast<std::size_t>(st.under.right) * 4;
    st.underPixels.resize(rowBytes * static_cast<std::size_t>(st.under.bottom));
    for (int y = 0; y < st.under.bottom; ++y)
      std::memcpy(st.underPixels.data() + static_cast<std::size_t>(y) * rowBytes,
                  newest.bits + static_cast<std::ptrdiff_t>(y) * newest.stride, rowBytes);
    st.stamped = seq;
    painter_.draw(const_cast<std::uint8_t*>(newest.bits), w, h, newest.stride, text, size, colour);
    // lease.ref is left empty, so render() fills it with the newest picture's own reference.
    lease.picture = &newest;
    lease.bits = const_cast<std::uint8_t*>(newest.bits);
    return true;
  }
  // Only the label changed: the newest picture is on a view already with
  // the old label. Copy it, put back what that label covered, stamp anew.
  if (!pool.acquire(w, h, lease)) return false;
  for (int y = 0; y < h; ++y)
    std::memcpy(lease.bits + static_cast<std::ptrdiff_t>(y) * lease.picture->stride,
                newest.bits + static_cast<std::ptrdiff_t>(y) * newest.stride,
                static_cast<std::size_t>(w) * 4);
  // Puts back the area saved from this same conversion, so the old label vanishes before the new
  // one is drawn.
  const std::size_t rowBytes = static_cast<std::size_t>(st.under.right) * 4;
  for (int y = 0; y < st.under.bottom; ++y)
    std::memcpy(lease.bits + static_cast<std::ptrdiff_t>(y) * lease.picture->stride,
                st.underPixels.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  lease.picture->times = newest.times;
  painter_.draw(lease.bits, w, h, lease.picture->stride, text, size, colour);
  return true;
}

void PictureRenderer::render(int ch) {
  if (ch < 0 || ch >= kMaxChannels) return;
  std::lock_guard lock(mutex_);
  OutputPicture& out = pictures_[ch];
  // The size is 0 after a decoder thread starts or after a silence, and nothing is drawn then.
  if (out.curWidth() <= 0 || out.curHeight() <= 0) return;
  ChannelState& st = state_[static_cast<std::size_t>(ch)];
  ChannelView* view = views_.getView(ch);
  const double frameWidth = view->frameWidth();
  const std::uint32_t colour = views_.getSelectChannel() == ch ? kYellow : kWhite;

  // Cheap look first: no new conversion (so the same picture size) and the
  // label unchanged.
  const std::uint64_t conversion = out.sequence();
  // The label size is recomputed for the last drawn picture size at the current frame width, so a
  // pane resize alone causes a redraw.
  if (st.drawn && st.conversion == conversion && st.colour == colour &&
      LabelPainter::labelSize(st.width, st.height, frameWidth) == st.labelSize)
    return;

  char text[8];
  std::snprintf(text, sizeof text, "CH-%d", ch + 1);
  PicturePool::Lease lease;
  bool busy = false;
  int width = 0, height = 0, size = 0;
  std::uint64_t drawnConversion = 0;
  FrameTimes times;
  const bool have =
      out.withLatest([&](Picture& newest, const PictureRef& newestRef, std::uint64_t seq, PicturePool& pool) {
        width = newest.width;
        height = newest.height;
        size = LabelPainter::labelSize(width, height, frameWidth);
        if (!stampNewest(st, newest, seq, pool, text, size, colour, lease)) {
          busy = true;
          return;
        }
        if (!lease.ref) lease.ref = newestRef;
        // Every picture handed to the view takes the next value of this channel's counter,
        // label-only redraws included.
        lease.picture->sequence = ++st.pictures;
        lease.picture->times.labelled_us = steadyMicros();
        times = lease.picture->times;
        drawnConversion = seq;
      });
  if (!have) return;
  if (busy) {
    stats_.ch[static_cast<std::size_t>(ch)].render_pool_busy.fetch_add(1, std::memory_order_relaxed);
    return;
  }

  // A new conversion's latency, receipt to the view (not a label change's).
  const bool newPicture = st.conversion != drawnConversion;
  st.drawn = true;
  st.conversion = drawnConversion;
  st.labelSize = size;
  st.colour = colour;
  st.width = width;
  st.height = height;
  // Done outside the output picture's lock; the pool reuses this buffer only after the view drops
  // its reference.
  view->setImage(std::move(lease.ref));
  ChannelStats& stats = stats_.ch[static_cast<std::size_t>(ch)];
  stats.pictures_rendered.fetch_add(1, std::memory_order_relaxed);
  if (newPicture && times.received_us > 0) stats.latency.add(times.labelled_us - times.received_us);
}

}  // namespace vyx
