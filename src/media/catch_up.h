// How a decode step catches up when its channel falls behind, that is when
// the frame it takes was received more than lateAfter ago (the machine
// cannot decode every channel in time): instead of showing ever older
// pictures it moves on to the newest picture it can show.
//
//   jumpToKey         everything stored in front of the newest stored key
//                     frame is dropped, and decoding goes on from that key
//                     frame (the pictures in between would be shown late
//                     and replaced at once)
//   skipNonReference  a late frame no other frame refers to is dropped
//   fastDecode        late frames are decoded without the deblocking
//                     filter (cheaper; blockier pictures until the next key
//                     frame, where the filter is back on)
//   hideLate          a late picture with a newer frame already waiting is
//                     decoded (later frames refer to it) but not converted
//   dropGopAfter      a frame received longer ago than this, with no key
//                     frame stored to jump to, drops the rest of its group of
//                     pictures: nothing is decoded until the next key frame
//   owedDropGopAfter  the same for a channel that showed fewer pictures
//                     lately than the others (ChannelShares::behind), so the
//                     channels ahead drop first and the shares even out
//
// A key frame is decoded however late it is: it is where the channel comes
// back. The default jumps to a stored key frame, drops late non-reference
// frames and drops the rest of a group once a frame is 100 ms late (250 ms
// for a channel behind the others); it decodes every picture it keeps with
// the filter and shows it. On 16 camera-like 1920x1080 channels on two
// cores (bench/run-overload.sh) that showed the most pictures with the
// fairest shares and a p99 under 300 ms; decoding without the filter bought
// nothing measurable, and hiding late pictures wasted the decoding spent on
// them. The VYX_CATCHUP environment variable picks another policy for
// comparisons: "off", "key" (jumpToKey only), "gop" (the default without the
// allowance for channels behind), "fast" (every step, groups dropped at
// 250 ms: the earlier default).
// Plain data; any thread.
#pragma once
#include <chrono>

namespace vyx {

struct CatchUp {
  bool enabled = true;
  std::chrono::milliseconds lateAfter{100};
  bool jumpToKey = true;
  bool skipNonReference = true;
  bool fastDecode = false;
  bool hideLate = false;
  std::chrono::milliseconds dropGopAfter{100};
  // The same for a channel that showed fewer pictures lately than the
  // others (ChannelShares::behind); no later than dropGopAfter means the same.
  std::chrono::milliseconds owedDropGopAfter{250};

  static CatchUp off();
  static CatchUp keyOnly();
  static CatchUp gop();
  static CatchUp fast();
  // By name as above; the default for an unset or unknown name.
  static CatchUp named(const char* name);
  static CatchUp fromEnvironment();  // VYX_CATCHUP
};

}  // namespace vyx
