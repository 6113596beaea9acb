// How the C library's heap serves a program that runs sessions all day.
//
// Two habits of the C library keep memory resident that a program no longer
// uses: it raises its mapping threshold the first time a large mapped buffer
// is freed, so from then on pictures, frames and stream buffers come from
// the heap and leave it fragmented when a session ends; and it keeps the
// freed pages of its arenas. A client whose live window on 16 channels had
// closed after 45 minutes of layout changes and reconnects held 347 MB of
// heap for 136 MB in use; trimming took it from 224 to 173 MiB resident.
#pragma once
#include <cstddef>

namespace vyx {

// Buffers of kSeparateMappingBytes and more are mapped on their own and
// unmapped when freed (the threshold no longer moves). Call once at the start
// of a program, before its threads.
inline constexpr int kSeparateMappingBytes = 256 * 1024;
void mapLargeBuffersSeparately();

// Hands the free whole pages of every arena back to the system. The session
// driver calls it every 30 s while its session runs and at the end of its
// teardown, on its own thread; it takes a few milliseconds. Any thread.
void returnFreedMemory();

// What the C library's heap holds, in bytes, over every arena and the
// separately mapped buffers: `inUse` is handed out to the program, `held`
// is taken from the system (in use, free in the arenas, mapped buffers).
// Both 0 where the C library does not say. It walks every arena under its
// lock: for a report now and then (the soak's samples), not per picture.
struct HeapUse {
  std::size_t inUse = 0;
  std::size_t held = 0;
};
HeapUse heapUse();

}  // namespace vyx
