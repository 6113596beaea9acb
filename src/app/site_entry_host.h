// SiteEntryHost: what the site book window needs from the application menu
// that opened it. The menu (MainMenu) keeps the book's open state and carries
// the chosen row back to the viewer panel that asked for the book; the window
// registers with it, hands it the chosen row and tells it when it closes.
// Main thread only.
#pragma once
#include <QStringList>

namespace vyx {

class SiteEntryWindow;

class SiteEntryHost {
 public:
  // A row was chosen with the select button: its five texts in column order
  // ("Name", "IP/DNS", "Port", "ID", "Password"), the password in clear.
  virtual void SetEntryInfo(const QStringList& entry) = 0;
  // The open site book window, or nullptr once it has closed.
  virtual void setSiteEntryWindow(SiteEntryWindow* window) = 0;
  // true opens the book; false reports it closed (and delivers a chosen row).
  virtual void setSiteEntryOpened(bool opened) = 0;

 protected:
  ~SiteEntryHost() = default;
};

}  // namespace vyx
