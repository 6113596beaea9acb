// Micro-benchmarks of the media hot paths: the render step (label stamped on
// the converted picture, hand-over) for a new picture, and depacketizing a fragmented key
// frame into the stream buffer and reading it back.
#include <benchmark/benchmark.h>

#include <vector>

#include "media/picture_renderer.h"
#include "media/rtp_depacketizer.h"

namespace {

// Receives the render step's hand-over and keeps the last picture, so each new picture replaces
// the one before; setLogo drops it.
class NullView : public vyx::ChannelView {
 public:
  void setImage(vyx::PictureRef p) override { last = std::move(p); }
  void setLogo() override { last.reset(); }
  double frameWidth() const override { return 480; }
  vyx::PictureRef last;
};
class NullPort : public vyx::ViewPort {
 public:
  // Indexes the 16 views directly, so a channel must be 0 to 15.
  vyx::ChannelView* getView(int ch) override { return &views[ch]; }
  int getSelectChannel() const override { return 0; }
  NullView views[16];
};

void BM_RenderNewPicture(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  NullPort port;
  vyx::MediaStats stats;
  vyx::OutputPictures pictures;
  vyx::PictureRenderer renderer(pictures, port, stats);
  vyx::OutputPicture& out = pictures[0];
  out.convertInto(w, h, {}, [](std::uint8_t*, int) { return true; });
  out.setCurSize(w, h);
  for (auto _ : state) {
    out.convertInto(w, h, {}, [](std::uint8_t*, int) { return true; });  // a new conversion
    renderer.render(0);
  }
  state.SetItemsProcessed(state.iterations());
  // Four bytes per pixel: 704x480 counts 1,351,680 bytes per render.
  state.SetBytesProcessed(state.iterations() * w * h * 4);
  // How many pool buffers the renderer made for channel 0 over the whole run.
  state.counters["pool_buffers"] = renderer.poolBuffersMade(0);
}
BENCHMARK(BM_RenderNewPicture)->Args({704, 480})->Args({1920, 1080});

void BM_DepacketizeKeyFrame(benchmark::State& state) {
  vyx::MediaStats stats;
  vyx::StreamBuffers streams(stats);
  vyx::RtpDepacketizer depack(streams, stats, {std::chrono::microseconds(0)});
  vyx::tPAYLOAD_MGR mgr;
  // SPS, PPS and a 100,000-byte IDR slice in FU-A packets of 1,400 bytes.
  std::vector<std::vector<std::uint8_t>> pkts;
  auto rtp = [](std::vector<std::uint8_t> payload) {
    // A 12-byte RTP header: version 2 (0x80) and payload type 96, with sequence and timestamp left
    // at zero.
    std::vector<std::uint8_t> p = {0x80, 96, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  // H.264 SPS (NAL type 7), then PPS (type 8).
  pkts.push_back(rtp({0x67, 0x42, 0x00, 0x1E, 0x95}));
  pkts.push_back(rtp({0x68, 0xCE, 0x38, 0x80}));
  const std::size_t body = 100000, chunk = 1400;
  for (std::size_t off = 0; off < body; off += chunk) {
    // FU header for NAL type 5 (IDR); 0x80 marks the first fragment and 0x40 the last. For
    // example, 100,000 bytes give 72 fragments, and the last, at offset 99,400, carries 600 bytes.
    std::uint8_t fu = 5;
    if (off == 0) fu |= 0x80;
    if (off + chunk >= body) fu |= 0x40;
    // 0x7C is the FU-A indicator: NRI 3, type 28.
    std::vector<std::uint8_t> payload = {0x7C, fu};
    payload.resize(2 + std::min(chunk, body - off), 0x5A);
    pkts.push_back(rtp(payload));
  }
  int n = 0;
  // Packets are stored once, outside the timed loop; n ends at 74.
  for (const auto& p : pkts) mgr.current().putPacket(n++, vyx::ByteView(p.data(), p.size()));
  std::vector<std::uint8_t> assembly(vyx::RtpDepacketizer::kAssemblyBufferSize);
  std::vector<std::uint8_t> dest(vyx::kMaxFrameSize);
  vyx::_STREAM_MGR d;
  for (auto _ : state) {
    depack.setFindSps(0, false);
    depack.rtpPayloadTProc2(0, mgr.current().payload_buffer, n, assembly);
    d.channel = 0;
    benchmark::DoNotOptimize(streams.getVideoData(d, dest.data(), dest.size()));
  }
  // Counts only the IDR body, not SPS, PPS or headers.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body));
}
BENCHMARK(BM_DepacketizeKeyFrame);

}  // namespace

BENCHMARK_MAIN();
