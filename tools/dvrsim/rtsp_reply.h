// One RTSP/1.0 reply of the DVR: status line, "CSeq:" echoed, further header
// lines in order, "Content-Length:" when there is a body, the empty line and
// the body. Lines end with CR LF.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyx::dvrsim {

struct RtspReply {
  int status = 200;
  std::string reason = "OK";
  std::int64_t cseq = -1;  // -1: no CSeq line (the request had none); RTSP allows 32-bit unsigned values
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  bool omitBody = false;                     // no Content-Length and no body (faults)
  std::optional<std::size_t> contentLength;  // announced length in place of the body's (faults)

  void set(int code, const char* text) {
    status = code;
    reason = text;
  }
  void add(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void setBody(const std::string& text) { body.assign(text.begin(), text.end()); }

  std::vector<std::uint8_t> bytes() const {
    std::string head = "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
    if (cseq >= 0) head += "CSeq: " + std::to_string(cseq) + "\r\n";
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    bool withBody = !omitBody && (!body.empty() || contentLength);
    if (withBody)
      head += "Content-Length: " + std::to_string(contentLength ? *contentLength : body.size()) + "\r\n";
    head += "\r\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    if (withBody) out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

}  // namespace vyx::dvrsim
