// The panes of a live window as a user works them, with a scripted session
// and pictures of known pixels: the wheel zooms about the pointer and a drag
// pans (a click stays a click, a double click still toggles), the inset,
// Esc and the context menu's Reset Zoom, the zoom ending when the pane
// leaves the page, Keep Aspect Ratio (remembered), and the context menu that
// acts on the pane under the pointer without selecting it.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <vector>

#include "app/app_settings.h"
#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/video_ci_view.h"
#include "fake_desktop.h"
#include "pointer_events.h"
#include "test_picture.h"

using namespace vyx;
using vyx::test::mouse;
using vyx::test::openContextMenu;
using vyx::test::wheel;

namespace {

// The picture pixel a pane shows at `at`, read from what it paints.
QPoint pictureShownAt(VideoCIView* v, QPoint at) {
  const QColor c = v->grab().toImage().pixelColor(at);
  return {c.red(), c.green()};
}

// A drag of the primary button from `from` by `by`, in a few moves.
void drag(QWidget* w, QPointF from, QPointF by) {
  mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 4; ++i) mouse(w, QEvent::MouseMove, from + by * i / 4, Qt::NoButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
}

QAction* item(QMenu* menu, const char* name) {
  QAction* a = menu->findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no menu item %s", name);
  return a;
}

bool near(QPoint a, QPoint b, int by) {
  return std::abs(a.x() - b.x()) <= by && std::abs(a.y() - b.y()) <= by;
}

}  // namespace

class PaneViewTest : public QObject {
  Q_OBJECT

  test::FakeDesktop desktop_;

  MainWindow* openWindow() { return desktop_.openLiveWindow(); }
  // Gives the pane its picture and waits until it has painted it.
  static void showPicture(VideoCIView* v, int channel) {
    v->setImage(test::testPicture(channel));
    QTRY_VERIFY(v->stats().painted > 0 && v->grab().toImage().pixelColor(v->rect().center()) != QColor(Qt::black));
  }

 private slots:
  void initTestCase() { QVERIFY(desktop_.setUp()); }
  void init() { desktop_.init(); }
  void cleanup() { desktop_.cleanup(); }

  // The picture point under the pointer stays under it while the wheel
  // zooms, the rest is magnified; a drag moves the picture with the
  // pointer; eight times is as far as it goes.
  void wheelZoomsAboutThePointerAndDragPans() {
    Main_Dialog* d = openWindow()->dialog();
    d->setSplitMode(1, 0, 0);
    VideoCIView* v = d->imageView(0);
    showPicture(v, 0);
    const QPoint at(v->width() * 3 / 10, v->height() * 6 / 10), right = at + QPoint(100, 0);
    const QPoint under = pictureShownAt(v, at);
    const int spanBefore = pictureShownAt(v, right).x() - under.x();

    wheel(v, at, 2);  // two notches: 2x
    QCOMPARE(v->zoom().zoom(), 2.0);
    QVERIFY(near(pictureShownAt(v, at), under, 1));
    QVERIFY(std::abs((pictureShownAt(v, right).x() - under.x()) * 2 - spanBefore) <= 2);

    // Dragging 100 px to the left brings the point 100 px to the right under the pointer.
    const QPoint rightNow = pictureShownAt(v, right);
    drag(v, right, QPointF(-100, 0));
    QVERIFY(near(pictureShownAt(v, at), rightNow, 1));
    QCOMPARE(d->getSplitMode(), 1);

    wheel(v, at, 20);
    QCOMPARE(v->zoom().zoom(), 8.0);
    wheel(v, at, -20);
    QVERIFY(!v->isZoomed());
    QCOMPARE(pictureShownAt(v, QPoint(0, 0)), QPoint(0, 0));  // the whole picture again
  }

  // While zoomed a press and release without motion still selects, and a
  // double click still toggles layout 1; the picture does not move.
  void clicksStayClicksWhileZoomed() {
    Main_Dialog* d = openWindow()->dialog();
    VideoCIView* v = d->imageView(5);
    showPicture(v, 5);
    const QPoint at = v->rect().center();
    wheel(v, at, 3);
    const QRectF shown = v->zoom().visible();
    mouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);  // a hand's tremor
    mouse(v, QEvent::MouseButtonRelease, at + QPoint(1, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(d->getSelectChannel(), 5);
    QCOMPARE(v->zoom().visible(), shown);
    QTest::mouseDClick(v, Qt::LeftButton, {}, at);
    QCOMPARE(d->getSplitMode(), 1);
    QCOMPARE(d->getGroupCount(), 5);
  }

  // The inset is drawn in the corner while zoomed, and not otherwise.
  void insetShowsWhileZoomed() {
    Main_Dialog* d = openWindow()->dialog();
    d->setSplitMode(1, 2, 0);
    VideoCIView* v = d->imageView(2);
    showPicture(v, 2);
    const QRectF frame(v->rect());
    wheel(v, QPointF(frame.width() / 4, frame.height() / 4), 4);
    const PaneZoom::Inset inset = v->zoom().inset(frame);
    QVERIFY(!inset.whole.isEmpty());
    // The outline of the part shown, at its left edge (to the pixel the pen lands on).
    const auto outlined = [v, &inset] {
      const QImage painted = v->grab().toImage();
      const int y = static_cast<int>(inset.part.center().y());
      for (int x = static_cast<int>(inset.part.left()) - 2; x <= static_cast<int>(inset.part.left()) + 2; ++x)
        if (painted.pixelColor(x, y) == QColor(255, 220, 0)) return true;
      return false;
    };
    QTRY_VERIFY(outlined());
    v->resetZoom();
    QTRY_VERIFY(!outlined());
  }

  // Esc resets the selected pane; the menu's Reset Zoom the pane it was
  // opened on; a pane taken off the page starts whole when it comes back.
  void zoomResets() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    for (int ch : {2, 3}) {
      showPicture(d->imageView(ch), ch);
      wheel(d->imageView(ch), d->imageView(ch)->rect().center(), 2);
    }
    d->setSelectChannel(3);
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!d->imageView(3)->isZoomed());
    QVERIFY(d->imageView(2)->isZoomed());
    QVERIFY(!w->isFullScreen());

