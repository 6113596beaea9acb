// MainMenu: the application's menu commands and the meeting point of the live
// windows. `new:` (newWindow) opens a further, independent live window with
// its own panel and session; `search:` (search) opens a playback window
// (SearchWindow) with a session of the playback factory, and its items stay
// disabled while the menu has none (validateMenuItem). A live panel's Search
// button opens a playback window with that panel's four connection fields;
// its instant replay opens one that connects and plays the moment asked
// for (InstantReplay).
//
// The menu keeps track of the live and playback windows it opened; a closed
// window deletes itself once its session has ended, and the menu deletes
// those still left when it goes (at application exit), each waiting for its
// session's threads.
//
// It is also where a panel's entry button leads. The site-book face opens the
// site book (setSiteEntryOpened) for that panel, the SiteEntryOwner; a row
// chosen there is kept (SetEntryInfo) and, when the book closes, delivered to
// the owner's setConnInfo (which ignores it while connected). "Remote Setup"
// opens the DVR's setup page in the default browser (OpenRemoteSetupDevType)
// and remembers the request in the four remoteSetup properties.
//
// Main thread only.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/main_dialog.h"
#include "app/playback_session_factory.h"
#include "app/session_factory.h"
#include "app/site_entry_host.h"
#include "app/site_entry_window.h"

class QAction;
class QUrl;

namespace vyx {

class MainWindow;
class SearchWindow;

class MainMenu : public QObject, public SiteEntryHost {
  Q_OBJECT

 public:
  // Opens a web address in the user's browser; false when that failed.
  // Tests replace it to record the address instead of launching a browser.
  using UrlOpener = std::function<bool(const QUrl& url)>;

  explicit MainMenu(SessionFactory factory, PlaybackSessionFactory playbackFactory = {},
                    QObject* parent = nullptr);
  ~MainMenu() override;

  // Opens and shows a live window (the first one at start, and `new:`).
  MainWindow* openLiveWindow();
  // Live windows opened by this menu that still exist (closed ones may linger
  // until their sessions have ended).
  QList<MainWindow*> windows() const;

  // Opens and shows a playback window; nullptr without a playback factory.
  SearchWindow* openSearchWindow();
  // Playback windows opened by this menu that still exist.
  QList<SearchWindow*> searchWindows() const;
  // Opens a playback window on the request's DVR that connects and plays its
  // channel from its time; nullptr without a playback factory.
  SearchWindow* openReplay(const ReplayRequest& request);
  // The sessions of the playback windows; an empty factory disables the
  // playback items.
  void setPlaybackSessionFactory(PlaybackSessionFactory factory);
  // Whether a menu or toolbar item of a window is enabled: the playback
  // items ("actionSearch", "actionPlayback") need a playback factory, every
  // other item is always enabled.
  bool validateMenuItem(const QAction* item) const;

  // ---- Site book (SiteEntryHost) ----
  // true: opens the site book window unless one is open (it runs modally 0.1
  // second later). false: the book has closed; a chosen row goes to the
  // owner's setConnInfo (address, port, ID, password), then owner and choice
  // are cleared. Either way isSiteEntryOpened() becomes `opened`.
  void setSiteEntryOpened(bool opened) override;
  // Keeps a chosen row (five texts in column order) until the book closes.
  void SetEntryInfo(const QStringList& entry) override;
  void setSiteEntryWindow(SiteEntryWindow* window) override;
  bool isSiteEntryOpened() const { return m_isSiteEntryOpen; }
  SiteEntryWindow* siteEntryWindow() const { return m_siteEntryWindow; }
  bool IsSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }
  Main_Dialog* SiteEntryOwner() const { return siteEntryOwner_; }
  void setSiteEntryOwner(Main_Dialog* owner) { siteEntryOwner_ = owner; }
  const QString& Name() const { return name_; }
  void setName(const QString& v) { name_ = v; }
  const QString& IPDNS() const { return ipDns_; }
  void setIPDNS(const QString& v) { ipDns_ = v; }
  const QString& Port() const { return port_; }
  void setPort(const QString& v) { port_ = v; }
  const QString& ID() const { return id_; }
  void setID(const QString& v) { id_ = v; }
  const QString& Password() const { return password_; }
  void setPassword(const QString& v) { password_ = v; }
  // The folder of the site book file: the application data folder, or the
  // one set here (tests use a folder of their own).
  const QString& siteBookFolder() const { return siteBookFolder_; }
  void setSiteBookFolder(const QString& folder) { siteBookFolder_ = folder; }

  // ---- Remote setup ----
  // Remembers the request, builds the setup page's address from the device
  // type (remote_setup_url.h) and opens it in the browser. An address that
  // cannot be built, or a browser that does not open, is logged only.
  void OpenRemoteSetupDevType(int devType, const QString& ipDns, int webPort, const QString& name);
  int remoteSetupDevType() const { return remoteSetupDevType_; }
  void setRemoteSetupDevType(int v) { remoteSetupDevType_ = v; }
  const QString& remoteSetupIpDns() const { return remoteSetupIpDns_; }
  void setRemoteSetupIpDns(const QString& v) { remoteSetupIpDns_ = v; }
  int remoteSetupWebPort() const { return remoteSetupWebPort_; }
  void setRemoteSetupWebPort(int v) { remoteSetupWebPort_ = v; }
  const QString& remoteSetupName() const { return remoteSetupName_; }
  void setRemoteSetupName(const QString& v) { remoteSetupName_ = v; }
  void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

 public slots:
  void newWindow();
  void search();

 signals:
  // validateMenuItem() may now answer differently.
  void menuValidationChanged();

 private:
  // The entry button of a panel: the site book, or remote setup.
  void connectEntryButton(Main_Dialog* dlg);

  SessionFactory factory_;
  PlaybackSessionFactory playbackFactory_;
  QList<QPointer<MainWindow>> windows_;
  QList<QPointer<SearchWindow>> searchWindows_;

  bool m_isSiteEntryOpen = false;
  QPointer<SiteEntryWindow> m_siteEntryWindow;
  bool isSelected_ = false;
  QPointer<Main_Dialog> siteEntryOwner_;
  QString name_, ipDns_, port_, id_, password_;
  QString siteBookFolder_;

  int remoteSetupDevType_ = 0;
  QString remoteSetupIpDns_;
  int remoteSetupWebPort_ = 0;
  QString remoteSetupName_;
  UrlOpener urlOpener_;
};

}  // namespace vyx
