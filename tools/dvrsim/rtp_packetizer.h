// RTP packets of one connection's video, H.264 per RFC 6184, each behind the
// 4-byte interleaved head of RTSP over TCP ("$", channel, 16-bit big-endian
// length): a NAL unit up to the MTU goes as a single NAL unit packet, a larger
// one as FU-A fragments, and (on option) the SPS and PPS of a key frame as one
// STAP-A packet. The marker bit is set on the last packet of an access unit;
// sequence numbers run on per connection. Also builds the RTCP sender report.
//
// Used by one connection's media thread only; not thread-safe.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "clip.h"

namespace vyx::dvrsim {

inline constexpr int kVideoPayloadType = 96;
inline constexpr int kAudioPayloadType = 0;  // PCMU, RFC 3551

// Appends one RTP packet with a 12-byte header behind its interleaved head.
void appendRtpPacket(std::vector<std::uint8_t>& out, int interleavedChannel, int payloadType, bool marker,
                     std::uint16_t sequence, std::uint32_t timestamp, std::uint32_t ssrc,
                     const std::uint8_t* payload, std::size_t size,
                     const std::uint8_t* payloadPrefix = nullptr, std::size_t prefixSize = 0);

// RFC 3550 sender report without report blocks (28 bytes, PT 200) behind
// its interleaved head on channel 1.
std::array<std::uint8_t, 32> senderReport(std::uint32_t ssrc, std::uint32_t ntpSeconds,
                                          std::uint32_t ntpFraction, std::uint32_t rtpTimestamp,
                                          std::uint32_t packets, std::uint32_t octets);

class RtpPacketizer {
 public:
  RtpPacketizer(std::uint32_t ssrc, std::uint16_t firstSequence, int mtu, bool stapA);

  // Faults asked for one access unit.
  struct Faults {
    bool dropMiddlePacket = false;  // leave one packet out; its sequence number is used up
    bool omitFuaEnd = false;        // leave out the end fragment of the first FU-A unit, no number used
  };
  struct Result {
    int packets = 0;
    bool packetDropped = false;
    bool fuaEndOmitted = false;
  };

  // Appends the packets of an access unit to out (interleaved channel 0).
  Result packetize(const ClipFrame& frame, std::uint32_t timestamp, const Faults& faults,
                   std::vector<std::uint8_t>& out);

  std::uint32_t ssrc() const { return ssrc_; }
  std::uint16_t nextSequence() const { return sequence_; }
  std::uint32_t packetCount() const { return packets_; }
  std::uint32_t octetCount() const { return octets_; }

 private:
  void emit(std::vector<std::uint8_t>& out, bool marker, std::uint32_t ts, const std::uint8_t* payload,
            std::size_t size, const std::uint8_t* prefix = nullptr, std::size_t prefixSize = 0);

  const std::uint32_t ssrc_;
  const std::size_t mtu_;
  const bool stapA_;
  std::uint16_t sequence_;
  std::uint32_t packets_ = 0;
  std::uint32_t octets_ = 0;
  std::vector<std::uint8_t> scratch_;  // STAP-A payload being built
};

}  // namespace vyx::dvrsim
