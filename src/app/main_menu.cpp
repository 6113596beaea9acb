#include "app/main_menu.h"

#include <QAction>

#include "app/main_window.h"
#include "common/log.h"

namespace vyx {

MainMenu::MainMenu(SessionFactory factory, QObject* parent) : QObject(parent), factory_(std::move(factory)) {}

MainMenu::~MainMenu() {
  for (const QPointer<MainWindow>& w : windows_) delete w.data();
}

MainWindow* MainMenu::openLiveWindow() {
  auto* window = new MainWindow(*this, factory_);
  windows_.removeAll(nullptr);  // forget the windows already deleted
  windows_.append(window);
  window->show();
  return window;
}

QList<MainWindow*> MainMenu::windows() const {
  QList<MainWindow*> alive;
  for (const QPointer<MainWindow>& w : windows_)
    if (w) alive.append(w.data());
  return alive;
}

void MainMenu::newWindow() {
  VYX_LOG(App, "New Window");
  openLiveWindow();
}

void MainMenu::search() {
  VYX_LOG(App, "Search Window");
  if (playbackOpener_) playbackOpener_();
}

void MainMenu::setPlaybackOpener(PlaybackOpener opener) {
  playbackOpener_ = std::move(opener);
  emit menuValidationChanged();
}

bool MainMenu::validateMenuItem(const QAction* item) const {
  const QString name = item->objectName();
  if (name == QLatin1String("actionSearch") || name == QLatin1String("actionPlayback"))
    return static_cast<bool>(playbackOpener_);
  return true;
}

}  // namespace vyx
