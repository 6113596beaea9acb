// Shared pieces of the simulator's integration tests: one temporary clip
// cache per test binary, small fast options, and the client's handshake on
// one connection played by hand.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "dvrsim.h"
#include "raw_client.h"
#include "scratch_dir.h"

namespace vyx::dvrsim::test {

// The test binary's scratch folder, where the clips are encoded once.
inline const std::string& cacheDir() { return vyx::test::scratchDir(); }

// 352×240, port 0, the temporary cache; protocol errors the test did not
// take fail it when the simulator stops.
DvrSimOptions fastOptions();

struct Handshake {
  std::string session;  // the connection's own session id from SETUP
  int cseq = 0;         // last CSeq used
  int loginResult = 0;  // result byte of REPLY_LOGIN
};

// OPTIONS, DESCRIBE, SETUP, ASK_LOGIN (admin/1111), ASK_LIVETRANSFER with
// `video` and PLAY on one connection, as the client does; session0 is the
// session of channel 0 sent in PLAY and the envelopes ("" = the connection's
// own), version the envelopes' version byte (the simulator's protocol
// version). On the "Playback" path there is no ASK_LIVETRANSFER, as in the
// client's playback session; after a refused login nothing more is sent.
// Fails the current test on a missing or malformed reply.
Handshake handshake(RawClient& c, int port, int channel, const std::string& session0, bool video,
                    const std::string& path = "Live", int version = 8);

// The session value of a session id text (its leading digits).
std::int32_t sessionValue(const std::string& session);

// --status entries parsed; a text that does not parse fails the test.
std::vector<StatusEntry> statusEntries(std::initializer_list<const char*> texts);

}  // namespace vyx::dvrsim::test
