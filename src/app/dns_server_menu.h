// DnsServerMenu: Options > DNS Server of every window. It picks who resolves
// the DVR's name, and the DDNS service's, for every session started from then
// on, live and playback, in every window:
// - "Default Server (<the built-in public server>)": the client's own
//   resolver with its built-in servers (the DDNS provider's names go to the
//   provider's server);
// - "System Resolver": the operating system's (its hosts file and servers);
// - "Other Server...": one server the user types, a dotted IPv4 address,
//   asked for every name; anything else is refused with an alert naming the
//   field, and the earlier choice stays.
// No choice falls back to another resolver. The choice is remembered
// (AppSettings) and read again whenever the menu opens, since another window
// may have changed it.
//
// Main thread only; a child of the window it serves.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/main_dialog.h"

class QAction;
class QActionGroup;
class QMenu;

namespace vyx {

class DnsServerMenu : public QObject {
  Q_OBJECT

 public:
  // Asks for the server's address, starting from `current`; none when the
  // user cancels. Tests replace the dialog.
  using AddressPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;

  // Adds the "DNS Server" submenu to `options`.
  DnsServerMenu(QMenu& options, QWidget& window);

  void setAddressPrompt(AddressPrompt prompt) { prompt_ = std::move(prompt); }
  void setAlertFunction(AlertFunction alert) { alert_ = std::move(alert); }
  QMenu* menu() const { return menu_; }
  QAction* defaultItem() const { return default_; }
  QAction* systemItem() const { return system_; }
  QAction* addressItem() const { return address_; }

 private:
  void askForAddress();
  // Check marks and the address item's text from the remembered choice.
  void refresh();

  QWidget& window_;
  QMenu* menu_ = nullptr;
  QActionGroup* group_ = nullptr;
  QAction* default_ = nullptr;
  QAction* system_ = nullptr;
  QAction* address_ = nullptr;
  AddressPrompt prompt_;
  AlertFunction alert_;
};

}  // namespace vyx
