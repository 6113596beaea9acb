// When a live panel reconnects by itself and after how long: scripted series
// of session events and the waits they give.
#include "app/reconnect_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vyx {
namespace {

// One event of a script: "up" (the session is connected), "user" (the user
// ended it), "cancel" (the user stopped a wait), or an end text of a session
// that ended on its own. `wait` is what the policy must answer to an end.
struct Step {
  std::string event;
  std::optional<int> wait;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

void run(const Script& script) {
  ReconnectPolicy policy;
  int i = 0;
  for (const Step& s : script.steps) {
    SCOPED_TRACE(std::string(script.name) + ", step " + std::to_string(i++) + " " + s.event);
    if (s.event == "up") {
      policy.connected();
    } else if (s.event == "cancel") {
      policy.cancel();
    } else {
      EXPECT_EQ(policy.sessionEnded(s.event == "user", s.event), s.wait);
    }
  }
}

constexpr std::nullopt_t kNone = std::nullopt;

TEST(ReconnectPolicy, WaitsOfASeries) {
  const Script scripts[] = {
      {"lost, then every attempt fails",
       {{"up"},
        {"Disconnected", 2},
        {"Connection Failed", 4},
        {"Connection Failed", 8},
        {"Disconnected", 16},
        {"Connection Failed", 30},
        {"Connection Failed", 30}}},
      {"an attempt that connects starts over",
       {{"up"}, {"Disconnected", 2}, {"Connection Failed", 4}, {"up"}, {"Disconnected", 2}}},
      {"a first connection that fails is not retried", {{"Connection Failed", kNone}, {"Disconnected", kNone}}},
      {"the user's end never reconnects", {{"up"}, {"user", kNone}, {"Connection Failed", kNone}}},
      {"a cancelled wait ends the series", {{"up"}, {"Disconnected", 2}, {"cancel"}, {"Connection Failed", kNone}}},
      {"a refused login ends the series",
       {{"up"}, {"Disconnected", 2}, {"Invalid Password", kNone}, {"Connection Failed", kNone}}},
      {"a refused first login", {{"up"}, {"Invalid ID", kNone}}},
      {"DDNS answers end the series",
       {{"up"}, {"Disconnected", 2}, {"Wrong DDNS", kNone}, {"up"}, {"DDNS Request Failed", kNone}}},
  };
  for (const Script& s : scripts) run(s);
}

TEST(ReconnectPolicy, FinalEnds) {
  for (const char* text : {"Invalid device", "Invalid ID", "Invalid Password", "Max connection", "Local user access",
                           "Another user access", "Client access off", "Unsupported DVR", "Wrong DDNS",
                           "DDNS Request Failed"})
    EXPECT_TRUE(ReconnectPolicy::isFinalEnd(text)) << text;
  for (const char* text : {"Disconnected", "Connection Failed", "Network Loss", ""})
    EXPECT_FALSE(ReconnectPolicy::isFinalEnd(text)) << text;
}

}  // namespace
}  // namespace vyx
