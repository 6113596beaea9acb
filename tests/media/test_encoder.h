// H.264 test media made at test time: libx264 through libavcodec, one
// solid-colour picture per frame, Annex B access units with in-band SPS/PPS.
// Tests only.
#pragma once
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vyx::test {

class TestEncoder {
 public:
  // gop: frames from one key frame (SPS, PPS, IDR) to the next.
  TestEncoder(int width, int height, int gop = 250);
  ~TestEncoder();
  TestEncoder(const TestEncoder&) = delete;
  TestEncoder& operator=(const TestEncoder&) = delete;

  bool ok() const { return ctx_ != nullptr; }
  // One frame of the given Y'CbCr colour (BT.601 limited range).
  std::vector<std::uint8_t> encode(std::uint8_t y, std::uint8_t cb, std::uint8_t cr);

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::int64_t pts_ = 0;
};

// Colours as Y'CbCr (BT.601, limited range).
struct Ycc {
  std::uint8_t y, cb, cr;
};
inline constexpr Ycc kRed = {81, 90, 240};
inline constexpr Ycc kBlue = {41, 240, 110};
inline constexpr Ycc kGreen = {145, 54, 34};

}  // namespace vyx::test
