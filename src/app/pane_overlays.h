// PaneOverlays: what a panel shows of its session besides the pictures: the
// DVR's status of each channel on its pane (badges, "No Video" for video
// loss), the DVR's disk space in the panel's status area, and, while View >
// Stream Info is on, each pane's stream health refreshed once a second.
//
// The disk space is shown as the number the DVR sends, without a unit (the
// DVR names none; see session/channel_status.h).
//
// Main thread only: the session's status reports reach setStatus() through
// the panel, which posts them here.
#pragma once
#include <QObject>
#include <array>
#include <functional>
#include <memory>

#include "media/stream_health.h"
#include "session/channel_status.h"

class QLabel;
class QTimer;

namespace vyx {

class VideoCIView;

class PaneOverlays : public QObject {
  Q_OBJECT

 public:
  static constexpr int kChannels = 16;
  static constexpr int kInfoPeriodMs = 1000;
  // The counters of the panel's session, or null (no media path).
  using StatsSource = std::function<const MediaStats*()>;

  PaneOverlays(const std::array<VideoCIView*, kChannels>& views, QLabel* diskSpace, StatsSource stats,
               QObject* parent);
  ~PaneOverlays() override;

  // The DVR's status of `ch` changed.
  void setStatus(int ch, const ChannelStatus& status);
  // The session ended: no channel has a status any more.
  void clearStatus();

  void setBadgesShown(bool on);
  bool badgesShown() const { return badgesShown_; }
  void setStreamInfoShown(bool on);
  bool streamInfoShown() const { return health_ != nullptr; }
  // One look at the stream health, given to the panes (the timer's tick).
  void refreshStreamInfo();

 private:
  void showDiskSpace(const ChannelStatus& status);

  std::array<VideoCIView*, kChannels> views_;
  QLabel* diskSpace_;
  StatsSource stats_;
  bool badgesShown_ = true;
  QTimer* timer_ = nullptr;
  std::unique_ptr<StreamHealth> health_;  // while Stream Info is on
};

}  // namespace vyx
