/*
 * Remuxes start-code H.264 access units into MP4 through libavformat, whose output goes through an
 * OutputFile's AVIO callbacks. write() holds back the header until a key frame with an SPS and a
 * PPS arrives (startFile). It then keeps each frame in pending_ until the next one arrives, so
 * that frame's duration is the gap between the two DVR times. Before any frame is handed on, the
 * space for everything the muxer may still write is reserved on disk. Failures go through stop(),
 * which keeps the first reason and finishes the file at once; finish() writes the held frame with
 * the previous duration, then the trailer, and closes the file.
 */
#include "record/mp4_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "common/log.h"
#include "media/stream_buffer.h"
#include "record/annex_b_units.h"
#include "record/sps_reader.h"

namespace vyx {
namespace {

// The time base of the DVR microseconds that flushPending rescales from.
constexpr AVRational kMicros{1, 1000000};
constexpr int kTrackTimescale = 90000;
constexpr std::int64_t kDefaultFrameUs = 40000;  // a last frame with nothing to go by: 25 fps
// The index of a plain file and the fragment boxes of a fragmented one,
// per frame, with room to spare; plus a fixed part and the I/O buffer.
constexpr std::uint64_t kIndexBytesPerFrame = 32;
constexpr std::uint64_t kFixedIndexBytes = 128 * 1024;

// ISO 14496-15 AVCDecoderConfigurationRecord with one SPS and one PPS and
// 4-byte unit lengths.
std::vector<std::uint8_t> avcConfig(ByteView sps, ByteView pps) {
  // Byte 0 is configurationVersion 1, and the next three bytes are copied from SPS bytes 1 to 3
  // (byte 0 is its NAL header), so the SPS needs at least four bytes. 0xFF declares 4-byte lengths
  // with the reserved bits set. 0xE1 declares one SPS.
  std::vector<std::uint8_t> c = {1, sps.u8(1), sps.u8(2), sps.u8(3), 0xFF, 0xE1};
  auto add = [&c](ByteView unit) {
    // Unit lengths are stored in 16 bits, big-endian, which is why startFile refuses units over
    // 0xFFFF bytes.
    c.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
    c.push_back(static_cast<std::uint8_t>(unit.size()));
    c.insert(c.end(), unit.data(), unit.data() + unit.size());
  };
  add(sps);
  // The count of PPS units that follow: one.
  c.push_back(1);
  add(pps);
  return c;
}

std::string isoTime(std::int64_t us) {
  const auto secs = static_cast<std::time_t>(us / 1000000);
  std::tm tm{};
  // UTC, to match the "Z" suffix. For example, us = 1,500,000 gives seconds 1 and the fraction
  // ".500000".
  gmtime_r(&secs, &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(us % 1000000));
  return out;
}

std::string avError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

}  // namespace

Mp4Writer::Mp4Writer() = default;

Mp4Writer::~Mp4Writer() {
  finish();
  av_packet_free(&packet_);
}

bool Mp4Writer::open(const std::string& path, const Options& options, std::string* error) {
  // One open per writer; a second call fails and leaves the open file alone.
  if (opened_) {
    if (error) *error = "A file is open already.";
    return false;
  }
  options_ = options;
  if (!file_.create(path, error)) return false;
  // Set as soon as the file exists, so that a failure below reaches finish(), which closes the
  // file and, with no header written, removes it.
  opened_ = true;
  packet_ = av_packet_alloc();
  if (avformat_alloc_output_context2(&fmt_, nullptr, "mp4", nullptr) < 0 || !fmt_ || !packet_) {
    if (error) *error = "Out of memory.";
    stop("out of memory");
    return false;
  }
  // The flag marks pb as owned by the caller; finish() detaches it before it frees the context.
  fmt_->pb = file_.io();
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A plain file is of use only once its index is written, so the muxer's
  // output goes to the disk an I/O buffer at a time, not a write per frame
  // (the space kept ahead covers the buffer). A fragmented file keeps the
  // default: each fragment reaches the disk before it is synced.
  if (options_.layout == Layout::Plain) fmt_->flush_packets = 0;
  return true;
}

void Mp4Writer::setError(const std::string& why) {
  // Only the first reason is kept, so later failures that follow from it do not hide it.
  if (error_.empty()) error_ = "Recording to \"" + file_.path() + "\" stopped: " + why + ".";
}

Mp4Writer::Result Mp4Writer::stop(const std::string& why) {
  setError(why);
  // From here on every write() returns Stopped.
  stopped_ = true;
  finish();
  return Result::Stopped;
}

bool Mp4Writer::startFile(ByteView au, std::int64_t dvrUs) {
  AnnexBUnits units(au);
  NalUnit u;
  ByteView sps, pps;
  while (units.next(u)) {
    const ByteView unit(au.data() + u.offset, u.size);
    // Only the first SPS and the first PPS in the unit are used.
    if (u.type == AnnexBUnits::kSps && sps.size() == 0) sps = unit;
    if (u.type == AnnexBUnits::kPps && pps.size() == 0) pps = unit;
  }
  const auto info = sps.size() > 0 ? SpsReader::read(sps) : std::nullopt;
  // A key frame without a readable SPS or without a PPS does not start the file. write() answers
  // WaitingForKey, and the next key frame is tried.
  if (!info || pps.size() == 0 || sps.size() > 0xFFFF || pps.size() > 0xFFFF) return false;

  stream_ = avformat_new_stream(fmt_, nullptr);
  const std::vector<std::uint8_t> config = avcConfig(sps, pps);
  // The padding is zeroed. The buffer is handed to codecpar and freed with the format context.
  auto* extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!stream_ || !extradata) {
    av_free(extradata);
    stop("out of memory");
    return false;
  }
  std::memcpy(extradata, config.data(), config.size());
  AVCodecParameters* par = stream_->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->width = info->width;
  par->height = info->height;
  par->extradata = extradata;
  par->extradata_size = static_cast<int>(config.size());
  // flushPending rescales with stream_->time_base read after the header, so timestamps follow
  // whatever base the muxer settles on. The video_track_timescale option asks for 90000.
  stream_->time_base = AVRational{1, kTrackTimescale};
  av_dict_set(&fmt_->metadata, "creation_time", isoTime(dvrUs).c_str(), 0);

  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "video_track_timescale", kTrackTimescale, 0);
  if (options_.layout == Layout::Fragmented) {
    // frag_keyframe starts a fragment at each key frame, and empty_moov puts an empty index first.
    // frag_duration caps a fragment at options_.fragment, counted in microseconds.
    av_dict_set(&opts, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set_int(&opts, "frag_duration", options_.fragment.count(), 0);
  }
  // Room for the header and the fixed part of the index is secured first, so a full disk is
  // reported as such rather than as a muxer error.
  if (!file_.reserve(kFixedIndexBytes)) {
    av_dict_free(&opts);
    stop(OutputFile::describe(file_.reserveErrno()));
    return false;
  }
  const int r = avformat_write_header(fmt_, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    // The errno kept by the write callback is preferred to libav's code because it names the
    // cause.
    stop(file_.writeErrno() ? OutputFile::describe(file_.writeErrno()) : avError(r));
    return false;
  }
  headerWritten_ = true;
  // This frame's DVR time becomes timestamp 0; flushPending subtracts firstUs.
  totals_.firstUs = dvrUs;
  totals_.width = info->width;
  totals_.height = info->height;
  return true;
}

