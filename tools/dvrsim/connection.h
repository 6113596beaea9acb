// One client connection of the simulated DVR. Its receive thread
// ("connNN-rx") reads the socket, splits the bytes into RTSP requests and
// interleaved frames, checks each request against the protocol (RequestCheck:
// counted, and refused when strict), logs each one in the journal, and
// answers: OPTIONS, DESCRIBE (learns the connection's channel from
// "Channel=N"), SETUP, PLAY, PAUSE, TEARDOWN and GET_PARAMETER, whose "VYXC"
// bodies go to the ControlHandler. A DESCRIBE or PLAY on the "Playback" path
// makes it a playback connection: its PLAY joins the playback session named
// by its Session line, and search commands go to every member of their
// session. Its MediaStreamer thread sends the video. The connection applies
// the faults that concern requests and replies, closes a connection that
// hears no keep-alive for --keepalive-timeout, and owns the socket: the
// receive thread closes it after the media thread has ended.
//
// start()/stop()/pushMotion()/ending()/finished() are called by the server's threads;
// everything else runs on the receive thread. fdMutex_ guards the socket's
// closing against stop()'s shutdown.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "control_handler.h"
#include "journal.h"
#include "media_streamer.h"
#include "request_check.h"
#include "rtsp_reader.h"
#include "rtsp_reply.h"
#include "server_context.h"
#include "socket_writer.h"
#include "stream_state.h"

namespace vyx::dvrsim {

class Connection {
 public:
  Connection(int id, int fd, ServerContext& ctx);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start();
  // Ends both threads and closes the socket; returns when they have ended.
  void stop();
  bool finished() const { return finished_.load(); }
  // The receive loop has ended: the connection reads and answers nothing
  // more. Its socket closes once the media thread has stopped, which can
  // take a while when that thread is encoding a clip.
  bool ending() const { return ending_.load(); }
  int id() const { return id_; }
  int channel() const { return state_.channel.load(); }
  // Sends a "VYXV" motion event if the connection is running.
  void pushMotion(std::uint16_t mask);

 private:
  void run();
  void closeSocket(bool reset);
  void wake();
  void handle(RtspUnit& u);
  void handleRequest(RtspUnit& u);
  void handleInterleaved(RtspUnit& u);
  void describe(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply);
  void setup(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply);
  void control(const RtspUnit& u, ReceivedRequest& rec, RtspReply& reply, bool refuse);
  void send(RtspReply& reply, const std::string& method);
  void afterReply();      // what waits for a reply to be on the wire (media, video, search)
  void handleBuffered();  // the units read but not handled yet, while no reply is held
  void keepAliveHeard(KeepAliveKind kind);
  std::string sessionText() const { return std::to_string(sessionId_); }

  const int id_;
  const int fd_;
  const int wakeFd_;  // eventfd: stop or reset wakes the receive thread
  ServerContext& ctx_;
  SocketWriter writer_;
  StreamState state_;
  ControlHandler control_;
  RequestCheck check_;
  MediaStreamer streamer_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> ending_{false};
  std::atomic<bool> finished_{false};
  std::mutex fdMutex_;
  bool closed_ = false;  // guarded by fdMutex_

  // Receive thread only.
  RtspReader reader_;
  const std::uint32_t sessionId_;
  const std::int64_t acceptedUs_;
  bool closeRequested_ = false;
  std::int64_t loginUs_ = 0;
  bool keepAliveArmed_ = false;
  std::int64_t lastKeepAliveUs_ = 0;
  std::int64_t slowFromUs_ = 0, slowUntilUs_ = 0;
  std::int64_t splitUntilUs_ = 0;
  std::string splitMethod_;
  bool playAfterReply_ = false;          // PLAY: start media after the reply
  std::optional<bool> videoAfterReply_;  // ASK_LIVETRANSFER: switch video after the reply
  // ASK_SEARCHTRANSFER: the session and command handed to its members after the reply.
  std::optional<std::pair<std::int64_t, SearchCommand>> searchAfterReply_;
  // late-reply fault: the reply held back, and when it goes out. Meanwhile
  // the connection reads nothing, so replies keep their order.
  struct HeldReply {
    RtspReply reply;
    std::string method;
    std::int64_t dueUs = 0;
  };
  std::optional<HeldReply> held_;
};

}  // namespace vyx::dvrsim
