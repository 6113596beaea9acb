/*
 * Turns one access unit of H.264 NAL units into interleaved RTP bytes appended to the caller's
 * buffer, and builds the RTCP sender report. packetize chooses a STAP-A, single or FU-A packet for
 * each NAL unit and hands each payload to emit, which numbers it from sequence_ and adds it to
 * packets_ and octets_ for later sender reports. The drop fault runs after the packets are
 * written, cutting one back out of the buffer, so its sequence number and counts stay used.
 */
#include "rtp_packetizer.h"

#include <algorithm>

#include "common/byte_order.h"

namespace vyx::dvrsim {
namespace {

// NAL types are the low five bits of the first byte; 24 and 28 mark STAP-A and FU-A, 0x80 and 0x40
// the FU header's start and end bits.
constexpr int kNalSps = 7, kNalPps = 8;
constexpr std::uint8_t kStapA = 24, kFuA = 28;
constexpr std::uint8_t kFuStart = 0x80, kFuEnd = 0x40;

int nalType(const std::vector<std::uint8_t>& nal) {
  return nal.empty() ? -1 : nal[0] & 0x1f;
}

}  // namespace

void appendRtpPacket(std::vector<std::uint8_t>& out, int interleavedChannel, int payloadType, bool marker,
                     std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                     const std::uint8_t* payload, std::size_t size, const std::uint8_t* payloadPrefix,
                     std::size_t prefixSize) {
  // Example: a 1398-byte FU-A fragment with its 2-byte prefix gives rtpSize 1412, and out grows by
  // 1416.
  std::size_t rtpSize = 12 + prefixSize + size;
  std::size_t at = out.size();
  out.resize(at + 4 + rtpSize);
  std::uint8_t* p = out.data() + at;
  p[0] = '$';
  p[1] = static_cast<std::uint8_t>(interleavedChannel);
  putBe16(p + 2, static_cast<std::uint16_t>(rtpSize));
  p[4] = 0x80;  // version 2, no padding, no extension, no CSRC
  p[5] = static_cast<std::uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7f));
  putBe16(p + 6, sequence);
  putBe32(p + 8, timestamp);
  putBe32(p + 12, ssrc);
  if (prefixSize) std::copy(payloadPrefix, payloadPrefix + prefixSize, p + 16);
  if (size) std::copy(payload, payload + size, p + 16 + prefixSize);
}

std::array<std::uint8_t, 32> senderReport(std::uint32_t ssrc, std::uint32_t ntpSeconds,
                                          std::uint32_t ntpFraction, std::uint32_t rtpTimestamp,
                                          std::uint32_t packets, std::uint32_t octets) {
  std::array<std::uint8_t, 32> b{};
  b[0] = '$';
  b[1] = 1;
  // 4-byte RTCP header plus SSRC, 8-byte NTP time, RTP timestamp and two counts make 28 bytes, so
  // the length field is 28 / 4 - 1 = 6.
  putBe16(&b[2], 28);
  b[4] = 0x80;        // version 2, no report blocks
  b[5] = 200;         // SR
  putBe16(&b[6], 6);  // length in 32-bit words minus one
  putBe32(&b[8], ssrc);
  putBe32(&b[12], ntpSeconds);
  putBe32(&b[16], ntpFraction);
  putBe32(&b[20], rtpTimestamp);
  putBe32(&b[24], packets);
  putBe32(&b[28], octets);
  return b;
}

// An MTU below 16 is raised so the FU-A chunk of mtu_ - 2 stays positive and the fragment loop
// always advances.
RtpPacketizer::RtpPacketizer(std::uint32_t ssrc, std::uint16_t firstSequence, int mtu, bool stapA)
    : ssrc_(ssrc),
      mtu_(static_cast<std::size_t>(mtu < 16 ? 16 : mtu)),
      stapA_(stapA),
      sequence_(firstSequence) {}

void RtpPacketizer::emit(std::vector<std::uint8_t>& out, bool marker, std::uint32_t ts,
                         const std::uint8_t* payload, std::size_t size, const std::uint8_t* prefix,
                         std::size_t prefixSize) {
  // sequence_ is 16-bit and wraps from 65535 to 0.
  appendRtpPacket(out, 0, kVideoPayloadType, marker, sequence_++, ts, ssrc_, payload, size, prefix,
                  prefixSize);
  ++packets_;
  // Counts payload and FU-A prefix bytes, not RTP or interleaved heads.
  octets_ += static_cast<std::uint32_t>(prefixSize + size);
}

