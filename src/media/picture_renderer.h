// The render step, render(ch): stamps the label "CH-%d" (channel + 1, yellow
// for the selected channel, white otherwise) into the top-left corner of the
// channel's newest output picture (already 32-bit, QImage RGB32 layout) and
// hands that same picture to the channel's view. Before stamping it keeps
// the pixels the label covers; when only the label changes (selection, pane
// width) it draws on a pooled copy of the picture with those pixels put back.
//
// Change-only: a channel is redrawn only when its output picture holds a new
// conversion, or its label colour or size changed (selection, pane width).
// invalidate() forgets what the views were given (after they were switched to
// their logo) so the next render() of each channel redraws.
//
// Threads: render() runs on the live render thread or on the playback thread,
// never both for one instance; mutex_ guards the per-channel state and the
// label painter anyway. It takes the output picture's lock while labelling
// (or copying) the newest picture, and calls the view after that lock is
// released.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/channel_view.h"
#include "media/label_painter.h"
#include "media/media_stats.h"
#include "media/output_pictures.h"
#include "media/picture_pool.h"

namespace vyx {

class PictureRenderer {
 public:
  static constexpr std::uint32_t kYellow = 0xFFFF00;
  static constexpr std::uint32_t kWhite = 0xFFFFFF;

  PictureRenderer(OutputPictures& pictures, ViewPort& views, MediaStats& stats,
                  const char* fontPath = kLabelFontPath);

  // render:(channel). Returns at once for a channel outside 0..15, with no
  // picture (cur size not positive, nothing converted yet), or with nothing
  // changed since the view was last given a picture.
  void render(int ch);

  void invalidate();

  bool labelFontLoaded() const { return painter_.ok(); }
  // Buffers the channel's pool made so far.
  int poolBuffersMade(int ch);

 private:
  struct ChannelState {
    bool drawn = false;
    std::uint64_t conversion = 0;  // OutputPicture sequence last drawn
    int labelSize = 0;
    std::uint32_t colour = 0;
    int width = 0, height = 0;   // size of the picture last drawn
    std::uint64_t pictures = 0;  // Picture::sequence handed out
    // The conversion whose picture carries our label, and the pixels the
    // label covered there (rows of under.right x 4 bytes).
    std::uint64_t stamped = 0;
    LabelPainter::Extent under;
    std::vector<std::uint8_t> underPixels;
  };

  // Labels the newest picture in place (a new conversion) or a pooled copy
  // of it (label change only). Runs under the output picture's lock.
  bool stampNewest(ChannelState& st, Picture& newest, std::uint64_t seq, PicturePool& pool, const char* text,
                   int size, std::uint32_t colour, PicturePool::Lease& lease);

  OutputPictures& pictures_;
  ViewPort& views_;
  MediaStats& stats_;
  std::mutex mutex_;
  LabelPainter painter_;
  std::array<ChannelState, kMaxChannels> state_;
};

}  // namespace vyx
