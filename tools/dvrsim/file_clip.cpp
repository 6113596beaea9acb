/*
 * Turns an H.264 file into a Clip: FFmpeg opens it, the best video stream must be H.264, each of
 * its packets passes through the Annex B filter, and addPacket appends the filtered units from the
 * first key frame on. FileClips caches the result per path for the whole process, a failure
 * included as nullptr, so each path is read and logged once.
 */
#include "file_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "clip_encoder.h"
#include "common/log.h"

namespace vyx::dvrsim {
namespace {

// Deleters for unique_ptr: each FFmpeg free takes a pointer to the pointer, so the parameter's
// copy is passed.
struct InputClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct BsfFree {
  void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Containers such as MP4 carry length-prefixed units and the parameter sets
// in their header; the stream filter turns them into Annex B with SPS and PPS
// in front of every key frame. A raw stream goes through it unchanged.
std::unique_ptr<AVBSFContext, BsfFree> annexBFilter(const AVStream& stream) {
  const AVBitStreamFilter* f = av_bsf_get_by_name("h264_mp4toannexb");
  AVBSFContext* ctx = nullptr;
  // Each failure returns nullptr; a context already allocated is freed by the unique_ptr.
  if (!f || av_bsf_alloc(f, &ctx) < 0) return nullptr;
  std::unique_ptr<AVBSFContext, BsfFree> bsf(ctx);
  if (avcodec_parameters_copy(bsf->par_in, stream.codecpar) < 0) return nullptr;
  bsf->time_base_in = stream.time_base;
  if (av_bsf_init(bsf.get()) < 0) return nullptr;
  return bsf;
}

}  // namespace

std::optional<Clip> readFileClip(const std::string& path, int fps, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Clip> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  AVFormatContext* raw = nullptr;
  // avformat_open_input frees the context itself on failure, so the unique_ptr takes it only after
  // success.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return fail("cannot be opened");
  std::unique_ptr<AVFormatContext, InputClose> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return fail("no stream information");
  // Only FFmpeg's preferred video stream is considered: if it is not H.264 the file is refused
  // even when another stream is.
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0 || input->streams[index]->codecpar->codec_id != AV_CODEC_ID_H264)
    return fail("holds no H.264 video");
  const AVStream& stream = *input->streams[index];
  auto bsf = annexBFilter(stream);
  if (!bsf) return fail("the Annex B stream filter could not start");

  Clip clip;
  clip.width = stream.codecpar->width;
  clip.height = stream.codecpar->height;
  clip.channel = -1;  // any channel
  clip.fps = fps;
  std::vector<std::uint8_t> sps, pps;
  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!pkt) return fail("out of memory");
  // One input packet can yield zero or more filtered packets, so drain runs after every send until
  // the filter has nothing ready.
  auto drain = [&] {
    while (av_bsf_receive_packet(bsf.get(), pkt.get()) == 0) {
      // Frames before the first key frame cannot be decoded on their own.
      if (!clip.frames.empty() || (pkt->flags & AV_PKT_FLAG_KEY)) addPacket(*pkt, clip, sps, pps);
      av_packet_unref(pkt.get());
    }
  };
  while (av_read_frame(input.get(), pkt.get()) >= 0) {
    if (pkt->stream_index != index) {
      av_packet_unref(pkt.get());
      continue;
    }
    // On success the filter takes the packet's data and leaves pkt blank; a refused packet is
    // dropped here.
    if (av_bsf_send_packet(bsf.get(), pkt.get()) < 0) av_packet_unref(pkt.get());
    drain();
  }
  // A null packet marks end of stream, so the final drain gets whatever the filter still holds.
  av_bsf_send_packet(bsf.get(), nullptr);
  drain();
  if (clip.frames.empty()) return fail("holds no key frame");
  return clip;
}

const std::string* streamFileFor(const DvrSimOptions& options, int channel) {
  // An exact channel entry returns at once; among negative entries the last one is kept and used
  // only when no exact entry exists: with {-1: a.mp4, 2: b.mp4}, channel 2 plays b.mp4 and channel
  // 3 plays a.mp4.
  const std::string* all = nullptr;
  for (const StreamFile& f : options.streamFiles) {
    if (f.channel == channel) return &f.path;
    if (f.channel < 0) all = &f.path;
  }
  return all;
}

FileClips& FileClips::shared() {
  static FileClips clips;
  return clips;
}

std::shared_ptr<const Clip> FileClips::get(const std::string& path, int fps) {
  // Held through readFileClip, so two threads asking for the same new path read it once.
  std::lock_guard lock(mutex_);
  // The key is the path alone: a later call with another fps gets the clip built with the first
  // call's fps.
  auto it = clips_.find(path);
  if (it == clips_.end()) {
    std::string error;
    std::optional<Clip> clip = readFileClip(path, fps, &error);
    if (!clip) {
      VYX_LOG(Sim, "stream file %s", error.c_str());
      // The failure is cached, so the file is neither read nor logged again.
      clips_.emplace(path, nullptr);
      return nullptr;
    }
    VYX_LOG(Sim, "stream file %s: %dx%d, %zu frames", path.c_str(), clip->width, clip->height,
            clip->frames.size());
    it = clips_.emplace(path, std::make_shared<const Clip>(std::move(*clip))).first;
  }
  return it->second;
}

}  // namespace vyx::dvrsim
