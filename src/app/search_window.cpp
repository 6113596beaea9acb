#include "app/search_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/search_dialog.h"
#include "common/log.h"

namespace vyx {

SearchWindow::SearchWindow(MainMenu& menu, const PlaybackSessionFactory& factory, QWidget* parent)
    : MainWindow(menu, parent) {
  setWindowTitle(QStringLiteral("VYX Client - Playback"));
  resize(1100, 760);
  m_dlg = new SearchDialog(factory, this);
  setPanel(m_dlg);
  // Playback: the panel's keys, also the window's own so they work while
  // the menu bar is hidden.
  QMenu* playback = menuBar()->addMenu(QStringLiteral("&Playback"));
  playback->setObjectName(QStringLiteral("menuPlayback"));
  m_dlg->keys()->fillMenu(*playback);
  // File > Export Video…, before the window items.
  auto* exportVideo = new QAction(QStringLiteral("Export Video…"), this);
  exportVideo->setObjectName(QStringLiteral("actionExportVideo"));
  connect(exportVideo, &QAction::triggered, m_dlg, &SearchDialog::openExportDialog);
  if (QMenu* file = findChild<QMenu*>(QStringLiteral("menuFile")))
    file->insertAction(findChild<QAction*>(QStringLiteral("actionClose")), exportVideo);
  addActions(m_dlg->keys()->actions());
  VYX_LOG(App, "searh window awakeFromNib");
}

void SearchWindow::windowShouldClose() {
  VYX_LOG(App, "search window Should Close");
  m_dlg->hide();
  m_dlg->reset();
}

}  // namespace vyx
