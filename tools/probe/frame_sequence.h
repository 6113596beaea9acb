// Follows the frame indexes read from one channel's pictures (the code strip
// of the simulator's test pattern) and counts frames that never showed and
// pictures that came out of order. The simulator's clip loops, so with a
// known clip length the index after the last one is 0 again. Measured from
// the furthest index reached, a step forward of up to half the clip counts
// the frames it skipped as missing; any other step (backwards, the same index
// again) counts one picture out of order. When the pictures then go on in
// order from that one (the video restarted at another frame), the sequence
// follows them from there without counting again.
//
// Not thread-safe: the owning view calls it under its own lock.
#pragma once
#include <cstdint>

namespace vyx::probe {

class FrameSequence {
 public:
  // clipFrames: frames in the looping clip (fps x clip seconds); 0 when the
  // length is not known: indexes then only grow, and a wrap counts as one
  // picture out of order.
  explicit FrameSequence(int clipFrames = 0) : clipFrames_(clipFrames > 0 ? clipFrames : 0) {}

  void add(int frameIndex);

  std::uint64_t seen() const { return seen_; }
  std::uint64_t missing() const { return missing_; }
  std::uint64_t outOfOrder() const { return outOfOrder_; }
  int first() const { return first_; }  // -1 before the first index
  int last() const { return last_; }    // the furthest index reached

 private:
  int clipFrames_;
  std::uint64_t seen_ = 0, missing_ = 0, outOfOrder_ = 0;
  int first_ = -1, last_ = -1;
  int previous_ = -1;  // index of the picture before
  bool previousOutOfOrder_ = false;
};

}  // namespace vyx::probe
