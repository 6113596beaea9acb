#include "media/rtp_depacketizer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/byte_order.h"
#include "media/codec_type.h"
#include "media/media_clock.h"

namespace vyx {

// RTP header as the DVR sends it: always 12 bytes (no CSRC list or header
// extension is looked at). Byte 12 is the NAL unit / payload header.
namespace {
constexpr std::size_t kRtpHeader = 12;
constexpr std::size_t kFuHeaderOffset = 13;
constexpr std::size_t kFuDataOffset = 14;
constexpr std::size_t kStapFirstUnit = 13;
constexpr int kNalSlice = 1, kNalIdr = 5, kNalSps = 7, kNalStapA = 24, kNalFuA = 28;
}  // namespace

// Write position in the caller's assembly buffer; every append is checked
// against its size.
class RtpDepacketizer::Assembly {
 public:
  explicit Assembly(std::span<std::uint8_t> out) : out_(out) {}
  bool append(const std::uint8_t* p, std::size_t n) {
    if (n > out_.size() - pos_) return false;
    if (n > 0) std::memcpy(out_.data() + pos_, p, n);
    pos_ += n;
    return true;
  }
  bool appendStartCode() { return append(kStartCode, sizeof kStartCode); }
  bool appendByte(std::uint8_t b) { return append(&b, 1); }
  // Records the type of a NAL unit appended whole or started (for the key
  // flag offered to a frame sink).
  void noteUnit(int type) { idr_ = idr_ || type == kNalIdr; }
  bool hasIdr() const { return idr_; }
  // Bytes of `pkt` from `off` to its end (none when off is past the end).
  bool appendTail(ByteView pkt, std::size_t off) {
    return off >= pkt.size() || append(pkt.data() + off, pkt.size() - off);
  }
  ByteView bytes() const { return ByteView(out_.data(), pos_); }
  std::size_t size() const { return pos_; }
  void clear() {
    pos_ = 0;
    idr_ = false;
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
  bool idr_ = false;
};

RtpDepacketizer::RtpDepacketizer(StreamBuffers& streams, MediaStats& stats)
    : RtpDepacketizer(streams, stats, Options{}) {}

RtpDepacketizer::RtpDepacketizer(StreamBuffers& streams, MediaStats& stats, Options options)
    : streams_(streams), stats_(stats), options_(options) {
  reset();
}

void RtpDepacketizer::reset() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    m_find_sps[ch] = 0;
    m_codec_type[ch] = kCodecIdH264;
    awaitSps_[ch] = false;
  }
}

bool RtpDepacketizer::findSps(int channel) const {
  return StreamBuffers::validChannel(channel) && m_find_sps[channel] != 0;
}
void RtpDepacketizer::setFindSps(int channel, bool value) {
  if (!StreamBuffers::validChannel(channel)) return;
  if (value)
    setSpsSeen(channel);
  else
    m_find_sps[channel] = 0;
}
bool RtpDepacketizer::awaitingSps(int channel) const {
  return StreamBuffers::validChannel(channel) && awaitSps_[channel];
}
int RtpDepacketizer::codecType(int channel) const {
  return StreamBuffers::validChannel(channel) ? m_codec_type[channel] : -1;
}

void RtpDepacketizer::store(int channel, const Assembly& a, ByteView lastPacket, std::int64_t received_us) {
  _STREAM_MGR desc;
  desc.length = static_cast<std::int32_t>(a.size());
  desc.channel = channel;
  FrameTimes times;
  times.assembled_us = steadyMicros();
  times.received_us = received_us != 0 ? received_us : times.assembled_us;
  streams_.setVideoData(desc, a.bytes().data(), times);
  stats_.ch[static_cast<std::size_t>(channel)].frames_assembled.fetch_add(1, std::memory_order_relaxed);
  if (taps_.hasSink(channel)) {
    TappedFrame f;
    f.channel = channel;
    f.data = a.bytes().data();
    f.size = a.size();
    f.rtp_timestamp = lastPacket.be32(4);
    f.received_us = times.received_us;
    f.key = a.hasIdr();
    taps_.offerFrame(f);
  }
  if (options_.store_pause.count() > 0) std::this_thread::sleep_for(options_.store_pause);
}

// Drops the frame in progress and resynchronises the channel at its next SPS.
int RtpDepacketizer::dropFrame(int channel, const char* why) {
  m_find_sps[channel] = 0;
  stats_.ch[static_cast<std::size_t>(channel)].network_drops.fetch_add(1, std::memory_order_relaxed);
  if (dropLog_.allow()) VYX_LOG(Media, "ch %d: frame dropped: %s", channel, why);
  return 0;
}

// RFC 6184 FU-A: a fragmented unit whose end fragment never came cannot be
// decoded, nor can the frames that refer to it. The frame is dropped and the
// channel waits for its next SPS, single slices included.
int RtpDepacketizer::dropUnendedUnit(int channel) {
  awaitSps_[channel] = true;
  return dropFrame(channel, "FU-A unit without its end fragment");
}

// Units dropped for no fault of the network: counted, logged rate-limited.
int RtpDepacketizer::skipUnits(int channel, int n, const char* why) {
  stats_.ch[static_cast<std::size_t>(channel)].sync_drops.fetch_add(static_cast<std::uint64_t>(n),
                                                                    std::memory_order_relaxed);
  if (syncLog_.allow()) VYX_LOG(Media, "ch %d: %d dropped: %s", channel, n, why);
  return 0;
}

void RtpDepacketizer::setSpsSeen(int channel) {
  m_find_sps[channel] = 1;
  awaitSps_[channel] = false;
}

