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
//
// A key frame is decoded however late it is: it is where the channel comes
// back. The default uses every step ("fast"); the VYX_CATCHUP environment
// variable picks another for comparisons (bench/run-overload.sh runs each):
// "off", "key" (jumpToKey only), "gop" (jumpToKey, skipNonReference and
// dropGopAfter = lateAfter), "fast" (everything, the default).
// Plain data; any thread.
#pragma once
#include <chrono>

namespace vyx {

struct CatchUp {
  bool enabled = true;
  std::chrono::milliseconds lateAfter{100};
  bool jumpToKey = true;
  bool skipNonReference = true;
  bool fastDecode = true;
  bool hideLate = true;
  std::chrono::milliseconds dropGopAfter{250};

  static CatchUp off();
  static CatchUp keyOnly();
  static CatchUp gop();
  static CatchUp fast();
  // By name as above; the default for an unset or unknown name.
  static CatchUp named(const char* name);
  static CatchUp fromEnvironment();  // VYX_CATCHUP
};

}  // namespace vyx
