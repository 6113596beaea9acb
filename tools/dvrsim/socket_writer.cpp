/*
 * Serialises whole writes on one socket shared by two threads. write() and writeSplit() hold
 * mutex_ for an entire message and loop sendLocked() until every byte is out. seal() sets a flag
 * that stops writes at their next send() call, then takes the mutex once so that it returns only
 * after any write in progress has stopped. A send error other than EINTR sets failed_, and every
 * later write then returns false.
 */
#include "socket_writer.h"

#include <sys/socket.h>

#include <cerrno>
#include <thread>

namespace vyx::dvrsim {

// send() may accept only part of the buffer, so the loop advances by n until nothing is left.
// sealed_ is checked before each call, so a seal cuts a long write at a send boundary.
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool SocketWriter::sendLocked(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    if (sealed_.load()) return false;
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SocketWriter::write(const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (failed_.load() || sealed_.load()) return false;
  return sendLocked(data, size);
}

bool SocketWriter::writeSplit(const std::uint8_t* data, std::size_t size, std::size_t chunk,
                              std::chrono::microseconds pause) {
  std::lock_guard lock(mutex_);
  if (failed_.load() || sealed_.load()) return false;
  // A zero chunk would never advance the loop, so it becomes one byte per send.
  if (chunk == 0) chunk = 1;
  while (size > 0) {
    std::size_t n = size < chunk ? size : chunk;
    if (!sendLocked(data, n)) return false;
    data += n;
    size -= n;
    if (size > 0) std::this_thread::sleep_for(pause);
  }
  return true;
}

void SocketWriter::seal() {
  // The flag is set before the lock is taken so that a write holding the lock stops at its next
  // send instead of finishing.
  sealed_ = true;
  // Wait for a write in progress to end.
  std::lock_guard lock(mutex_);
}

}  // namespace vyx::dvrsim
