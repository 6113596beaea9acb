// SiteEntryWindow: the site book window. It holds the SiteEntryDialog
// (m_dlg) with the table and the select button, registers with the
// application menu (its SiteEntryHost) when it is made, and runs modally from
// the controller's modal start, 0.1 second after it was made.
//
// Closing it in any way (close button, Escape, the select button) runs
// windowShouldClose() once: the book is saved, the window unregisters, the
// menu hears that the book is closed (and delivers a chosen row), the modal
// run ends and the window deletes itself (deleteLater).
//
// Main thread only. The host must outlive the window, or delete it first.
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class SiteEntryWindow;
}

namespace vyx {

class SiteEntryDialog;
class SiteEntryHost;

class SiteEntryWindow : public QDialog {
  Q_OBJECT

 public:
  // Reads the book from the file in `folder` and registers with `host`.
  SiteEntryWindow(SiteEntryHost& host, const QString& folder, QWidget* parent = nullptr);
  ~SiteEntryWindow() override;

  SiteEntryDialog* dialog() const { return m_dlg; }
  SiteEntryHost& host() const { return host_; }

  // QDialog: every way of ending the dialog closes the book.
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Saves, unregisters, tells the host the book is closed and gives up the
  // window; runs once.
  void windowShouldClose();

  std::unique_ptr<Ui::SiteEntryWindow> ui_;
  SiteEntryHost& host_;
  SiteEntryDialog* m_dlg = nullptr;  // child, from the layout
  bool closed_ = false;
};

}  // namespace vyx
