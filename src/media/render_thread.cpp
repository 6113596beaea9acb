#include "media/render_thread.h"

#include "common/log.h"
#include "media/thread_name.h"

namespace vyx {

RenderThread::RenderThread(PictureRenderer& renderer, OutputPictures& pictures, ViewPort& views,
                           const std::atomic<int>& lastErrno)
    : renderer_(renderer), pictures_(pictures), views_(views), m_last_errno(lastErrno) {}

RenderThread::~RenderThread() {
  stopRenderThread();
}

bool RenderThread::hasRenderThread() const {
  std::lock_guard lock(controlMutex_);
  return renderThread != nullptr;
}

void RenderThread::startRenderThread(int channelCount) {
  std::lock_guard lock(controlMutex_);
  if (renderThread) {
    renderThread->token.cancel();
    pictures_.wake();
    if (renderThread->thread.joinable()) renderThread->thread.join();
    renderThread.reset();
  }
  if (channelCount > kMaxChannels) channelCount = kMaxChannels;
  if (channelCount < 0) channelCount = 0;
  auto worker = std::make_unique<Worker>();
  Worker* w = worker.get();
  w->thread = std::thread([this, w, channelCount] { renderTProc(w->token, channelCount); });
  renderThread = std::move(worker);
}

void RenderThread::stopRenderThread() {
  std::lock_guard lock(controlMutex_);
  if (!renderThread) return;
  renderThread->token.cancel();
  pictures_.wake();
  if (renderThread->thread.joinable()) renderThread->thread.join();
  renderThread.reset();
}

void RenderThread::waitForRenderThreadToFinish() {
  std::lock_guard lock(controlMutex_);
  if (renderThread && renderThread->thread.joinable()) renderThread->thread.join();
}

void RenderThread::renderTProc(CancelToken& token, int channelCount) {
  setThreadName("render");
  setCurrentCancelToken(&token);
  VYX_LOG(Media, "begin - renderTProc()");
  // A new thread redraws every channel once, whatever the views show now.
  renderer_.invalidate();
  while (!token.isCancelled() && m_last_errno.load(std::memory_order_acquire) >= 0) {
    const std::uint64_t seen = pictures_.generation();
    for (int ch = 0; ch < channelCount; ++ch)
      if (pictures_[ch].lastFrameTime() != 0) renderer_.render(ch);
    pictures_.waitForPicture(seen, kPassInterval, token);
  }
  VYX_LOG(Media, "renderThread Cancelled");
  for (int ch = 0; ch < kMaxChannels; ++ch) views_.getView(ch)->setLogo();
  renderer_.invalidate();
  VYX_LOG(Media, "end render thread !!");
  setCurrentCancelToken(nullptr);
}

}  // namespace vyx
