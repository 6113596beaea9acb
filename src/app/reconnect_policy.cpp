#include "app/reconnect_policy.h"

#include <algorithm>
#include <array>

#include "session/control_reply_reader.h"

namespace vyx {

namespace {

constexpr std::array<int, 5> kWaitsSeconds = {2, 4, 8, 16, 30};
// The login result codes the DVR refuses with; every other negative result
// reads as "Unsupported DVR", which -9 gives as well.
constexpr int kLowestRefusal = -10;

}  // namespace

void ReconnectPolicy::connected() {
  wasConnected_ = true;
  attempts_ = 0;
}

std::optional<int> ReconnectPolicy::sessionEnded(bool byUser, std::string_view endText) {
  const bool wasConnected = wasConnected_;
  wasConnected_ = false;
  if (byUser || isFinalEnd(endText) || (!wasConnected && attempts_ == 0)) {
    attempts_ = 0;
    return std::nullopt;
  }
  const auto step = static_cast<std::size_t>(std::min<int>(attempts_, kWaitsSeconds.size() - 1));
  ++attempts_;
  return kWaitsSeconds[step];
}

void ReconnectPolicy::cancel() {
  wasConnected_ = false;
  attempts_ = 0;
}

bool ReconnectPolicy::isFinalEnd(std::string_view endText) {
  if (endText == "Wrong DDNS" || endText == "DDNS Request Failed") return true;
  for (int code = -1; code >= kLowestRefusal; --code)
    for (ReplyReaderKind kind : {ReplyReaderKind::Synchronous, ReplyReaderKind::LiveLoop})
      if (endText == ControlReplyReader::refusalText(kind, code)) return true;
  return false;
}

}  // namespace vyx
