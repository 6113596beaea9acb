// What the decode step needs to know of a stored frame (an H.264 access unit
// in start-code form) before decoding it, to catch up when it falls behind:
// whether decoding may start at it (a key frame), and whether later frames
// may refer to it (a reference frame). Read from the NAL unit headers up to
// the first slice (RFC 6184 / H.264 7.3.1): the parameter sets and SEI units
// in front of it are small, so the slice data is never scanned.
//
//   key        the frame has an IDR slice (type 5), or a sequence parameter
//              set (type 7) in front of its first slice, the entry points
//              DVR streams resynchronise at. An SEI in front of a P slice
//              does not make a key frame.
//   reference  nal_ref_idc of the first slice is not 0. A frame with no
//              slice counts as a reference (nothing is known to be safe to
//              leave out).
// Pure function; any thread. Bounds-checked: a truncated unit ends the walk.
#pragma once
#include "common/byte_order.h"

namespace vyx {

struct FrameKind {
  bool key = false;
  bool reference = true;
};

FrameKind frameKind(ByteView frame);

}  // namespace vyx
