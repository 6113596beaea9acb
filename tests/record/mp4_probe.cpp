/*
 * Probes an MP4 file the way a player would: probeMp4 opens it with libavformat, refuses anything
 * but exactly one stream, and copies that stream's codec, size, duration and the file's
 * creation_time tag into an Mp4Probe. It then reads every packet in file order, recording its time
 * from the stream's start, its duration and its key flag in microseconds. With decode set, each
 * packet also goes to an H.264 decoder, and each decoded picture is converted to RGB24 by
 * readStrip and read by the test pattern reader. One swscale context and one RGB buffer are reused
 * for every picture and freed at the end.
 */
#include "mp4_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "test_pattern.h"

namespace vyx::test {
namespace {

// Converts one decoded picture to packed RGB24 and reads the test pattern from it.
// sws_getCachedContext keeps the caller's context while size and format stay the same, so decoding
// a whole file builds it once.
testpattern::PatternReading readStrip(const AVFrame* f, SwsContext*& sws, std::vector<std::uint8_t>& rgb) {
  sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                             f->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Without a scaler the picture gets a default-constructed reading.
  if (!sws) return {};
  // No row padding, so the buffer is exactly width*3*height bytes: 352x240 gives a stride of 1056
  // and 253440 bytes.
  const int stride = f->width * 3;
  rgb.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(f->height));
  std::uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {stride, 0, 0, 0};
  // The whole picture is converted in one slice, from row 0 to its full height.
  sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  return testpattern::readPattern(rgb.data(), f->width, f->height, stride, testpattern::PixelLayout::Rgb24);
}

}  // namespace

Mp4Probe probeMp4(const std::string& path, bool decode) {
  Mp4Probe p;
  AVFormatContext* fmt = nullptr;
  // On failure libavformat frees the context and leaves fmt null, so there is nothing to close
  // here.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    p.error = "cannot open " + path;
    return p;
  }
  // A second stream, such as an audio track, also ends the probe with opened still false.
  if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams != 1) {
    p.error = "no single stream";
    avformat_close_input(&fmt);
    return p;
  }
  p.opened = true;
  AVStream* st = fmt->streams[0];
  p.h264 = st->codecpar->codec_id == AV_CODEC_ID_H264;
  p.width = st->codecpar->width;
  p.height = st->codecpar->height;
  // Stream times are rescaled to microseconds with rounding: 3000 ticks of a 90 kHz time base
  // become 33333 µs.
  const AVRational us{1, 1000000};
  // An unknown duration leaves durationUs at 0.
  if (st->duration != AV_NOPTS_VALUE) p.durationUs = av_rescale_q(st->duration, st->time_base, us);
  if (const AVDictionaryEntry* e = av_dict_get(fmt->metadata, "creation_time", nullptr, 0)) p.creationTime = e->value;

  AVCodecContext* dec = nullptr;
  if (decode) {
    dec = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    avcodec_parameters_to_context(dec, st->codecpar);
    // If the decoder cannot be opened, dec is freed and set to null, so packets are still listed
    // but nothing is decoded.
    if (avcodec_open2(dec, dec->codec, nullptr) < 0) avcodec_free_context(&dec);
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  std::vector<std::uint8_t> rgb;
  // Packet times are made relative to the stream's first time, so a file whose stream starts later
  // still reads from 0; an unknown start counts as 0.
  const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  // Drains every picture the decoder has ready. Each one adds exactly one entry to both
  // frameIndexes and channels, -1 where the strip could not be read, so the two lists stay aligned
  // with the decoded pictures.
  auto receive = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      const testpattern::PatternReading r = readStrip(frame, sws, rgb);
      p.frameIndexes.push_back(r.ok ? r.frameIndex : -1);
      p.channels.push_back(r.ok ? r.channel : -1);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    p.packets.push_back({av_rescale_q(pkt->pts - start, st->time_base, us),
                         av_rescale_q(pkt->duration, st->time_base, us), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    if (dec) {
      // A refused packet is counted, and the drain still runs so pictures from earlier packets are
      // not lost.
      if (avcodec_send_packet(dec, pkt) < 0) ++p.decodeErrors;
      receive();
    }
    av_packet_unref(pkt);
  }
  if (dec) {
    // A null packet puts the decoder in drain mode, so pictures it is still holding back come out
    // here.
    avcodec_send_packet(dec, nullptr);
    receive();
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  // avcodec_free_context also takes a null context, which covers the cases where decoding was off
  // or failed to open.
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return p;
}

}  // namespace vyx::test