// The +2 covers the held frame and the new one. Example: 100 frames, 10,000 bytes unflushed, a
// held frame of 5,000 and a new one of 8,000 give 10,000 + 5,000 + 8,000 + 131,072 + 102 × 32 =
// 157,336 bytes.
std::uint64_t Mp4Writer::spaceNeeded(std::size_t frameSize) const {
  return unflushedBytes_ + (hasPending_ ? pendingSize_ : 0) + frameSize + kFixedIndexBytes +
         (totals_.frames + 2) * kIndexBytesPerFrame;
}

bool Mp4Writer::flushPending(std::int64_t durationUs) {
  // Example: pendingUs_ 40,000 µs after firstUs gives 40,000 × 90,000 / 1,000,000 = 3,600 ticks.
  const std::int64_t from = pendingUs_ - totals_.firstUs;
  const std::int64_t pts = av_rescale_q(from, kMicros, stream_->time_base);
  // The end is rescaled from the sum, so it equals the next frame's pts exactly and rounding does
  // not pile up between frames.
  const std::int64_t end = av_rescale_q(from + durationUs, kMicros, stream_->time_base);
  packet_->data = pending_.data();
  packet_->size = static_cast<int>(pendingSize_);
  // DTS equals PTS: frames go in the order and at the times they arrived.
  packet_->pts = packet_->dts = pts;
  // A duration that rounds to 0 becomes one tick.
  packet_->duration = end > pts ? end - pts : 1;
  packet_->flags = pendingKey_ ? AV_PKT_FLAG_KEY : 0;
  packet_->stream_index = stream_->index;
  const std::uint64_t sizeBefore = file_.size();
  const int r = av_write_frame(fmt_, packet_);
  // Cleared because pending_ is reused for the next frame.
  packet_->data = nullptr;
  packet_->size = 0;
  // Cleared even on failure, so finish() does not send this frame again.
  hasPending_ = false;
  if (r < 0 || file_.writeErrno() != 0) {
    setError(file_.writeErrno() ? OutputFile::describe(file_.writeErrno()) : avError(r));
    return false;
  }
  // A fragment reached the file: what the muxer still holds is this frame.
  unflushedBytes_ = file_.size() > sizeBefore ? pendingSize_ : unflushedBytes_ + pendingSize_;
  ++totals_.frames;
  totals_.bytes += pendingSize_;
  totals_.lastUs = pendingUs_;
  if (options_.layout == Layout::Fragmented) file_.sync();
  return true;
}

