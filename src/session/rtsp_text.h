// Text helpers for RTSP replies from the DVR. Every helper works on a bounded
// view of the received bytes (which may hold NULs and need not be terminated)
// and never reads outside it. Pure functions: any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/session_records.h"

namespace vyx::rtsp {

inline constexpr std::size_t npos = std::string_view::npos;

// Offset just past the empty line (CR LF CR LF) that ends a reply head, or npos.
std::size_t headEnd(std::string_view bytes);

// Value of the head's "Content-Length: " line; 0 when the line is missing, its
// value is not a number or is negative. Values are capped at 2^31 - 1.
std::size_t contentLength(std::string_view head);

// Protocol version a DVR announces in an OPTIONS reply: the value of the three
// characters after "User-Agent: VYXC-" (or, failing that, "User-Agent: VODIRO-"),
// "008" giving 8; 1 when neither occurs. `match` (if given) receives the offset
// of the matched prefix, or npos.
int protVersionIn(std::string_view text, std::size_t* match = nullptr);

// The session identifier of a SETUP reply: the characters after "Session: " up
// to the first CR or LF (or the end), at most 259. False (out untouched) when
// the reply has no "Session: ".
bool sessionIdIn(std::string_view reply, TextField& out);

// Session value of a control envelope: the decimal value of the identifier's
// leading digits (leading blanks and a sign taken as the C library's strtol
// takes them, wrapped to 32 bits), 0 when it does not start with digits.
std::int32_t sessionValue(const TextField& sessionId);

// Copies at most 259 bytes of text into a field and zero-fills the rest.
void copyText(TextField& out, std::string_view text);
// The field's text up to its terminator (never past the field).
std::string_view textOf(const TextField& field);

// The bytes up to the first NUL, for log lines of binary replies.
std::string_view printable(std::string_view bytes);

}  // namespace vyx::rtsp
