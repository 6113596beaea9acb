/*
 * Drives a playback window on the Qt event loop. when() polls a condition every 100 ms and runs
 * the next step once the condition holds. playNewestRecordedDay uses it to chain the steps:
 * Connect, wait for a highlighted day, click the newest one, wait for Go to be enabled, type the
 * time, press Go. whenPlaying waits the same way for pictures, and zoomPane sends one synthetic
 * wheel event.
 */
#include "playback_shot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <functional>

#include "app/calenda_ctrl.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"

namespace vyx::shot {

namespace {

constexpr int kPollMs = 100;

// Calls `then` once `ready` holds, looking every 0.1 s.
void when(QObject* context, std::function<bool()> ready, std::function<void()> then) {
  // The timer is parented to context, and the slot is bound to context, so polling ends if context
  // goes away.
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, context, [poll, ready = std::move(ready), then = std::move(then)] {
    if (!ready()) return;
    poll->stop();
    // deleteLater, not delete, because this runs inside the timer's own timeout; stopping first
    // ensures `then` runs only once.
    poll->deleteLater();
    then();
  });
  poll->start(kPollMs);
}

// A press and release at the middle of a calendar cell (the calendar's own
// coordinates run from the bottom left).
void clickCell(CalendaCtrl* cal, const CalendaItem& item) {
  const QRectF r = item.ItemRect();
  // Flips y: a cell centred at y = 20 in a 300-pixel-high calendar is clicked at widget y = 280.
  const QPointF at(r.center().x(), cal->height() - r.center().y());
  const QPointF global = cal->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(cal, &press);
  QApplication::sendEvent(cal, &release);
}

const CalendaItem* newestHighlightedDay(CalendaCtrl* cal) {
  const CalendaItem* newest = nullptr;
  // Scans items 0 to 41. The highest DayOfMonth among highlighted items wins, and on a tie the
  // earlier cell is kept.
  for (int i = 0; i < 42; ++i) {
    const CalendaItem& it = cal->item(i);
    if (it.Highlight() && (!newest || it.DayOfMonth() > newest->DayOfMonth())) newest = &it;
  }
  return newest;
}

}  // namespace

void playNewestRecordedDay(SearchWindow* window, const QString& playAt) {
  SearchDialog* d = window->dialog();
  auto* connectButton = d->findChild<QPushButton*>(QStringLiteral("m_connectButton"));
  auto* go = d->findChild<QPushButton*>(QStringLiteral("m_goBackButton"));
  CalendaCtrl* cal = d->calendar();
  // The calendar is highlighted only some time after Connect, hence the poll that follows.
  connectButton->click();
  when(
      d, [cal] { return newestHighlightedDay(cal) != nullptr; },
      [=] {
        // Searched again rather than kept from the check, since the check returns only a bool.
        const CalendaItem* day = newestHighlightedDay(cal);
        std::printf("playing day %d of %04d-%02d from %s\n", day->DayOfMonth(), cal->getSelectedYear(),
                    cal->getSelectedMonth(), qPrintable(playAt));
        clickCell(cal, *day);
        when(
            d, [go] { return go->isEnabled(); },
            [=] {
              // Missing parts become "0": "10:30" types hour 10, minute 30, second 0.
              const QStringList hms = playAt.split(QLatin1Char(':'));
              const char* fields[] = {"m_textField_Hour", "m_textField_Minute", "m_textField_Second"};
              for (int i = 0; i < 3; ++i)
                d->findChild<QLineEdit*>(QLatin1String(fields[i]))->setText(hms.value(i, QStringLiteral("0")));
              go->click();
            });
      });
}

void whenPlaying(SearchWindow* window, std::function<void()> then) {
  SearchDialog* d = window->dialog();
  when(
      d,
      [d] {
        for (int ch = 0; ch < SearchDialog::kChannels; ++ch)
          if (d->imageView(ch)->isVisible() && !d->imageView(ch)->image()) return false;
        return true;
      },
      std::move(then));
}

void zoomPane(SearchWindow* window, int channel) {
  VideoCIView* v = window->dialog()->imageView(channel);
  const QPointF at(2, 2);  // the label stays in the corner, larger
  // An angle delta of 3 * 120 is three standard wheel notches, given at (2, 2) near the pane's
  // top-left corner.
  QWheelEvent wheel(at, v->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(v, &wheel);
}

}  // namespace vyx::shot
