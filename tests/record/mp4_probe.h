// Reads an MP4 file back the way a player would, with libavformat and
// libavcodec, for the recording tests: the video stream's codec, size,
// duration and creation time, every packet's time and key flag, and the
// test pattern's frame index in every decoded picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vyx::test {

struct Mp4Packet {
  std::int64_t ptsUs = 0;       // from the file's start
  std::int64_t durationUs = 0;
  bool key = false;
};

struct Mp4Probe {
  bool opened = false;
  std::string error;
  bool h264 = false;
  int width = 0, height = 0;
  std::int64_t durationUs = 0;   // the video stream's duration
  std::string creationTime;      // the file's creation_time tag
  std::vector<Mp4Packet> packets;
  std::vector<int> frameIndexes;  // code strip of each decoded picture (-1 unreadable)
  std::vector<int> channels;      // the channel its strip names (-1 unreadable)
  int decodeErrors = 0;
};

// decode: also decode every picture and read its code strip.
Mp4Probe probeMp4(const std::string& path, bool decode);

}  // namespace vyx::test
