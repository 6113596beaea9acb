// MainWindow: a live window. It holds one viewer panel (m_dlg), the File menu
// of the application menu (MainMenu) and the toolbar with the "Playback" and
// "Live" items.
//
// Closing it hides the panel and resets it (the session is asked to stop and
// the close returns at once); the window object itself is deleted once the
// panel's session has reported the end of its teardown, so nothing of the
// window goes while session threads may still use it.
//
// Main thread only.
#pragma once
#include <QMainWindow>
#include <memory>

#include "app/session_factory.h"

namespace Ui {
class Window;
}

namespace vyx {

class DesktopActions;
class Main_Dialog;
class MainMenu;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(MainMenu& menu, const SessionFactory& factory, QWidget* parent = nullptr);
  ~MainWindow() override;

  Main_Dialog* dialog() const { return m_dlg; }
  // Snapshot, full screen, layout keys, remembered settings.
  DesktopActions* desktopActions() const { return desktop_; }
  // Enables each menu and toolbar item as the application menu says.
  void validateItems();

 protected:
  // A window for a panel of another kind (the playback window): menus and
  // toolbar only; the subclass gives its panel with setPanel().
  MainWindow(MainMenu& menu, QWidget* parent);
  // Makes `dlg` (a child of this window) the window's panel.
  void setPanel(Main_Dialog* dlg);
  void closeEvent(QCloseEvent* event) override;
  // Hides and resets the panel; the window always closes.
  virtual void windowShouldClose();

 private:
  std::unique_ptr<Ui::Window> ui_;
  MainMenu& menu_;
  Main_Dialog* m_dlg = nullptr;  // child widget, owned by the window
  DesktopActions* desktop_ = nullptr;  // child object
};

}  // namespace vyx
