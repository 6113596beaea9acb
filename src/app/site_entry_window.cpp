/*
 * Wraps the site book dialog in a QDialog that registers with its host when made. closeEvent and
 * done both funnel into windowShouldClose, whose flag limits the save, unregistering and
 * self-deletion to a single run.
 */
#include "app/site_entry_window.h"

#include <QCloseEvent>

#include "common/log.h"
#include "app/site_entry_dialog.h"
#include "app/site_entry_host.h"
#include "ui_site_entry_window.h"

namespace vyx {

SiteEntryWindow::SiteEntryWindow(SiteEntryHost& host, const QString& folder, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SiteEntryWindow>()), host_(host) {
  ui_->setupUi(this);
  m_dlg = ui_->m_dlg;
  VYX_LOG(Sites, "SiteEntryWindow :: awakeFromNib");
  m_dlg->setParentWindow(this);
  m_dlg->awake(folder);
  host_.setSiteEntryWindow(this);
}

SiteEntryWindow::~SiteEntryWindow() {
  VYX_LOG(Sites, "SiteEntryWindow :: dealloc");
}

void SiteEntryWindow::windowShouldClose() {
  // A second call, from the other of closeEvent and done, would save again and notify the host
  // twice.
  if (closed_) return;
  closed_ = true;
  m_dlg->onClose();
  host_.setSiteEntryWindow(nullptr);
  host_.setSiteEntryOpened(false);
  // deleteLater rather than delete, because the window is still inside its own event handler and
  // modal run.
  deleteLater();
}

void SiteEntryWindow::closeEvent(QCloseEvent* event) {
  windowShouldClose();
  QDialog::closeEvent(event);  // ends the modal run
  event->accept();
}

void SiteEntryWindow::done(int result) {
  windowShouldClose();
  QDialog::done(result);
}

}  // namespace vyx
