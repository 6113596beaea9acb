// The bytes one channel connection has delivered and the receive loop has not
// consumed yet: 262,144 bytes, one receive of at most 65,536 bytes at a time.
// Consuming moves a read offset; the held bytes are moved to the start of the
// buffer only before a receive that would otherwise not fit behind them, so
// parsing a burst of small units costs no copying.
//
// Owned by the live receive loop and used only on its thread ("recv").
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/types.h>

#include "common/byte_order.h"

namespace vyx {

class ChannelReceiveBuffer {
 public:
  static constexpr std::size_t kCapacity = 262144;
  static constexpr std::size_t kMaxReceive = 65536;
  // Held bytes above this (262,144 - 65,536) are moved to the start before
  // the next receive.
  static constexpr std::size_t kCompactAbove = kCapacity - kMaxReceive;

  ChannelReceiveBuffer();
  ChannelReceiveBuffer(const ChannelReceiveBuffer&) = delete;
  ChannelReceiveBuffer& operator=(const ChannelReceiveBuffer&) = delete;

  enum class Receive {
    Bytes,       // bytes were appended
    WouldBlock,  // nothing waiting
    Closed,      // the peer closed the connection (end of stream)
    Error,       // any other failure; errorNumber() tells which
    Full,        // the buffer is full of bytes that form no complete unit
  };
  // Where a receive reads from: by default a non-blocking recv() on the
  // socket; the fuzz targets hand the input's bytes in its place. Returns
  // what recv() returns (the count, 0 at end of stream, -1 with errno set).
  class Source {
   public:
    virtual ssize_t read(int sock, std::uint8_t* into, std::size_t room) = 0;

   protected:
    ~Source() = default;
  };
  static Source& socketSource();

  // One non-blocking receive on `sock` behind the held bytes.
  Receive receive(int sock, Source& from = socketSource());
  int errorNumber() const { return errno_; }

  ByteView held() const { return ByteView(buf_.get() + begin_, held_); }
  std::size_t heldCount() const { return held_; }
  void consume(std::size_t n);
  void clear();

 private:
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t begin_ = 0;  // offset of the first held byte
  std::size_t held_ = 0;   // held count
  int errno_ = 0;
};

}  // namespace vyx
