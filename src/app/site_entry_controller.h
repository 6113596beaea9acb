// SiteEntryController: the data source of the site book table, and the
// reader and writer of the site book file ("siteEntry.kti", see
// site_book_file.h). It wraps a SiteBookModel: 100 rows and the five columns
// "Name", "IP/DNS", "Port", "ID", "Password" (also the header texts). The
// table shows a password as one '*' per character; editing works on the real
// value. An edit is one line: values holding a TAB, CR or LF are refused
// (setData answers false, the cell keeps its value). A lone CR or LF read
// from the file stays in its cell and is saved back.
//
// Life: awake() reads the file into the cells and starts m_timer; at its
// first tick (0.1 second later) runModalTimerProc() runs the window given by
// setWindow() modally. onClose() writes the cells back to the file, but not
// over a file that could not be read unless a cell was changed (SiteBookStore).
//
// Main thread only.
#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <optional>

#include "sites/site_book_model.h"
#include "sites/site_book_store.h"

class QTimer;

namespace vyx {

class SiteEntryController : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The delay between opening the book and its modal run.
  static constexpr int kModalStartMs = 100;

  explicit SiteEntryController(QObject* parent = nullptr);
  ~SiteEntryController() override;

  // Reads the book from the file in `folder` (the application data folder,
  // or a test's own), refills the table and starts the modal start timer.
  // An empty folder (none known) gives an empty book that is never saved.
  void awake(const QString& folder);
  // Reads the file into the cells; a missing, unreadable or undecodable file
  // leaves every cell empty.
  void onOpen();
  // Writes the cells to the file (mode 0600), unless the file could not be
  // read and no cell was changed. A failed save is logged only.
  void onClose();
  // The file's full path, creating its folder (0700) first if needed.
  QString getAppPath() const;
  // The five cells of the table's selected row in column order, password in
  // clear; five empty texts when no row is selected. Logs "Selected Row : %d".
  QStringList getEntryResult() const;

  void setTableView(QTableView* view) { m_tableView = view; }
  QDialog* Window() const { return m_window; }
  void setWindow(QDialog* window) { m_window = window; }
  const SiteBookModel& book() const { return m_data; }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 public slots:
  // The modal start: runs Window() modally (returns when the run ends), then
  // forgets it. The timer stops before the run, since Qt timers keep firing
  // inside a nested event loop.
  void runModalTimerProc();

 private:
  QString m_folder;
  std::optional<SiteBookStore> m_store;  // none without a data folder
  SiteBookModel m_data;
  bool m_edited = false;  // a cell was changed since onOpen()
  QPointer<QTableView> m_tableView;
  QPointer<QDialog> m_window;
  QTimer* m_timer = nullptr;  // child, repeating
};

}  // namespace vyx
