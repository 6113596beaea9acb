/*
 * Feeds each frame of a clip to libavcodec's H.264 decoder as one Annex B packet, then converts
 * each decoded picture with libswscale into packed RGB, once per view, at that view's size. The
 * decoder is drained after every packet and once more after a final flush, so each view's list
 * holds the pictures in decoding order.
 */
#include "decode_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace vyx::dvrsim::test {

std::vector<std::vector<Picture>> decodeClip(const Clip& clip, const std::vector<View>& views) {
  std::vector<std::vector<Picture>> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return out;
  // The free functions take a pointer to the pointer, so each deleter is a small lambda.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (!ctx || avcodec_open2(ctx.get(), codec, nullptr) < 0) return out;
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(),
                                                     [](AVPacket* p) { av_packet_free(&p); });
  out.resize(views.size());
  // One scaling context per view, reused across frames by sws_getCachedContext for as long as the
  // sizes and formats stay the same.
  std::vector<SwsContext*> sws(views.size(), nullptr);

  auto receive = [&] {
    // Stops at the first nonzero result, which is the case both when the decoder needs more input
    // and when it has been fully drained.
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      for (std::size_t v = 0; v < views.size(); ++v) {
        const bool rgb24 = views[v].layout == testpattern::PixelLayout::Rgb24;
        Picture p;
        p.width = views[v].width ? views[v].width : clip.width;
        p.height = views[v].height ? views[v].height : clip.height;
        // RGB24 takes 3 bytes per pixel and RGB32 takes 4, so a 352-wide RGB32 view has a stride
        // of 1408 bytes.
        p.stride = p.width * (rgb24 ? 3 : 4);
        p.pixels.resize(static_cast<std::size_t>(p.stride) * static_cast<std::size_t>(p.height));
        sws[v] = sws_getCachedContext(
            sws[v], frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), p.width, p.height,
            rgb24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::uint8_t* dst[4] = {p.pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {p.stride, 0, 0, 0};
        sws_scale(sws[v], frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        out[v].push_back(std::move(p));
      }
    }
  };
  for (const auto& f : clip.frames) {
    std::vector<std::uint8_t> annexB;
    for (const auto& nal : f.nals) {
      // A four-byte start code goes before each NAL, the Annex B form the decoder parses.
      annexB.insert(annexB.end(), {0, 0, 0, 1});
      annexB.insert(annexB.end(), nal.begin(), nal.end());
    }
    pkt->data = annexB.data();
    pkt->size = static_cast<int>(annexB.size());
    // After the first refused packet, feeding stops, but the flush below still collects whatever
    // was already decoded.
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0) break;
    receive();
  }
  // A null packet puts the decoder into draining mode, so the pictures it still holds come out in
  // the receive that follows.
  avcodec_send_packet(ctx.get(), nullptr);
  receive();
  for (auto* s : sws) sws_freeContext(s);
  return out;
}

}  // namespace vyx::dvrsim::test
