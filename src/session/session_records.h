// The DVR's control records, one set per channel of a session. They are plain
// values: the wire encodings (little-endian, fixed offsets) are written and read
// field by field by ControlEnvelope and ControlReplyReader, never by casting.
// Who guards them: SessionState's mutex (see ChannelRecords).
#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace vyx {

// What the DVR said about itself in REPLY_LOGIN; cleared before each ASK_LOGIN.
struct tLOGIN_PARAM {
  std::uint8_t device_type = 0;
  std::uint8_t oem_type = 0;
  std::uint8_t max_channel = 0;
  std::uint8_t user_rights = 0;
  std::uint8_t max_relay = 0;
  std::uint8_t max_sensor = 0;
  std::uint8_t max_audio = 0;
  std::uint8_t reserved1 = 0;
  std::uint16_t web_port = 0;
};

// What the next ASK_LIVETRANSFER / ASK_AUDIOTRANSFER asks for (1 = send, 0 = stop).
struct tLIVE_PARAM {
  std::uint8_t video = 0;
  std::uint8_t audio = 0;
  std::uint8_t reserved2 = 0;
  std::uint8_t reserved3 = 0;
};

// ASK_STORLOGDATE query (month, seconds of its 00:00) and REPLY_STORLOGDATE answer.
struct tLOGDATE_PARAM {
  std::int32_t month = 0;
  std::int32_t day_mask = 0;  // bit i set = day i+1 of the month holds recordings
};

struct tTIME_VAL {
  std::int32_t tv_sec = 0;
  std::int32_t tv_usec = 0;
};

// ASK_SEARCHTRANSFER, first form (protocol version 7 or less). tv.tv_sec also
// holds the channel's DVR clock taken from RTCP sender reports.
struct tSEARCH_PARAM {
  std::int32_t begin_time = 0;
  std::int32_t end_time = 0;
  std::uint8_t cmd = 0;
  std::uint8_t reserved1 = 0;
  std::uint8_t avi_backup = 0;
  std::uint8_t reserved2 = 0;
  tTIME_VAL tv;
};

// ASK_SEARCHTRANSFER, second form (protocol version above 7).
struct tSEARCH_PARAM2 {
  std::int32_t begin_time = 0;
  std::int32_t end_time = 0;
  std::uint8_t cmd = 0;
  std::uint8_t is_seek = 0;
  std::uint8_t is_iframe_only = 0;
  std::uint8_t reserved = 0;
  std::int32_t channel_mask = 0;
};

inline constexpr std::size_t kTimeLineBytes = 750;
using TimeLine = std::array<std::uint8_t, kTimeLineBytes>;

// ASK_STORLOGINFO query (day) and REPLY_STORLOGINFO answer. time_line is
// allocated, zeroed, on the first answer and reused; none until then.
struct tLOGINFO_PARAM {
  std::int32_t day = 0;
  std::int32_t dls_begin = 0;
  std::int32_t dls_end = 0;
  std::unique_ptr<TimeLine> time_line;
};

// The PTZ command to send with ASK_PTZCONTROL.
struct tPTZ_PARAM {
  std::int8_t cmd = 0;
  std::int8_t preset_num = 0;
  std::array<std::int8_t, 2> reserved1{};
};

// Source of the ASK_BACKUP body; no flow fills it.
struct tBACKUP_PARAM {
  std::int32_t begin_time = 0;
  std::int32_t end_time = 0;
  std::int32_t dls_type = 0;
  std::int32_t dls_time = 0;
  std::int32_t cmd = 0;
  std::int32_t connection_id = 0;
  std::int32_t backup_type = 0;
  void* audio = nullptr;
  tTIME_VAL tv;
  std::array<char, 260> file_name{};
};

// Source of the ASK_ALARMOUT body; no flow fills it.
struct tALARM_PARAM {
  std::uint8_t channel = 0;
  std::uint8_t onoff = 0;
  std::array<std::uint8_t, 2> reserved{};
};

// The DVR's status as carried by REPLY_KEEPALIVE (wire bytes 20..35 of the body).
struct tKEEP_ALIVE {
  std::int32_t live_time = 0;
  std::uint8_t video = 0;
  std::uint8_t select = 0;
  std::uint8_t sensor = 0;
  std::uint8_t motion = 0;
  std::uint8_t audio = 0;
  std::uint8_t alarm = 0;
  std::uint8_t record = 0;
  std::uint8_t reserved2 = 0;
  std::int32_t hdd_space = 0;
};

// DVR event state; `motion` holds the mask of the last motion event ("VYXV").
struct tDVR_STATUS {
  std::uint16_t sensor_in = 0;
  std::uint16_t alarm_out = 0;
  std::uint16_t camera_loss = 0;
  std::uint16_t motion = 0;
  std::uint16_t record = 0;
  std::uint32_t hdd_space = 0;
  std::uint8_t quad = 0;
  std::int32_t dvrtime = 0;
};

inline constexpr int kMaxSdpStreams = 4;
inline constexpr std::size_t kTextFieldSize = 260;  // 259 characters and the terminator
using TextField = std::array<char, kTextFieldSize>;

// Media streams a DESCRIBE reply offered; SETUP names control[cur_field] and
// then moves cur_field on.
struct SESSION_DESCRIPTION_PROTOCOL {
  std::int32_t cur_field = 0;
  std::int32_t field_count = 0;
  std::array<TextField, kMaxSdpStreams> control{};
};

}  // namespace vyx
