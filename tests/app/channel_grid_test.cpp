// Channel grid arithmetic, paging and selection rules, and Bitmask.
#include "app/channel_grid.h"

#include <QtTest>

#include "app/bitmask.h"
#include "app/grid_geometry.h"

using vyx::Bitmask;
using vyx::ChannelGrid;
using vyx::GridGeometry;
using vyx::PaneFrame;

namespace {

// Runs "mode[/channel/page]" tokens, e.g. "4 4 9/0/1", on a fresh grid;
// "dN" is a double click on channel N's pane, as the panel runs it.
void run(ChannelGrid& grid, const QString& calls) {
  // An empty string runs no call at all, leaving the grid as constructed.
  for (const QString& token : calls.split(u' ', Qt::SkipEmptyParts)) {
    if (token.startsWith(u'd')) {
      const int channel = token.mid(1).toInt();
      // Mirrors the panel: select the pane's channel first, then apply the split call the grid
      // derives for a double click.
      grid.setSelectChannel(channel);
      const ChannelGrid::SplitCall call = grid.doubleClickCall(channel);
      grid.setSplitMode(call.mode, call.channel, call.page);
      continue;
    }
    const QStringList parts = token.split(u'/');
    const int mode = parts.value(0).toInt();
    // Missing fields default to 0, so "4" runs setSplitMode(4, 0, 0).
    const int channel = parts.value(1, QStringLiteral("0")).toInt();
    const int page = parts.value(2, QStringLiteral("0")).toInt();
    grid.setSplitMode(mode, channel, page);
  }
}

// The shown channels as "channel:pane" in channel order; a pane of another
// layout than the current one is marked "@layout" (and fails the comparison).
QString shown(const ChannelGrid& grid) {
  QStringList out;
  for (int ch = 0; ch < ChannelGrid::kChannels; ++ch) {
    const auto& p = grid.placement(ch);
    if (!p.shown) continue;
    QString item = QStringLiteral("%1:%2").arg(ch).arg(p.pane);
    // A pane laid out for another layout shows up in the text and fails the comparison.
    if (p.layout != grid.getSplitMode()) item += QStringLiteral("@%1").arg(p.layout);
    out << item;
  }
  return out.join(u' ');
}

QString sequence(int from, int to, int firstPane = 0) {  // "from:firstPane ... to:..."
  QStringList out;
  // For example, sequence(4, 7) gives "4:0 5:1 6:2 7:3", and sequence(9, 15) gives "9:0 ... 15:6".
  for (int ch = from; ch <= to; ++ch) out << QStringLiteral("%1:%2").arg(ch).arg(firstPane + ch - from);
  return out.join(u' ');
}

}  // namespace

class ChannelGridTest : public QObject {
  Q_OBJECT

