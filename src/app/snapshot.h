// Snapshot: saves a channel's picture, as the view holds it (its own size, the
// "CH-n" label included, no scaling), as a PNG file named after the channel
// and the DVR time, e.g. "CH-3_2010-01-01_00-00-05.png". An existing file is
// never overwritten: a "-2", "-3", ... suffix is added.
// Any thread (it touches no widget).
#pragma once
#include <QString>
#include <cstdint>

#include "media/channel_view.h"

namespace vyx {

struct SnapshotResult {
  bool saved = false;
  QString path;     // the file written, when saved
  QString message;  // for the status line
};

class Snapshot {
 public:
  // `dvrTime`: seconds since 1970 of the DVR's clock, shown as UTC; 0 (no
  // time reported yet) uses this computer's clock.
  static QString fileName(int channel, std::int32_t dvrTime);
  // Writes `picture` of `channel` (0-based) into `folder`, creating it when
  // missing. A null picture writes nothing.
  static SnapshotResult save(const PictureRef& picture, int channel, std::int32_t dvrTime, const QString& folder);
};

}  // namespace vyx
