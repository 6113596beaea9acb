// The narrow interface between the media threads and whatever shows a
// channel: the Qt pane (VideoCIView) in the client, a recording sink in
// tests, the probe and the benchmark.
#pragma once
#include <cstdint>
#include <memory>

namespace vyx {

// Wall-clock stamps (steady clock, microseconds) that travel with a picture,
// so latency can be measured per stage.
struct FrameTimes {
  std::int64_t received_us = 0;   // last RTP packet of the frame taken off the socket
  std::int64_t assembled_us = 0;  // access unit stored in the stream buffer
  std::int64_t decoded_us = 0;    // decoder produced the picture
  std::int64_t converted_us = 0;  // RGB conversion finished
  std::int64_t labelled_us = 0;   // render step handed it to the view
};

// A labelled picture, ready to draw: 32-bit pixels laid out as
// QImage::Format_RGB32 (0xffRRGGBB in host order, so B, G, R, 0xff bytes).
// Immutable once handed to a view. Owned by the producer's pool; a view keeps
// a reference (PictureRef) for as long as it may still draw it, and the
// producer reuses the buffer only when it holds the last reference.
struct Picture {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  const std::uint8_t* bits = nullptr;
  std::uint64_t sequence = 0;  // grows with every new picture of the channel
  FrameTimes times;
};
using PictureRef = std::shared_ptr<const Picture>;

// A text a pane shows over its picture (or over black), centred, for as long
// as the session says so: None takes it away. The session sets it from its
// own threads; a new session starts with None on every pane.
enum class ChannelNotice {
  None,
  ConnectionFailed,  // "Connection Failed": the channel's handshake was given up
  NoVideo,           // "No Video": a live channel shows no new picture (frozen)
  NoRecording,       // "No Recording": a playing channel shows no new picture (frozen)
};

// The text of a notice as the pane shows it; "" for None.
inline const char* channelNoticeText(ChannelNotice n) {
  switch (n) {
    case ChannelNotice::ConnectionFailed:
      return "Connection Failed";
    case ChannelNotice::NoVideo:
      return "No Video";
    case ChannelNotice::NoRecording:
      return "No Recording";
    case ChannelNotice::None:
      break;
  }
  return "";
}

// One channel's pane as the media threads see it. Every method may be called
// from a media thread (decoder, render, playback); implementations never draw
// on the calling thread: they store under their own lock and schedule a
// repaint on the main thread.
class ChannelView {
 public:
  virtual ~ChannelView() = default;
  virtual void setImage(PictureRef picture) = 0;
  // Shows the logo; with no logo image that is the empty pane.
  virtual void setLogo() = 0;
  // Width of the pane in device-independent pixels, for the label size rule.
  virtual double frameWidth() const = 0;
  // Shows (or, with None, takes away) a notice over the pane. Any thread; a
  // view that shows no notices ignores it.
  virtual void setNotice(ChannelNotice notice) { (void)notice; }
};

// What the render step needs of the panel: the views and the selection.
// Both calls come from media threads and must be cheap and lock-free.
class ViewPort {
 public:
  virtual ~ViewPort() = default;
  virtual ChannelView* getView(int channel) = 0;  // 0..15; never null
  virtual int getSelectChannel() const = 0;
};

}  // namespace vyx
