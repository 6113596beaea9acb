#include "record/channel_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/log.h"
#include "media/thread_name.h"

namespace vyx {
namespace {
// The writer thread takes what was queued in batches: it looks every batch
// period, and is woken early only when a quarter of the queue is in use (a
// burst of large key frames), so a steady channel costs no wake-up per frame.
constexpr std::size_t kWakeFraction = 4;
constexpr const char* kPartial = "partial";
// One tick of the file's 90 kHz time base, rounded up: a frame this much
// after the last still gets a later time stamp in the file.
constexpr std::int64_t kMinStepUs = 12;

std::int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

ChannelRecorder::ChannelRecorder(Options options)
    : options_(std::move(options)),
      queue_(options_.queueBytes),
      clock_(options_.countFromReport ? DvrFrameClock::Anchoring::EveryReport : DvrFrameClock::Anchoring::OnJump) {
  result_.channel = options_.channel;
}

ChannelRecorder::~ChannelRecorder() {
  stop();
}

bool ChannelRecorder::start(std::string* error) {
  if (thread_.joinable() || stopped_) {
    if (error) *error = "The recorder was started already.";
    return false;
  }
  if (!writer_.open(options_.path, options_.writer, &startError_)) {
    if (error) *error = startError_;
    return false;
  }
  path_ = writer_.path();
  thread_ = std::thread([this] { writerLoop(); });
  return true;
}

void ChannelRecorder::onSenderReport(const SenderReport& report) {
  const bool hadReport = clock_.hasReport();
  const std::int64_t before = clock_.anchorUs();
  const DvrFrameClock::Report r = clock_.onSenderReport(report.ntp_seconds, report.ntp_fraction, report.rtp_timestamp);
  if (r == DvrFrameClock::Report::Jumped) jumps_.fetch_add(1, std::memory_order_relaxed);
  if (r == DvrFrameClock::Report::Refused) return;
  if (options_.countFromReport && hadReport) grid_.onReportSpan(clock_.anchorUs() - before, framesSinceReport_);
  framesSinceReport_ = 0;
}

void ChannelRecorder::onFrame(const TappedFrame& frame) {
  if (stopping_.load(std::memory_order_acquire) || failed_.load(std::memory_order_acquire)) return;
  if (reachedEnd_.load(std::memory_order_relaxed)) return;
  std::int64_t sinceReport = 0;  // frames offered since the last report, this one not counted
  if (options_.countFromReport) {
    if (havePrev_) grid_.onStep(static_cast<std::int32_t>(frame.rtp_timestamp - prevRtp_));
    prevRtp_ = frame.rtp_timestamp;
    havePrev_ = true;
    sinceReport = framesSinceReport_++;
  }
  if (options_.needsReport && !clock_.hasReport()) return;  // not yet timed by the DVR
  if (!keySeen_ && !frame.key) return;  // nothing to start a file with
  const auto t = clock_.frameTime(frame.rtp_timestamp, wallMicros());
  if (!t) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::int64_t us = *t;
  // Playback: the report's time plus whole frame periods (RTP time there
  // is when the DVR sent the frame, which a busy DVR does late).
  if (options_.countFromReport && clock_.hasReport() && grid_.periodTicks() > 0)
    us = clock_.anchorUs() + DvrFrameClock::ticksToMicros(sinceReport * grid_.periodTicks());
  if (keySeen_ && us <= lastUs_) {
    // The DVR time went back: carry on from the last frame, by the RTP
    // distance live. In playback the report is right and the frames before
    // it were ahead (timed before the period was known): the next tick, so
    // the frames are back on their times at once.
    const std::int64_t step =
        options_.countFromReport
            ? kMinStepUs
            : DvrFrameClock::ticksToMicros(static_cast<std::int32_t>(frame.rtp_timestamp - lastRtp_));
    us = lastUs_ + std::max(kMinStepUs, step);
  }
  if (options_.toUs && us >= options_.toUs) {
    reachedEnd_.store(true, std::memory_order_release);
    queued_.notify();
    return;
  }
  if (options_.fromUs && us < options_.fromUs) return;
  keySeen_ = true;
  lastUs_ = us;
  lastRtp_ = frame.rtp_timestamp;
  if (!queue_.push(ByteView(frame.data, frame.size), us, frame.key)) return;
  latestUs_.store(us, std::memory_order_relaxed);
  if (queue_.queuedBytes() >= queue_.capacity() / kWakeFraction) queued_.notify();
}

void ChannelRecorder::drain() {
  FrameQueue::Frame f;
  while (queue_.front(f)) {
    if (!failed_.load(std::memory_order_relaxed)) {
      switch (writer_.write(ByteView(f.data, f.size), f.dvrUs, f.key)) {
        case Mp4Writer::Result::Written:
          written_.fetch_add(1, std::memory_order_relaxed);
          break;
        case Mp4Writer::Result::WaitingForKey:
        case Mp4Writer::Result::Rejected:
          refused_.fetch_add(1, std::memory_order_relaxed);
          break;
        case Mp4Writer::Result::Stopped:
          // The writer has closed the file with what it had: mark it.
          writer_.addSuffix(kPartial);
          failed_.store(true, std::memory_order_release);
          VYX_LOG(Media, "ch %d: recording stopped: %s", options_.channel + 1, writer_.error().c_str());
          break;
      }
    }
    queue_.pop();
  }
}

void ChannelRecorder::writerLoop() {
  char name[16];
  std::snprintf(name, sizeof name, "ch%02d-record", (options_.channel + 1) % 100);
  setThreadName(name);
  for (;;) {
    const std::uint32_t seen = queued_.value();
    drain();
    if (stopping_.load(std::memory_order_acquire)) break;
    queued_.wait(seen, options_.batchPeriod);
  }
  drain();
}

RecordingResult ChannelRecorder::stop(bool partial) {
  std::lock_guard lock(stopMutex_);
  if (stopped_) return result_;
  stopped_ = true;
  stopping_.store(true, std::memory_order_release);
  queued_.notify();
  if (thread_.joinable()) thread_.join();
  const bool failedBefore = failed_.load(std::memory_order_acquire);
  const bool clean = writer_.finish();
  if (partial && clean) writer_.addSuffix(kPartial);
  const Mp4Writer::Totals& t = writer_.totals();
  result_.path = t.frames > 0 ? writer_.path() : std::string();
  result_.ok = clean && !failedBefore && writer_.error().empty() && startError_.empty();
  result_.error = startError_.empty() ? writer_.error() : startError_;
  result_.firstUs = t.firstUs;
  result_.lastUs = t.lastUs;
  result_.frames = t.frames;
  result_.bytes = t.bytes;
  result_.width = t.width;
  result_.height = t.height;
  result_.queueDrops = queue_.drops();
  result_.refused = refused_.load(std::memory_order_relaxed);
  result_.clockJumps = jumps_.load(std::memory_order_relaxed);
  return result_;
}

}  // namespace vyx
