// What the window tests against the simulator do alike: find a control of a
// panel by its name, fill the four connection fields and press Connect, read
// the recorded second a pane shows, and list this process's threads by name
// (to see that a session left none).
#pragma once
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <cstdint>
#include <functional>
#include <string>

#include "app/main_dialog.h"
#include "app/video_ci_view.h"
#include "qt_child.h"
#include "test_pattern.h"
#include "thread_names.h"

namespace vyx::test {

inline QPushButton* connectButton(const Main_Dialog* d) {
  return child<QPushButton>(d, "m_connectButton");
}

// Fills the fields with the simulator's address, `port`, ID and password and
// presses Connect.
inline void pressConnect(Main_Dialog* d, int port) {
  child<QLineEdit>(d, "m_textField_IPDNS")->setText(QStringLiteral("127.0.0.1"));
  child<QLineEdit>(d, "m_textField_Port")->setText(QString::number(port));
  child<QLineEdit>(d, "m_textField_ID")->setText(QStringLiteral("admin"));
  child<QLineEdit>(d, "m_textField_Pwd")->setText(QStringLiteral("1111"));
  connectButton(d)->click();
}

// Connects and waits up to `timeoutMs` for the session to be up.
inline bool connectUp(Main_Dialog* d, int port, int timeoutMs) {
  pressConnect(d, port);
  return QTest::qWaitFor([d] { return connectButton(d)->text() == QStringLiteral("Disconnect"); }, timeoutMs);
}

// The recorded second the pane shows (the simulator's test pattern of
// `channel` at `fps`), the one nearest `near`; -1 for none.
inline std::int64_t shownSecond(const VideoCIView* view, int channel, int fps, std::int64_t near) {
  const PictureRef p = view->image();
  if (!p) return -1;
  const auto r =
      testpattern::readPattern(p->bits, p->width, p->height, p->stride, testpattern::PixelLayout::Rgb32);
  if (!r.ok || r.channel != channel) return -1;
  const auto t = testpattern::recordedTime(r, fps, near);
  return t.ok ? t.second : -1;
}

// Names of this process's threads that `wanted` picks.
inline QStringList threadsNamed(const std::function<bool(const std::string&)>& wanted) {
  QStringList names;
  for (const std::string& n : threadNames())
    if (wanted(n)) names << QString::fromStdString(n);
  return names;
}

}  // namespace vyx::test
