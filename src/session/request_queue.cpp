#include "session/request_queue.h"

#include <algorithm>

#include "common/cancel.h"

namespace vyx {

RequestQueue::RequestQueue(DvrSession& session) : session_(session) {
  thread_.setWakeHook([this] {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
  });
}

RequestQueue::~RequestQueue() {
  close();
}

bool RequestQueue::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
    head_ = 0;
    count_ = 0;
  }
  return thread_.start([this] { serve(); });
}

void RequestQueue::cancel() {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    count_ = 0;
  }
  thread_.cancel();
}

void RequestQueue::close() {
  cancel();
  thread_.stop();
}

bool RequestQueue::push(const Request& r) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    if (count_ == kCapacity) {
      if (fullLog_.allow())
        VYX_LOG(Session, "[ ch:%d ] request dropped: %zu requests wait already", r.ch, count_);
      return false;
    }
    ring_[(head_ + count_) % kCapacity] = r;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

bool RequestQueue::requestLiveTransfer(int ch, bool video) {
  return push({Request::Kind::LiveTransfer, ch, video ? 1 : 0, 0});
}

bool RequestQueue::requestPtz(int ch, int command, int value) {
  return push({Request::Kind::Ptz, ch, command, value});
}

std::uint64_t RequestQueue::served() const {
  std::lock_guard lock(mutex_);
  return served_;
}

int RequestQueue::ptzControl(int ch, int command, int value) {
  VYX_LOG(Session, "PTZ Command: %d", command);
  return session_.GET_PARAMETER(ch, ASK_PTZCONTROL, [&](ChannelRecords& r) {
    r.m_ptzParam.cmd = static_cast<std::int8_t>(command & 0xFF);
    r.m_ptzParam.preset_num = static_cast<std::int8_t>(value & 0xFF);
  });
}

void RequestQueue::execute(const Request& r) {
  switch (r.kind) {
    case Request::Kind::LiveTransfer:
      session_.GET_PARAMETER(r.ch, ASK_LIVETRANSFER, [&](ChannelRecords& rec) {
        rec.m_liveParam.video = static_cast<std::uint8_t>(r.a);
      });
      break;
    case Request::Kind::Ptz:
      ptzControl(r.ch, r.a, r.b);
      break;
  }
}

RequestQueue::Channel RequestQueue::channelState(int ch) const {
  const SessionState& state = session_.state();
  if (!SessionState::validChannel(ch)) return Channel::Never;
  if (state.m_handshakeDone[static_cast<std::size_t>(ch)].load()) return Channel::Ready;
  // Once channel 0 plays, its login has told how many channels there are.
  if (state.m_handshakeDone[0].load() && ch >= std::max(state.maxChannel(), 1)) return Channel::Never;
  return Channel::Handshake;
}

void RequestQueue::removeAt(std::size_t i) {
  for (; i + 1 < count_; ++i) ring_[(head_ + i) % kCapacity] = ring_[(head_ + i + 1) % kCapacity];
  --count_;
}

// The oldest request whose channel plays; a channel's requests keep their
// order because an older one of the same channel would have been taken first.
bool RequestQueue::takeNext(Request& out) {
  std::size_t i = 0;
  while (i < count_) {
    const Request& r = ring_[(head_ + i) % kCapacity];
    switch (channelState(r.ch)) {
      case Channel::Ready:
        out = r;
        if (i == 0) {
          head_ = (head_ + 1) % kCapacity;
          --count_;
        } else {
          removeAt(i);
        }
        return true;
      case Channel::Never:
        if (dropLog_.allow())
          VYX_LOG(Session, "[ ch:%d ] request dropped: the DVR has no such channel", r.ch);
        removeAt(i);
        break;
      case Channel::Handshake:
        ++i;
        break;
    }
  }
  return false;
}

void RequestQueue::serve() {
  for (;;) {
    Request r;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (currentThreadCancelled()) return;
        if (takeNext(r)) break;
        if (count_ == 0)
          cv_.wait(lock);
        else
          cv_.wait_for(lock, kHandshakeRecheck);
      }
    }
    execute(r);
    std::lock_guard lock(mutex_);
    ++served_;
  }
}

}  // namespace vyx