 private slots:
  void paneFrames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pane");
    QTest::addColumn<float>("w");
    QTest::addColumn<float>("h");
    QTest::addColumn<PaneFrame>("frame");
    // 598 x 422: panes of (598-24)/2 x (422-24)/2 = 287 x 199.
    QTest::newRow("4: top left") << 4 << 0 << 598.f << 422.f << PaneFrame{11, 212, 287, 199};
    // x 300 = 11 + 287 + 2 (a 2-point gap between panes). y counts up from the bottom, so the top
    // row sits at 11 + 199 + 2 = 212.
    QTest::newRow("4: top right") << 4 << 1 << 598.f << 422.f << PaneFrame{300, 212, 287, 199};
    QTest::newRow("4: bottom left") << 4 << 2 << 598.f << 422.f << PaneFrame{11, 11, 287, 199};
    QTest::newRow("4: bottom right") << 4 << 3 << 598.f << 422.f << PaneFrame{300, 11, 287, 199};
    // Layout 1 keeps only the 11-point margins: 598 - 22 = 576 and 422 - 22 = 400.
    QTest::newRow("1") << 1 << 0 << 598.f << 422.f << PaneFrame{11, 11, 576, 400};
    // (598-26)/3 = 190.67 and (422-26)/3 = 132: truncated, not rounded.
    QTest::newRow("9: first") << 9 << 0 << 598.f << 422.f << PaneFrame{11, 279, 190, 132};
    // Pane 8 is bottom right: x 395 = 11 + 2 * (190 + 2).
    QTest::newRow("9: last") << 9 << 8 << 598.f << 422.f << PaneFrame{395, 11, 190, 132};
    // (598 - 30) / 4 = 142 and (422 - 30) / 4 = 98. Pane 5 is row 1, column 1: x 11 + 144 = 155,
    // and y 11 + 2 * 100 = 211.
    QTest::newRow("16: pane 5") << 16 << 5 << 598.f << 422.f << PaneFrame{155, 211, 142, 98};
    // 599 and 423 still truncate to 142 x 98. Pane 15 is column 3 of the bottom row: x 11 + 3 *
    // 144 = 443.
    QTest::newRow("16: odd box") << 16 << 15 << 599.f << 423.f << PaneFrame{443, 11, 142, 98};
    // Layout 10: small (570/4, 394/4) = 142 x 98 in the upper two rows,
    // large (572/2 + 1, 396/2) = 287 x 198 along the bottom.
    QTest::newRow("10: small first") << 10 << 0 << 598.f << 422.f << PaneFrame{11, 311, 142, 98};
    // Pane 7 ends the second small row: column 3 at x 443, and one row above the large panes at y
    // 211.
    QTest::newRow("10: small last") << 10 << 7 << 598.f << 422.f << PaneFrame{443, 211, 142, 98};
    QTest::newRow("10: large left") << 10 << 8 << 598.f << 422.f << PaneFrame{11, 11, 287, 198};
    QTest::newRow("10: large right") << 10 << 9 << 598.f << 422.f << PaneFrame{300, 11, 287, 198};
    // An unsupported layout gives a default PaneFrame.
    QTest::newRow("no layout of 5") << 5 << 0 << 598.f << 422.f << PaneFrame{};
    // Layout 4 has panes 0 to 3, so pane 4 also gives a default frame.
    QTest::newRow("pane past the layout") << 4 << 4 << 598.f << 422.f << PaneFrame{};
  }
  void paneFrames() {
    QFETCH(int, mode);
    QFETCH(int, pane);
    QFETCH(float, w);
    QFETCH(float, h);
    QFETCH(PaneFrame, frame);
    const PaneFrame got = GridGeometry::paneFrame(mode, pane, w, h);
    QVERIFY2(
        got == frame,
        qPrintable(QStringLiteral("got %1,%2 %3x%4").arg(got.x).arg(got.y).arg(got.width).arg(got.height)));
  }

  // Widget rectangles count y down from the top of the box.
  void widgetRectsFlipY() {
    const QSize box(598, 422);
    // y is flipped as box height - frame y - frame height. The top-left frame at y 212 gives 422 -
    // 212 - 199 = 11.
    QCOMPARE(GridGeometry::widgetRect(4, 0, box), QRect(11, 11, 287, 199));
    // The bottom-right frame at y 11 gives 422 - 11 - 199 = 212.
    QCOMPARE(GridGeometry::widgetRect(4, 3, box), QRect(300, 212, 287, 199));
    // The large pane is 198 high: 422 - 11 - 198 = 213.
    QCOMPARE(GridGeometry::widgetRect(10, 9, box), QRect(300, 213, 287, 198));
  }

  void paging_data() {
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("prevMode");
    QTest::addColumn<QString>("panes");
    // A fresh grid is layout 16, page 0, with 16 as the previous layout.
    QTest::newRow("start") << "" << 16 << 0 << 16 << sequence(0, 15);
    QTest::newRow("16 again changes nothing") << "16" << 16 << 0 << 16 << sequence(0, 15);
    // Switching from 16 to 4 starts on page 0 and records 16 as the previous layout.
    QTest::newRow("4 once") << "4" << 4 << 0 << 16 << sequence(0, 3);
    // Asking for the current layout again advances a page; the previous layout then becomes 4
    // itself.
    QTest::newRow("4 twice") << "4 4" << 4 << 1 << 4 << sequence(4, 7);
    QTest::newRow("4 three times") << "4 4 4" << 4 << 2 << 4 << sequence(8, 11);
    QTest::newRow("4 four times") << "4 4 4 4" << 4 << 3 << 4 << sequence(12, 15);
    // Sixteen channels fill four pages of four, so the fifth press wraps to page 0.
    QTest::newRow("4 five times wraps") << "4 4 4 4 4" << 4 << 0 << 4 << sequence(0, 3);
    // Page 1 of 9 starts at channel 9: channels 9 to 15 fill panes 0 to 6, and channels 0 and 1
    // wrap into panes 7 and 8. They appear first because shown() lists channels in order.
    QTest::newRow("9 page 1 wraps into 0, 1")
        << "9 9" << 9 << 1 << 9 << QStringLiteral("0:7 1:8 ") + sequence(9, 15);
    // Passing page 1 directly lays out the same panes, but the previous layout stays 16.
    QTest::newRow("9 page 1 asked for directly")
        << "9/0/1" << 9 << 1 << 16 << QStringLiteral("0:7 1:8 ") + sequence(9, 15);
    QTest::newRow("9 back to page 0") << "9 9 9" << 9 << 0 << 9 << sequence(0, 8);
    QTest::newRow("10 page 0") << "10" << 10 << 0 << 16 << sequence(0, 9);
    // Channels 10 to 15 fill panes 0 to 5, then 0 to 3 wrap into panes 6 to 9.
    QTest::newRow("10 page 1") << "10 10" << 10 << 1 << 10
                               << QStringLiteral("0:6 1:7 2:8 3:9 ") + sequence(10, 15);
    QTest::newRow("10 back to page 0") << "10 10 10" << 10 << 0 << 10 << sequence(0, 9);
    // In layout 1 the page is the channel itself, so getGroupCount() reads 6.
    QTest::newRow("1 shows the channel asked for") << "1/6/0" << 1 << 6 << 16 << "6:0";
    QTest::newRow("1 steps to the next channel") << "4 1/6/0 1" << 1 << 7 << 4 << "7:0";
    // Stepping past channel 15 wraps to channel 0.
    QTest::newRow("1 after 15 comes 0") << "1/15/0 1" << 1 << 0 << 16 << "0:0";
    QTest::newRow("back from 1 to the page left") << "4 4 1/6/0 4/6/1" << 4 << 1 << 4 << sequence(4, 7);
    QTest::newRow("back from 1 to 16 lays 16 out afresh") << "1/5/0 16" << 16 << 0 << 16 << sequence(0, 15);
    // A double click on a pane of 4 page 1 opens that channel alone and remembers layout 4.
    QTest::newRow("double click in and out of 4 page 1") << "4 4 d6" << 1 << 6 << 4 << "6:0";
    QTest::newRow("double click back to 4 page 1") << "4 4 d6 d6" << 4 << 1 << 4 << sequence(4, 7);
    // From 16, a double click and a second one return to the full 16-pane layout.
    QTest::newRow("double click in 16 and back") << "d5 d5" << 16 << 0 << 16 << sequence(0, 15);
    QTest::newRow("1 button, then double click back to the page left")
        << "4 4 1 d0" << 4 << 1 << 4 << sequence(4, 7);
    // The 1 button, pressed after 16 was chosen again, still returns to 16 on a double click, not
    // to the earlier layout 4.
    QTest::newRow("1 button from 16 after a double click on page 1 of 4")
        << "4 4 d5 d5 16 1 d0" << 16 << 0 << 16 << sequence(0, 15);
    QTest::newRow("1 button from 9 after a double click on page 3 of 4")
        << "4 4 4 4 d13 d13 9 1 d0" << 9 << 0 << 9 << sequence(0, 8);
    // Page 8 is accepted as the page, but no channel lands on it.
    QTest::newRow("a page past the channels shows nothing") << "4/0/8" << 4 << 8 << 16 << "";
    // Layout 5 is ignored: the grid stays at layout 4, page 0, previous 16.
    QTest::newRow("no layout of 5") << "4 5" << 4 << 0 << 16 << sequence(0, 3);
  }
  void paging() {
    QFETCH(QString, calls);
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(int, prevMode);
    QFETCH(QString, panes);
    ChannelGrid grid;
    run(grid, calls);
    QCOMPARE(grid.getSplitMode(), mode);
    QCOMPARE(grid.getGroupCount(), page);
    QCOMPARE(grid.getPrevSplitMode(), prevMode);
    QCOMPARE(shown(grid), panes);
  }

  void selectionFrame_data() {
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("framed");
    QTest::newRow("16: any channel") << "" << 15 << true;
    QTest::newRow("4 page 1: on it") << "4 4" << 7 << true;
    QTest::newRow("4 page 1: before it") << "4 4" << 3 << false;
    QTest::newRow("9 page 1: wrapped channel 1") << "9 9" << 1 << true;
    QTest::newRow("9 page 1: channel 2 is not shown") << "9 9" << 2 << false;
    QTest::newRow("10 page 1: large pane channel 3") << "10 10" << 3 << true;
    QTest::newRow("10 page 1: channel 4 is not shown") << "10 10" << 4 << false;
    QTest::newRow("1: the channel shown") << "1/5/0" << 5 << true;
  }
  void selectionFrame() {
    QFETCH(QString, calls);
    QFETCH(int, selected);
    QFETCH(bool, framed);
    ChannelGrid grid;
    run(grid, calls);
    // The page is taken before selecting, to check that selecting leaves it alone outside layout
    // 1.
    const int page = grid.getGroupCount();
    grid.setSelectChannel(selected);
    if (grid.getSplitMode() == 1)
      QCOMPARE(grid.getGroupCount(), selected);  // layout 1 follows the selection
    else
      QCOMPARE(grid.getGroupCount(), page);  // paging keeps it
    // True exactly when the selected channel is in a pane of the current page. For example,
    // channel 1 on page 1 of 9 sits in pane 8.
    QCOMPARE(grid.selectionOnPage(), framed);
  }

  void selectionIgnoresNonChannels() {
    ChannelGrid grid;
    grid.setSelectChannel(4);
    grid.setSelectChannel(16);
    grid.setSelectChannel(-1);
    // 16 and -1 are not channels, so channel 4 stays selected.
    QCOMPARE(grid.getSelectChannel(), 4);
  }

  void bitmask() {
    Bitmask m;
    QCOMPARE(m.mask(), 0);
    // Bits 0 to 15 are set, giving 0xFFFF.
    for (int b = 0; b < 16; ++b) m.setBit(true, b);
    QCOMPARE(m.mask(), 0xFFFF);
    // Bits are numbered 0 to 31, so 32 and -1 change nothing.
    m.setBit(true, 32);
    m.setBit(true, -1);
    QCOMPARE(m.mask(), 0xFFFF);  // out of range: no change
    m.setBit(true, 31);
    // Bit 31 is the sign bit of the 32-bit mask, hence the cast.
    QCOMPARE(m.mask(), static_cast<std::int32_t>(0x8000FFFF));
    QVERIFY(m.getBit(31));
    m.setBit(false, 3);
    QVERIFY(!m.getBit(3));
    QVERIFY(!m.getBit(40));
    // isMatch() is true when the bit equals the given value: bit 3 is now clear.
    QVERIFY(m.isMatch(false, 3));
    QVERIFY(m.isMatch(true, 4));
    QVERIFY(!m.isMatch(false, 40));  // out of range answers NO for either value
    QVERIFY(!m.isMatch(true, -1));
    // The range runs from a up to but not including b. [5, 5) is empty and matches trivially.
    QVERIFY(m.isAllMatch(true, 5, 5));   // empty range
    QVERIFY(m.isAllMatch(false, 9, 2));  // a not below b: empty
    QVERIFY(m.isAllMatch(true, 4, 16));
    QVERIFY(!m.isAllMatch(true, 0, 16));  // bit 3 is clear
    // Bits 16 to 30 are clear. Bit 31 is set but lies outside [16, 31), so the check passes.
    QVERIFY(m.isAllMatch(false, 16, 31));
    QVERIFY(!m.isAllMatch(false, 16, 32));  // b out of range
    QVERIFY(!m.isAllMatch(true, -1, 3));
    // setMask() replaces the whole mask: only bit 4 remains.
    m.setMask(0x10);
    QVERIFY(m.getBit(4) && !m.getBit(3));
  }
};

// No widget is created, so a GUI-less application is enough for these geometry and state checks.
QTEST_GUILESS_MAIN(ChannelGridTest)
#include "channel_grid_test.moc"
