/*
 * Builds a new QMenu for one channel on each request. The menu is parented to the panel and
 * deleted when it closes. Each item captures the channel and forwards to DesktopActions, the
 * panel, RecordActions or the channel's view. Replay appears only when the panel offers it, and
 * Record only when DesktopActions has RecordActions. Enabled and checked states are read once, at
 * build time, so they show the state at the moment the menu opens.
 */
#include "app/pane_menu.h"

#include <QAction>
#include <QMenu>

#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/record_actions.h"
#include "app/video_ci_view.h"

namespace vyx {

PaneMenu::PaneMenu(DesktopActions& actions, Main_Dialog& panel)
    : QObject(&actions), actions_(actions), panel_(panel) {}

QMenu* PaneMenu::build(int channel) {
  auto* menu = new QMenu(&panel_);
  menu->setObjectName(QStringLiteral("paneMenu"));
  // Because each popup makes a fresh menu, deleting it on close keeps menus from piling up under
  // the panel.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [menu](const QString& text, const char* name) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };

  connect(add(QStringLiteral("Save Snapshot"), "paneSnapshot"), &QAction::triggered, &actions_,
          [this, channel] { actions_.saveSnapshot(channel); });
  if (panel_.offersReplay()) {
    QAction* replay = add(QStringLiteral("Replay last 30 s"), "paneReplay");
    replay->setEnabled(panel_.canReplay());
    connect(replay, &QAction::triggered, &panel_, [this, channel] { panel_.requestReplay(channel); });
  }
  if (RecordActions* record = actions_.recordActions()) {
    QAction* rec = add(QStringLiteral("Record"), "paneRecord");
    rec->setCheckable(true);
    // Read once: a recording that starts or stops while the menu is open does not update the check
    // mark.
    rec->setChecked(record->recording(channel));
    connect(rec, &QAction::triggered, record, [record, channel] { record->toggle(channel); });
  }
  menu->addSeparator();
  QAction* reset = add(QStringLiteral("Reset Zoom"), "paneResetZoom");
  VideoCIView* view = panel_.imageView(channel);
  // With no view for the channel the item stays disabled and is never connected.
  reset->setEnabled(view && view->isZoomed());
  if (view) connect(reset, &QAction::triggered, view, &VideoCIView::resetZoom);
  QAction* full = add(QStringLiteral("Full Screen"), "paneFullScreen");
  full->setCheckable(true);
  full->setChecked(actions_.isFullScreen());
  // triggered(bool) carries the new check state: checking shows this channel full screen, and
  // unchecking while full screen leaves it.
  connect(full, &QAction::triggered, &actions_, [this, channel](bool on) {
    if (on)
      actions_.showChannelFullScreen(channel);
    else
      actions_.setFullScreen(false);
  });
  return menu;
}

void PaneMenu::popup(int channel, const QPoint& globalPos) {
  build(channel)->popup(globalPos);
}

}  // namespace vyx
