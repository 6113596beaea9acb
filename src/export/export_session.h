// An export: the recordings of some channels from From to To, each kept as
// a plain MP4 file, fetched by a playback session of its own on the same
// engine as the playback window's, without a window (ExportPanel).
//
// The export's thread ("export"):
//  1. connects (the session pauses once every channel is logged in);
//  2. checks what needs the DVR: every channel asked for exists, some day of
//     the range holds recordings (the recorded days of its months), and asks
//     for the time line of From's and To's days: their daylight-saving
//     windows turn the typed times into recorded times (Go's rule,
//     play::recordedForShown);
//  3. puts a ChannelRecorder on each channel's frame tap, keeping only frames
//     the DVR's sender reports place in [From, To), and plays From at ×1 on
//     those channels;
//  4. reports progress about four times a second, and ends when every
//     channel has passed To (or stopped on a write error: that channel's
//     file is closed "-partial" and the others go on), when cancelled, when
//     the session ends by itself (refused, lost: its text), or when no
//     channel got a frame for kStallLimit;
//  5. takes the recorders off the taps, finishes the files ("-partial"
//     unless the channel reached To), stops the session, and reports the
//     result once.
// The DVR sends what it recorded: a stretch without recording stays a gap
// in the file's timestamps.
//
// Threads: start(), cancel() and wait() from one owner thread (cancel()
// also from any other); the listener hears from the export's thread.
#pragma once
#include <memory>
#include <thread>

#include "export/export_listener.h"
#include "export/export_request.h"
#include "playback/playback_session.h"

namespace vyx {

class ExportRun;

class ExportSession {
 public:
  ExportSession(ExportListener& listener, PlaybackSessionOptions options = {});
  ~ExportSession();  // cancels and waits
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // Checks the request (checkExportRequest) and starts the export's thread.
  // False, with the reason and nothing reported, when it cannot start (or
  // an export is already running).
  bool start(const ExportRequest& request, std::string* error);
  void cancel();  // returns at once; the export ends soon after
  void wait();    // until the export has ended and reported

 private:
  ExportListener& listener_;
  PlaybackSessionOptions options_;
  std::unique_ptr<ExportRun> run_;
  std::thread thread_;
};

}  // namespace vyx
