/*
 * Serves the site book as a flat table model and runs its editing window modally. awake() builds
 * the store from the folder, reloads the cells inside a model reset and starts the timer whose
 * first tick runs the window given by setWindow(); onClose() saves through the same store.
 * setData() passes only storable values to the SiteBookModel and records whether any cell really
 * changed, which onClose() hands to the store.
 */
#include "app/site_entry_controller.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

#include "common/log.h"

namespace vyx {

SiteEntryController::SiteEntryController(QObject* parent) : QAbstractTableModel(parent) {
  m_timer = new QTimer(this);
  // The timer repeats; runModalTimerProc() stops it at its first tick, so the window runs once per
  // awake().
  m_timer->setInterval(kModalStartMs);
  connect(m_timer, &QTimer::timeout, this, &SiteEntryController::runModalTimerProc);
}

SiteEntryController::~SiteEntryController() = default;

void SiteEntryController::awake(const QString& folder) {
  VYX_LOG(Sites, "SiteEntryController :: awakeFromNib");
  m_folder = folder;
  // Dropping the old store first means an empty folder leaves none, and onClose() then saves
  // nothing.
  m_store.reset();
  if (!m_folder.isEmpty()) m_store.emplace(getAppPath().toStdString());
  // The reset around onOpen() makes attached views drop and re-read every row.
  beginResetModel();
  onOpen();
  endResetModel();
  m_timer->start();
}

void SiteEntryController::onOpen() {
  VYX_LOG(Sites, "onOpen");
  m_data.clear();
  m_edited = false;
  if (m_store) m_store->load(m_data);  // no data folder: an empty book
}

void SiteEntryController::onClose() {
  if (!m_store) {
    VYX_LOG(Sites, "site book: no data folder; not saved");
    return;
  }
  m_store->save(m_data, m_edited);
}

QString SiteEntryController::getAppPath() const {
  return QString::fromStdString(site_book_path(m_folder.toStdString()));
}

QStringList SiteEntryController::getEntryResult() const {
  int row = -1;
  if (m_tableView && m_tableView->selectionModel()) {
    const QModelIndexList selected = m_tableView->selectionModel()->selectedIndexes();
    // With several cells selected, the first selected index picks the row; row stays -1 when
    // nothing is selected.
    if (!selected.isEmpty()) row = selected.first().row();
  }
  QStringList entry;
  for (const std::string& v : m_data.entryResult(row)) entry << QString::fromStdString(v);
  return entry;
}

void SiteEntryController::runModalTimerProc() {
  m_timer->stop();
  // Guards the members touched after exec(), whose nested event loop may delete this object.
  QPointer<SiteEntryController> self(this);
  if (QDialog* window = m_window) {
    VYX_LOG(Sites, "run Modal");
    window->exec();
  }
  if (!self) return;  // the window, and this controller with it, is gone
  m_window = nullptr;
}

int SiteEntryController::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_data.rowCount();
}

int SiteEntryController::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : SiteBookModel::kColumns;
}

QVariant SiteEntryController::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_data.displayValue(index.row(), index.column()));
  if (role == Qt::EditRole) return QString::fromStdString(m_data.cell(index.row(), index.column()));
  return {};
}

QVariant SiteEntryController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < SiteBookModel::kColumns) {
    const std::string_view name = SiteBookModel::columnNames()[static_cast<unsigned>(section)];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool SiteEntryController::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  std::string text = value.toString().toStdString();
  if (!SiteBookModel::isEditableValue(text)) return false;
  // Compared before the move; m_edited stays set once any edit changed a value, so writing a cell
  // back unchanged does not count.
  const bool changed = text != m_data.cell(index.row(), index.column());
  if (!m_data.setCell(index.row(), index.column(), std::move(text))) return false;
  m_edited = m_edited || changed;
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags SiteEntryController::flags(const QModelIndex& index) const {
  // Every valid cell is editable, the password column included.
  return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

}  // namespace vyx
