// The media slots of one panel, wired together: stream buffers, depacketizer,
// output pictures, render step, decoder threads and render thread, with their
// counters. The live session owns one; the playback session owns one and
// uses the depacketizer, stream buffers, output pictures and render step from
// its single decode-and-draw thread (with H264Decoder and RgbConverter).
//
// The payload queues (tPAYLOAD_MGR) and the frame assembly buffers belong to
// the receive loop and are not part of it.
//
// Threads: resetForSession() runs on the session driver while no media thread
// runs. The media threads are started and stopped by the session driver
// alone (decoders.startDecoderThreads(), renderThread.startRenderThread(),
// and the playback session's decode-and-draw threads); they also leave when
// the session's stop token is stopped. Members follow their own contracts.
// Destruction stops the render thread, then the decoder threads.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/stop_token.h"
#include "media/channel_view.h"
#include "media/decoder_threads.h"
#include "media/frozen_watchdog.h"
#include "media/media_stats.h"
#include "media/output_pictures.h"
#include "media/picture_renderer.h"
#include "media/render_thread.h"
#include "media/rtp_depacketizer.h"
#include "media/stream_buffers.h"

namespace vyx {

class MediaPipeline {
 public:
  struct Options {
    RtpDepacketizer::Options depacketizer;
    DecoderThreads::Options decoders;
    const char* fontPath = kLabelFontPath;
    // What a frozen channel's pane says (the watchdog's flag): NoVideo in
    // live view, NoRecording in playback.
    ChannelNotice frozenNotice = ChannelNotice::NoVideo;
    // The watchdog's steady clock (tests give their own).
    std::function<std::int64_t()> watchdogClock = steadyMicros;
  };

  // views and stop (the session's stop token) must outlive the pipeline.
  MediaPipeline(ViewPort& views, const StopToken& stop);
  MediaPipeline(ViewPort& views, const StopToken& stop, Options options);

  // Session start: m_find_sps cleared and m_codec_type 28, stream buffers
  // empty without storage and waiting for a key frame, m_lastFrameTime 0.
  void resetForSession();
  // Shows `notice` on channel `ch`'s view (any thread). A channel given up
  // (ConnectionFailed) is no longer watched for frozen pictures; a frozen
  // notice never replaces another one, and its clearing clears only itself.
  void setNotice(int ch, ChannelNotice notice);
  // Every view without notice (session start and end).
  void clearNotices();

  const StopToken& stop;
  MediaStats stats;
  // Paced by the render thread (live) or the decode-and-draw threads
  // (playback); armed by the render thread's start and the sessions' requests.
  FrozenWatchdog watchdog;
  StreamBuffers streams;
  RtpDepacketizer depacketizer;
  OutputPictures pictures;
  PictureRenderer renderer;
  DecoderThreads decoders;
  RenderThread renderThread;

 private:
  void showFrozen(int ch, bool frozen);  // the watchdog's hook

  ViewPort& views_;
  const ChannelNotice frozenNotice_;
  // What each view was last told, so the watchdog's notice and the
  // session's do not undo each other; noticeMutex_ guards notices_ and
  // orders the calls to the views.
  std::mutex noticeMutex_;
  std::array<ChannelNotice, kMaxChannels> notices_{};
};

}  // namespace vyx
