/*
 * Records, for every channel, whether it is shown and in which pane of which layout.
 * setSplitMode() rearranges the channels: it hides the old page's channels, places the new ones
 * through place() (which drops unusable channels and panes), and records the layout and page that
 * doubleClickCall() returns to.
 */
#include "app/channel_grid.h"

#include "app/grid_geometry.h"
#include "common/log.h"

namespace vyx {

ChannelGrid::ChannelGrid() {
  // At start every channel is shown in the 16-pane layout, in the pane of its own number.
  for (int ch = 0; ch < kChannels; ++ch) slots_[static_cast<unsigned>(ch)] = {true, 16, ch};
}

int ChannelGrid::wrapped(long long number) {
  // Folds only once, so numbers from twice kChannels upward stay out of range, and place() drops
  // them.
  return static_cast<int>(number >= kChannels ? number - kChannels : number);
}

void ChannelGrid::hide(long long channel) {
  if (isChannel(channel)) slots_[static_cast<unsigned>(channel)].shown = false;
}

void ChannelGrid::hideAll() {
  for (auto& s : slots_) s.shown = false;
}

void ChannelGrid::place(long long channel, long long pane, int layout) {
  // A number that is still no channel after wrapping, or a pane outside the
  // layout, has no view: nothing to place.
  if (!isChannel(channel) || pane < 0 || pane >= GridGeometry::paneCount(layout)) return;
  slots_[static_cast<unsigned>(channel)] = {true, layout, static_cast<int>(pane)};
}

void ChannelGrid::placeLayout10FirstPage() {
  for (int k = 0; k < 10; ++k) place(k, k, 10);  // 0-7 small, 8 and 9 large
}

bool ChannelGrid::setSplitMode(int mode, int channel, int page) {
  if (!GridGeometry::isLayout(mode)) {
    VYX_LOG(App, "setSplitMode : no layout of %d panes", mode);
    return true;
  }
  const bool layoutChange = mode != m_splitMode;
  const int pageLeft = m_groupCount;
  // A new layout opened without a page starts afresh: a single view starts at the given channel,
  // and every other layout starts at channel 0.
  if (layoutChange && page == 0) {
    hideAll();
    const int g = mode == 1 ? channel : 0;
    if (mode == 10) {
      VYX_LOG(App, "split Mode To 10");
      placeLayout10FirstPage();
    } else {
      for (int k = 0; k < mode; ++k) place(static_cast<long long>(g) + k, k, mode);
    }
    m_groupCount = g;
  } else if (mode <= 10) {
    const long long n = mode;
    const long long g = m_groupCount;
    // Without a page, the next page follows while it starts at or below channel 15. With 4 panes,
    // page 2 goes to 3 (start 12), and page 3 goes back to 0 (start 16).
    const long long next = page != 0 ? page : ((g + 1) * n <= 15 ? g + 1 : 0);
    m_groupCount = static_cast<int>(next);
    VYX_LOG(App, "[prev] %lld ~ %lld => [curr] %lld ~ %lld", g * n, g * n + n, next * n, next * n + n);
    if (layoutChange) {
      hideAll();
    } else {
      for (long long j = g * n; j < g * n + n; ++j) hide(wrapped(j));
    }
    if (mode == 10 && next == 0) {
      placeLayout10FirstPage();
    } else if (mode == 10) {
      // A later page of 10 fills the small panes with channels next * 10 to 17, wrapped past the
      // last channel. The large panes 8 and 9 go to channels 2 and 3.
      for (long long j = next * 10; j <= 17; ++j) place(wrapped(j), j - next * 10, 10);
      place(2, 8, 10);
      place(3, 9, 10);
    } else {
      for (long long j = next * n; j < next * n + n; ++j) place(wrapped(j), j % n, mode);
    }
  }
  if (m_splitMode != 1) {
    m_prevSplitMode = m_splitMode;
    // The page to come back to belongs to the layout to come back to: the
    // 1 button would otherwise leave the page of an earlier double click,
    // which that layout may not have.
    if (mode == 1) m_prevGroupCount = pageLeft;
  }
  m_splitMode = mode;
  VYX_LOG(App, "setSplitMode : %d selch : %d", mode, getSelectChannel());
  return true;
}

ChannelGrid::SplitCall ChannelGrid::doubleClickCall(int channel) const {
  // From a single view this returns the layout and page it was entered from; from any other layout
  // it returns a single view of the channel.
  if (m_splitMode == 1) return {m_prevSplitMode, channel, m_prevGroupCount};
  return {1, channel, 0};
}

void ChannelGrid::setSelectChannel(int channel) {
  if (!isChannel(channel)) return;
  m_selCh.store(channel, std::memory_order_relaxed);
  if (m_splitMode == 1) m_groupCount = channel;
  VYX_LOG(App, "setSelectChannel : %d", channel);
}

bool ChannelGrid::selectionOnPage() const {
  const int s = pageStart();
  const int e = s + m_splitMode;
  const int sel = getSelectChannel();
  // The second test catches a page that runs past the last channel, whose wrapped channels are
  // counted from kChannels upwards.
  return (s <= sel && sel < e) || (e >= kChannels && s <= sel + kChannels && sel + kChannels < e);
}

}  // namespace vyx
