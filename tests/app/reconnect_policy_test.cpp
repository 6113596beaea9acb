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
// ended it), "cancel" (the user stopped a wait), or the name of an end of a
// session that ended on its own (see endNamed). `wait` is what the policy
// must answer to an end.
struct Step {
  std::string event;
  std::optional<int> wait;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

// The ends the sessions report, by the text each shows. The texts are only
// labels here: the policy must decide on the reason, login result and DDNS flag.
SessionEnd endNamed(const std::string& name) {
  if (name == "Disconnected") return {EndReason::Lost, 0, false, "Disconnected"};
  if (name == "Connection Failed") return {EndReason::ConnectFailed, 0, false, "Connection Failed"};
  if (name == "Invalid Password") return {EndReason::Refused, -3, false, "Invalid Password"};
  if (name == "Invalid ID") return {EndReason::Refused, -2, false, "Invalid ID"};
  if (name == "Wrong DDNS") return {EndReason::Refused, 0, true, "Wrong DDNS"};
  if (name == "DDNS Request Failed") return {EndReason::ConnectFailed, 0, true, "DDNS Request Failed"};
  if (name == "user") return {EndReason::Stopped, 0, false, "Disconnected"};
  ADD_FAILURE() << "no end named " << name;
  return {};
}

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
      EXPECT_EQ(policy.sessionEnded(s.event == "user", endNamed(s.event)), s.wait);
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

// Decided on the structured end alone: the same text means nothing by
// itself, and every login refusal code is final whatever text it shows.
TEST(ReconnectPolicy, FinalEnds) {
  struct Case {
    SessionEnd end;
    bool final;
  };
  const Case cases[] = {
      {{EndReason::Refused, -1, false, "Invalid device"}, true},
      {{EndReason::Refused, -7, false, "Client access off"}, true},
      {{EndReason::Refused, -9, false, "Unsupported DVR"}, true},
      {{EndReason::Refused, -12, false, "Unsupported DVR"}, true},
      {{EndReason::Refused, 0, true, "Wrong DDNS"}, true},
      {{EndReason::ConnectFailed, 0, true, "DDNS Request Failed"}, true},
      {{EndReason::ConnectFailed, 0, false, "Invalid Password"}, false},
      {{EndReason::Lost, 0, false, "Wrong DDNS"}, false},
      {{EndReason::Lost, 0, false, "Disconnected"}, false},
      {{EndReason::ConnectFailed, 0, false, "Connection Failed"}, false},
      {{EndReason::None, 0, false, ""}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReconnectPolicy::isFinalEnd(c.end), c.final) << endReasonName(c.end.reason) << " " << c.end.text;
}

}  // namespace
}  // namespace vyx