RtpPacketizer::Result RtpPacketizer::packetize(const ClipFrame& frame, std::uint32_t timestamp,
                                               const Faults& faults, std::vector<std::uint8_t>& out) {
  Result r;
  // Where this call's bytes start, so the drop fault walks only its own packets.
  std::size_t begin = out.size();
  const auto& nals = frame.nals;
  std::size_t n = nals.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& nal = nals[i];
    if (nal.empty()) continue;
    bool lastNal = i + 1 == n;
    // RFC 6184 5.7.1 STAP-A: SPS and PPS in one packet, each behind its 16-bit size.
    if (stapA_ && i + 1 < n && nalType(nal) == kNalSps && nalType(nals[i + 1]) == kNalPps &&
        1 + 2 + nal.size() + 2 + nals[i + 1].size() <= mtu_) {
      // The size test counts the STAP-A byte and two 16-bit sizes: a 25-byte SPS and 4-byte PPS
      // need 34 bytes. The STAP-A NRI is the larger of the two units' NRI bits.
      const auto& pps = nals[i + 1];
      scratch_.assign(1, static_cast<std::uint8_t>(std::max(nal[0] & 0x60, pps[0] & 0x60) | kStapA));
      for (const auto* unit : {&nal, &pps}) {
        std::uint8_t size[2];
        putBe16(size, static_cast<std::uint16_t>(unit->size()));
        scratch_.insert(scratch_.end(), size, size + 2);
        scratch_.insert(scratch_.end(), unit->begin(), unit->end());
      }
      // The marker is set only when the PPS ends the access unit; ++i skips the PPS just sent.
      emit(out, i + 2 == n, timestamp, scratch_.data(), scratch_.size());
      ++r.packets;
      ++i;
      continue;
    }
    // RFC 6184 5.6 single NAL unit packet.
    if (nal.size() <= mtu_) {
      emit(out, lastNal, timestamp, nal.data(), nal.size());
      ++r.packets;
      continue;
    }
    // RFC 6184 5.8 FU-A: indicator carries F and NRI, the FU header S, E and the type.
    std::uint8_t prefix[2] = {static_cast<std::uint8_t>((nal[0] & 0xe0) | kFuA), 0};
    // The NAL header byte itself is not sent (pos starts at 1): F and NRI go in the indicator, the
    // type in the FU header. Example: 3000 bytes at MTU 1400 give fragments of 1398, 1398 and 203
    // bytes.
    std::size_t chunk = mtu_ - 2;
    std::size_t pos = 1;
    while (pos < nal.size()) {
      std::size_t len = std::min(chunk, nal.size() - pos);
      bool end = pos + len == nal.size();
      // Breaks before emit, so no sequence number is used; only the first end fragment in a call
      // is dropped, and if it closed the access unit no marker is sent.
      if (end && faults.omitFuaEnd && !r.fuaEndOmitted) {
        r.fuaEndOmitted = true;
        break;
      }
      prefix[1] = static_cast<std::uint8_t>((pos == 1 ? kFuStart : 0) | (end ? kFuEnd : 0) | (nal[0] & 0x1f));
      emit(out, lastNal && end, timestamp, nal.data() + pos, len, prefix, 2);
      ++r.packets;
      pos += len;
    }
  }
  if (faults.dropMiddlePacket && r.packets > 0) {
    // Walk the interleaved heads to the middle packet and cut it out.
    int target = r.packets / 2;
    // Example: 5 packets give target 2, so the third is cut; each step adds 4 plus that packet's
    // length field.
    std::size_t at = begin;
    for (int k = 0; k < target; ++k) at += 4 + getBe16(out.data() + at + 2);
    std::size_t len = 4 + getBe16(out.data() + at + 2);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
              out.begin() + static_cast<std::ptrdiff_t>(at + len));
    --r.packets;
    r.packetDropped = true;
  }
  return r;
}

}  // namespace vyx::dvrsim
