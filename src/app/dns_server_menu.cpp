#include "app/dns_server_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>

#include "app/app_settings.h"
#include "common/log.h"
#include "common/settings.h"

namespace vyx {

namespace {

std::optional<QString> promptForAddress(QWidget* parent, const QString& current) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, QStringLiteral("DNS Server"),
                                             QStringLiteral("Address of the DNS server to ask for every name:"),
                                             QLineEdit::Normal, current, &ok);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace

DnsServerMenu::DnsServerMenu(QMenu& options, QWidget& window)
    : QObject(&window), window_(window), prompt_(promptForAddress), alert_(showModalAlert) {
  menu_ = options.addMenu(QStringLiteral("DNS Server"));
  menu_->setObjectName(QStringLiteral("menuDnsServer"));
  group_ = new QActionGroup(menu_);
  default_ = menu_->addAction(QStringLiteral("Default Server (%1)").arg(QString::fromUtf8(settings::kPublicDnsServer)));
  system_ = menu_->addAction(QStringLiteral("System Resolver"));
  address_ = menu_->addAction(QString());
  for (QAction* a : {default_, system_, address_}) {
    a->setCheckable(true);
    group_->addAction(a);
  }
  connect(default_, &QAction::triggered, this, [this] {
    DnsServerChoice c = AppSettings::dnsServer();
    c.kind = DnsServerChoice::Kind::Default;
    AppSettings::setDnsServer(c);
    refresh();
  });
  connect(system_, &QAction::triggered, this, [this] {
    DnsServerChoice c = AppSettings::dnsServer();
    c.kind = DnsServerChoice::Kind::System;
    AppSettings::setDnsServer(c);
    refresh();
  });
  connect(address_, &QAction::triggered, this, &DnsServerMenu::askForAddress);
  // Another window may have changed the choice.
  connect(&options, &QMenu::aboutToShow, this, &DnsServerMenu::refresh);
  connect(menu_, &QMenu::aboutToShow, this, &DnsServerMenu::refresh);
  refresh();
}

void DnsServerMenu::askForAddress() {
  DnsServerChoice c = AppSettings::dnsServer();
  const std::optional<QString> typed = prompt_(&window_, c.address);
  if (typed) {
    const QString address = typed->trimmed();
    if (isDottedIpv4(address)) {
      c.kind = DnsServerChoice::Kind::Address;
      c.address = address;
      AppSettings::setDnsServer(c);
      VYX_LOG(App, "DNS server: %s", address.toUtf8().constData());
    } else {
      alert_(&window_, QStringLiteral("DNS Server - Address"),
             QStringLiteral("The DNS server's address must be a dotted IPv4 address such as 192.0.2.53, not "
                            "\"%1\".")
                 .arg(address));
    }
  }
  refresh();  // a cancelled or refused address leaves the earlier choice checked
}

void DnsServerMenu::refresh() {
  const DnsServerChoice c = AppSettings::dnsServer();
  address_->setText(c.address.isEmpty() ? QStringLiteral("Other Server...")
                                        : QStringLiteral("Other Server (%1)...").arg(c.address));
  switch (c.kind) {
    case DnsServerChoice::Kind::Default: default_->setChecked(true); break;
    case DnsServerChoice::Kind::System: system_->setChecked(true); break;
    case DnsServerChoice::Kind::Address: address_->setChecked(true); break;
  }
}

}  // namespace vyx