int RtpDepacketizer::rtpPayloadTProc2(int channel, const tPAYLOAD_BUFFER* packets, int count,
                                      std::span<std::uint8_t> out, std::int64_t received_us) {
  if (!StreamBuffers::validChannel(channel)) return -1;
  if (count > 0 && !packets) {
    m_find_sps[channel] = 0;
    return 0;
  }
  // The queue holds 500 slots; the receive loops hand over at most 499.
  if (count > kPayloadQueueSlots) count = kPayloadQueueSlots;
  Assembly a(out);
  enum class Frag { None, Started, Continuing } frag = Frag::None;
  const char* const tooLarge = "larger than the assembly buffer";

  for (int i = 0; i < count; ++i) {
    const tPAYLOAD_BUFFER& slot = packets[i];
    if (!slot.payload) {
      m_find_sps[channel] = 0;
      return 0;
    }
    ByteView pkt(slot.payload, std::min<std::size_t>(slot.size, kPayloadBlockSize));
    if (!pkt.has(kRtpHeader, 1)) {
      // No payload header at all: nothing to pass on.
      stats_.ch[static_cast<std::size_t>(channel)].network_drops.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const std::uint8_t h = pkt.u8(kRtpHeader);
    const int type = h & 0x1F;

    if (type != kNalFuA && frag != Frag::None) {
      // Anything but a fragment while a fragmented unit is open: its end was
      // lost. What was assembled goes; this packet is looked at afresh (an
      // SPS resynchronises the channel at once).
      dropUnendedUnit(channel);
      a.clear();
      frag = Frag::None;
    }

    if (type == kNalSlice || type == kNalIdr) {
      // Single coded slice: completes a frame whatever m_find_sps says,
      // unless the channel lost a fragmented unit and waits for an SPS.
      if (awaitSps_[channel]) {
        skipUnits(channel, 1, "a slice while the channel waits for an SPS");
        a.clear();
        continue;
      }
      if (!a.appendStartCode() || !a.appendTail(pkt, kRtpHeader)) return dropFrame(channel, tooLarge);
      a.noteUnit(type);
      store(channel, a, pkt, received_us);
      a.clear();
      continue;
    }

    if (type == kNalFuA) {
      if (!m_find_sps[channel]) return skipUnits(channel, count - i, "FU-A packets before an SPS");
      if (!pkt.has(kFuHeaderOffset, 1)) return dropFrame(channel, "FU-A without FU header");
      const std::uint8_t fu = pkt.u8(kFuHeaderOffset);
      if (fu & 0x80) {
        // RFC 6184 FU-A start: a start while a fragmented unit is still open
        // means its end was lost.
        if (frag != Frag::None) return dropUnendedUnit(channel);
        if (!a.appendStartCode() || !a.appendByte(static_cast<std::uint8_t>((fu & 0x1F) | (h & 0x60))) ||
            !a.appendTail(pkt, kFuDataOffset))
          return dropFrame(channel, tooLarge);
        a.noteUnit(fu & 0x1F);
        frag = Frag::Started;
        continue;
      }
      // Middle or end fragment: only after a start of this batch.
      if (frag == Frag::None) return dropFrame(channel, "FU-A fragment without its start");
      if (!a.appendTail(pkt, kFuDataOffset)) return dropFrame(channel, tooLarge);
      if (!(fu & 0x40)) {
        frag = Frag::Continuing;
        continue;
      }
      m_codec_type[channel] = getCodecType(a.bytes(), nullptr);
      if (startRenderHook_) startRenderHook_();
      store(channel, a, pkt, received_us);
      return 0;
    }

    if (type == kNalStapA) {
      // RFC 6184 STAP-A: 16-bit big-endian unit size, then the unit.
      for (std::size_t off = kStapFirstUnit; off < pkt.size();) {
        const std::size_t n = pkt.be16(off);  // 0 when the size field is cut off
        if (n == 0 || !pkt.has(off + 2, n)) {
          if (sizeErrorLog_.allow()) VYX_LOG(Media, "payload size error: %d", static_cast<int>(n));
          m_find_sps[channel] = 0;
          stats_.ch[static_cast<std::size_t>(channel)].network_drops.fetch_add(1, std::memory_order_relaxed);
          return -1;
        }
        const std::uint8_t* unit = pkt.data() + off + 2;
        if ((unit[0] & 0x1F) == kNalSps) setSpsSeen(channel);
        if (!a.appendStartCode() || !a.append(unit, n)) return dropFrame(channel, tooLarge);
        a.noteUnit(unit[0] & 0x1F);
        if (stapLog_.allow()) VYX_LOG(Media, "...STAPA");
        off += 2 + n;
      }
      continue;
    }

    // Any other single NAL unit (parameter sets, SEI, ...): passed on once an
    // SPS has been seen; an SPS itself resynchronises the channel.
    if (!m_find_sps[channel] && type != kNalSps) {
      skipUnits(channel, 1, "a unit before an SPS");
      continue;
    }
    if (type == kNalSps) setSpsSeen(channel);
    if (!a.appendStartCode() || !a.appendTail(pkt, kRtpHeader)) return dropFrame(channel, tooLarge);
    a.noteUnit(type);
  }
  // The batch (the frame up to its marker) ended inside a fragmented unit.
  if (frag != Frag::None) return dropUnendedUnit(channel);
  // Parameter sets (or other units) with no slice after them in the batch.
  if (a.size() > 0) skipUnits(channel, 1, "units without a slice after them");
  return 0;
}

}  // namespace vyx
