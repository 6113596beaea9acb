/*
 * Parses the arguments once, in the constructor, with QCommandLineParser, and leaves the outcome
 * in members the caller reads afterwards: either an exit code with the text to print and its
 * stream, or the playback and quit-after settings for a run. Qt's window-system options are
 * registered but hidden, so the parser accepts them instead of reporting them as unknown; their
 * values are not used here. The checks run in a fixed order: parse errors, stray positional
 * arguments, help, version, then the run options, so help wins when both -h and -v are given.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

namespace vyx {

namespace {

// Qt's window-system options taking a value, and those without one; Qt reads
// them itself when the application object is made.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "style",
                                       "stylesheet", "qwindowgeometry", "qwindowtitle", "qwindowicon",
                                       "display", "geometry", "title", "session", "name"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

CommandLine::CommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Live pictures, PTZ control and playback for DVRs of up to sixteen camera channels."));
  // ParseAsLongOptions reads a single-dash word such as -platform as the long option platform,
  // which is how Qt's own options are written; -hv becomes one unknown option, not -h and -v.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show these options and exit."));
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                     QStringLiteral("Quit by itself after <seconds> (for smoke tests)."),
                                     QStringLiteral("seconds"));
  const QCommandLineOption playback(QStringLiteral("playback"),
                                    QStringLiteral("Open a playback window instead of a live window."));
  parser.addOptions({help, version, playback, quitAfter});
  for (const char* name : kQtValueOptions) {
    // Each of these takes a value, so in "-style fusion" the word fusion is consumed by the option
    // rather than left as a positional argument, which would be rejected below.
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption o(QString::fromLatin1(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }

  const QString program = QStringLiteral("vyx-client");
  const QString hint = QStringLiteral("Try '%1 --help' for the options.\n").arg(program);
  // Records the usage outcome: exit code 2, and "vyx-client: <message>" plus the --help hint, sent
  // to standard error.
  auto usageError = [&](const QString& message) {
    exitCode_ = kUsageError;
    toStdErr_ = true;
    output_ = QStringLiteral("%1: %2\n").arg(program, message) + hint;
  };

  if (!parser.parse(arguments)) {
    usageError(parser.errorText());
    return;
  }
  if (!parser.positionalArguments().isEmpty()) {
    usageError(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    return;
  }
  if (parser.isSet(help)) {
    exitCode_ = 0;
    output_ = parser.helpText().replace(QStringLiteral("<executable_name>"), program);
    return;
  }
  if (parser.isSet(version)) {
    exitCode_ = 0;
    output_ = QStringLiteral("%1 %2\n").arg(program, QStringLiteral(VYX_VERSION));
    return;
  }
  playback_ = parser.isSet(playback);
  // toInt fails on text such as 2.5 (ok false, value 0), and 0 or a negative number fails the
  // range check; either way the usage error is set.
  if (parser.isSet(quitAfter)) {
    bool ok = false;
    quitAfter_ = parser.value(quitAfter).toInt(&ok);
    if (!ok || quitAfter_ <= 0) usageError(QStringLiteral("--quit-after needs a whole number of seconds above 0."));
  }
}

}  // namespace vyx
