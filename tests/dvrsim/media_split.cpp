/*
 * Walks interleaved frames in arrival order. Channel 1 RTCP packets of type 200 become
 * SenderReportTime entries holding NTP seconds, fraction and the index of the next access unit.
 * Channel 0 RTP payloads are rebuilt into NAL units, single or FU-A. Each access unit closes at
 * the marker bit and is flagged key when it holds an IDR slice.
 */
#include "media_split.h"

namespace vyx::dvrsim::test {

SplitMedia splitMedia(const std::vector<Frame>& frames) {
  SplitMedia out;
  ClipFrame unit;
  std::vector<std::uint8_t> fu;
  for (const auto& f : frames) {
    const auto& p = f.payload;
    if (f.channel == 1 && p.size() >= 20 && p[1] == 200) {
      auto be32 = [&](std::size_t o) {
        return (static_cast<std::uint32_t>(p[o]) << 24) | (p[o + 1] << 16) | (p[o + 2] << 8) | p[o + 3];
      };
      out.reports.push_back({be32(8), be32(12), out.units.size()});
      continue;
    }
    if (f.channel != 0 || p.size() < 13) continue;
    const bool marker = (p[1] & 0x80) != 0;
    const std::uint8_t* payload = p.data() + 12;
    const std::size_t size = p.size() - 12;
    const int type = payload[0] & 0x1f;
    if (type == 28 && size >= 2) {  // FU-A
      if (payload[1] & 0x80) fu.assign(1, static_cast<std::uint8_t>((payload[0] & 0xe0) | (payload[1] & 0x1f)));
      fu.insert(fu.end(), payload + 2, payload + size);
      if (payload[1] & 0x40) unit.nals.push_back(std::move(fu)), fu.clear();
    } else {
      unit.nals.emplace_back(payload, payload + size);
    }
    if (marker) {
      for (const auto& nal : unit.nals)
        if (!nal.empty() && (nal[0] & 0x1f) == 5) unit.key = true;
      out.units.push_back(std::move(unit));
      unit = ClipFrame{};
    }
  }
  return out;
}

}  // namespace vyx::dvrsim::test
