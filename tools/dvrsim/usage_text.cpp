// The text of vyx-dvrsim --help; docs/dvrsim.md has the whole manual.
#include "options.h"

namespace vyx::dvrsim {

// Returns a pointer to a string literal with static storage duration, so the pointer stays valid
// for the whole run and the caller must neither free nor modify it. This function reads nothing
// from the option parser. Every option name, range and default printed below is plain text that
// must be edited by hand whenever the matching option changes.
const char* usageText() {
  // A raw string literal: quotes, dollar signs and backslashes appear exactly as typed, and the
  // text runs to the closing )" delimiter. Every source newline is part of the output, including
  // the one after the final line, so the text ends with a newline. The indentation is literal and
  // keeps the descriptions in one column.
  return R"(Usage: vyx-dvrsim [options]
Plays a DVR on loopback: RTSP/1.0, VYXC control commands, H.264 test pictures.
The first line on standard output is "listening ADDRESS:PORT".

Network
  --bind ADDR               address to listen on (127.0.0.1)
  --port N                  TCP port (5445); 0 picks a free one
  --open                    stream after PLAY without login
DVR identity (REPLY_LOGIN, OPTIONS)
  --max-channel N           channels, 1..16 (16); --channels N is the same
  --device-type N           device_type (100; 200 and up makes clients keep alive every 4.75 s)
  --oem-type N              oem_type (1)
  --user-rights N           user_rights (1)
  --web-port N              web_port (80)
  --protocol-version N      "User-Agent: VYXC-%03d" of the OPTIONS reply (8)
  --user ID:PASSWORD        an account; repeat for more (admin:1111)
  --login-result N          force the result byte of REPLY_LOGIN, e.g. -4
  --no-get-parameter        leave GET_PARAMETER out of the OPTIONS reply
  --user-agent-first        put the User-Agent line before the Public line
  --audio                   offer an audio stream (PCMU on interleaved 2-3) too
Keep-alive
  --keepalive-timeout MS    close a connection that hears no keep-alive this long (0 = off)
  --keepalive-reply-length N  REPLY_KEEPALIVE envelope length: 32, 36 or 40 (36)
Video
  --size WxH                picture size (704x480; also 352x240, 1280x720, 1920x1080)
  --fps N                   frames per second (30); the GOP is one second
  --clip-seconds N          length of the looping clip (4)
  --mtu N                   largest RTP payload before FU-A fragmentation (1400)
  --stap-a                  send SPS and PPS in one STAP-A packet
  --stream-file [N=]FILE    stream an H.264 file (elementary stream or any file FFmpeg
                            reads), looped, on channel N (1..16) or on every channel;
                            repeatable
  --cache-dir DIR           encoded clips (default $XDG_CACHE_HOME/vyx-dvrsim or ~/.cache/vyx-dvrsim)
  --clock T                 DVR clock at start: now, seconds since 1970, or YYYY-MM-DDTHH:MM:SS UTC
Recordings (played on the "Playback" path)
  --recorded-days LIST      days recorded whole on every channel: YYYY-MM-DD,... or none
                            (default: the DVR clock's day and the two days before it)
  --recording FROM/TO[@MASK]  a further recorded span (times as for --clock) of the channels
                            in MASK (default all); repeatable
  --dls FROM/TO             daylight-saving window reported for the days it touches
Status (REPLY_KEEPALIVE bytes, "VYXV" motion events, pictures)
  --status AT_MS:KEY=V,...  from AT_MS after start, a channel's status; keys ch (0..15,
                            none: every channel), record, motion, alarm (0..255),
                            video_loss (0/1: no pictures), hdd (hdd_space); repeatable
  --status-file FILE        --status entries, one per line (# comments)
  --status-loop MS          start the status script over every MS
  --motion MASK             send "VYXV" motion events with this 16-bit mask
  --motion-period MS        period of the motion events (1000)
Protocol checks
  --lenient                 obey requests that break the protocol (still counted and
                            logged); strict by default: they are refused. Kinds:
                            bad-envelope, envelope-length, version-byte, before-login,
                            unknown-code, search-channel, zero-channel-mask,
                            not-midnight, play-range, bare-lf, channel-mismatch
Logs
  --log FILE                one line per received request
  --frame-log FILE          one line per video frame sent
  --verbose                 diagnostics to standard error
Faults (repeatable): --fault KIND[:channel=N,after=MS,for=MS,count=N,method=M]
  reset-mid-frame, stop-after-login, garbage, split-replies, describe-no-body,
  huge-content-length, seq-gap, fua-no-end, slow-reader, refuse-login
  --help                    this text
)";
}

}  // namespace vyx::dvrsim
