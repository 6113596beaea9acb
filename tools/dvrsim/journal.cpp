/*
 * Records what the simulator receives and sends: each request becomes one log line, written to the
 * optional request log and kept in memory, and protocol errors are counted per kind with their
 * lines. Keep-alives, PTZ commands and per-channel frame counts are kept for tests. One mutex
 * guards all of it, and every addition notifies a condition variable on which the wait methods
 * test their predicates. An open failure in the constructor is kept in error_ for start() to
 * report.
 */
#include "journal.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/log.h"

namespace vyx::dvrsim {

Journal::Journal(const std::string& requestLogFile, const std::string& frameLogFile) {
  // An empty path means no log; a failed open leaves the FILE null, so that log is skipped, and
  // error_ keeps the last failure.
  auto open = [&](const std::string& path, std::FILE** f) {
    if (path.empty()) return;
    *f = std::fopen(path.c_str(), "w");
    if (!*f) error_ = "cannot open " + path + ": " + std::strerror(errno);
  };
  open(requestLogFile, &requestLog_);
  open(frameLogFile, &frameLog_);
  if (frameLog_) {
    std::fputs("# mono_us connection channel frame_index rtp_timestamp bytes\n", frameLog_);
    std::fflush(frameLog_);
  }
}

Journal::~Journal() {
  if (requestLog_) std::fclose(requestLog_);
  if (frameLog_) std::fclose(frameLog_);
}

std::string Journal::formatLine(const ReceivedRequest& r) {
  // A request on connection 3, channel 1, GET_PARAMETER, cseq 5, body bytes 0x56 0x0a gives
  // "<monoUs> conn=3 ch=1 GET_PARAMETER cseq=5 body=560a"; channel -1 prints "ch=-", and the
  // optional parts appear only when set.
  std::string line = std::to_string(r.monoUs) + " conn=" + std::to_string(r.connection) +
                     " ch=" + (r.channel < 0 ? std::string("-") : std::to_string(r.channel)) + " " + r.method;
  if (r.interleavedChannel >= 0) line += " interleaved=" + std::to_string(r.interleavedChannel);
  if (r.cseq >= 0) line += " cseq=" + std::to_string(r.cseq);
  if (!r.url.empty()) line += " url=" + r.url;
  for (const auto& e : r.protocolErrors)
    line += " protocol-error=" + std::string(protocolErrorName(e.kind)) + "(" + e.what + ")";
  if (!r.fields.empty()) line += " " + r.fields;
  line += " body=";
  static const char* const kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < r.body.size(); ++i) {
    // Bytes in [maskOffset, maskOffset + maskLength) print as xx, so masked bytes such as a
    // password never appear in the line; with maskLength 0 nothing is masked.
    if (i >= r.maskOffset && i < r.maskOffset + r.maskLength) {
      line += "xx";
    } else {
      line += kHex[r.body[i] >> 4];
      line += kHex[r.body[i] & 15];
    }
  }
  return line;
}

void Journal::addRequest(ReceivedRequest r) {
  // Formatting and console logging happen before the lock, so the mutex covers only the file write
  // and the in-memory updates.
  std::string line = formatLine(r);
  VYX_LOG(Sim, "%s", line.c_str());
  for (const auto& e : r.protocolErrors)
    VYX_LOG(Sim, "conn %d ch %d: protocol error %s: %s", r.connection, r.channel, protocolErrorName(e.kind),
            e.what.c_str());
  std::lock_guard lock(mutex_);
  if (requestLog_) {
    std::fputs(line.c_str(), requestLog_);
    std::fputc('\n', requestLog_);
    std::fflush(requestLog_);
  }
  for (const auto& e : r.protocolErrors) ++protocolErrors_.counts[static_cast<std::size_t>(e.kind)];
  // Each error adds to its kind's count, but the request's line is stored once however many errors
  // it has.
  if (!r.protocolErrors.empty()) protocolErrors_.lines.push_back(std::move(line));
  requests_.push_back(std::move(r));
  changed_.notify_all();
}

void Journal::addKeepAlive(const KeepAliveRecord& k) {
  std::lock_guard lock(mutex_);
  keepAlives_.push_back(k);
  changed_.notify_all();
}

void Journal::addPtz(const PtzRecord& p) {
  std::lock_guard lock(mutex_);
  ptz_.push_back(p);
  changed_.notify_all();
}

void Journal::frameSent(int connection, int channel, int frameIndex, std::uint32_t rtpTimestamp,
                        std::size_t bytes, std::int64_t monoUs) {
  std::lock_guard lock(mutex_);
  // Only channels 0 to 15 are counted; the frame log still records any channel.
  if (channel >= 0 && channel < 16) ++frames_[static_cast<std::size_t>(channel)];
  if (frameLog_) {
    std::fprintf(frameLog_, "%lld %d %d %d %u %zu\n", static_cast<long long>(monoUs), connection, channel,
                 frameIndex, rtpTimestamp, bytes);
    // Flushed per line, so a reader of the file sees each frame at once.
    std::fflush(frameLog_);
  }
  changed_.notify_all();
}

std::vector<ReceivedRequest> Journal::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<KeepAliveRecord> Journal::keepAlives(int channel) const {
  std::lock_guard lock(mutex_);
  std::vector<KeepAliveRecord> out;
  for (const auto& k : keepAlives_)
    if (channel < 0 || k.channel == channel) out.push_back(k);
  return out;
}

std::vector<PtzRecord> Journal::ptzCommands() const {
  std::lock_guard lock(mutex_);
  return ptz_;
}

ProtocolErrors Journal::protocolErrors() const {
  std::lock_guard lock(mutex_);
  return protocolErrors_;
}

ProtocolErrors Journal::takeProtocolErrors() {
  std::lock_guard lock(mutex_);
  // Returns the errors so far and leaves an empty set, so a later stop() reports only newer ones.
  return std::exchange(protocolErrors_, ProtocolErrors{});
}

std::uint64_t Journal::framesSent(int channel) const {
  if (channel < 0 || channel >= 16) return 0;
  std::lock_guard lock(mutex_);
  return frames_[static_cast<std::size_t>(channel)];
}

bool Journal::waitForRequest(const std::function<bool(const ReceivedRequest&)>& pred,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // checked survives wake-ups, so pred sees each request once and later wakes test only new
  // arrivals; pred runs under the mutex, so calling back into the journal from it would deadlock.
  std::size_t checked = 0;
  return changed_.wait_for(lock, timeout, [&] {
    for (; checked < requests_.size(); ++checked)
      if (pred(requests_[checked])) return true;
    return false;
  });
}

bool Journal::waitForFrames(int channel, std::uint64_t n, std::chrono::milliseconds timeout) const {
  // Channels outside 0 to 15 fail at once instead of waiting out the timeout.
  if (channel < 0 || channel >= 16) return false;
  std::unique_lock lock(mutex_);
  // Any notification rechecks the count; false means the timeout passed with fewer than n frames.
  return changed_.wait_for(lock, timeout, [&] { return frames_[static_cast<std::size_t>(channel)] >= n; });
}

}  // namespace vyx::dvrsim
