// Clock helpers of the media path. Stamps and time limits use the steady
// clock, never the wall clock, so a clock change cannot fake a silence.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace vyx {

inline std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whole seconds for m_lastFrameTime, where 0 means "never": steady seconds
// plus one, so the value is never 0 even right after boot.
inline std::int32_t frameClockSeconds() {
  auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return static_cast<std::int32_t>(s + 1);
}

using SecondsClock = std::function<std::int32_t()>;

}  // namespace vyx
