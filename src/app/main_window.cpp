/*
 * Builds the window's menus and toolbar from the form, connects each item to the application menu,
 * and installs a viewer panel, either at construction or later through setPanel() from a subclass.
 * Items get their enabled states from MainMenu at startup, each time File opens and whenever
 * MainMenu signals a change. A close hides and resets the panel, accepts the close at once, and
 * defers deleting the window until the panel's session reports its end, or deletes it at once when
 * no session runs. setPanel() must have run before any close, since closing uses m_dlg.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>

#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "common/log.h"
#include "ui_window.h"

namespace vyx {

// The delegated constructor builds the form and connections first, so the panel created here can
// rely on them.
MainWindow::MainWindow(MainMenu& menu, const SessionFactory& factory, QWidget* parent)
    : MainWindow(menu, parent) {
  setPanel(new Main_Dialog(factory, this));
}

MainWindow::MainWindow(MainMenu& menu, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::Window>()), menu_(menu) {
  ui_->setupUi(this);

  // The toolbar items sit at its right end.
  auto* space = new QWidget(ui_->toolbar);
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ui_->toolbar->insertWidget(ui_->actionPlayback, space);
  ui_->actionPlayback->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  ui_->actionLive->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));

  // Live and Playback are toolbar twins of New and Search: each pair calls the same MainMenu slot.
  connect(ui_->actionNew, &QAction::triggered, &menu_, &MainMenu::newWindow);
  connect(ui_->actionLive, &QAction::triggered, &menu_, &MainMenu::newWindow);
  connect(ui_->actionSearch, &QAction::triggered, &menu_, &MainMenu::search);
  connect(ui_->actionPlayback, &QAction::triggered, &menu_, &MainMenu::search);
  connect(ui_->actionClose, &QAction::triggered, this, &QWidget::close);
  connect(ui_->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
  // Refreshing when File opens keeps menu items current; the signal connection also covers toolbar
  // items, which have no menu to open.
  connect(ui_->menuFile, &QMenu::aboutToShow, this, &MainWindow::validateItems);
  connect(&menu_, &MainMenu::menuValidationChanged, this, &MainWindow::validateItems);
  validateItems();
}

void MainWindow::setPanel(Main_Dialog* dlg) {
  m_dlg = dlg;
  setCentralWidget(m_dlg);
  // DesktopActions takes both the window and the panel, so it can only be built once m_dlg is set.
  desktop_ = new DesktopActions(*this, *m_dlg);
  // The window's first size is its smallest.
  setMinimumSize(size());
}

MainWindow::~MainWindow() = default;

void MainWindow::validateItems() {
  // Only the actions listed here are revalidated; one left out would keep whatever state it last
  // had.
  for (QAction* a : {ui_->actionNew, ui_->actionSearch, ui_->actionClose, ui_->actionQuit,
                     ui_->actionPlayback, ui_->actionLive})
    a->setEnabled(menu_.validateMenuItem(a));
}

void MainWindow::windowShouldClose() {
  VYX_LOG(App, "window Should Close");
  m_dlg->hide();
  m_dlg->reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  windowShouldClose();
  event->accept();
  // deleteLater, not delete, because this runs inside the window's own event. UniqueConnection
  // keeps a second close during a running session from connecting deleteLater twice.
  if (m_dlg->sessionRunning())
    connect(m_dlg, &Main_Dialog::sessionEnded, this, &QObject::deleteLater, Qt::UniqueConnection);
  else
    deleteLater();
}

}  // namespace vyx
