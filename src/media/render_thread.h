// The live render thread of a panel ("render"): pass after pass it calls the
// render step for every channel that has converted a picture this session
// (m_lastFrameTime not 0). Between passes it waits for the next converted
// picture (OutputPictures::waitForPicture) or kPassInterval, whichever comes
// first; the interval picks up label changes (selection, pane width) that
// come with no new picture. On leaving it switches all sixteen views to
// their logo.
//
// Threads: startRenderThread()/stopRenderThread() may be called from the
// session driver, the receive thread (the depacketizer's start hook, the
// receive loop's end) and the owner's destructor; controlMutex_ serialises
// them, so at most one render thread runs per panel. The thread leaves when
// its token is cancelled or the session error flag turns negative.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/cancel.h"
#include "media/channel_view.h"
#include "media/output_pictures.h"
#include "media/picture_renderer.h"

namespace vyx {

class RenderThread {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{10};

  RenderThread(PictureRenderer& renderer, OutputPictures& pictures, ViewPort& views,
               const std::atomic<int>& lastErrno);
  ~RenderThread();  // stops the thread

  // Stops any render thread, then starts one visiting channels
  // 0..channelCount-1 (max_channel of the login reply; above 16 is 16).
  void startRenderThread(int channelCount);
  // Cancels and joins the thread; safe with none. renderThread is then null.
  void stopRenderThread();
  // Returns once the thread has finished (immediately with none).
  void waitForRenderThreadToFinish();
  // renderThread is not null: started and not stopped yet (it may have left
  // by itself on a session error).
  bool hasRenderThread() const;

 private:
  struct Worker {
    CancelToken token;
    std::thread thread;
  };
  void renderTProc(CancelToken& token, int channelCount);

  PictureRenderer& renderer_;
  OutputPictures& pictures_;
  ViewPort& views_;
  const std::atomic<int>& m_last_errno;
  mutable std::mutex controlMutex_;
  std::unique_ptr<Worker> renderThread;  // guarded by controlMutex_
};

}  // namespace vyx
