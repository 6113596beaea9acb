// RFC 6184 packetization of access units, checked by rebuilding the NAL
// units from the packets as a depacketizer would.
#include <gtest/gtest.h>

#include "rtp_packetizer.h"

namespace vyx::dvrsim {
namespace {

// One RTP packet of channel 0: marker, sequence number, timestamp and the payload after the
// 12-byte header.
struct Packet {
  bool marker;
  std::uint16_t seq;
  std::uint32_t ts;
  std::vector<std::uint8_t> payload;
};

// Splits interleaved bytes into RTP packets of channel 0.
std::vector<Packet> split(const std::vector<std::uint8_t>& bytes) {
  // Each record must be '$' with channel 0, an RTP version 2 packet (0x80) of payload type 96. Its
  // big-endian length sits in bytes 2 and 3.
  std::vector<Packet> out;
  std::size_t at = 0;
  // The loop stops when fewer than 4 bytes remain. The check after it turns any leftover bytes
  // into a failure.
  while (at + 4 <= bytes.size()) {
    EXPECT_EQ(bytes[at], '$');
    EXPECT_EQ(bytes[at + 1], 0);
    std::size_t len = (bytes[at + 2] << 8) | bytes[at + 3];
    EXPECT_LE(at + 4 + len, bytes.size());
    const std::uint8_t* p = &bytes[at + 4];
    EXPECT_EQ(p[0], 0x80);
    EXPECT_EQ(p[1] & 0x7f, 96);
    out.push_back({(p[1] & 0x80) != 0, static_cast<std::uint16_t>((p[2] << 8) | p[3]),
                   static_cast<std::uint32_t>((p[4] << 24) | (p[5] << 16) | (p[6] << 8) | p[7]),
                   std::vector<std::uint8_t>(p + 12, p + len)});
    at += 4 + len;
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

// Rebuilds NAL units: single units, STAP-A units, FU-A units (an FU-A unit
// without its end is returned with a leading 0xFF marker byte).
std::vector<std::vector<std::uint8_t>> rebuild(const std::vector<Packet>& packets) {
  std::vector<std::vector<std::uint8_t>> nals;
  std::vector<std::uint8_t> fu;
  bool inFu = false;
  for (const auto& p : packets) {
    int type = p.payload[0] & 0x1f;
    // A pending FU-A is closed as unterminated when a non-FU packet or a new start arrives. The
    // 0xFF prefix makes it differ from any real NAL unit in comparisons.
    if (inFu && (type != 28 || (p.payload[1] & 0x80))) {
      fu.insert(fu.begin(), 0xff);
      nals.push_back(fu);
      inFu = false;
    }
    if (type == 28) {
      if (p.payload[1] & 0x80) {
        // The NAL header is rebuilt from the indicator's F and NRI bits and the FU header's type.
        fu.assign(1, static_cast<std::uint8_t>((p.payload[0] & 0xe0) | (p.payload[1] & 0x1f)));
        inFu = true;
      }
      fu.insert(fu.end(), p.payload.begin() + 2, p.payload.end());
      if (p.payload[1] & 0x40) {
        nals.push_back(fu);
        inFu = false;
      }
    } else if (type == 24) {
      // STAP-A: after the one-byte header, each unit is a 2-byte big-endian size followed by that
      // many bytes.
      std::size_t off = 1;
      while (off + 2 <= p.payload.size()) {
        std::size_t n = (p.payload[off] << 8) | p.payload[off + 1];
        nals.emplace_back(p.payload.begin() + static_cast<std::ptrdiff_t>(off + 2),
                          p.payload.begin() + static_cast<std::ptrdiff_t>(off + 2 + n));
        off += 2 + n;
      }
    } else {
      nals.push_back(p.payload);
    }
  }
  // A fragment still open after the last packet also counts as unterminated.
  if (inFu) {
    fu.insert(fu.begin(), 0xff);
    nals.push_back(fu);
  }
  return nals;
}

// SPS, PPS and an IDR of idrSize bytes. The IDR is filled with i*7+1, so fragments at the wrong
// offsets would not rebuild equal, and its first byte is set to an IDR header.
ClipFrame keyFrame(std::size_t idrSize) {
  ClipFrame f;
  f.key = true;
  f.nals.push_back({0x67, 0x42, 0xc0, 0x1e, 0x8c, 0x8d});  // SPS
  f.nals.push_back({0x68, 0xce, 0x3c, 0x80});              // PPS
  std::vector<std::uint8_t> idr(idrSize);
  for (std::size_t i = 0; i < idr.size(); ++i) idr[i] = static_cast<std::uint8_t>(i * 7 + 1);
  idr[0] = 0x65;
  f.nals.push_back(idr);
  return f;
}

struct Case {
  const char* name;
  bool stapA;
  std::size_t idrSize;
  int packets;
  int firstType;
};

TEST(DvrSimRtpPacketizer, AccessUnitsRebuildExactly) {
  // The counts follow if fragments fill the 1400-byte limit. A 1401-byte IDR leaves 1400 bytes
  // after its header, which needs two fragments of up to 1398 data bytes: 2+2 packets. A 5000-byte
  // IDR leaves 4999 bytes, which need four.
  const Case cases[] = {
      {"small IDR as single NAL packets", false, 1000, 3, 7},
      {"IDR at exactly the MTU", false, 1400, 3, 7},
      {"IDR one byte over the MTU: FU-A", false, 1401, 4, 7},
      {"large IDR: start, middles, end", false, 5000, 2 + 4, 7},
      {"SPS and PPS as STAP-A", true, 5000, 1 + 4, 24},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Starting at sequence 65534 makes every case wrap past 65535 within one access unit.
    RtpPacketizer p(0x11223344, 65534, 1400, tc.stapA);
    ClipFrame f = keyFrame(tc.idrSize);
    std::vector<std::uint8_t> bytes;
    // No faults are requested; the timestamp given is carried by every packet.
    auto r = p.packetize(f, 90000, {}, bytes);
    auto packets = split(bytes);
    ASSERT_EQ(static_cast<int>(packets.size()), tc.packets);
    EXPECT_EQ(r.packets, tc.packets);
    EXPECT_EQ(packets[0].payload[0] & 0x1f, tc.firstType);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].seq, static_cast<std::uint16_t>(65534 + i)) << "wraps at 65535";
      EXPECT_EQ(packets[i].ts, 90000u);
      // Only the last packet of the access unit carries the marker bit.
      EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
      EXPECT_LE(packets[i].payload.size(), 1400u);
    }
    EXPECT_EQ(rebuild(packets), f.nals);
    // The next sequence number wraps in 16 bits: 65534 + 4 gives 2.
    EXPECT_EQ(p.nextSequence(), static_cast<std::uint16_t>(65534 + tc.packets));
  }
}

TEST(DvrSimRtpPacketizer, FaultsOnOneAccessUnit) {
  ClipFrame f = keyFrame(5000);  // SPS, PPS, 4 FU-A fragments
  {
    SCOPED_TRACE("FU-A without end: no sequence number used, no marker");
    RtpPacketizer p(1, 100, 1400, false);
    std::vector<std::uint8_t> bytes;
    // The result reports fuaEndOmitted. Only SPS, PPS and three of the four fragments are sent,
    // using sequence numbers 100 to 104 with no gap.
    auto r = p.packetize(f, 0, {false, true}, bytes);
    EXPECT_TRUE(r.fuaEndOmitted);
    auto packets = split(bytes);
    ASSERT_EQ(packets.size(), 5u);
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].seq, 100 + i);
    EXPECT_FALSE(packets.back().marker);
    auto nals = rebuild(packets);
    ASSERT_EQ(nals.size(), 3u);
    EXPECT_EQ(nals[2][0], 0xff) << "the FU-A unit is unterminated";
    // The omitted end fragment consumes no sequence number, so the next one is 105.
    EXPECT_EQ(p.nextSequence(), 105);
  }
  {
    SCOPED_TRACE("dropped middle packet: one gap");
    RtpPacketizer p(1, 100, 1400, false);
    std::vector<std::uint8_t> bytes;
    // The result reports packetDropped. Five of six packets arrive, and the dropped one's sequence
    // number is still used, so the next one is 106.
    auto r = p.packetize(f, 0, {true, false}, bytes);
    EXPECT_TRUE(r.packetDropped);
    auto packets = split(bytes);
    ASSERT_EQ(packets.size(), 5u);
    int gaps = 0;
    for (std::size_t i = 1; i < packets.size(); ++i) gaps += packets[i].seq - packets[i - 1].seq - 1;
    EXPECT_EQ(gaps, 1);
    EXPECT_TRUE(packets.back().marker);
    EXPECT_EQ(p.nextSequence(), 106);
  }
}

TEST(DvrSimRtpPacketizer, SenderReportLayout) {
  // The whole 32-byte framed report is compared with a fixed expectation, so any change in field
  // order or byte order fails it.
  auto b = senderReport(0xaabbccdd, 3471292800u, 0x80000000u, 123456, 7, 9000);
  const std::uint8_t head[] = {'$',  1,    0,    28,   0x80, 200,  0, 6, 0xaa, 0xbb, 0xcc,
                               0xdd, 0xce, 0xe7, 0xb9, 0x80, 0x80, 0, 0, 0,    0,    0x01,
                               0xe2, 0x40, 0,    0,    0,    7,    0, 0, 0x23, 0x28};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), std::vector<std::uint8_t>(head, head + 32));
}

}  // namespace
}  // namespace vyx::dvrsim
