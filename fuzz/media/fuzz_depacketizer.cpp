// Feeds sequences of RTP packet batches (with null slots, SPS-flag changes
// and several assembly buffer sizes) to the depacketizer and checks after
// every batch: the result is 0 or -1, nothing was written past the assembly
// buffer, every stored frame fits the buffer and begins with a start code, and
// no frame was stored from a packet that found an FU-A unit still open, nor
// from any slice after it before the next packet that may carry an SPS.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/codec_type.h"
#include "media/rtp_depacketizer.h"

namespace {

constexpr std::size_t kGuard = 256;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::size_t kSizes[4] = {64, 257, 4096, vyx::RtpDepacketizer::kAssemblyBufferSize};

void check(bool ok) {
  if (!ok) std::abort();
}

struct Harness {
  vyx::MediaStats stats;
  vyx::StreamBuffers streams{stats};
  vyx::RtpDepacketizer depack{streams, stats, vyx::RtpDepacketizer::Options{std::chrono::microseconds(0)}};
  vyx::tPAYLOAD_MGR mgr;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> sink = std::vector<std::uint8_t>(vyx::kMaxFrameSize);

  // The most frames the batch may store: its completing packets (single
  // slices, FU-A end fragments) outside the dark stretch that begins where a
  // fragmented unit is found without its end and lasts until a packet of
  // type 7 (SPS) or 24 (STAP-A, which may hold one).
  int mostFrames(int ch, int count) {
    const vyx::tPAYLOAD_QUEUE& q = mgr.current();
    bool dark = depack.awaitingSps(ch), open = false;
    int most = 0;
    for (int i = 0; i < count && q.payload_buffer[i].payload; ++i) {
      const vyx::ByteView p(q.payload_buffer[i].payload,
                            std::min<std::size_t>(q.payload_buffer[i].size, vyx::kPayloadBlockSize));
      if (!p.has(12, 1)) continue;
      const int type = p.u8(12) & 0x1F;
      if (type == 28) {
        if (!p.has(13, 1)) continue;
        const std::uint8_t fu = p.u8(13);
        if (fu & 0x80) open = true;
        if (fu & 0x40) {
          open = false;
          if (!dark) ++most;
        }
        continue;
      }
      if (open) dark = true;
      open = false;
      if (type == 7 || type == 24) dark = false;
      if ((type == 1 || type == 5) && !dark) ++most;
    }
    return most;
  }

  void runBatch(int ch, std::size_t outSize, int count) {
    const int most = mostFrames(ch, count);
    std::memset(out.data() + outSize, kGuardByte, kGuard);
    const int r = depack.rtpPayloadTProc2(ch, mgr.current().payload_buffer, count,
                                          std::span<std::uint8_t>(out.data(), outSize));
    check(r == 0 || r == -1);
    for (std::size_t i = 0; i < kGuard; ++i) check(out[outSize + i] == kGuardByte);
    int frames = 0;
    streams.channel(ch).forEachFrame([&](const vyx::_STREAM_MGR& d, vyx::ByteView f) {
      ++frames;
      check(d.channel == ch && d.reserved == 0);
      check(static_cast<std::size_t>(d.length) == f.size() && f.size() <= outSize);
      check(f.size() >= 4 && std::memcmp(f.data(), vyx::kStartCode, 4) == 0);
    });
    check(frames <= most);
    vyx::_STREAM_MGR d;
    d.channel = ch;
    while (streams.channel(ch).bytesInUse() > 0) streams.getVideoData(d, sink.data(), sink.size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness* h = new Harness;  // buffers reused across inputs
  if (size < 2) return 0;
  const std::size_t outSize = kSizes[data[0] & 3];
  const int ch = data[1] & 15;
  h->out.assign(outSize + kGuard, 0);
  h->depack.reset();
  std::size_t pos = 2;
  int count = 0;
  vyx::tPAYLOAD_QUEUE& q = h->mgr.current();
  while (pos < size) {
    const std::uint8_t op = data[pos++];
    switch (op & 3) {
      case 0: {  // one packet; 0x40: behind a synthesised 12-byte RTP header
        std::size_t len = pos < size ? data[pos++] : 0;
        if ((op & 0x80) && pos < size) len |= static_cast<std::size_t>(data[pos++]) << 8;
        len = std::min(len, size - pos);
        std::uint8_t packet[vyx::kPayloadBlockSize];
        std::size_t n = 0;
        if (op & 0x40) {
          static const std::uint8_t rtp[12] = {0x80, 0xE0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
          std::memcpy(packet, rtp, sizeof rtp);
          n = sizeof rtp;
        }
        len = std::min(len, sizeof packet - n);
        std::memcpy(packet + n, data + pos, len);
        pos += len;
        if (count >= vyx::kMaxPacketsPerFrame) {
          h->runBatch(ch, outSize, count);
          count = 0;
        }
        q.putPacket(count++, vyx::ByteView(packet, n + len));
        break;
      }
      case 1:  // the marker: hand the batch over
        h->runBatch(ch, outSize, count);
        count = 0;
        break;
      case 2:  // a slot without a block
        if (count < vyx::kMaxPacketsPerFrame) {
          q.payload_buffer[count].payload = nullptr;
          q.payload_buffer[count].size = op;
          ++count;
        }
        break;
      default:  // the receive loop resynchronises or an SPS was seen
        h->depack.setFindSps(ch, (op & 0x80) != 0);
        break;
    }
  }
  if (count > 0) h->runBatch(ch, outSize, count);
  return 0;
}
