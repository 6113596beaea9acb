/*
 * Holds received bytes in one 262,144-byte array with a start offset and a count. receive()
 * appends behind the held bytes and consume() advances the start; the bytes move to the front only
 * when they reach past kCompactAbove.
 */
#include "session/channel_receive_buffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vyx {

namespace {

struct SocketSource final : ChannelReceiveBuffer::Source {
  ssize_t read(int sock, std::uint8_t* into, std::size_t room) override { return recv(sock, into, room, 0); }
};

}  // namespace

ChannelReceiveBuffer::Source& ChannelReceiveBuffer::socketSource() {
  static SocketSource source;
  return source;
}

ChannelReceiveBuffer::ChannelReceiveBuffer() : buf_(new std::uint8_t[kCapacity]) {}

ChannelReceiveBuffer::Receive ChannelReceiveBuffer::receive(int sock, Source& from) {
  // Begin 100,000 with 170,000 held ends at 270,000, past 196,608, so the bytes move. Below that
  // mark a full 65,536-byte receive still fits, so room is 0 only when all 262,144 bytes are held.
  if (begin_ > 0 && begin_ + held_ > kCompactAbove) {
    std::memmove(buf_.get(), buf_.get() + begin_, held_);
    begin_ = 0;
  }
  const std::size_t room = std::min(kMaxReceive, kCapacity - begin_ - held_);
  if (room == 0) return Receive::Full;
  for (;;) {
    const ssize_t n = from.read(sock, buf_.get() + begin_ + held_, room);
    if (n > 0) {
      held_ += static_cast<std::size_t>(n);
      return Receive::Bytes;
    }
    if (n == 0) return Receive::Closed;
    // EINTR retries the read; EINPROGRESS counts as nothing waiting.
    errno_ = errno;
    if (errno_ == EINTR) continue;
    if (errno_ == EAGAIN || errno_ == EWOULDBLOCK || errno_ == EINPROGRESS) return Receive::WouldBlock;
    return Receive::Error;
  }
}

void ChannelReceiveBuffer::consume(std::size_t n) {
  n = std::min(n, held_);
  begin_ += n;
  held_ -= n;
  // An empty buffer starts again at offset 0.
  if (held_ == 0) begin_ = 0;
}

void ChannelReceiveBuffer::clear() {
  begin_ = 0;
  held_ = 0;
}

}  // namespace vyx
