// vyx-probe --export and --record as a script runs them, against the DVR
// simulator in this process: the JSON report lists every file, each file
// is the MP4 the report says; bad input is refused with the field named
// and the probe's exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "dvrsim.h"
#include "json_flat.h"
#include "probe_process.h"

namespace vyx::probe::test {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t R = 1262599200;  // 2010-01-04 10:00:00

// Port 0 lets the simulator pick a free port, which start returns. The DVR's clock reads two hours
// after R, and its one recording runs for the hour from R.
dvrsim::DvrSimOptions simOptions() {
  dvrsim::DvrSimOptions o;
  o.port = 0;
  o.maxChannel = 2;
  o.width = 352;
  o.height = 240;
  o.fps = 5;
  o.dvrClock = R + 7200;
  o.recordedDays = std::vector<std::int64_t>{};
  o.recordings = {{R, R + 3600}};
  o.cacheDir = scratchDir() + "/clips";
  // Any protocol error the simulator detects becomes a test failure.
  o.onProtocolErrors = [](const std::string& report) { ADD_FAILURE() << report; };
  return o;
}

// The connection options every case shares; each case's mode options follow "--out".
std::vector<std::string> args(int port, const std::string& out, std::vector<std::string> more) {
  std::vector<std::string> a{"--host", "127.0.0.1", "--port", std::to_string(port), "--user", "admin",
                             "--password", "1111", "--dns-server", "127.0.0.1:9", "--out", out};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Removes any earlier contents, so the checks on file paths and on an empty folder see only this
// run.
std::string freshFolder(const std::string& name) {
  const std::string dir = scratchDir() + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ProbeKeep, ExportAndRecordReportEveryFile) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* first;  // the first recorded time, or "" for live
    std::uint64_t frames;  // exactly (export) or at least (record)
  };
  // Export from 10:00:01 to 10:00:05 at 5 fps gives 4 s times 5 = 20 frames per channel, the last
  // at 10:00:04.800, one 200 ms interval before the end. Recording 4 s yields at most 20, and at
  // least 10.
  const Case cases[] = {
      {"export", {"--export", "--from", "2010-01-04 10:00:01", "--to", "2010-01-04 10:00:05", "--channels", "2,1"},
       "2010-01-04 10:00:01.000", 20},
      // The file starts at a key frame (one a second) after a sender report
      // (one a second): at least two of the four seconds.
      {"record", {"--record", "--seconds", "4", "--channels", "1,2"}, "", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshFolder(c.name);
    auto a = args(port, dir, c.options);
    a.push_back("--json");
    // With --json, standard output is the report that is parsed next.
    const ProbeResult r = runProbe(a, std::chrono::seconds(60));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    FlatJson j;
    ASSERT_TRUE(parseFlatJson(r.out, j)) << r.out;
    EXPECT_EQ(j["outcome"], "done");
    EXPECT_EQ(j["exit_code"], "0");
    ASSERT_EQ(j["files.length"], "2") << r.out;
    for (int i = 0; i < 2; ++i) {
      const std::string f = "files." + std::to_string(i) + ".";
      const std::string path = j[f + "path"];
      // rfind with position 0 is a prefix test: folder, host, channel and date must begin the
      // path.
      EXPECT_EQ(path.rfind(dir + "/127.0.0.1_CH" + j[f + "channel"] + "_20100104-", 0), 0u) << path;
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
      EXPECT_GT(st.st_size, std::stoll(j[f + "bytes"])) << "a file holds its frames' bytes and the MP4 boxes";
      EXPECT_EQ(j[f + "ok"], "true");
      // Only the export case has a first time; an empty string marks the live recording.
      if (*c.first) {
        EXPECT_EQ(j[f + "first"], c.first);
        EXPECT_EQ(j[f + "last"], "2010-01-04 10:00:04.800");
        EXPECT_EQ(std::stoull(j[f + "frames"]), c.frames);
      } else {
        EXPECT_GE(std::stoull(j[f + "frames"]), c.frames);
        // A live recording is stamped with the DVR's clock, R + 7200, hence hour 12.
        EXPECT_EQ(j[f + "first"].rfind("2010-01-04 12:", 0), 0u) << "the DVR's clock: " << j[f + "first"];
      }
    }
    // Export asked for "2,1" and recording for "1,2", so the first file's channel shows the
    // requested order was kept.
    EXPECT_EQ(j["files.0.channel"], *c.first ? "2" : "1") << "in the order asked";
    EXPECT_NE(r.err.find("100%"), std::string::npos) << "progress on standard error: " << r.err;
  }
}

// Every case must end with exit status 2 and name its problem on standard error.
TEST(ProbeKeep, BadInputIsRefusedNamingTheField) {
  dvrsim::DvrSim sim(simOptions());
  const int port = sim.start();
  ASSERT_GT(port, 0) << sim.error();
  const std::string dir = freshFolder("bad");
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string message;
  };
  const std::string from = "2010-01-04 10:00:01";
  const Case cases[] = {
      {{"--export", "--from", from, "--to", from, "--channels", "1"}, dir, "--from must be before --to"},
      {{"--export", "--from", from, "--to", "2010-01-04 10:00:02", "--channels", "1,17"}, dir,
       "--channels wants channel numbers 1-16"},
      {{"--export", "--from", from, "--to", "2010-01-04 10:00:02", "--channels", "1"}, dir + "/none",
       "The folder \"" + dir + "/none\" does not exist."},
      {{"--export", "--from", "2010-01-06 10:00:00", "--to", "2010-01-06 10:00:02", "--channels", "1"}, dir,
       "The DVR has no recording on 2010-01-06."},
      {{"--record", "--seconds", "1", "--channels", "3"}, dir, "Channel 3 does not exist: the DVR has 2 channel(s)."},
      {{"--record", "--from", from, "--channels", "1"}, dir, "--from and --to belong to --export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProbeResult r = runProbe(args(port, c.out, c.options), std::chrono::seconds(30));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The missing-folder case points inside dir, but no case may create anything there.
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing half-written";
}

}  // namespace
}  // namespace vyx::probe::test
