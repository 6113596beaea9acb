/*
 * Adds the desktop window's menus and keys around a viewer panel and carries them out on it. File
 * gains a snapshot item and, when the panel offers replay, replay and record items; View gains
 * full screen, zoom reset, aspect, overlays and layouts; Options gains reconnection and the DNS
 * server menu. Settings from AppSettings are applied to the panel as the items are built, and
 * written back when they are toggled. Entering full screen remembers the margins, minimum size and
 * maximized state that leaving restores, and a window close leaves full screen before the geometry
 * is saved.
 */
#include "app/desktop_actions.h"

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <utility>

#include "app/app_settings.h"
#include "app/dns_server_menu.h"
#include "app/main_dialog.h"
#include "app/pane_menu.h"
#include "app/record_actions.h"
#include "app/snapshot.h"
#include "app/pane_overlays.h"
#include "app/video_ci_view.h"
#include "common/log.h"

namespace vyx {

namespace {

template <class T>
T* named(const QObject& parent, const char* name) {
  return parent.findChild<T*>(QLatin1String(name));
}

}  // namespace

DesktopActions::DesktopActions(QMainWindow& window, Main_Dialog& panel)
    : QObject(&window), window_(window), panel_(panel) {
  // File > Save Snapshot, before the window items.
  auto* snapshot = new QAction(QStringLiteral("Save Snapshot"), &window_);
  snapshot->setObjectName(QStringLiteral("actionSnapshot"));
  snapshot->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  connect(snapshot, &QAction::triggered, this, [this] { saveSnapshot(); });
  // Without menuFile no File items are added; the snapshot still gets its key through
  // window_.addActions below.
  if (QMenu* file = named<QMenu>(window_, "menuFile")) {
    QAction* close = named<QAction>(window_, "actionClose");
    // insertAction puts each item above Close; if actionClose is absent (null), it appends to the
    // end instead.
    file->insertAction(close, snapshot);
    if (panel_.offersReplay()) {
      addReplay(file, close);
      record_ = new RecordActions(window_, panel_, this);
      file->insertAction(close, record_->action());
      file->insertAction(close, record_->allShownAction());
    }
    file->insertSeparator(close);
  }

  // View: full screen and the layouts. Each action is also the window's own,
  // so its key works while the menu bar is hidden.
  QMenu* view = window_.menuBar()->addMenu(QStringLiteral("&View"));
  fullScreen_a_ = view->addAction(QStringLiteral("Full Screen"));
  fullScreen_a_->setObjectName(QStringLiteral("actionFullScreen"));
  fullScreen_a_->setCheckable(true);
  fullScreen_a_->setShortcut(QKeySequence(Qt::Key_F11));
  connect(fullScreen_a_, &QAction::toggled, this, &DesktopActions::setFullScreen);
  escape_a_ = view->addAction(QStringLiteral("Reset Zoom"));
  escape_a_->setObjectName(QStringLiteral("actionResetZoom"));
  escape_a_->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(escape_a_, &QAction::triggered, this, &DesktopActions::escape);
  QAction* aspect = view->addAction(QStringLiteral("Keep Aspect Ratio"));
  aspect->setObjectName(QStringLiteral("actionKeepAspect"));
  aspect->setCheckable(true);
  aspect->setChecked(AppSettings::keepAspect());
  // The panel takes the saved aspect setting at once, before any toggle.
  panel_.setKeepAspect(aspect->isChecked());
  connect(aspect, &QAction::toggled, this, [this](bool on) {
    AppSettings::setKeepAspect(on);
    panel_.setKeepAspect(on);
  });
  addOverlayItems(view);
  view->addSeparator();
  addLayoutKey(view, 1, "Ctrl+1");
  addLayoutKey(view, 4, "Ctrl+4");
  addLayoutKey(view, 9, "Ctrl+9");
  addLayoutKey(view, 10, "Ctrl+0");
  addLayoutKey(view, 16, "Ctrl+6");
  // addOverlayItems, called above, is what sets streamInfo_a_, so it must run before this line.
  window_.addActions({snapshot, fullScreen_a_, escape_a_, streamInfo_a_});

  paneMenu_ = new PaneMenu(*this, panel_);
  connect(&panel_, &Main_Dialog::paneMenuRequested, paneMenu_, &PaneMenu::popup);

  QMenu* options = window_.menuBar()->addMenu(QStringLiteral("&Options"));
  QAction* reconnect = options->addAction(QStringLiteral("Reconnect Automatically"));
  reconnect->setObjectName(QStringLiteral("actionReconnect"));
  reconnect->setCheckable(true);
  reconnect->setChecked(AppSettings::reconnect());
  connect(reconnect, &QAction::toggled, this, [](bool on) { AppSettings::setReconnect(on); });
  // Another window may have changed it.
  connect(options, &QMenu::aboutToShow, reconnect, [reconnect] { reconnect->setChecked(AppSettings::reconnect()); });
  dnsServer_ = new DnsServerMenu(*options, window_);

  // The fields of the last Connect (the password field keeps its own text).
  if (const auto last = AppSettings::lastConnection()) {
    // The saved connection holds only address, port and ID, so the password comes from the panel's
    // own field.
    const QLineEdit* pwd = named<QLineEdit>(panel_, "m_textField_Pwd");
    panel_.setConnInfo(last->address, last->port, last->id, pwd ? pwd->text() : QString());
  }
  // Each session start stores its address, port and ID; the constructor above reads them back into
  // a new panel.
  connect(&panel_, &Main_Dialog::sessionStarting, this,
          [](const QString& address, const QString& port, const QString& id) {
            AppSettings::setLastConnection({address, port, id});
          });

  window_.installEventFilter(this);
}

void DesktopActions::addOverlayItems(QMenu* view) {
  PaneOverlays* overlays = panel_.overlays();
  QAction* badges = view->addAction(QStringLiteral("Status Badges"));
  badges->setObjectName(QStringLiteral("actionStatusBadges"));
  badges->setCheckable(true);
  badges->setChecked(AppSettings::statusBadges());
  overlays->setBadgesShown(badges->isChecked());
  connect(badges, &QAction::toggled, this, [overlays](bool on) {
    AppSettings::setStatusBadges(on);
    overlays->setBadgesShown(on);
  });
  streamInfo_a_ = view->addAction(QStringLiteral("Stream Info"));
  streamInfo_a_->setObjectName(QStringLiteral("actionStreamInfo"));
  streamInfo_a_->setCheckable(true);
  streamInfo_a_->setShortcut(QKeySequence(Qt::Key_I));
  connect(streamInfo_a_, &QAction::toggled, overlays, &PaneOverlays::setStreamInfoShown);
}

void DesktopActions::addLayoutKey(QMenu* menu, int mode, const char* key) {
  // Layout items exist only for the m_split_<mode> buttons the form has. Triggering one clicks
  // that button, so the layout change goes through the panel's own handler.
  QPushButton* button = named<QPushButton>(panel_, qPrintable(QStringLiteral("m_split_%1").arg(mode)));
  if (!button) return;
  QAction* a = menu->addAction(mode == 1 ? QStringLiteral("1 Pane") : QStringLiteral("%1 Panes").arg(mode));
  a->setObjectName(QStringLiteral("actionLayout%1").arg(mode));
  a->setShortcut(QKeySequence(QString::fromLatin1(key)));
  connect(a, &QAction::triggered, button, &QPushButton::click);
  window_.addAction(a);
}

void DesktopActions::addReplay(QMenu* file, QAction* before) {
  auto* replay = new QAction(QStringLiteral("Replay last 30 s"), &window_);
  replay->setObjectName(QStringLiteral("actionReplay"));
  replay->setShortcut(QKeySequence(Qt::Key_R));
  replay->setEnabled(panel_.canReplay());
  connect(&panel_, &Main_Dialog::replayAvailabilityChanged, replay, &QAction::setEnabled);
  // Replays the channel that is selected when the key or item is used.
  connect(replay, &QAction::triggered, this, [this] { panel_.requestReplay(panel_.getSelectChannel()); });
  file->insertAction(before, replay);
  window_.addAction(replay);
}

bool DesktopActions::restoreWindowGeometry(QMainWindow& window) {
  const QByteArray geometry = AppSettings::windowGeometry();
  // An empty stored geometry returns false without touching the window.
  return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void DesktopActions::saveSnapshot() {
  saveSnapshot(panel_.getSelectChannel());
}

void DesktopActions::saveSnapshot(int ch) {
  const VideoCIView* view = panel_.imageView(ch);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A channel without an image view passes a null image; the result message is still logged and
  // shown.
  const SnapshotResult r = Snapshot::save(view ? view->image() : nullptr, ch, panel_.dvrClock(), folder);
  VYX_LOG(App, "snapshot: %s", r.message.toUtf8().constData());
  panel_.showNotice(r.message);
}

// Full screen hides everything but the panel's video box; the box's resize
// lays the grid out again.
void DesktopActions::setFullScreen(bool on) {
  // A call with the current state does nothing, so the close filter can call setFullScreen(false)
  // every time.
  if (on == fullScreen_) return;
  fullScreen_ = on;
  QWidget* controls = named<QWidget>(panel_, "controls");
  QToolBar* toolbar = named<QToolBar>(window_, "toolbar");
  if (on) {
    // Saved on entry, because leaving full screen must choose between showMaximized and
    // showNormal.
    wasMaximized_ = window_.isMaximized();
    panelMargins_ = panel_.layout()->contentsMargins();
    panel_.layout()->setContentsMargins(0, 0, 0, 0);
    // A screen smaller than the window's smallest size still gets filled.
    minimumSize_ = window_.minimumSize();
    window_.setMinimumSize(0, 0);
  } else {
    panel_.layout()->setContentsMargins(panelMargins_);
    window_.setMinimumSize(minimumSize_);
    // std::exchange clears the flag in every case. The grid comes back only when
    // showChannelFullScreen switched to layout 1 and the panel is still in it; getGroupCount is
    // the channel shown in layout 1.
    if (std::exchange(singleForFullScreen_, false) && panel_.getSplitMode() == 1)
      panel_.toggleSingleChannel(panel_.getGroupCount());
  }
  window_.menuBar()->setVisible(!on);
  if (toolbar) toolbar->setVisible(!on);
  if (controls) controls->setVisible(!on);
  {
    // Keeps the item checked to match when the change came from elsewhere, without emitting
    // toggled.
    const QSignalBlocker block(fullScreen_a_);
    fullScreen_a_->setChecked(on);
  }
  if (on)
    window_.showFullScreen();
  else if (wasMaximized_)
    window_.showMaximized();
  else
    window_.showNormal();  // the window system brings the old place back
}

void DesktopActions::showChannelFullScreen(int channel) {
  // When already in layout 1, that channel stays and no return is remembered. Otherwise the panel
  // switches to the channel, and leaving full screen switches it back.
  if (panel_.getSplitMode() != 1) {
    panel_.toggleSingleChannel(channel);
    singleForFullScreen_ = true;
  }
  setFullScreen(true);
}

void DesktopActions::escape() {
  VideoCIView* view = panel_.imageView(panel_.getSelectChannel());
  // Each Escape press undoes one thing: first the selected view's zoom, then full screen.
  if (view && view->isZoomed())
    view->resetZoom();
  else if (fullScreen_)
    setFullScreen(false);
}

bool DesktopActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close) {
    // Full screen is left first, restoring the margins, minimum size and bars, and then the
    // geometry is saved; the base filter returns false, so the close still proceeds.
    setFullScreen(false);
    AppSettings::setWindowGeometry(window_.saveGeometry());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vyx
