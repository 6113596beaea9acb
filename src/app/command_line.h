// CommandLine: the options of vyx-client, read before the application object
// exists (so --help and --version need no display):
//   -h, --help            the options, to standard output, exit 0
//   -v, --version         "vyx-client <version>", exit 0
//   --playback            open a playback window first, not a live window
//   --quit-after <s>      quit by itself after s seconds (smoke tests)
// Qt's own window-system options (-platform, -style, -geometry, ...) are
// accepted and left to Qt. Anything else is an error: a message naming it and
// the hint to --help on standard error, exit code 2.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace vyx {

class CommandLine {
 public:
  static constexpr int kUsageError = 2;

  // Reads `arguments` (the program name first).
  explicit CommandLine(const QStringList& arguments);

  // Set when the program should end at once with this code; output() holds
  // what to print and toStdErr() where.
  std::optional<int> exitCode() const { return exitCode_; }
  const QString& output() const { return output_; }
  bool toStdErr() const { return toStdErr_; }
  // Seconds after which the client quits by itself; 0: never.
  int quitAfterSeconds() const { return quitAfter_; }
  // The first window is a playback window.
  bool playback() const { return playback_; }

 private:
  std::optional<int> exitCode_;
  QString output_;
  bool toStdErr_ = false;
  int quitAfter_ = 0;
  bool playback_ = false;
};

}  // namespace vyx
