// Encodes a channel's test clip with libx264 (through libavcodec): the test
// pattern of every frame index, ultrafast, zero latency, baseline profile, one
// slice per picture, an IDR every second (at every multiple of fps, frame 0
// included, so the clip loops cleanly; every frame for an intra-only clip)
// with SPS and PPS in front of it. SEI and access unit delimiters are left
// out of the clip.
//
// Stateless; callable from any thread (each call opens its own encoder).
#pragma once
#include <optional>
#include <string>

#include "clip.h"

struct AVPacket;

namespace vyx::dvrsim {

struct ClipFormat {
  int width = 704;
  int height = 480;
  int fps = 30;
  int frames = 120;
  bool intraOnly = false;  // every frame an IDR (recordings); else an IDR every fps frames
};

std::optional<Clip> encodeClip(int channel, const ClipFormat& format, std::string* error);

// Adds the NAL units of one Annex B packet to the clip as one frame (SEI and
// access unit delimiters left out), keeping the latest SPS and PPS so that
// every key frame is given them.
void addPacket(const AVPacket& pkt, Clip& clip, std::vector<std::uint8_t>& sps,
               std::vector<std::uint8_t>& pps);

// Splits an Annex B byte stream into its NAL units (start codes of 3 or 4 bytes).
std::vector<std::vector<std::uint8_t>> splitAnnexB(const std::uint8_t* data, std::size_t size);

}  // namespace vyx::dvrsim
