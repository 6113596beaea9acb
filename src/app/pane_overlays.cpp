/*
 * Routes the DVR's per-channel status to the pane views and to the optional disk-space label, and
 * drives the optional per-pane stream info. Stream info is on exactly while health_ exists.
 * Turning it on builds a StreamHealth over the session's MediaStats, samples at once and starts a
 * one-second timer. Turning it off stops the timer, drops health_ and clears each pane's text.
 * Each step that touches the label first checks that it is there.
 */
#include "app/pane_overlays.h"

#include <QLabel>
#include <QTimer>

#include "app/stream_info.h"
#include "app/video_ci_view.h"

namespace vyx {

PaneOverlays::PaneOverlays(const std::array<VideoCIView*, kChannels>& views, QLabel* diskSpace, StatsSource stats,
                           QObject* parent)
    : QObject(parent), views_(views), diskSpace_(diskSpace), stats_(std::move(stats)), timer_(new QTimer(this)) {
  timer_->setInterval(kInfoPeriodMs);
  connect(timer_, &QTimer::timeout, this, &PaneOverlays::refreshStreamInfo);
  if (diskSpace_) {
    diskSpace_->clear();
    diskSpace_->setToolTip(QStringLiteral("Disk space left, as the DVR reports it (the DVR gives no unit)"));
  }
}

PaneOverlays::~PaneOverlays() = default;

void PaneOverlays::setStatus(int ch, const ChannelStatus& status) {
  // A channel outside 0..15 is ignored rather than indexing past views_.
  if (ch < 0 || ch >= kChannels) return;
  views_[static_cast<std::size_t>(ch)]->setDvrStatus(status);
  // The label shows the disk space from whichever channel reported it last.
  showDiskSpace(status);
}

void PaneOverlays::clearStatus() {
  for (VideoCIView* v : views_) v->setDvrStatus({});
  if (diskSpace_) diskSpace_->clear();
}

void PaneOverlays::showDiskSpace(const ChannelStatus& status) {
  // A report without a known disk space leaves the previous text in place.
  if (!diskSpace_ || !status.hddSpaceKnown) return;
  diskSpace_->setText(QStringLiteral("DVR disk space left: %1").arg(status.hddSpace));
}

void PaneOverlays::setBadgesShown(bool on) {
  badgesShown_ = on;
  for (VideoCIView* v : views_) v->setBadgesShown(on);
}

void PaneOverlays::setStreamInfoShown(bool on) {
  // Repeating the current state does nothing, so a second "on" neither rebuilds health_ nor
  // restarts the timer.
  if (on == streamInfoShown()) return;
  if (!on) {
    timer_->stop();
    health_.reset();
    for (VideoCIView* v : views_) v->setStreamInfo({});
    return;
  }
  const MediaStats* stats = stats_ ? stats_() : nullptr;
  // Without a StatsSource, or when it returns null, Stream Info stays off and streamInfoShown()
  // stays false.
  if (!stats) return;  // nothing to measure
  health_ = std::make_unique<StreamHealth>(*stats);
  // The first sample is taken now, so the panes don't stay blank for the first second.
  refreshStreamInfo();
  timer_->start();
}

void PaneOverlays::refreshStreamInfo() {
  // refreshStreamInfo() is public and may be called while the feature is off; then it does
  // nothing.
  if (!health_) return;
  const StreamHealthSnapshot snapshot = health_->sample();
  for (int ch = 0; ch < kChannels; ++ch)
    views_[static_cast<std::size_t>(ch)]->setStreamInfo(
        StreamInfo::lines(snapshot.ch[static_cast<std::size_t>(ch)]));
}

}  // namespace vyx
