// The binary body of a GET_PARAMETER command: the 16-byte "VYXC" envelope
// (magic, length, code, 1, version byte, 0, session value; little-endian)
// followed by the parameters of the command, taken from the channel's records.
// Pure functions; DvrSession calls them under the session's mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/channel_records.h"

namespace vyx {

struct ControlRequest {
  int code = 0;
  std::int32_t protVersion = -1;  // m_protVersion at the time of the call
  std::int32_t sessionValue = 0;  // leading digits of channel 0's session identifier
  std::string_view id;            // m_dvr_id (first 20 bytes go on the wire)
  std::string_view pwd;           // m_dvr_pwd (likewise)
};

class ControlEnvelope {
 public:
  // Body length of a command (the envelope's length field and Content-Length);
  // 0 for codes without a body of their own.
  static std::size_t bodyLength(int code, std::int32_t protVersion);
  // The second playback-request form (tSEARCH_PARAM2) is used above version 7.
  static bool searchTransfer2(std::int32_t protVersion) { return protVersion > 7; }
  // Writes the body of bodyLength(code) bytes into `out` (which the caller has
  // zeroed and sized); bytes not named by the command stay 0.
  static void write(std::uint8_t* out, const ControlRequest& req, const ChannelRecords& rec);
};

}  // namespace vyx
