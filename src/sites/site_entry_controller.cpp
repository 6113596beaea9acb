/*
 * Serves the site book to a Qt table view as a QAbstractTableModel over a SiteBookModel. awake()
 * takes the data folder, reloads the book inside a model reset and starts a timer. When the timer
 * fires, the window is run modally. onClose() writes the book back to the path derived from the
 * folder. With no folder, the book starts empty and is never saved. Cell edits go through setData
 * into SiteBookModel::setCell. getEntryResult() turns the view's selected row into the five texts
 * of that entry.
 */
#include "sites/site_entry_controller.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

#include "common/log.h"
#include "sites/site_book_file.h"

namespace vyx {

SiteEntryController::SiteEntryController(QObject* parent) : QAbstractTableModel(parent) {
  m_timer = new QTimer(this);
  // The slot stops the timer first, so each start() leads to one modal run after kModalStartMs.
  m_timer->setInterval(kModalStartMs);
  connect(m_timer, &QTimer::timeout, this, &SiteEntryController::runModalTimerProc);
}

SiteEntryController::~SiteEntryController() = default;

void SiteEntryController::awake(const QString& folder) {
  VYX_LOG(Sites, "SiteEntryController :: awakeFromNib");
  m_folder = folder;
  // The reset brackets the reload so that attached views refetch all 100 x 5 cells instead of
  // keeping stale ones.
  beginResetModel();
  onOpen();
  endResetModel();
  m_timer->start();
}

void SiteEntryController::onOpen() {
  VYX_LOG(Sites, "onOpen");
  // Emptied before the read, so an empty folder, or a read that fills nothing, leaves an all-empty
  // book.
  m_data.clear();
  if (m_folder.isEmpty()) return;  // no data folder: an empty book
  site_book_read(getAppPath().toStdString(), m_data);
}

void SiteEntryController::onClose() {
  if (m_folder.isEmpty()) {
    VYX_LOG(Sites, "site book: no data folder; not saved");
    return;
  }
  site_book_write(getAppPath().toStdString(), m_data);
}

QString SiteEntryController::getAppPath() const {
  return QString::fromStdString(site_book_path(m_folder.toStdString()));
}

QStringList SiteEntryController::getEntryResult() const {
  int row = -1;
  // Without a view or a selection model, the row stays -1 and entryResult gives five empty texts.
  if (m_tableView && m_tableView->selectionModel()) {
    const QModelIndexList selected = m_tableView->selectionModel()->selectedIndexes();
    // Only the row of the first selected index is used; its column does not matter.
    if (!selected.isEmpty()) row = selected.first().row();
  }
  QStringList entry;
  for (const std::string& v : m_data.entryResult(row)) entry << QString::fromStdString(v);
  return entry;
}

void SiteEntryController::runModalTimerProc() {
  m_timer->stop();
  // exec() runs a nested event loop in which this object can be deleted; the QPointer turns null
  // if that happens.
  QPointer<SiteEntryController> self(this);
  if (QDialog* window = m_window) {
    VYX_LOG(Sites, "run Modal");
    window->exec();
  }
  if (!self) return;  // the window, and this controller with it, is gone
  // Cleared only if the controller still exists, once the modal loop has returned.
  m_window = nullptr;
}

int SiteEntryController::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children, as QAbstractTableModel expects.
  return parent.isValid() ? 0 : m_data.rowCount();
}

int SiteEntryController::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : SiteBookModel::kColumns;
}

QVariant SiteEntryController::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Display shows the masked password, while EditRole below hands the editor the real text.
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_data.displayValue(index.row(), index.column()));
  if (role == Qt::EditRole) return QString::fromStdString(m_data.cell(index.row(), index.column()));
  return {};
}

QVariant SiteEntryController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < SiteBookModel::kColumns) {
    // The range check above makes the unsigned cast and the array index safe for any section.
    const std::string_view name = SiteBookModel::columnNames()[static_cast<unsigned>(section)];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool SiteEntryController::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // A value holding TAB or CR LF is refused here, and the view keeps the old cell.
  if (!m_data.setCell(index.row(), index.column(), value.toString().toStdString())) return false;
  // Both roles are named because the display text of a password cell derives from its edit text.
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags SiteEntryController::flags(const QModelIndex& index) const {
  // Every valid cell is editable, the password column included.
  return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

}  // namespace vyx
