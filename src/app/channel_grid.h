// ChannelGrid: the layout, page and selection state of a viewer panel's
// sixteen channel panes, and the rules that move channels between panes.
// Pure logic without widgets: the panel (Main_Dialog) runs setSplitMode(),
// then shows, hides and places its channel views as placement() says, using
// GridGeometry for the pane rectangles.
//
// Layouts are 1, 4, 9, 10 or 16 panes. Page g of layout N shows the channel
// numbers g*N to g*N+N-1; numbers of 16 and more stand for number - 16
// (they wrap once). Layout 10 puts eight channels in small panes and two in
// large panes: page 0 shows 0-7 small and 8, 9 large; page 1 shows 10-15, 0, 1
// small and 2, 3 large.
//
// Threads: everything runs on the main thread except getSelectChannel(),
// which the render thread and the PTZ path read; the selection is atomic.
#pragma once
#include <array>
#include <atomic>

namespace vyx {

class ChannelGrid {
 public:
  static constexpr int kChannels = 16;

  // Where one channel's view is: shown or hidden, and the pane (of `layout`)
  // it was last placed in. A hidden view keeps its last pane.
  struct Placement {
    bool shown = false;
    int layout = 16;
    int pane = -1;
  };

  // Layout 16, page 0, channel k in pane k, all shown, channel 0 selected.
  ChannelGrid();

  // Shows `mode` panes. On a change of layout with page 0 the new layout
  // starts at its first page (for layout 1: the page of `channel`, i.e. that
  // channel alone). Asking for the current layout with page 0 turns to the next
  // page (layouts up to 10; layout 16 has one page), wrapping to page 0; a
  // non-zero page forces that page. Unknown layouts change nothing.
  // Entering layout 1, by a double click or by the 1 button alike, remembers
  // the page left (m_prevGroupCount) beside the layout left, so the way back
  // always lands on a page that layout has.
  // Always returns true.
  bool setSplitMode(int mode, int channel, int page);

  // The layout call of a double click on `channel`'s pane: in layout 1 back
  // to the layout and page left, otherwise layout 1 showing that channel.
  struct SplitCall {
    int mode;
    int channel;
    int page;
  };
  SplitCall doubleClickCall(int channel) const;

  const Placement& placement(int channel) const { return slots_[static_cast<unsigned>(channel)]; }

  // The selected channel; in layout 1 the shown channel follows it.
  // Channels outside 0..15 are ignored.
  void setSelectChannel(int channel);
  int getSelectChannel() const { return m_selCh.load(std::memory_order_relaxed); }

  int getSplitMode() const { return m_splitMode; }
  int getPrevSplitMode() const { return m_prevSplitMode; }
  int getGroupCount() const { return m_groupCount; }
  int getPrevGroupCount() const { return m_prevGroupCount; }
  void setPrevGroupCount(int count) { m_prevGroupCount = count; }

  // First channel number of the current page (s = layout * page); the page
  // covers s to s + layout - 1 before wrapping.
  int pageStart() const { return m_splitMode * m_groupCount; }
  // True when the selected channel is on the current page, counting the
  // wrapped part of a page that runs past channel 15: the selection frame is
  // drawn only then.
  bool selectionOnPage() const;

  // Hides every view (the panel is being reset); the layout state stays.
  void hideAll();

  // A channel number of 16 or more stands for that number less 16.
  static int wrapped(long long number);

 private:
  static bool isChannel(long long channel) { return channel >= 0 && channel < kChannels; }
  void hide(long long channel);
  void place(long long channel, long long pane, int layout);
  void placeLayout10FirstPage();

  std::array<Placement, kChannels> slots_{};
  int m_splitMode = 16;
  int m_prevSplitMode = 16;  // layout to return to from layout 1
  int m_groupCount = 0;      // current page; in layout 1 the channel shown
  int m_prevGroupCount = 0;  // page left when layout 1 was entered
  std::atomic<int> m_selCh{0};
};

}  // namespace vyx
