// One export from start to end, on the export's thread (see
// export_session.h for the steps). ExportSession owns it and its thread.
//
// Threads: run() on the export's thread; cancel() from any thread.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "export/export_listener.h"
#include "export/export_panel.h"
#include "export/export_request.h"
#include "playback/playback_session.h"
#include "record/channel_recorder.h"

namespace vyx {

class ExportRun {
 public:
  static constexpr std::chrono::seconds kStallLimit{30};
  static constexpr std::chrono::seconds kAnswerLimit{5};

  ExportRun(ExportListener& listener, ExportRequest request, PlaybackSessionOptions options);
  ~ExportRun();

  void run();
  void cancel();

 private:
  struct Ended {
    ExportOutcome outcome;
    std::string text;
  };
  using Step = std::optional<Ended>;  // a value: the export ends here

  Step connect();
  Step checkDvr();
  Step checkDays();
  Step record();
  void finish(const Ended& ended);
  // Waits until `ready`, the session's end, a cancel or the limit.
  bool waitFor(const std::function<bool(const ExportPanel&)>& ready, std::chrono::milliseconds limit);
  Step interruption();  // cancelled or the session ended: how to end
  ExportProgress progress() const;
  std::int64_t shown(std::int64_t recordedUs) const;

  ExportListener& listener_;
  const ExportRequest request_;
  ExportPanel panel_;
  PlaybackSession session_;
  std::atomic<bool> cancelled_{false};
  // The typed range as recorded times (Go's daylight-saving rule), in DVR
  // microseconds, and the windows that turn recorded times back.
  std::int64_t fromUs_ = 0, toUs_ = 0;
  ExportPanel::Dls fromDls_, toDls_;
  std::chrono::steady_clock::time_point firstFrameAt_{};
  std::vector<std::unique_ptr<ChannelRecorder>> recorders_;
  std::vector<bool> noticed_;  // a write error already reported
};

}  // namespace vyx
