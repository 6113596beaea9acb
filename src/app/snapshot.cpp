/*
 * Writes a channel's picture to a PNG file named from the channel and the DVR clock, or from the
 * local clock in UTC. A numeric suffix avoids overwriting. The pixel buffer is wrapped, not
 * copied. Each failure returns saved false with a status message.
 */
#include "app/snapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>

namespace vyx {

namespace {

QString channelLabel(int channel) {
  // Channels are 0-based but labels 1-based: channel 2 gives CH-3.
  return QStringLiteral("CH-%1").arg(channel + 1);
}

}  // namespace

QString Snapshot::fileName(int channel, std::int32_t dvrTime) {
  const QDateTime when = dvrTime != 0 ? QDateTime::fromSecsSinceEpoch(dvrTime, Qt::UTC)
                                      : QDateTime::currentDateTimeUtc();
  // The C locale keeps the digits and separators independent of the user's locale settings.
  return channelLabel(channel) + u'_' + QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
         QStringLiteral(".png");
}

SnapshotResult Snapshot::save(const PictureRef& picture, int channel, std::int32_t dvrTime, const QString& folder) {
  SnapshotResult r;
  if (!picture || !picture->bits || picture->width <= 0 || picture->height <= 0) {
    r.message = QStringLiteral("No picture on %1 to save").arg(channelLabel(channel));
    return r;
  }
  // mkpath also succeeds when the folder already exists.
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    r.message = QStringLiteral("Cannot create the folder %1").arg(folder);
    return r;
  }
  const QString name = fileName(channel, dvrTime);
  const QDir dir(folder);
  QString path = dir.filePath(name);
  // Tries name-2, name-3 and so on until the path is free; with CH-3_2010-01-01_00-00-05.png
  // taken, the next is CH-3_2010-01-01_00-00-05-2.png.
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral("-%1.png").arg(n));
  // The view's picture stays alive while `picture` is held; QImage only wraps it.
  const QImage image(picture->bits, picture->width, picture->height, picture->stride, QImage::Format_RGB32);
  // The stride is the buffer's bytes per row, so rows padded past width × 4 are still read
  // correctly.
  if (!image.save(path, "PNG")) {
    r.message = QStringLiteral("Could not write %1").arg(path);
    return r;
  }
  r.saved = true;
  r.path = path;
  r.message = QStringLiteral("Snapshot saved to %1").arg(path);
  return r;
}

}  // namespace vyx
