#include "session/request_queue.h"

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

void RequestQueue::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
    head_ = 0;
    count_ = 0;
  }
  thread_.start([this] { serve(); });
}

void RequestQueue::close() {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    count_ = 0;
  }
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

void RequestQueue::serve() {
  for (;;) {
    Request r;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return count_ > 0 || currentThreadCancelled(); });
      if (currentThreadCancelled()) return;
      r = ring_[head_];
      head_ = (head_ + 1) % kCapacity;
      --count_;
    }
    execute(r);
    std::lock_guard lock(mutex_);
    ++served_;
  }
}

}  // namespace vyx
