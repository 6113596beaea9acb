// Hands the pages of freed heap memory back to the system.
//
// The C library keeps an arena per thread that allocates and reuses what is
// freed there, but keeps freed pages resident. A session's decoders, stream
// buffers and threads go at its end, and the next session's threads are
// given other arenas, so without this every reconnect leaves its share
// resident in a different arena and a window that reconnects all day creeps
// up until every arena holds a whole session. The session drivers call it at
// the end of their teardown, on their own thread; it takes a few
// milliseconds. Any thread.
#pragma once

namespace vyx {

void returnFreedMemory();

}  // namespace vyx
