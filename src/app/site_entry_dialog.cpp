/*
 * Builds the site book's table: the controller serves as the table view's model, and a cell
 * delegate edits the cells. awake() loads the book and gives the controller the window it runs in.
 * onClose() commits any open cell edit before the controller saves. The select button passes the
 * controller's result row to the parent window's host and then closes that window.
 */
#include "app/site_entry_dialog.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QTableView>

#include "common/log.h"
#include "app/site_entry_cell_delegate.h"
#include "app/site_entry_controller.h"
#include "app/site_entry_host.h"
#include "app/site_entry_window.h"
#include "ui_site_entry_dialog.h"

namespace vyx {

SiteEntryDialog::SiteEntryDialog(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SiteEntryDialog>()) {
  ui_->setupUi(this);
  m_tableViewController = new SiteEntryController(this);
  m_tableViewController->setTableView(ui_->m_tableView);
  ui_->m_tableView->setModel(m_tableViewController);
  ui_->m_tableView->setItemDelegate(new SiteEntryCellDelegate(ui_->m_tableView));
  ui_->m_tableView->horizontalHeader()->setStretchLastSection(true);
}

SiteEntryDialog::~SiteEntryDialog() = default;

QTableView* SiteEntryDialog::tableView() const {
  return ui_->m_tableView;
}

void SiteEntryDialog::awake(const QString& folder) {
  m_tableViewController->awake(folder);
  // window() is the top-level widget holding this one; qobject_cast yields nullptr when that
  // widget is not a QDialog.
  m_tableViewController->setWindow(qobject_cast<QDialog*>(window()));
  VYX_LOG(Sites, "SiteEntryDialog :: awakeFromNib");
}

void SiteEntryDialog::onClose() {
  // A cell still in its editor (the window closed from its title bar) keeps
  // what was typed: the editor hands its value in as it would on Return.
  QTableView* table = ui_->m_tableView;
  if (QWidget* editor = table->indexWidget(table->currentIndex()))
    emit table->itemDelegate()->commitData(editor);
  m_tableViewController->onClose();
}

void SiteEntryDialog::onSelectButtonPressed() {
  const QStringList entry = m_tableViewController->getEntryResult();
  // m_parent is a QPointer, so it reads null once the window has been destroyed; the row is then
  // dropped and nothing closes.
  if (!m_parent) return;
  m_parent->host().SetEntryInfo(entry);
  // close() runs the window's closeEvent, which saves the book and reports the close to the host.
  m_parent->close();
}

}  // namespace vyx
