// A simulated DVR on loopback, for the client's tests, tools and benchmarks:
// RTSP/1.0 on one TCP port, one connection per channel, the "VYXC" control
// commands, H.264 test pictures in interleaved RTP, RTCP sender reports with
// the DVR's clock, a scripted status per channel, motion events and faults on
// option. Requests that break the protocol are counted, logged and (strict,
// the default) refused. docs/dvrsim.md describes the behaviour, the options
// and the log formats.
//
// Threads: "dvrsim-accept" accepts connections; each connection has a
// receive thread ("connNN-rx") and a media thread ("connNN-tx").
// start() and stop() are called by the owner's thread; every other method is
// thread-safe and may be called while the simulator runs.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clip.h"
#include "journal.h"
#include "options.h"
#include "protocol_errors.h"

namespace vyx::dvrsim {

class Connection;
class ClipCache;
class DvrClock;
class FaultPlan;
class SessionIds;
class RecordingStore;
class PlaybackRegistry;
class StatusScript;
struct ServerContext;

class DvrSim {
 public:
  using Options = DvrSimOptions;

  explicit DvrSim(Options options);
  ~DvrSim();  // stops
  DvrSim(const DvrSim&) = delete;
  DvrSim& operator=(const DvrSim&) = delete;

  // Binds, listens and starts accepting. Returns the bound port, or -1
  // (error() says why).
  int start();
  // Closes the listening socket and every connection; returns when all
  // threads have ended. Safe to call twice. Then, when options().onProtocolErrors
  // is set and protocol errors were counted and not taken, hands it their report.
  void stop();

  int port() const { return port_.load(); }
  const std::string& error() const { return error_; }
  const Options& options() const { return options_; }

  // What was received, in order, as written to the request log.
  std::vector<ReceivedRequest> requests() const;
  bool waitForRequest(const std::function<bool(const ReceivedRequest&)>& pred,
                      std::chrono::milliseconds timeout) const;
  // Video frames sent on connections of a channel, and waiting for them.
  std::uint64_t framesSent(int channel) const;
  bool waitForFrames(int channel, std::uint64_t n, std::chrono::milliseconds timeout) const;
  // Keep-alives heard on connections of a channel (-1: all), with their times.
  std::vector<KeepAliveRecord> keepAlives(int channel) const;
  std::vector<PtzRecord> ptzCommands() const;

  // Requests that broke the protocol: counts per kind and their request log
  // lines. take...() also forgets them: a test that provokes them on purpose
  // takes them, so that stop() reports only the others.
  ProtocolErrors protocolErrors() const;
  ProtocolErrors takeProtocolErrors();
  // CLOCK_MONOTONIC µs of start(): where the status script's times count from.
  std::int64_t startedMonoUs() const;

  int connectionsAccepted() const { return accepted_.load(); }
  // Connections still reading and answering (their receive loop runs).
  int openConnections() const;

  // Sends a "VYXV" motion event with this mask on every running connection of a channel.
  void sendMotion(int channel, std::uint16_t mask);

  // The encoded clip of a channel (encoded or read from the cache on first use).
  std::shared_ptr<const Clip> clip(int channel);
  // The intra-only clip of a channel's recordings (kRecordingLoopSeconds
  // seconds, frame index = recorded time, docs/test-pattern.md).
  std::shared_ptr<const Clip> recordingClip(int channel);
  std::string cacheFolder() const;

 private:
  void acceptLoop();
  void reap(bool all);

  const Options options_;
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<ClipCache> clips_;
  std::unique_ptr<FaultPlan> faults_;
  std::unique_ptr<DvrClock> clock_;
  std::unique_ptr<SessionIds> sessions_;
  std::unique_ptr<RecordingStore> recordings_;
  std::unique_ptr<ClipCache> recordingClips_;
  std::unique_ptr<PlaybackRegistry> playback_;
  std::unique_ptr<StatusScript> status_;
  std::unique_ptr<ServerContext> ctx_;

  std::string error_;  // written by start() only
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<int> port_{-1};
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable std::mutex connectionsMutex_;
  std::vector<std::unique_ptr<Connection>> connections_;  // guarded by connectionsMutex_
};

}  // namespace vyx::dvrsim
