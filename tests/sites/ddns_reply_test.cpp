// Reading the DDNS service's redirect page.
#include "sites/ddns_reply.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

std::string page(const std::string& link, const std::string& extraHeaders = "Server: ddns\r\n",
                 const std::string& body = "") {
  return "HTTP/1.1 302 Found\r\n" + extraHeaders + "Location: http://" + link +
         "\r\nContent-Type: text/html\r\n\r\n<html><body><a HREF=\"http://" + link + "\">moved</a>" + body +
         "</body></html>";
}

TEST(DdnsReply, Cases) {
  struct Case {
    const char* what;
    std::string reply;
    int result;
    const char* address;
  } cases[] = {
      {"address then port", page("192.0.2.10:8000/"), 0, "192.0.2.10"},
      {"address then path, no later colon",
       "Server: x\r\nLocation: y\r\n\r\n<a HREF=\"http://192.0.2.10/index.html\">", 0, "192.0.2.10"},
      {"address then path, colon later in the body",
       page("192.0.2.10/index.html", "Server: ddns\r\n", "<p>a:b</p>"), 0, "192.0.2.10"},
      {"host name", page("dvr-7.example.net:80/"), 0, "dvr-7.example.net"},
      {"no Server: header", page("192.0.2.10:8000/", ""), -1, ""},
      {"no Location: header", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<a HREF=\"http://192.0.2.10:80/\">", -1,
       ""},
      {"DVR_Error= wins over a link", page("192.0.2.10:8000/", "Server: ddns\r\n", "DVR_Error=1"), -2, ""},
      {"no link", "HTTP/1.1 302 Found\r\nServer: x\r\nLocation: http://192.0.2.10/\r\n\r\n", -1, ""},
      {"link marker in another case", "Server: x\r\nLocation: y\r\n<a href=\"http://192.0.2.10:80/\">", -1,
       ""},
      {"neither ':' nor '/' after the link", "Server: x\r\nLocation: y\r\n<a HREF=\"http://192.0.2.10", -1,
       ""},
      {"empty address", page(":8000/"), -1, ""},
      {"space in the address", page("192.0.2.10 evil:8000/"), -1, ""},
      {"CR LF in the address", page("192.0.2.10\r\nX-Injected: 1:8000/"), -1, ""},
      {"quote before the port", "Server: x\r\nLocation: y\r\n<a HREF=\"http://10.0.0.1\">x</a> at 10:00", -1,
       ""},
      {"NUL ends the text before the link",
       std::string("Server: x\r\nLocation: y\r\n\0", 25) + "<a HREF=\"http://192.0.2.10:80/\">", -1, ""},
      {"address of 260 characters", page(std::string(260, 'a') + ":80/"), -1, ""},
  };
  for (const Case& c : cases) {
    const DdnsReply r = parse_ddns_reply(c.reply);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.address, c.address) << c.what;
  }
}

// Accepts digits, letters of either case, dots and hyphens, as in the two good samples, for texts
// of up to 259 characters. The 260-character text is refused.
TEST(DdnsReply, PlainHostText) {
  EXPECT_TRUE(isPlainHostText("192.0.2.10"));
  EXPECT_TRUE(isPlainHostText("Dvr-1.example.NET"));
  EXPECT_TRUE(isPlainHostText(std::string(259, 'a')));
  EXPECT_FALSE(isPlainHostText(std::string(260, 'a')));
  // Each sample adds one character the check rejects, or is empty.
  for (const char* bad : {"", "a b", "a\rb", "a\nb", "a\tb", "a_b", "a/b", "a:b", "a\"b", "a\x7f"})
    EXPECT_FALSE(isPlainHostText(bad)) << bad;
}

}  // namespace
}  // namespace vyx
