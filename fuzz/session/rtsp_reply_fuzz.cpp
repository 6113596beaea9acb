// Feeds arbitrary bytes to the synchronous RTSP reader as the reply of each
// kind of request, from a peer that then closes: the reader must end (the
// close ends every wait), never read outside its buffer, and leave only the
// results it documents.
//
// Input: [pending-request byte][reply bytes as the DVR sends them].
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "common/log.h"
#include "session/dvr_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    vyx::log::setSink([](vyx::log::Component, std::string_view) {});
    return true;
  }();
  (void)quiet;
  if (size < 1 || size > 60000) return 0;

  static const std::int32_t kCommands[] = {vyx::kCmdNone,  vyx::kCmdOptions,      vyx::kCmdDescribe,
                                           vyx::kCmdSetup, vyx::kCmdGetParameter, vyx::kCmdTeardown,
                                           vyx::kCmdPlay};
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  int sndbuf = 1 << 20;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL, 0) | O_NONBLOCK);
  std::size_t sent = 0;
  while (sent < size - 1) {
    ssize_t n = send(sv[1], data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(sv[1], SHUT_WR);

  vyx::DvrSession session;
  session.resetForSession(vyx::kStreamLive);
  session.state().setSocket(0, sv[0]);
  session.state().setLastCommand(0, kCommands[data[0] % std::size(kCommands)]);
  const int r = session.recvRTSP(0);
  if (r != 0 && r != -1 && r != -3) std::abort();
  if (r == -1 && session.state().errorString().empty()) std::abort();
  const int fields =
      session.state().withChannel(0, [](vyx::ChannelRecords& c) { return c.m_sdp.field_count; });
  if (fields < 0 || fields > 2) std::abort();
  close(sv[0]);
  close(sv[1]);
  return 0;
}
