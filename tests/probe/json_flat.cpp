/*
 * Parses a JSON text in one pass with a recursive-descent reader that writes each leaf into the
 * flat map as it meets it. document parses one value at the empty path and then allows only
 * whitespace after it. value picks object, array, string, literal or number from the first
 * character; each of these advances the shared cursor i_ and returns false at the first syntax
 * error. Nested values get their paths from join, and arrays also store their element count. After
 * a failure the map still holds the leaves written before the error.
 */
#include "json_flat.h"

#include <cctype>
#include <cstdlib>

namespace vyx::probe::test {
namespace {

class Reader {
 public:
  Reader(const std::string& text, FlatJson& out) : s_(text), out_(out) {}

  // A complete value followed by anything but whitespace fails, e.g. "{} x".
  bool document() {
    if (!value("")) return false;
    space();
    return i_ == s_.size();
  }

 private:
  void space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Whitespace is skipped even when the character does not match, so the cursor can move on a
  // false return.
  bool eat(char c) {
    space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // join("channels", "0") gives "channels.0"; join("", "outcome") gives "outcome", so top-level
  // keys carry no leading dot.
  static std::string join(const std::string& path, const std::string& key) {
    std::string joined = path;
    if (!joined.empty()) joined.push_back('.');
    joined.append(key);
    return joined;
  }

  // A repeated key or path overwrites the earlier value, since every leaf is stored with
  // out_[path] =.
  bool value(const std::string& path) {
    space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return object(path);
    if (c == '[') return array(path);
    if (c == '"') {
      std::string v;
      if (!string(v)) return false;
      out_[path] = v;
      return true;
    }
    // Literals are matched by prefix, so "trueX" takes "true" and leaves "X" for the caller's next
    // check (a comma, a closing bracket or the end of the document) to refuse.
    for (const char* word : {"true", "false", "null"}) {
      const std::string w = word;
      if (s_.compare(i_, w.size(), w) == 0) {
        i_ += w.size();
        out_[path] = w;
        return true;
      }
    }
    return number(path);
  }

  bool object(const std::string& path) {
    // The opening brace was already checked by value; an empty object stores nothing under its
    // path.
    ++i_;
    if (eat('}')) return true;
    do {
      space();
      std::string key;
      if (!string(key) || !eat(':') || !value(join(path, key))) return false;
    } while (eat(','));
    // A trailing comma fails: after each comma the loop requires another quoted key.
    return eat('}');
  }

  // [5,6] under "files" gives files.0 = 5, files.1 = 6 and files.length = 2; an empty array still
  // stores length 0.
  bool array(const std::string& path) {
    ++i_;
    if (eat(']')) {
      out_[join(path, "length")] = std::to_string(0);
      return true;
    }
    int n = 0;
    do {
      if (!value(join(path, std::to_string(n++)))) return false;
    } while (eat(','));
    out_[join(path, "length")] = std::to_string(n);
    return eat(']');
  }

  // Appends to v without clearing it; both callers pass a fresh string.
  bool string(std::string& v) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      // Raw control bytes inside a string are refused, as JSON requires them escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        v += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
          v += '"';
          break;
        case '\\':
          v += '\\';
          break;
        case '/':
          v += '/';
          break;
        case 'b':
          v += '\b';
          break;
        case 'f':
          v += '\f';
          break;
        case 'n':
          v += '\n';
          break;
        case 'r':
          v += '\r';
          break;
        case 't':
          v += '\t';
          break;
        case 'u': {
          // Exactly four hex digits must follow; values above 0x7f, and so surrogate pairs, make
          // the parse fail.
          if (i_ + 4 > s_.size()) return false;
          const std::string hex = s_.substr(i_, 4);
          char* end = nullptr;
          const long code = std::strtol(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4 || code > 0x7f) return false;  // the probe escapes only ASCII
          v += static_cast<char>(code);
          i_ += 4;
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // The number is stored as written, e.g. "-1.5e3" stays that text; only its shape is checked.
  bool number(const std::string& path) {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    auto digits = [&] {
      const std::size_t from = i_;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
      return i_ > from;
    };
    if (!digits()) return false;
    // The comma operator consumes the dot first and then requires digits, so "1." fails.
    if (i_ < s_.size() && s_[i_] == '.' && (++i_, !digits())) return false;
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    out_[path] = s_.substr(start, i_ - start);
    return true;
  }

  const std::string& s_;
  FlatJson& out_;
  std::size_t i_ = 0;
};

}  // namespace

bool parseFlatJson(const std::string& text, FlatJson& out) {
  // Cleared first so that keys from an earlier parse never remain in the result.
  out.clear();
  return Reader(text, out).document();
}

}  // namespace vyx::probe::test
