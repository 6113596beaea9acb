// vyx-client's options: help, version, the smoke-test quit, Qt's own options,
// and the usage errors with exit code 2.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

// One command line to check: the arguments after the program name, the expected exit code (nullopt
// when the program should keep running), whether the message goes to standard error, text the
// output must contain, and the expected quit-after seconds (0 when none is given).
struct Case {
  QStringList args;  // after the program name
  std::optional<int> exit;
  bool toStdErr;
  const char* outputHas;
  int quitAfter;
};

TEST(CommandLine, Options) {
  const Case cases[] = {
      {{}, std::nullopt, false, "", 0},
      {{"--help"}, 0, false, "--quit-after <seconds>", 0},
      {{"-h"}, 0, false, "Usage: vyx-client [options]", 0},
      {{"--version"}, 0, false, "vyx-client " VYX_VERSION "\n", 0},
      {{"-v"}, 0, false, "vyx-client " VYX_VERSION, 0},
      {{"--quit-after", "3"}, std::nullopt, false, "", 3},
      {{"-platform", "offscreen", "--style=fusion", "-reverse"}, std::nullopt, false, "", 0},
      {{"--bogus"}, 2, true, "vyx-client: Unknown option 'bogus'.\nTry 'vyx-client --help'", 0},
      {{"-x"}, 2, true, "Unknown option 'x'", 0},
      {{"file.txt"}, 2, true, "unexpected argument 'file.txt'", 0},
      {{"--quit-after"}, 2, true, "Missing value after '--quit-after'", 0},
      {{"--quit-after", "soon"}, 2, true, "--quit-after needs a whole number", 0},
      {{"--quit-after", "0"}, 2, true, "--quit-after needs a whole number", 0},
  };
  // Every row also checks that the output never mentions "platform", so help does not list Qt's
  // own options.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    // The program name is put in front so the arguments start where they would in a real argv.
    const CommandLine cl(QStringList{QStringLiteral("vyx-client")} + c.args);
    EXPECT_EQ(cl.exitCode(), c.exit);
    EXPECT_EQ(cl.toStdErr(), c.toStdErr);
    // On failure, the whole output is printed so a wrong message can be seen in full.
    EXPECT_TRUE(cl.output().contains(QString::fromUtf8(c.outputHas))) << cl.output().toStdString();
    EXPECT_EQ(cl.quitAfterSeconds(), c.quitAfter);
    // Help is not padded with hidden Qt options.
    EXPECT_FALSE(cl.output().contains(QStringLiteral("platform")));
  }
}

}  // namespace
}  // namespace vyx
