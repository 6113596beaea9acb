// What the session driver (SessionDriver) does differently for one kind of
// session: its thread's name, its log lines, the steps only that kind takes
// and the media threads it starts and stops. The live policy
// (liveDriverPolicy, src/session) and the playback policy
// (playbackDriverPolicy, src/playback) fill it once, when their session is
// built.
//
// A plain value, given to the driver at its construction and never changed.
// Its hooks run on the driver's thread, except `lines.start` and `endShown`,
// which also run on the owner's thread when no driver thread can be made.
// The hooks capture the session's parts by reference: they live as long as
// the session (its driver is built last and stopped first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/log.h"
#include "session/ddns_address.h"
#include "session/protocol_codes.h"

namespace vyx {

struct DriverPolicy {
  // The log line of each step that can fail, as `lines.failure` writes it;
  // nullptr where the session logs nothing for the step.
  struct Steps {
    const char* requestsNotStarted = nullptr;  // the request queue's thread
    const char* startFailed = nullptr;         // a thread or buffer a start needs could not be made
    const char* wrongDdns = nullptr;           // the DDNS service does not know the name
    const char* ddnsFailed = nullptr;          // the DDNS service could not be asked
    const char* connect0 = nullptr;            // channel 0's connection
    const char* optionSend = nullptr;
    const char* optionRecv = nullptr;
    const char* describeSend = nullptr;
    const char* describeRecv = nullptr;
    const char* setupSend = nullptr;
    const char* setupRecv = nullptr;
    const char* askLoginSend = nullptr;
    const char* loginRecv = nullptr;     // the login reply never came or could not be read
    const char* loginRefused = nullptr;  // the login reply came and refused
    const char* playSend = nullptr;
    const char* playRecv = nullptr;
    const char* playRecvNoLogin = nullptr;  // PLAY's reply on a DVR that asks no login
    const char* connectFurther = nullptr;   // a further channel's connection
    const char* optionFurther = nullptr;    // OPTIONS on a further channel
    const char* receiveNotStarted = nullptr;
    const char* oneChannel = nullptr;  // the `oneChannel` hook failed
  };

  // What a failing step does once the user has asked to stop.
  enum class CancelledFailure {
    KeepsText,   // its end text stays; the session counts as stopped unless refused before
    UserCancel,  // no end text; the session counts as stopped
  };

  // Log lines that are not a failing step's; nullptr: none.
  struct Lines {
    log::Component component = log::Component::Session;  // also of "session end" and "session start failed"
    const char* start = nullptr;         // by start(), before the driver's thread is made
    const char* bodyStart = nullptr;     // first thing on the driver's thread
    const char* withoutLogin = nullptr;  // channel 0 asks no login
    const char* withLogin = nullptr;     // channel 0 asks a login
    const char* end = nullptr;           // after the end has been reported
    // A failing step's line (`step` may be nullptr); `cancelled`: the user
    // has asked to stop.
    void (*failure)(const char* step, bool cancelled) = nullptr;
    // The DDNS service gave no address (WrongName or Failed); `typed` is the
    // address as the user gave it.
    void (*ddnsFailure)(const DdnsLookupResult& lookup, const std::string& typed) = nullptr;
    void (*furtherConnected)(int sock) = nullptr;     // after OPTIONS went out on a further channel
    void (*ended)(std::int32_t lastErrno) = nullptr;  // what ended a session that came up
  };

  std::string threadName;
  StreamKind streamKind = kStreamLive;
  std::size_t ddnsCheckLength = 79;  // addresses are looked at in lower case, at most this many characters
  Steps steps;
  Lines lines;
  CancelledFailure cancelledFailure = CancelledFailure::KeepsText;
  const char* connectedStatus = "";  // the status shown once the session is up

  bool ddnsLogAfterPause = false;    // the DDNS failure is logged after the failure pause, not before
  bool forgetDeviceAddr = false;     // channel 0's connection forgets the device address of the last session
  bool loginOptional = false;        // a DVR whose DESCRIBE reply asks no login gets PLAY at once
  bool askLiveTransfer = false;      // after the login: ASK_LIVETRANSFER (video 0), its reply read like the login's
  bool pauseAfterPlay = false;       // the step pause after channel 0's PLAY reply
  bool notStartedReadsState = false;  // a driver thread that cannot be made: the end is composed from the state
                                      // (a refusal of the last login shows), not a plain connect failure
  bool oneChannelAfterConnected = false;  // `oneChannel` runs after Connected is shown (not if stopped before)
  bool stopMediaFirst = false;            // teardown: `stopMedia` before the loops stop, not after

  // Hooks; an empty one is skipped.
  std::function<void()> reset;                   // after the media slots' reset
  std::function<const char*(int n)> startMedia;  // nullptr once all started, else the failing step's line
  std::function<bool()> oneChannel;              // a DVR of fewer than two channels; false: failed
  std::function<void()> stopMedia;               // teardown: the media threads stop
  std::function<void()> afterTeardown;           // after the sockets are closed
  std::function<void()> endShown;                // right before the end text is shown
};

}  // namespace vyx
