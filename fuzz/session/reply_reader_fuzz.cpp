// Feeds sequences of control reply bodies to the reply reader of each kind and
// checks after every step what a reply may change: the login count moves by
// at most one and only for an accepted REPLY_LOGIN, the error text only for a
// refusal, and a motion event stores exactly its mask.
//
// Input: repeated [kind/flags byte][length byte][Content-Length delta byte][body].
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/byte_order.h"
#include "common/log.h"
#include "session/control_reply_reader.h"
#include "session/rtsp_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    vyx::log::setSink([](vyx::log::Component, std::string_view) {});
    return true;
  }();
  (void)quiet;

  vyx::SessionState state;
  state.resetForSession(vyx::kStreamLive);
  std::size_t pos = 0;
  while (size - pos >= 3) {
    const std::uint8_t flags = data[pos];
    const std::size_t length = data[pos + 1] * 4u;
    const int delta = static_cast<std::int8_t>(data[pos + 2]);
    pos += 3;
    const std::size_t n = length < size - pos ? length : size - pos;
    const vyx::ByteView body(data + pos, n);
    pos += n;

    const auto kind = static_cast<vyx::ReplyReaderKind>(flags % 3);
    const int ch = (flags >> 2) % vyx::kChannels;
    const long announced = static_cast<long>(n) + delta;
    const std::string head = "RTSP/1.0 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";

    const std::uint32_t countBefore = state.loginCount();
    const std::string textBefore = state.errorString();
    vyx::ControlReplyReader reader(state, kind);
    const vyx::ReplyResult r = reader.read(ch, head, body);

    const std::uint32_t countAfter = state.loginCount();
    const bool acceptedLogin = r.status == vyx::ReplyStatus::Handled && !r.motionEvent &&
                               r.code == vyx::REPLY_LOGIN && r.result >= 0;
    check(countAfter == countBefore + (acceptedLogin ? 1u : 0u));
    if (r.status == vyx::ReplyStatus::LoginRefused) {
      check(r.result < 0 && r.refusal != nullptr && state.errorString() == r.refusal);
    } else {
      check(state.errorString() == textBefore);
    }
    if (r.motionEvent) {
      std::uint8_t mask[2] = {};
      const std::size_t used = announced < static_cast<long>(n) ? static_cast<std::size_t>(announced) : n;
      vyx::ByteView(data + pos - n, used).copy(vyx::kMotionMaskOffset, mask, 2);
      check(state.withChannel(ch, [](vyx::ChannelRecords& c) { return c.m_pe.motion; }) ==
            vyx::getLe16(mask));
    }
    if (r.status == vyx::ReplyStatus::NotControl) check(r.code == 0 && !r.motionEvent);

    // The text helpers read the same bytes as a reply head.
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    (void)vyx::rtsp::headEnd(text);
    check(vyx::rtsp::contentLength(text) <= 0x7FFFFFFFu);
    (void)vyx::rtsp::protVersionIn(text);
    vyx::TextField id{};
    if (vyx::rtsp::sessionIdIn(text, id)) check(id.back() == '\0');
  }
  return 0;
}
