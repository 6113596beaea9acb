/*
 * Builds the shared setup of the simulator tests: small fast options whose protocol-error reports
 * become test failures, the numeric value of a session id, status entries parsed or failed, and a
 * handshake replaying the client's request order on one RawClient. handshake sends each request
 * and waits for its reply before sending the next, so replies are taken strictly in order. Any
 * step that gets no reply returns early with the Handshake filled so far. cseq is raised just
 * before each send, so it always holds the last CSeq used.
 */
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vyx::dvrsim::test {

DvrSimOptions fastOptions() {
  DvrSimOptions o;
  o.port = 0;
  o.width = 352;
  o.height = 240;
  o.cacheDir = cacheDir();
  // ADD_FAILURE is non-fatal, so a test keeps running after a report and every report the
  // simulator sends is recorded.
  o.onProtocolErrors = [](const std::string& report) { ADD_FAILURE() << report; };
  return o;
}

std::int32_t sessionValue(const std::string& session) {
  // strtol in base 10 stops at the first non-digit, so "1234;timeout=60" gives 1234, and a text
  // with no leading digits gives 0.
  return static_cast<std::int32_t>(std::strtol(session.c_str(), nullptr, 10));
}

std::vector<StatusEntry> statusEntries(std::initializer_list<const char*> texts) {
  std::vector<StatusEntry> out;
  for (const char* t : texts) {
    std::string error;
    auto e = parseStatusEntry(t, &error);
    EXPECT_TRUE(e) << error;
    // A text that fails to parse is dropped after failing the test, so the other entries still
    // build a usable list.
    if (e) out.push_back(*e);
  }
  return out;
}

Handshake handshake(RawClient& c, int port, int channel, const std::string& session0, bool video,
                    const std::string& path, int version) {
  Handshake h;
  const std::string ch = std::to_string(channel);
  // Returns only whether a reply came at all; a wrong status line fails the test, but the
  // handshake goes on.
  auto expectOk = [&](const std::optional<Reply>& r, const char* what) {
    EXPECT_TRUE(r) << what << ": no reply";
    if (r) {
      EXPECT_EQ(r->statusLine(), "RTSP/1.0 200 OK") << what;
    }
    return r.has_value();
  };
  c.send(request("OPTIONS rtsp://127.0.0.1 RTSP/1.0", ++h.cseq));
  if (!expectOk(c.reply(), "OPTIONS")) return h;
  c.send(request("DESCRIBE rtsp://127.0.0.1/" + path + "/Channel=" + ch + " RTSP/1.0", ++h.cseq,
                 {"Accept: application/sdp"}));
  if (!expectOk(c.reply(), "DESCRIBE")) return h;
  c.send(request("SETUP rtsp://127.0.0.1:" + std::to_string(port) + "/video RTSP/1.0", ++h.cseq,
                 {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
  auto setup = c.reply();
  if (!expectOk(setup, "SETUP")) return h;
  // The id is taken whole from SETUP's Session header, or "" if there is none; sessionValue later
  // uses its leading digits for the envelopes.
  h.session = setup->header("Session").value_or("");
  const std::string s0 = session0.empty() ? h.session : session0;
  // Login body of code 0x10 and 56 bytes; the user name is copied in at offset 16 and the password
  // at offset 36.
  auto login = vyxcBody(0x10, 56, sessionValue(s0), {}, version);
  std::memcpy(&login[16], "admin", 5);
  std::memcpy(&login[36], "1111", 4);
  c.send(getParameterHead(channel, ++h.cseq, s0, login.size()), login);
  auto lr = c.reply();
  if (!expectOk(lr, "ASK_LOGIN")) return h;
  EXPECT_GE(lr->body.size(), 17u);
  // The result byte is read as signed, so a byte of 0xFC becomes -4; a negative result ends the
  // handshake before live transfer and PLAY.
  if (lr->body.size() >= 17) h.loginResult = static_cast<std::int8_t>(lr->body[16]);
  if (h.loginResult < 0) return h;
  // Only the Playback path skips ASK_LIVETRANSFER; it also sends a clock Range in PLAY instead of
  // npt.
  if (path != "Playback") {
    auto live = vyxcBody(0x16, 20, sessionValue(s0), {{16, video ? 1 : 0}}, version);
    c.send(getParameterHead(channel, ++h.cseq, s0, live.size()), live);
    if (!expectOk(c.reply(), "ASK_LIVETRANSFER")) return h;
  }
  c.send(request("PLAY rtsp://127.0.0.1/" + path + "/Channel=" + ch + " RTSP/1.0", ++h.cseq,
                 {"Session: " + s0, path == "Playback" ? "Range: clock=20000105T001500Z-20000123T181343Z"
                                                       : "Range: npt=0.000-"}));
  expectOk(c.reply(), "PLAY");
  return h;
}

}  // namespace vyx::dvrsim::test
