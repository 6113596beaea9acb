// The write side of one accepted connection, shared by its receive thread
// (replies) and its media thread (RTP, RTCP, motion events). A write goes out
// whole before another starts, so units never interleave on the wire.
//
// Thread-safe: mutex_ serialises writes; the socket stays open until the
// connection closes it after both threads have ended.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vyx::dvrsim {

class SocketWriter {
 public:
  explicit SocketWriter(int fd) : fd_(fd) {}

  // Writes all bytes (blocking). False once the socket has failed or writing was sealed.
  bool write(const std::uint8_t* data, std::size_t size);
  // Writes in pieces of `chunk` bytes with a pause after each (replies split into many small writes).
  bool writeSplit(const std::uint8_t* data, std::size_t size, std::size_t chunk,
                  std::chrono::microseconds pause);
  // Refuses every later write (before a reset, so nothing follows the cut frame).
  void seal();
  bool failed() const { return failed_.load(); }

 private:
  bool sendLocked(const std::uint8_t* data, std::size_t size);

  const int fd_;
  std::mutex mutex_;  // held for the whole of one write
  std::atomic<bool> failed_{false};
  std::atomic<bool> sealed_{false};
};

}  // namespace vyx::dvrsim
