// SiteEntryDialog: the content of the site book window: the table of sites
// (m_tableView, whose data source is m_tableViewController) and the select
// button. Selecting hands the selected row to the application menu and
// closes the window; the window's close saves the book through onClose().
// Main thread only.
#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/site_entry_window.h"

class QTableView;

namespace Ui {
class SiteEntryDialog;
}

namespace vyx {

class SiteEntryController;

class SiteEntryDialog : public QWidget {
  Q_OBJECT

 public:
  explicit SiteEntryDialog(QWidget* parent = nullptr);
  ~SiteEntryDialog() override;

  // Reads the book from `folder` and gives the controller the window to run
  // modally (this dialog's window).
  void awake(const QString& folder);
  // Saves the book, with the value of a cell still being edited.
  void onClose();

  SiteEntryController* tableViewController() const { return m_tableViewController; }
  QTableView* tableView() const;
  SiteEntryWindow* parentWindow() const { return m_parent; }
  void setParentWindow(SiteEntryWindow* window) { m_parent = window; }

 public slots:
  // Hands the selected row (or five empty texts) to the menu, then closes
  // the window as its close button would.
  void onSelectButtonPressed();

 private:
  std::unique_ptr<Ui::SiteEntryDialog> ui_;
  SiteEntryController* m_tableViewController = nullptr;  // child
  QPointer<SiteEntryWindow> m_parent;
};

}  // namespace vyx
