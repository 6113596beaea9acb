// A recording stand-in for the panel's channel views (tests only). Every call
// may come from a media thread; the view stores under its own lock.
#pragma once
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "media/channel_view.h"

namespace vyx::test {

class FakeView : public ChannelView {
 public:
  void setImage(PictureRef picture) override {
    std::lock_guard lock(mutex_);
    ++images_;
    if (keepAll_) kept_.push_back(picture);
    last_ = std::move(picture);
  }
  void setLogo() override {
    std::lock_guard lock(mutex_);
    ++logos_;
    last_.reset();
  }
  double frameWidth() const override { return width_.load(); }
  void setNotice(ChannelNotice notice) override {
    std::lock_guard lock(mutex_);
    notice_ = notice;
  }
  ChannelNotice notice() const {
    std::lock_guard lock(mutex_);
    return notice_;
  }

  void setFrameWidth(double w) { width_.store(w); }
  // Keep every picture given (as a view that never lets go would).
  void keepAll(bool on) {
    std::lock_guard lock(mutex_);
    keepAll_ = on;
    if (!on) kept_.clear();
  }
  int images() const {
    std::lock_guard lock(mutex_);
    return images_;
  }
  int logos() const {
    std::lock_guard lock(mutex_);
    return logos_;
  }
  PictureRef last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }
  void drop() {
    std::lock_guard lock(mutex_);
    last_.reset();
  }

 private:
  mutable std::mutex mutex_;
  int images_ = 0, logos_ = 0;
  ChannelNotice notice_ = ChannelNotice::None;
  bool keepAll_ = false;
  std::vector<PictureRef> kept_;
  PictureRef last_;
  std::atomic<double> width_{480.0};
};

class FakeViewPort : public ViewPort {
 public:
  ChannelView* getView(int channel) override { return &views[static_cast<std::size_t>(channel)]; }
  int getSelectChannel() const override { return selected.load(); }
  FakeView& view(int channel) { return views[static_cast<std::size_t>(channel)]; }

  std::array<FakeView, 16> views;
  std::atomic<int> selected{-1};
};

}  // namespace vyx::test
