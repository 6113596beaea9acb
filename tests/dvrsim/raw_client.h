// A hand-driven RTSP client for the simulator's tests: sends bytes exactly
// as given and splits what comes back into RTSP replies, interleaved frames
// and stray bytes, independently of the simulator's own code.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyx::dvrsim::test {

struct Reply {
  std::string head;
  std::vector<std::uint8_t> body;
  int recvCalls = 0;  // receives it took from its first byte to its last
  std::string statusLine() const { return head.substr(0, head.find("\r\n")); }
  // Value of a header line, or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

struct Frame {
  int channel = -1;
  std::vector<std::uint8_t> payload;
};

// What arrived, in order: an RTSP reply, an interleaved frame, or bytes that
// started neither.
struct Unit {
  enum class Kind { Reply, Frame, Stray } kind;
  Reply reply;
  Frame frame;
  std::vector<std::uint8_t> stray;
};

class RawClient {
 public:
  explicit RawClient(int port, int sendBuffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::string& text, const std::vector<std::uint8_t>& body = {});
  bool sendBytes(const std::vector<std::uint8_t>& bytes);

  // The next unit, waiting up to timeout; nullopt on time-out or end.
  std::optional<Unit> next(std::chrono::milliseconds timeout);
  // The next RTSP reply to a request; frames met on the way are kept in
  // frames, and the DVR's own "VYXV" event messages in events.
  std::optional<Reply> reply(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
  // The next "VYXV" event message (one kept by reply() first).
  std::optional<Reply> event(std::chrono::milliseconds timeout);
  // Collects interleaved frames until n of the channel arrived (or time-out).
  bool waitFrames(int channel, std::size_t n, std::chrono::milliseconds timeout);

  // Reads until the peer ends the connection; returns 0 for an orderly end,
  // the errno of a failed receive (ECONNRESET), or -1 on time-out.
  int readUntilEnd(std::chrono::milliseconds timeout);
  // Bytes received and not yet split into units.
  const std::vector<std::uint8_t>& pending() const { return buf_; }

  std::vector<Frame> frames;                      // interleaved frames seen by reply()/waitFrames()
  std::vector<Reply> events;                      // "VYXV" messages seen by reply(), not yet taken by event()
  std::vector<std::vector<std::uint8_t>> strays;  // stray byte runs seen by reply()/waitFrames()

 private:
  std::optional<Unit> parse();
  // One receive into buf_; false on end, error or time-out.
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::vector<std::uint8_t> buf_;
  int recvCalls_ = 0;  // receives since the unit at the front began
  int endErrno_ = -2;  // set once the connection ended: 0 orderly, else errno
};

// Requests as the client builds them, line by line.
std::string request(const std::string& line, int cseq, const std::vector<std::string>& lines = {});

// A VYXC request body: envelope (magic, length, code, 1, version, 0, session) and parameter bytes from 16.
std::vector<std::uint8_t> vyxcBody(int code, std::uint32_t length, std::int32_t session,
                                   const std::vector<std::pair<std::size_t, std::uint8_t>>& params = {},
                                   int version = 8);

// GET_PARAMETER carrying a VYXC body, as the client sends it.
std::string getParameterHead(int channel, int cseq, const std::string& session, std::size_t length);

}  // namespace vyx::dvrsim::test
