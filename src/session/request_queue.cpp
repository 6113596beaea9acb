#include "session/request_queue.h"

#include <algorithm>

#include "common/cancel.h"

namespace vyx {

RequestQueue::RequestQueue(DvrSession& session, const char* threadName) : session_(session), thread_(threadName) {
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

bool RequestQueue::requestSearchTransfer(int ch, int code, int cmd, std::int64_t time, std::uint32_t channelMask) {
  return push({Request::Kind::SearchTransfer, ch, code, cmd, time, channelMask});
}

bool RequestQueue::requestLogDate(int ch, std::int64_t month) {
  return push({Request::Kind::LogDate, ch, 0, 0, month, 0});
}

bool RequestQueue::requestLogTimeLine(int ch, std::int64_t day) {
  return push({Request::Kind::LogTimeLine, ch, 0, 0, day, 0});
}

std::uint64_t RequestQueue::searchTransfersSent() const {
  return searchTransfers_.load(std::memory_order_relaxed);
}

int RequestQueue::searchTransfer(int ch, int code, int cmd, std::int64_t time, std::uint32_t channelMask) {
  const bool second = session_.isSearchTransfer2();
  // Times go out as the wire's 32-bit fields.
  const auto begin = static_cast<std::int32_t>(time);
  const int r = session_.GET_PARAMETER(ch, ASK_SEARCHTRANSFER, [&](ChannelRecords& rec) {
    if (second) {
      tSEARCH_PARAM2& s = rec.m_searchParam2;
      s.begin_time = begin;
      s.end_time = 0;
      s.cmd = static_cast<std::uint8_t>(cmd);
      s.is_seek = 0;
      s.is_iframe_only = 0;
      s.channel_mask = code == 16 ? 0 : static_cast<std::int32_t>(channelMask);
    } else {
      // The record's tv (the channel's playback time) is kept apart from it.
      const tTIME_VAL tv = rec.m_searchParam.tv;
      rec.m_searchParam = tSEARCH_PARAM{};
      rec.m_searchParam.tv = tv;
      rec.m_searchParam.begin_time = code == 16 ? 0 : begin;
      rec.m_searchParam.cmd = static_cast<std::uint8_t>(cmd);
    }
  });
  if (r == 0) searchTransfers_.fetch_add(1, std::memory_order_relaxed);
  return r;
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
    case Request::Kind::SearchTransfer:
      searchTransfer(r.ch, r.a, r.b, r.t, r.m);
      break;
    case Request::Kind::LogDate:
      session_.GET_PARAMETER(r.ch, ASK_STORLOGDATE, [&](ChannelRecords& rec) {
        rec.m_logdateParam.month = static_cast<std::int32_t>(r.t);
      });
      break;
    case Request::Kind::LogTimeLine:
      session_.GET_PARAMETER(r.ch, ASK_STORLOGINFO, [&](ChannelRecords& rec) {
        rec.m_loginfoParam.day = static_cast<std::int32_t>(r.t);
      });
      break;
  }
}

RequestQueue::Channel RequestQueue::channelState(int ch) const {
  const SessionState& state = session_.state();
  if (!SessionState::validChannel(ch)) return Channel::Never;
  if (state.isGivenUp(ch)) return Channel::Never;
  if (state.isHandshakeDone(ch)) return Channel::Ready;
  // Once channel 0 plays, its login has told how many channels there are.
  if (state.isHandshakeDone(0) && ch >= std::max(state.maxChannel(), 1)) return Channel::Never;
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
          VYX_LOG(Session, "[ ch:%d ] request dropped: the DVR has no such channel, or it was given up", r.ch);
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
