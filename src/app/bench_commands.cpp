/*
 * Drives the benchmarks' windows from a command file. poll() reads newly appended bytes, splits
 * them into complete lines and passes each to run(), which dispatches on the first word and
 * reports success through the say callback. driven_ starts as the live window; replay() switches
 * it to the newly opened playback window and hands that window to watch so its panes are the ones
 * counted.
 */
#include "app/bench_commands.h"

#include <QApplication>
#include <QPushButton>

#include "app/desktop_actions.h"
#include "app/main_dialog.h"
#include "app/search_dialog.h"
#include "app/search_window.h"
#include "app/video_ci_view.h"

namespace vyx {
namespace {
constexpr int kPanes = 16;
}  // namespace

BenchCommands::BenchCommands(const char* path, MainWindow* live, std::function<void(const QByteArray&)> say,
                             std::function<void(QWidget*)> watch)
    : file_(QString::fromLocal8Bit(path)), live_(live), driven_(live), say_(std::move(say)), watch_(std::move(watch)) {}

void BenchCommands::poll() {
  // The file is opened lazily; if it does not exist yet, this poll does nothing and the next one
  // tries again.
  if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
  pending_ += file_.readAll();
  for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
    const QByteArray command = pending_.left(end).trimmed();
    // A trailing partial line stays in pending_: with "play\nla" buffered, "play" runs and "la"
    // waits for its newline.
    pending_.remove(0, end + 1);
    // Blank lines are dropped without an echo.
    if (command.isEmpty()) continue;
    say_("did " + command + (run(command) ? " 1" : " 0"));
  }
}

bool BenchCommands::run(const QByteArray& command) {
  const QList<QByteArray> words = command.split(' ');
  const QByteArray& verb = words.first();
  // A missing or non-numeric argument becomes 0.
  const int arg = words.size() > 1 ? words[1].toInt() : 0;
  // quit works even after the driven window has gone.
  if (verb == "quit") {
    QApplication::closeAllWindows();
    return true;
  }
  // driven_ is a QPointer, so once that window is deleted every verb but quit answers false.
  if (!driven_) return false;
  Main_Dialog* panel = driven_->dialog();
  if (verb == "layout") return click(QStringLiteral("m_split_%1").arg(arg));
  if (verb == "snapshot") {
    // A snapshot needs a channel in 0 to 15 whose pane exists and holds a picture.
    if (arg < 0 || arg >= kPanes || !panel->imageView(arg) || !panel->imageView(arg)->image()) return false;
    driven_->desktopActions()->saveSnapshot(arg);
    return true;
  }
  if (verb == "replay") return replay(arg);
  if (verb == "close-live") {
    // Closing the live window is refused while it is still the window being driven, that is,
    // before a replay.
    if (!live_ || live_ == driven_) return false;
    live_->close();
    return true;
  }
  if (verb == "play") return click(QStringLiteral("m_playButton"));
  if (verb == "ff") return click(QStringLiteral("m_ffButton"));
  if (verb == "rew") return click(QStringLiteral("m_rewButton"));
  if (verb == "step+") return click(QStringLiteral("m_fowardFrameButton"));
  if (verb == "step-") return click(QStringLiteral("m_reverseFrameButton"));
  return false;
}

// Presses a button of the driven window, as a click would: only an enabled
// one does anything.
bool BenchCommands::click(const QString& name) {
  auto* b = driven_->findChild<QPushButton*>(name);
  if (!b || !b->isEnabled()) return false;
  b->click();
  return true;
}

// The live panel's instant replay opens a playback window (MainMenu) that
// plays; it becomes the driven window, its panes the counted ones.
bool BenchCommands::replay(int channel) {
  if (!live_ || driven_ != live_ || !live_->dialog()->canReplay()) return false;
  // The playback window is found by comparing top-level windows before and after the request,
  // which relies on requestReplay creating it before returning.
  const QWidgetList before = QApplication::topLevelWidgets();
  live_->dialog()->requestReplay(channel);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* search = qobject_cast<SearchWindow*>(w);
    if (!search || before.contains(w)) continue;
    driven_ = search;
    watch_(search);
    QObject::connect(search->dialog(), &SearchDialog::sessionReady, search, [say = say_] { say("replaying"); });
    return true;
  }
  return false;
}

}  // namespace vyx
