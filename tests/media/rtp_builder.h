// Test helpers: RTP packets carrying H.264 (RFC 6184) as a DVR sends them,
// and batches in a payload queue as the receive loop hands them over.
#pragma once
#include <cstdint>
#include <vector>

#include "media/payload_queue.h"

namespace vyx::test {

using Bytes = std::vector<std::uint8_t>;

// A 12-byte RTP header (version 2, payload type 96) with `csrc` CSRC
// identifiers of 4 bytes each (bytes csrcFill), then the payload.
inline Bytes rtpPacket(const Bytes& payload, bool marker = false, std::uint16_t seq = 0, int csrc = 0,
                       std::uint8_t csrcFill = 0) {
  Bytes p = {static_cast<std::uint8_t>(0x80 | csrc),
             static_cast<std::uint8_t>((marker ? 0x80 : 0) | 96),
             static_cast<std::uint8_t>(seq >> 8),
             static_cast<std::uint8_t>(seq),
             0,
             0,
             0x0B,
             0xB8,
             0x12,
             0x34,
             0x56,
             0x78};
  p.insert(p.end(), static_cast<std::size_t>(csrc) * 4, csrcFill);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// A NAL unit of `type` with nal_ref_idc 3 and `bodyLen` body bytes of
// `fill` (never a start-code-like run).
inline Bytes nal(int type, std::size_t bodyLen, std::uint8_t fill = 0xAB) {
  Bytes n(1 + bodyLen, fill);
  n[0] = static_cast<std::uint8_t>(0x60 | type);
  return n;
}

// FU-A payloads for one NAL unit, each fragment at most `chunk` data bytes.
inline std::vector<Bytes> fuA(const Bytes& unit, std::size_t chunk) {
  std::vector<Bytes> out;
  const std::uint8_t indicator = static_cast<std::uint8_t>((unit[0] & 0x60) | 28);
  for (std::size_t off = 1; off < unit.size(); off += chunk) {
    std::size_t n = std::min(chunk, unit.size() - off);
    std::uint8_t fu = static_cast<std::uint8_t>(unit[0] & 0x1F);
    if (off == 1) fu |= 0x80;
    if (off + n >= unit.size()) fu |= 0x40;
    Bytes p = {indicator, fu};
    p.insert(p.end(), unit.begin() + static_cast<std::ptrdiff_t>(off),
             unit.begin() + static_cast<std::ptrdiff_t>(off + n));
    out.push_back(std::move(p));
  }
  return out;
}

// A STAP-A payload aggregating `units`.
inline Bytes stapA(const std::vector<Bytes>& units) {
  Bytes p = {0x78};  // F 0, NRI 3, type 24
  for (const Bytes& u : units) {
    p.push_back(static_cast<std::uint8_t>(u.size() >> 8));
    p.push_back(static_cast<std::uint8_t>(u.size()));
    p.insert(p.end(), u.begin(), u.end());
  }
  return p;
}

// Start-code form of units, as the depacketizer stores them.
inline Bytes annexB(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Fills a payload queue with whole RTP packets; returns the packet count.
inline int fillQueue(tPAYLOAD_QUEUE& q, const std::vector<Bytes>& packets) {
  int n = 0;
  for (const Bytes& p : packets) q.putPacket(n++, ByteView(p.data(), p.size()));
  q.payload_count = n;
  return n;
}

// Splits an Annex B byte stream (3- or 4-byte start codes) into NAL units.
inline std::vector<Bytes> splitAnnexB(const std::uint8_t* d, std::size_t n) {
  std::vector<Bytes> units;
  std::size_t i = 0, start = SIZE_MAX;
  while (i + 3 <= n) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      if (start != SIZE_MAX) {
        std::size_t e = i;
        while (e > start && d[e - 1] == 0) --e;  // trailing zero of a 4-byte code
        units.emplace_back(d + start, d + e);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < n) units.emplace_back(d + start, d + n);
  return units;
}

// RTP packets of one access unit: single NAL unit packets up to `mtu`
// payload bytes, FU-A beyond; marker on the last.
inline std::vector<Bytes> packetizeAccessUnit(const std::vector<Bytes>& units, std::size_t mtu,
                                              std::uint16_t& seq) {
  std::vector<Bytes> payloads;
  for (const Bytes& u : units) {
    if (u.size() <= mtu) {
      payloads.push_back(u);
    } else {
      for (Bytes& f : fuA(u, mtu - 2)) payloads.push_back(std::move(f));
    }
  }
  std::vector<Bytes> packets;
  for (std::size_t i = 0; i < payloads.size(); ++i)
    packets.push_back(rtpPacket(payloads[i], i + 1 == payloads.size(), seq++));
  return packets;
}

}  // namespace vyx::test
