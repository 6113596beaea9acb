#include "record/dvr_frame_clock.h"

namespace vyx {
namespace {
constexpr std::int64_t kMaxUs = (std::int64_t{1} << 32) * 1000000;
}  // namespace

std::int64_t DvrFrameClock::ticksToMicros(std::int64_t ticks) {
  // 90,000 ticks a second: 100 / 9 µs a tick, split so nothing overflows.
  return ticks / 9 * 100 + (ticks % 9) * 100 / 9;
}

std::int64_t DvrFrameClock::ntpToMicros(std::uint32_t seconds, std::uint32_t fraction) {
  const auto unixSeconds = static_cast<std::uint32_t>(seconds - static_cast<std::uint32_t>(kNtpTo1970));
  // To the nearest microsecond: the fraction of a whole frame time is
  // usually written rounded down, and truncating again would place the
  // frames it anchors a microsecond early.
  const std::int64_t fracUs = static_cast<std::int64_t>((std::uint64_t{fraction} * 1000000u + (1u << 31)) >> 32);
  return static_cast<std::int64_t>(unixSeconds) * 1000000 + fracUs;
}

std::int64_t DvrFrameClock::timeAt(std::uint32_t rtpTime) {
  sinceAnchor_ += static_cast<std::int32_t>(rtpTime - lastRtp_);
  lastRtp_ = rtpTime;
  return anchorUs_ + ticksToMicros(sinceAnchor_);
}

DvrFrameClock::Report DvrFrameClock::onSenderReport(std::uint32_t ntpSeconds, std::uint32_t ntpFraction,
                                                     std::uint32_t rtpTime) {
  if (ntpSeconds == 0 && ntpFraction == 0) {
    ++refused_;
    return Report::Refused;
  }
  const std::int64_t reported = ntpToMicros(ntpSeconds, ntpFraction);
  Report result = Report::Anchored;
  if (fromReport_) {
    const std::int64_t predicted = timeAt(rtpTime);
    const std::int64_t off = reported - predicted;
    if (off > kJumpToleranceUs || off < -kJumpToleranceUs) {
      ++jumps_;
      result = Report::Jumped;
    }
  }
  anchored_ = true;
  fromReport_ = true;
  anchorUs_ = reported;
  lastRtp_ = rtpTime;
  sinceAnchor_ = 0;
  return result;
}

std::optional<std::int64_t> DvrFrameClock::frameTime(std::uint32_t rtpTime, std::int64_t fallbackUs) {
  if (!anchored_) {
    anchored_ = true;
    // Kept inside the range a report can give, so the sum below cannot
    // overflow whatever the caller passes.
    anchorUs_ = fallbackUs < 0 ? 0 : (fallbackUs > kMaxUs ? kMaxUs : fallbackUs);
    lastRtp_ = rtpTime;
    sinceAnchor_ = 0;
  }
  const std::int64_t t = timeAt(rtpTime);
  if (t < 0) return std::nullopt;
  return t;
}

}  // namespace vyx
