// The media thread of one connection ("connNN-tx"): once the connection has
// received PLAY it sends an RTCP sender report about once a second, and while
// its video is on (ASK_LIVETRANSFER video=1, or from PLAY in --open mode) the
// channel's clip frame by frame at the clip's rate, looping, starting at
// frame 0 each time the video starts, except while the status script has
// the channel's video lost. Also sends the motion events (--motion, and the
// status script's motion mask when it changes) and the faults that concern
// media (reset mid-frame, garbage, sequence gap, FU-A without end).
//
// A connection on the "Playback" path sends recordings instead: no video
// until a search command of its session says what to play (PlaybackStreamer
// decides which recorded frame goes out at each tick), and its sender
// reports carry the recorded time being sent rather than the DVR's clock.
//
// start()/stop()/pushMotion()/pushSearch() are called by the connection's
// receive thread or the server; mutex_ guards the stop flag and the motion
// and search queues.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "control_handler.h"
#include "playback_streamer.h"
#include "rtp_packetizer.h"
#include "server_context.h"
#include "socket_writer.h"
#include "stream_state.h"

namespace vyx::dvrsim {

class MediaStreamer {
 public:
  // onReset is called on the media thread after a reset-mid-frame fault cut
  // a frame: the connection must then abort (RST) without writing more.
  MediaStreamer(int connection, ServerContext& ctx, SocketWriter& writer, StreamState& state,
                std::function<void()> onReset);
  ~MediaStreamer();

  void start();
  void stop();  // returns when the thread has ended
  void pushMotion(std::uint16_t mask);
  // Queues a search command of the connection's playback session.
  void pushSearch(const SearchCommand& command);

 private:
  void run();
  bool sendFrame(std::int64_t now, std::uint32_t timestamp);
  // One access unit with the media faults that apply to it; false when the
  // socket failed or a reset fault cut it.
  bool sendUnit(const ClipFrame& frame, int index, std::int64_t now, std::uint32_t timestamp);
  bool sendMotion(std::uint16_t mask);
  // Sends one recorded frame (and its sender report when asked); false when the socket failed.
  bool sendRecorded(const PlaybackStreamer::Frame& f, std::int64_t now, std::int64_t t0);
  // Loads (or encodes) the channel's recording clip the first time; false when it cannot be had.
  bool loadRecordingClip();

  const int connection_;
  ServerContext& ctx_;
  SocketWriter& writer_;
  StreamState& state_;
  std::function<void()> onReset_;
  ControlHandler control_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;                   // guarded by mutex_
  std::vector<std::uint16_t> motions_;  // guarded by mutex_
  std::vector<SearchCommand> searches_;  // guarded by mutex_

  // Media thread only (set up by the constructor):
  RtpPacketizer packetizer_;
  std::uint32_t timestampBase_;
  std::uint32_t audioSsrc_;
  std::uint16_t audioSequence_;
  std::uint32_t audioTimestamp_;
  std::vector<std::uint8_t> audioBytes_;
  std::shared_ptr<const Clip> clip_;
  int position_ = 0;
  std::int64_t videoStartUs_ = 0;
  std::int64_t garbageUntilUs_ = 0;
  std::uint16_t scriptedMotion_ = 0;  // the status script's motion mask last sent
  std::vector<std::uint8_t> frameBytes_;
  std::uint32_t garbageSeed_ = 1;
  PlaybackStreamer playback_;
  std::shared_ptr<const Clip> recordingClip_;
  bool recordingClipTried_ = false;  // loaded once; a clip that cannot be had is not tried again
};

}  // namespace vyx::dvrsim
