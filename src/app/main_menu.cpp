/*
 * Wires the menu commands to the live and playback windows it creates, and routes each panel's
 * entry-button signals to the site book or the browser. openLiveWindow and openSearchWindow build
 * a window, connect its dialog's signals back to this object and keep it in a QPointer list.
 * Entries for deleted windows therefore read as null and are pruned on the next open. A chosen
 * site-book row is buffered by SetEntryInfo and reaches its owner only when
 * setSiteEntryOpened(false) runs.
 */
#include "app/main_menu.h"

#include <QAction>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include "app/instant_replay.h"
#include "app/main_dialog.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "common/log.h"
#include "app/remote_setup_url.h"
#include "app/site_entry_window.h"

namespace vyx {

MainMenu::MainMenu(SessionFactory factory, PlaybackSessionFactory playbackFactory, QObject* parent)
    : QObject(parent),
      factory_(std::move(factory)),
      playbackFactory_(std::move(playbackFactory)),
      siteBookFolder_(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

MainMenu::~MainMenu() {
  // QPointer::data() is null for anything already deleted, and deleting null does nothing, so only
  // windows still alive are deleted here.
  delete m_siteEntryWindow.data();
  for (const QPointer<MainWindow>& w : windows_) delete w.data();
  for (const QPointer<SearchWindow>& w : searchWindows_) delete w.data();
}

void MainMenu::connectEntryButton(Main_Dialog* dlg) {
  // The menu is the connection's context object, so the connection ends when either the dialog or
  // the menu is destroyed.
  connect(dlg, &Main_Dialog::siteEntryRequested, this, [this](Main_Dialog* owner) {
    setSiteEntryOwner(owner);
    setSiteEntryOpened(true);
  });
  connect(dlg, &Main_Dialog::remoteSetupRequested, this, [this](const RemoteSetupRequest& r) {
    OpenRemoteSetupDevType(r.deviceType, r.address, r.webPort, r.name);
  });
}

MainWindow* MainMenu::openLiveWindow() {
  auto* window = new MainWindow(*this, factory_);
  connectEntryButton(window->dialog());
  // Search: a playback window on the same DVR.
  connect(window->dialog(), &Main_Dialog::searchRequested, this,
          [this](const QString& address, const QString& port, const QString& id, const QString& password) {
            // openSearchWindow returns null without a playback factory; the fields are copied only
            // when a window was actually made.
            if (SearchWindow* w = openSearchWindow()) w->dialog()->setConnInfo(address, port, id, password);
          });
  connect(window->dialog(), &Main_Dialog::replayRequested, this, &MainMenu::openReplay);
  // Pruning before each append keeps the list from collecting dead entries as windows open and
  // close.
  windows_.removeAll(nullptr);  // forget the windows already deleted
  windows_.append(window);
  window->show();
  return window;
}

SearchWindow* MainMenu::openSearchWindow() {
  if (!playbackFactory_) return nullptr;
  auto* window = new SearchWindow(*this, playbackFactory_);
  connectEntryButton(window->dialog());
  searchWindows_.removeAll(nullptr);
  searchWindows_.append(window);
  window->show();
  return window;
}

SearchWindow* MainMenu::openReplay(const ReplayRequest& r) {
  SearchWindow* w = openSearchWindow();
  if (!w) return nullptr;
  w->dialog()->setConnInfo(r.address, r.port, r.id, r.password);
  (new InstantReplay(*w->dialog(), r.channel, r.time))->start();
  return w;
}

QList<SearchWindow*> MainMenu::searchWindows() const {
  QList<SearchWindow*> alive;
  // Only the result skips dead windows; the stored list itself is not pruned here.
  for (const QPointer<SearchWindow>& w : searchWindows_)
    if (w) alive.append(w.data());
  return alive;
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
  openSearchWindow();
}

void MainMenu::setPlaybackSessionFactory(PlaybackSessionFactory factory) {
  playbackFactory_ = std::move(factory);
  emit menuValidationChanged();
}

bool MainMenu::validateMenuItem(const QAction* item) const {
  const QString name = item->objectName();
  // Matching is by objectName, so any other name, including an empty one, counts as enabled. For
  // example, "actionSearch" with an empty factory gives false.
  if (name == QLatin1String("actionSearch") || name == QLatin1String("actionPlayback"))
    return static_cast<bool>(playbackFactory_);
  return true;
}

void MainMenu::setSiteEntryOpened(bool opened) {
  if (opened) {
    // A second true while the book exists creates nothing, but it still sets the open flag.
    if (!m_siteEntryWindow) new SiteEntryWindow(*this, siteBookFolder_);  // registers itself
  } else if (isSelected_ && siteEntryOwner_) {
    siteEntryOwner_->setConnInfo(ipDns_, port_, id_, password_);
    siteEntryOwner_ = nullptr;
    isSelected_ = false;
  }
  m_isSiteEntryOpen = opened;
}

void MainMenu::SetEntryInfo(const QStringList& entry) {
  isSelected_ = true;
  // QStringList::value gives an empty string past the end, so a row with fewer than five entries
  // leaves the remaining fields empty.
  name_ = entry.value(0);
  ipDns_ = entry.value(1);
  port_ = entry.value(2);
  id_ = entry.value(3);
  password_ = entry.value(4);
}

void MainMenu::setSiteEntryWindow(SiteEntryWindow* window) {
  m_siteEntryWindow = window;
}

void MainMenu::OpenRemoteSetupDevType(int devType, const QString& ipDns, int webPort, const QString& name) {
  // The request is stored before the address is checked, so it is kept even when no valid address
  // can be built.
  remoteSetupDevType_ = devType;
  remoteSetupIpDns_ = ipDns;
  remoteSetupWebPort_ = webPort;
  remoteSetupName_ = name;
  const QUrl url = remoteSetupUrl(devType, ipDns, webPort);
  if (!url.isValid()) {
    VYX_LOG(App, "remote setup: no setup page address for '%s'", ipDns.toUtf8().constData());
    return;
  }
  VYX_LOG(App, "%s", url.toString().toUtf8().constData());
  // A failed open is only logged, with the fixed code -1.
  if (!urlOpener_(url)) VYX_LOG(App, "%s: err:%d", "MainMenu::OpenRemoteSetupDevType", -1);
}

}  // namespace vyx
