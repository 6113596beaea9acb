// SearchWindow: a playback window. It holds one playback panel (m_dlg, a
// SearchDialog) with the same File menu and toolbar as a live window, and a
// Playback menu with the panel's keys (PlaybackKeys). Closing
// it hides the panel and resets it (the playback session is asked to stop and
// the close returns at once); the window is deleted once the session has
// reported the end of its teardown. Main thread only.
#pragma once
#include "app/main_window.h"
#include "app/playback_session_factory.h"

namespace vyx {

class SearchDialog;

class SearchWindow : public MainWindow {
  Q_OBJECT

 public:
  SearchWindow(MainMenu& menu, const PlaybackSessionFactory& factory, QWidget* parent = nullptr);

  SearchDialog* dialog() const { return m_dlg; }

 protected:
  void windowShouldClose() override;

 private:
  SearchDialog* m_dlg = nullptr;  // child widget, owned by the window
};

}  // namespace vyx
