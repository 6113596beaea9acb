/*
 * Render loop thread: each pass renders the first channelCount channels that have had a
 * conversion, checks the watchdog, then waits for a new generation or kPassInterval. On exit every
 * view shows its logo.
 */
#include "media/render_thread.h"

#include <algorithm>

#include "common/log.h"

namespace vyx {

RenderThread::RenderThread(PictureRenderer& renderer, OutputPictures& pictures, ViewPort& views,
                           FrozenWatchdog& watchdog, const StopToken& stop)
    : renderer_(renderer), pictures_(pictures), views_(views), watchdog_(watchdog), stop_(stop) {
  // Stopping must interrupt waitForPicture, which would otherwise sleep until its timeout.
  renderThread.setWakeHook([this] { pictures_.wake(); });
}

RenderThread::~RenderThread() {
  stopRenderThread();
}

bool RenderThread::hasRenderThread() const {
  return renderThread.isRunning();
}

bool RenderThread::startRenderThread(int channelCount) {
  channelCount = std::clamp(channelCount, 0, kMaxChannels);
  if (!renderThread.start([this, channelCount] { renderTProc(channelCount); })) return false;
  watchdog_.armChannels(channelCount, true);
  return true;
}

void RenderThread::stopRenderThread() {
  renderThread.stop();
}

void RenderThread::waitForRenderThreadToFinish() {
  renderThread.waitForFinish();
}

void RenderThread::renderTProc(int channelCount) {
  VYX_LOG(Media, "begin - renderTProc()");
  const CancelToken& token = *currentCancelToken();
  // A new thread redraws every channel once, whatever the views show now.
  renderer_.invalidate();
  while (!token.isCancelled() && !stop_.stopRequested()) {
    // Read before the pass, so a conversion published during the pass makes the wait return at
    // once instead of being missed.
    const std::uint64_t seen = pictures_.generation();
    for (int ch = 0; ch < channelCount; ++ch)
      if (pictures_[ch].lastFrameTime() != 0) renderer_.render(ch);
    watchdog_.check();
    pictures_.waitForPicture(seen, kPassInterval, token);
  }
  VYX_LOG(Media, "renderThread Cancelled");
  watchdog_.disarmAll();
  for (int ch = 0; ch < kMaxChannels; ++ch) views_.getView(ch)->setLogo();
  renderer_.invalidate();
  VYX_LOG(Media, "end render thread !!");
}

}  // namespace vyx