    QMenu* menu = openContextMenu(d->imageView(2));
    QVERIFY(menu);
    item(menu, "paneResetZoom")->trigger();
    menu->close();
    QVERIFY(!d->imageView(2)->isZoomed());
    QCOMPARE(d->getSelectChannel(), 3);

    QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);  // channels 0-3
    wheel(d->imageView(2), d->imageView(2)->rect().center(), 2);
    QVERIFY(d->imageView(2)->isZoomed());
    QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);  // page 1: channel 2 leaves
    QVERIFY(!d->imageView(2)->isVisible());
    QVERIFY(!d->imageView(2)->isZoomed());
  }

  // Off: the picture fills the pane. On: its own aspect with black bars, in
  // every pane, remembered for the next window.
  void keepAspectRatio() {
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    d->setSplitMode(1, 0, 0);
    VideoCIView* v = d->imageView(0);
    showPicture(v, 0);
    const QRectF frame = PaneZoom::frameRect(v->size(), QSizeF(256, 192), true);
    // A point of the bars the picture leaves when it keeps its 4:3.
    const QPoint bar = frame.left() >= 2 ? QPoint(1, v->height() / 2) : QPoint(v->width() / 2, 1);
    QVERIFY(!frame.contains(bar));
    QVERIFY(v->grab().toImage().pixelColor(bar) != QColor(Qt::black));

    QAction* aspect = w->findChild<QAction*>(QStringLiteral("actionKeepAspect"));
    QVERIFY(aspect && !aspect->isChecked());
    aspect->trigger();
    QVERIFY(AppSettings::keepAspect());
    QTRY_COMPARE(v->grab().toImage().pixelColor(bar), QColor(Qt::black));
    QCOMPARE(pictureShownAt(v, frame.topLeft().toPoint() + QPoint(1, 1)), QPoint(0, 0));
    QVERIFY(near(pictureShownAt(v, frame.bottomRight().toPoint() - QPoint(1, 1)), QPoint(255, 191), 1));

    MainWindow* next = openWindow();
    QVERIFY(next->findChild<QAction*>(QStringLiteral("actionKeepAspect"))->isChecked());
    QVERIFY(next->dialog()->imageView(7)->keepAspect());
    aspect->trigger();
    QVERIFY(!AppSettings::keepAspect());
    QVERIFY(!v->keepAspect());
  }

  // The secondary button opens the menu of the pane under the pointer and
  // neither selects it nor changes the layout; its items act on that pane.
  void contextMenuActsOnThePaneUnderThePointer() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(pictures.startsWith(desktop_.home()));
    MainWindow* w = openWindow();
    Main_Dialog* d = w->dialog();
    showPicture(d->imageView(5), 5);

    QMenu* menu = openContextMenu(d->imageView(5));
    QVERIFY(menu);
    QCOMPARE(d->getSelectChannel(), 0);
    QCOMPARE(d->getSplitMode(), 16);
    QVERIFY(!item(menu, "paneReplay")->isEnabled());  // not connected: no DVR time
    QVERIFY(!item(menu, "paneResetZoom")->isEnabled());
    item(menu, "paneSnapshot")->trigger();
    menu->close();
    QCOMPARE(QDir(pictures).entryList(QDir::Files).size(), 1);
    QVERIFY(QDir(pictures).entryList(QDir::Files).first().startsWith(QStringLiteral("CH-6_")));
    QCOMPARE(d->getSelectChannel(), 0);

    // Full screen of that channel, and back to the 16 panes on leaving.
    menu = openContextMenu(d->imageView(5));
    item(menu, "paneFullScreen")->trigger();
    menu->close();
    QTRY_VERIFY(w->isFullScreen());
    QCOMPARE(d->getSplitMode(), 1);
    QCOMPARE(d->getGroupCount(), 5);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w->isFullScreen());
    QCOMPARE(d->getSplitMode(), 16);
    QDir(pictures).removeRecursively();
  }
};

QTEST_MAIN(PaneViewTest)
#include "pane_view_test.moc"
