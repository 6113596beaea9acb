// How the C library's heap serves a program that runs sessions all day.
//
// Resident memory must not creep up with every reconnect. Two habits of the
// C library make it creep: it raises its mapping threshold the first time a
// large mapped buffer is freed, so from then on pictures, frames and stream
// buffers come from the heap and leave it fragmented when a session ends;
// and it keeps freed pages of its arenas resident: a window on 16 channels
// that had changed layouts and reconnected for 45 minutes held 347 MB of
// heap for 136 MB in use, and trimming took it from 224 to 173 MiB resident.
#pragma once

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

}  // namespace vyx
