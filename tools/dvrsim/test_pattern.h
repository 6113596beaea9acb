// Machine-checkable test pictures of the DVR simulator.
//
// Every channel's picture is filled with the channel's own colour, carries a
// white square that moves with the frame index, and ends in a code strip of
// 32 black/white cells across the bottom eighth of the picture from which
// readPattern() recovers the channel number and the frame index. The cells
// scale with the picture, so a reader works on any size the picture was
// scaled to and survives H.264 compression. The strip sits at the bottom
// because the client stamps its channel label into the top-left corner.
// docs/test-pattern.md describes the layout and the colour table.
//
// Pure functions without state: callable from any thread.
#pragma once
#include <cstdint>

namespace vyx::testpattern {

inline constexpr int kChannelCount = 16;
// The frame index has 12 bits in the code strip.
inline constexpr int kMaxFrameIndex = 4095;
// Frames the moving square takes to cross the picture once.
inline constexpr int kSweepFrames = 60;
// Smallest picture readPattern() accepts.
inline constexpr int kMinWidth = 64;
inline constexpr int kMinHeight = 32;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Colour of a channel (0..15) from the table of docs/test-pattern.md; black
// outside the range.
Rgb channelColour(int channel);

// Index of the table colour nearest to c, or -1 when none is closer than
// maxDistance (Euclidean distance in RGB).
int nearestChannelColour(Rgb c, int maxDistance = 48);

// Where the parts of the pattern lie in a w × h picture.
Rect colourRegion(int w, int h);                  // solid channel colour, checked by readers
Rect movingSquare(int w, int h, int frameIndex);  // the white square
Rect codeStrip(int w, int h);                     // the 32 code cells

// A YUV 4:2:0 planar picture owned by the caller (even width and height).
struct Yuv420Picture {
  std::uint8_t* y = nullptr;
  int yStride = 0;
  std::uint8_t* u = nullptr;
  int uStride = 0;
  std::uint8_t* v = nullptr;
  int vStride = 0;
  int width = 0;
  int height = 0;
};

// Draws the pattern of a channel (0..15) and frame index (0..4095) with
// BT.601 limited-range colours, the convention of the H.264 decoder's RGB
// conversion.
void drawPattern(const Yuv420Picture& picture, int channel, int frameIndex);

// Draws only the code strip over whatever the picture holds (e.g. a camera
// picture), so the picture can be told apart by channel and frame index.
void drawCodeStrip(const Yuv420Picture& picture, int channel, int frameIndex);

enum class PixelLayout {
  Rgb24,  // 3 bytes per pixel: R, G, B
  Rgb32,  // one native-endian 32-bit word per pixel: 0xffRRGGBB (QImage::Format_RGB32)
};

struct PatternReading {
  bool ok = false;         // sync cells and check sum matched
  int channel = -1;        // from the code strip
  int frameIndex = -1;     // from the code strip
  Rgb colour;              // mean colour of colourRegion()
  int colourChannel = -1;  // nearestChannelColour(colour), -1 when no table colour is near
};

// Pictures of a recording. The simulator's recordings show the test pattern
// whose frame index follows from the recorded time: second t (since 1970, the
// DVR's wall clock) and frame f within it (0..fps-1) are drawn with frame
// index (t mod kRecordingLoopSeconds) * fps + f, so the strip repeats every
// kRecordingLoopSeconds seconds and fps may be at most 60 (index < 4096).
inline constexpr int kRecordingLoopSeconds = 60;
inline constexpr int kMaxRecordingFps = kMaxFrameIndex / kRecordingLoopSeconds;  // 68

// The frame index of a recording picture (-1 for fps outside 1..kMaxRecordingFps or f outside 0..fps-1).
int recordingFrameIndex(std::int64_t second, int frame, int fps);

struct RecordedTime {
  bool ok = false;
  std::int64_t second = 0;  // seconds since 1970 of the DVR's wall clock
  int frame = 0;            // 0..fps-1 within that second
};

// The recorded time a recording picture shows, given its reading, the
// recording's frame rate and a time known to lie within half a loop
// (kRecordingLoopSeconds / 2) of it, e.g. the time asked for or the latest
// sender report. ok is false when the reading is not ok or its frame index
// is not one of a recording at this rate.
RecordedTime recordedTime(const PatternReading& reading, int fps, std::int64_t nearSecond);

// Reads the code strip and the colour of a picture. Never reads outside
// h rows of stride bytes; pictures smaller than kMinWidth × kMinHeight give
// ok = false.
PatternReading readPattern(const std::uint8_t* pixels, int w, int h, int stride, PixelLayout layout);

// Reads the code strip only (colour and colourChannel stay unset): a fifth of
// the work of readPattern(), for readers that check every picture.
PatternReading readCodeStrip(const std::uint8_t* pixels, int w, int h, int stride, PixelLayout layout);

}  // namespace vyx::testpattern
