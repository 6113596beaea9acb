// A small pool of 32-bit pictures for one channel's render step. A picture
// handed to a view stays untouched while the view holds a reference; the pool
// writes a buffer again only when it holds the last reference itself. Buffers
// are made on first use and grow only when a larger picture comes, so steady
// streaming allocates nothing.
//
// Threads: acquire() runs on the render step's thread (one at a time). Views
// drop their references on any thread; the reuse check orders their last
// reads of a buffer before the pool's next writes (see lastReference()).
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "media/channel_view.h"

namespace vyx {

class PicturePool {
 public:
  // One shown by the view, one being painted on the main thread, one being
  // filled by the render step.
  static constexpr int kSlots = 3;

  struct Lease {
    Picture* picture = nullptr;  // writable until `ref` is handed out
    std::uint8_t* bits = nullptr;
    PictureRef ref;
  };

  // A picture of width x height (stride 4 x width) that nobody else holds.
  // False when every slot is still referenced by someone else (the caller
  // tries again later) or memory ran out.
  bool acquire(int width, int height, Lease& lease);

  // Distinct buffers made so far (for tests and the benchmark).
  int buffersMade() const { return buffersMade_; }

 private:
  struct Pooled : Picture {
    std::unique_ptr<std::uint8_t[]> storage;
    std::size_t capacity = 0;
  };
  static bool lastReference(const std::shared_ptr<Pooled>& p);

  std::array<std::shared_ptr<Pooled>, kSlots> slots_;
  int buffersMade_ = 0;
};

}  // namespace vyx
