// A small pool of 32-bit pictures (QImage RGB32 layout) for one channel: the
// decoder converts into them and the render step labels them in place, so a
// picture is written once and drawn from the same buffer. A picture handed to
// a view stays untouched while the view holds a reference; the pool writes a
// buffer again only when it holds the last reference itself.
//
// Memory follows the picture: a buffer holds exactly one picture of the size
// asked for (rows of 4 x width bytes, plus a little slack for converters that
// store whole SIMD words), its pages made with it (PopulatedBuffer). A size
// change reallocates the buffer picked and frees the idle buffers of the old
// size, so a channel that moves from 1920 x 1080 to 352 x 240 gives the large
// buffers back. Steady streaming at one size allocates nothing.
//
// Threads: acquire() and the counters are called by one thread at a time (the
// output picture's lock serialises the decoder and the render step). Views
// drop their references on any thread; the reuse check orders their last
// reads of a buffer before the pool's next writes (see lastReference()).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/populated_buffer.h"
#include "media/channel_view.h"

namespace vyx {

class PicturePool {
 public:
  // The newest conversion (kept by the output picture, usually also the one
  // the view shows), one still being painted on the main thread, and one
  // being filled. When all three are held the decoder writes over a newest
  // picture nobody else holds (OutputPicture::convertInto).
  static constexpr int kSlots = 3;
  // Slack behind the last row (writes of whole SIMD words).
  static constexpr std::size_t kPadding = 64;

  struct Lease {
    Picture* picture = nullptr;  // writable until `ref` is handed out
    std::uint8_t* bits = nullptr;
    PictureRef ref;
  };

  // A picture of width x height (stride 4 x width) that nobody else holds.
  // False when every slot is still referenced by someone else (the caller
  // tries again later) or memory ran out.
  bool acquire(int width, int height, Lease& lease);
  // Like acquire(), but only an idle buffer already of that size: nothing is
  // allocated (idle buffers of another size are freed).
  bool acquireIdle(int width, int height, Lease& lease);

  // True when `ref` (a picture of this pool) is held by the pool and that
  // one reference only: whoever held it besides let go, and its last reads
  // happen before the caller's next writes.
  static bool heldOnlyByPoolAnd(const PictureRef& ref);

  // Distinct buffers allocated so far (for tests and the benchmark).
  int buffersMade() const { return buffersMade_; }
  // Bytes of pixel memory the pool holds now.
  std::size_t bytesHeld() const;

 private:
  struct Pooled : Picture {
    PopulatedBuffer storage;
    std::size_t capacity = 0;  // pixel bytes (the storage holds kPadding more)
  };
  static bool lastReference(const std::shared_ptr<Pooled>& p);
  static bool useCountIs(const std::shared_ptr<const void>& p, long count);
  void lend(std::shared_ptr<Pooled>& slot, int width, int height, Lease& lease);

  std::array<std::shared_ptr<Pooled>, kSlots> slots_;
  int buffersMade_ = 0;
};

}  // namespace vyx