Mp4Writer::Result Mp4Writer::write(ByteView au, std::int64_t dvrUs, bool key) {
  // The file is closed, stopped, finished or was never opened.
  if (!opened_ || stopped_ || finished_) return Result::Stopped;
  if (au.size() > kMaxFrameSize || !AnnexBUnits(au).wellFormed()) return Result::Rejected;
  if (!headerWritten_) {
    if (!key) return Result::WaitingForKey;
    // When startFile has stopped the writer (memory, space or a header error), the answer is
    // Stopped; otherwise the key frame lacked its parameter sets.
    if (!startFile(au, dvrUs)) return stopped_ ? Result::Stopped : Result::WaitingForKey;
  } else if (hasPending_ ? dvrUs <= pendingUs_ : dvrUs <= totals_.lastUs) {
    return Result::Rejected;
  }
  // The space is reserved before the held frame is written, so a full disk stops the file while
  // the room for its index still exists.
  if (!file_.reserve(spaceNeeded(au.size()))) return stop(OutputFile::describe(file_.reserveErrno()));
  if (hasPending_) {
    // Example: held at 1,000,000 µs and new at 1,040,000 µs give 40,000 µs. This value is also
    // kept for the last frame.
    lastDurationUs_ = dvrUs - pendingUs_;
    if (!flushPending(lastDurationUs_)) return stop("");
  }
  // The buffer only grows and is reused across frames.
  if (pending_.size() < au.size() + AV_INPUT_BUFFER_PADDING_SIZE) {
    try {
      pending_.resize(au.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    } catch (const std::bad_alloc&) {
      return stop("out of memory");
    }
  }
  std::memcpy(pending_.data(), au.data(), au.size());
  std::memset(pending_.data() + au.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
  // Rewritten in place into the length-prefixed form that the avcC record declares.
  AnnexBUnits::toLengthPrefixed(pending_.data(), au.size());
  pendingSize_ = au.size();
  pendingUs_ = dvrUs;
  pendingKey_ = key;
  hasPending_ = true;
  return Result::Written;
}

bool Mp4Writer::finish() {
  // A later call only reports whether an error was recorded.
  if (finished_ || !opened_) return error_.empty();
  finished_ = true;
  // What is held back fits the space kept for it, unless a write failed.
  if (hasPending_ && file_.writeErrno() == 0) flushPending(lastDurationUs_ > 0 ? lastDurationUs_ : kDefaultFrameUs);
  // Nothing more is written into a file whose writes have already failed.
  if (headerWritten_ && file_.writeErrno() == 0) {
    const int r = av_write_trailer(fmt_);
    if (r < 0) setError(file_.writeErrno() ? OutputFile::describe(file_.writeErrno()) : avError(r));
  }
  // pb belongs to file_, so it is detached before the context is freed.
  if (fmt_) fmt_->pb = nullptr;
  avformat_free_context(fmt_);
  fmt_ = nullptr;
  std::string closeError;
  if (!file_.close(&closeError)) setError(OutputFile::describe(file_.writeErrno()));
  if (!headerWritten_) {
    ::unlink(file_.path().c_str());
    if (error_.empty()) error_ = "No picture was received for \"" + file_.path() + "\"; no file was kept.";
    VYX_LOG(Media, "%s", error_.c_str());
    return false;
  }
  if (!error_.empty()) VYX_LOG(Media, "%s", error_.c_str());
  return error_.empty();
}

bool Mp4Writer::addSuffix(const std::string& suffix) {
  // Only a finished file that was kept can be renamed.
  if (!finished_ || !headerWritten_) return false;
  std::string why;
  if (file_.addSuffix(suffix, &why)) return true;
  if (error_.empty()) error_ = why;
  return false;
}

}  // namespace vyx
