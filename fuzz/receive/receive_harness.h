// The receive path of a session as a DVR feeds it, for the libFuzzer targets:
// the bytes of the input are what one channel's connection delivers (the
// reader's receives take them from the input, not from a socket) and go
// through the real ChannelStreamReader (receive buffer, framing, frame
// collector, depacketizer into the stream buffers) and the session's
// ReceiveDispatch (reply handler, RTCP); what the client sends back goes to
// a local socket pair and is thrown away. No network, no receive thread:
// the harness calls what the receive loop calls after poll.
//
// Input: one setup byte, then records.
//   setup   bit 0: the channel fed: 0 channel 1 of 2, its handshake after the
//                  driver's OPTIONS; 1 channel 0 of 1, after its handshake
//           bits 1-2: protocol version announced before (5, 7, 8, 9)
//           bit 3: no login (m_bLogin false on every channel)
//           bits 4-5: bytes per receive (65,536, 5, 97, 1,400)
//           bits 6-7: for the target (playback: the play state)
//   record  op byte; op & 3:
//           0 bytes from the DVR: a 16-bit big-endian length, then the bytes
//           1 a request the client sends on the channel (op >> 2 picks it)
//           2 the channel is given up (its reply wait ran out)
//           3 for the target (playback: a play state)
// Checks after every step: a reply the dispatch consumed lies inside the
// bytes held; every frame stored starts with a start code and fits the
// assembly buffer; m_last_errno is 0, -2 or -3.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/media_pipeline.h"
#include "session/channel_stream_reader.h"
#include "session/dvr_session.h"
#include "session/receive_dispatch.h"

namespace vyx::fuzz {

void check(bool ok);  // aborts when false: a finding

class ReceiveHarness {
 public:
  struct Setup {
    int channel = 1;   // the channel fed
    int channels = 2;  // n of the loop
    bool playing = false;
  };
  // Target hooks: a record with op & 3 == 3, and the check after each record.
  using TargetOp = std::function<void(std::uint8_t op)>;
  using TargetCheck = std::function<void()>;

  ReceiveHarness(DvrSession& session, MediaPipeline& media, StreamKind kind);
  ~ReceiveHarness();

  // Runs one input with `dispatch` (the session's). `begin` runs after the
  // session state is set up and before the first record.
  void run(const std::uint8_t* data, std::size_t size, ReceiveDispatch& dispatch,
           const std::function<void(const Setup&)>& begin, const TargetOp& targetOp,
           const TargetCheck& targetCheck);

  static Setup setupOf(std::uint8_t b) { return (b & 1) ? Setup{0, 1, false} : Setup{1, 2, false}; }

 private:
  void prepare(std::uint8_t setup);
  void sendRequest(int ch, std::uint8_t which);
  void checkStoredFrames();
  std::uint32_t requestsSent(int channels);  // the channels' CSeq counters added up

  class CheckingDispatch;

  // The bytes of one receive-sized piece of the input, handed to the
  // reader's receives as a socket would hand them.
  class InputSource final : public ChannelReceiveBuffer::Source {
   public:
    void offer(const std::uint8_t* bytes, std::size_t n) {
      next_ = bytes;
      left_ = n;
    }
    std::size_t waiting() const { return left_; }
    ssize_t read(int sock, std::uint8_t* into, std::size_t room) override;

   private:
    const std::uint8_t* next_ = nullptr;
    std::size_t left_ = 0;
  };

  DvrSession& session_;
  MediaPipeline& media_;
  const StreamKind kind_;
  // One reader per channel for every input (restarted before each), so an
  // input costs no allocation of their buffers.
  std::unique_ptr<CheckingDispatch> checking_;
  InputSource input_;
  std::unique_ptr<ChannelStreamReader> readers_[2];
};

// A pane that shows nothing.
struct NullView final : ChannelView {
  void setImage(PictureRef) override {}
  void setLogo() override {}
  double frameWidth() const override { return 704; }
};

// A pipeline whose panes show nothing, with no pause after a stored frame.
MediaPipeline& nullMediaPipeline(const StopToken& stop);

}  // namespace vyx::fuzz
