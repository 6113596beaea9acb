/*
 * Drives libx264 through libavcodec one frame at a time. Each frame index is drawn by the test
 * pattern into a reused YUV420P picture and sent to the encoder. Every packet received goes to
 * addPacket, which splits it with splitAnnexB and appends one ClipFrame. addPacket keeps the
 * latest SPS and PPS across calls, so a key packet lacking them gets copies in front. A null frame
 * then flushes the encoder, and the clip is accepted only with exactly format.frames frames and a
 * key first frame.
 */
#include "clip_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <memory>

#include "test_pattern.h"

namespace vyx::dvrsim {
namespace {

// Deleters for unique_ptr, so every early return in encodeClip releases the context, picture and
// packet.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// H.264 NAL unit types, which nalType reads from the low five bits of the first header byte. An
// empty NAL gives -1, which matches none of them.
constexpr int kNalSei = 6, kNalSps = 7, kNalPps = 8, kNalAud = 9;

int nalType(const std::vector<std::uint8_t>& nal) {
  return nal.empty() ? -1 : nal[0] & 0x1f;
}

}  // namespace

void addPacket(const AVPacket& pkt, Clip& clip, std::vector<std::uint8_t>& sps,
               std::vector<std::uint8_t>& pps) {
  ClipFrame frame;
  frame.key = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
  bool hasSps = false, hasPps = false;
  for (auto& nal : splitAnnexB(pkt.data, static_cast<std::size_t>(pkt.size))) {
    int type = nalType(nal);
    // SEI and access unit delimiters are dropped; every other NAL is kept in stream order.
    if (type == kNalSei || type == kNalAud) continue;
    // These are updated on any packet, so the remembered parameter sets are the latest the encoder
    // sent.
    if (type == kNalSps) sps = nal, hasSps = true;
    if (type == kNalPps) pps = nal, hasPps = true;
    frame.nals.push_back(std::move(nal));
  }
  // This applies only when a key packet lacks one of the sets and both are known. SPS and PPS go
  // first, and any copy the packet carried is removed from the rest, so each appears once.
  // Example: a key packet [SPS, IDR] with a remembered pps becomes [SPS, pps, IDR], and a key
  // packet [IDR] becomes [sps, pps, IDR].
  if (frame.key && !(hasSps && hasPps) && !sps.empty() && !pps.empty()) {
    std::vector<std::vector<std::uint8_t>> nals = {sps, pps};
    for (auto& nal : frame.nals)
      if (nalType(nal) != kNalSps && nalType(nal) != kNalPps) nals.push_back(std::move(nal));
    frame.nals = std::move(nals);
  }
  // Exactly one ClipFrame is added per packet, even when all its NALs were dropped; the frame
  // count check in encodeClip relies on this.
  clip.frames.push_back(std::move(frame));
}

std::vector<std::vector<std::uint8_t>> splitAnnexB(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> out;
  // start stays npos until the first start code, so any bytes before it are ignored.
  std::size_t i = 0, start = std::string::npos;
  auto flush = [&](std::size_t end) {
    // Trailing zero bytes belong to the next start code.
    while (end > start && data[end - 1] == 0) --end;
    if (end > start) out.emplace_back(data + start, data + end);
  };
  while (i + 3 <= size) {
    // A four-byte start code 00 00 00 01 is found as 00 00 01 one byte later, and its leading zero
    // is trimmed by flush. Example: 00 00 00 01 67 AA 00 00 01 68 BB gives [67 AA] and [68 BB].
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != std::string::npos) flush(i);
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last NAL runs to the end of the buffer.
  if (start != std::string::npos) flush(size);
  return out;
}

std::optional<Clip> encodeClip(int channel, const ClipFormat& format, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Clip> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The encoder is looked up by name, so a libavcodec built without libx264 fails here with a
  // message rather than using another H.264 encoder.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return fail("libavcodec has no libx264 encoder");
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return fail("cannot allocate an encoder context");
  ctx->width = format.width;
  ctx->height = format.height;
  // One tick per frame, so pts below equals the frame index.
  ctx->time_base = AVRational{1, format.fps};
  ctx->framerate = AVRational{format.fps, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // Example: at 30 fps, a 120-frame clip gets key frames at 0, 30, 60 and 90; intra-only makes gop
  // 1. With max_b_frames 0, packets come out in display order, one per frame.
  const int gop = format.intraOnly ? 1 : format.fps;
  ctx->gop_size = gop;
  ctx->keyint_min = gop;
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;  // one slice per picture
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx->priv_data, "profile", "baseline", 0);
  av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
  // log=0: errors only; the summary of every clip is noise.
  av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:log=0", 0);
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return fail("cannot open the libx264 encoder");

  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!frame || !pkt) return fail("out of memory");
  frame->width = format.width;
  frame->height = format.height;
  frame->format = AV_PIX_FMT_YUV420P;
  // The picture buffer is allocated once and reused. av_frame_make_writable in the loop gives a
  // fresh buffer if the encoder still references the old one.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return fail("cannot allocate a picture");

  Clip clip;
  clip.channel = channel;
  clip.width = format.width;
  clip.height = format.height;
  clip.fps = format.fps;
  std::vector<std::uint8_t> sps, pps;
  // Pulls every packet the encoder has ready. EAGAIN (it wants more input) and EOF (the flush is
  // complete) both count as success.
  auto drain = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_packet(ctx.get(), pkt.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      addPacket(*pkt, clip, sps, pps);
      av_packet_unref(pkt.get());
    }
  };
  for (int i = 0; i < format.frames; ++i) {
    if (av_frame_make_writable(frame.get()) < 0) return fail("cannot write the picture");
    testpattern::Yuv420Picture pic{frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                   frame->data[2], frame->linesize[2], format.width,   format.height};
    testpattern::drawPattern(pic, channel, i);
    frame->pts = i;
    // A key frame is forced at each multiple of gop, matching gop_size, so frame 0 and every loop
    // boundary are key frames.
    frame->pict_type = i % gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !drain()) return fail("encoding failed");
  }
  // Sending a null frame puts the encoder in flush mode; drain then collects the remaining packets
  // until EOF.
  if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !drain()) return fail("encoding failed at the end");
  // If the encoder merged or withheld a frame, the count differs and the clip is refused, since
  // frame indexes must match pattern indexes.
  if (static_cast<int>(clip.frames.size()) != format.frames || !clip.frames[0].key)
    return fail("the encoder gave " + std::to_string(clip.frames.size()) + " frames for " +
                std::to_string(format.frames));
  return clip;
}

}  // namespace vyx::dvrsim
