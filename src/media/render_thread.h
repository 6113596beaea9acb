// The live render thread of a panel ("render"): pass after pass it calls the
// render step for every channel that has converted a picture this session
// (m_lastFrameTime not 0). Between passes it waits for the next converted
// picture (OutputPictures::waitForPicture) or kPassInterval, whichever comes
// first; the interval picks up label changes (selection, pane width) that
// come with no new picture. It paces the frozen-picture watchdog, which its
// start arms for its channels from their first picture. On leaving it disarms the watchdog and
// switches all sixteen views to their logo.
//
// Threads: startRenderThread()/stopRenderThread() are called by the session
// driver (and the owner's destructor); the thread is a SessionThread, so at
// most one runs per panel and a stop wakes its wait. It also leaves when the
// session's stop token is stopped (the session failed); the driver still
// stops it.
#pragma once
#include <chrono>

#include "common/session_thread.h"
#include "common/stop_token.h"
#include "media/channel_view.h"
#include "media/frozen_watchdog.h"
#include "media/output_pictures.h"
#include "media/picture_renderer.h"

namespace vyx {

class RenderThread {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{10};

  RenderThread(PictureRenderer& renderer, OutputPictures& pictures, ViewPort& views, FrozenWatchdog& watchdog,
               const StopToken& stop);
  ~RenderThread();  // stops the thread

  // Stops any render thread, then starts one visiting channels
  // 0..channelCount-1 (max_channel of the login reply; above 16 is 16).
  // False when no thread could be made.
  bool startRenderThread(int channelCount);
  // Cancels and joins the thread; safe with none.
  void stopRenderThread();
  // Returns once the thread has finished (immediately with none).
  void waitForRenderThreadToFinish();
  // A thread was started and not stopped yet (it may have left by itself
  // when the session failed).
  bool hasRenderThread() const;

 private:
  void renderTProc(int channelCount);

  PictureRenderer& renderer_;
  OutputPictures& pictures_;
  ViewPort& views_;
  FrozenWatchdog& watchdog_;
  const StopToken& stop_;
  SessionThread renderThread{"render"};
};

}  // namespace vyx
