// Several threads sending on one channel (driver, receive loop, send loop,
// main thread): every request reaches the wire whole, with its own CSeq.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "session/dvr_session.h"
#include "session/rtsp_text.h"
#include "session_test_support.h"

namespace vyx {
namespace {

TEST(ConcurrentSenders, RequestsOnOneChannelStayWhole) {
  constexpr int kCh = 1;
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  DvrSession session;
  session.resetForSession(kStreamLive);
  session.state().setConnectionSettings("127.0.0.1", 5445, "admin", "1234");
  session.state().setProtVersion(8);
  // The session value is set on channel 0 while the requests go out on channel 1; the control
  // message tests show the body's session value comes from channel 0.
  session.state().withChannel(0, [](ChannelRecords& r) { rtsp::copyText(r.m_session, "4711"); });
  test::SocketPair pair;
  session.state().setSocket(kCh, pair.local);

  // The peer reads while the senders write, as a DVR would.
  std::string wire;
  std::atomic<bool> sendersDone{false};
  std::thread reader([&] {
    for (;;) {
      // The flag is read before draining, so the drain after the senders finish still runs once
      // and picks up their last bytes.
      const bool last = sendersDone.load();
      wire += test::drain(pair.peer, 10);
      if (last) break;
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto ptz = [t](ChannelRecords& r) { r.m_ptzParam.cmd = static_cast<std::int8_t>(t); };
        // Alternates keepalives, whose body is 16 bytes, with PTZ commands of 20 bytes, so
        // interleaved bodies would break the length checks below.
        const int result = (t + i) % 2 ? session.GET_PARAMETER(kCh, ASK_KEEPALIVE)
                                       : session.GET_PARAMETER(kCh, ASK_PTZCONTROL, ptz);
        EXPECT_EQ(result, 0);
      }
    });
  }
  // Meanwhile another thread reads what the senders share.
  for (int i = 0; i < 200; ++i) (void)session.state().getParameterListed(kCh);
  for (auto& s : senders) s.join();
  sendersDone = true;
  reader.join();

  unsigned long lastSeq = 0;
  int requests = 0;
  while (!wire.empty()) {
    const std::size_t headEnd = rtsp::headEnd(wire);
    ASSERT_NE(headEnd, rtsp::npos);
    const std::string head = wire.substr(0, headEnd);
    ASSERT_EQ(head.rfind("GET_PARAMETER rtsp://127.0.0.1/Live/Channel=1 RTSP/1.0\r\n", 0), 0u) << head;
    // CSeqs rising by exactly one in wire order show that each request took its own number and
    // that numbering and sending happened together.
    const unsigned long seq = std::stoul(head.substr(head.find("CSeq: ") + 6));
    if (requests > 0) {
      EXPECT_EQ(seq, lastSeq + 1);
    }
    lastSeq = seq;
    const std::size_t length = rtsp::contentLength(head);
    ASSERT_TRUE(length == 16 || length == 20) << head;
    const std::string body = wire.substr(headEnd, length);
    EXPECT_EQ(body.substr(0, 4), "VYXC");
    // Byte 4 of the body repeats the body's length.
    EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(body[4])), length);
    // Drops the request just checked, so the next loop starts at the next head.
    wire.erase(0, headEnd + length);
    ++requests;
  }
  // 4 threads * 25 requests = 100, none lost or merged.
  EXPECT_EQ(requests, kThreads * kEach);
}

}  // namespace
}  // namespace vyx
