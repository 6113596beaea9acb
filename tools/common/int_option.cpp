/*
 * Parses a whole option string into a bounded integer. The sign and the 0x prefix are split off by
 * hand, from_chars reads only the unsigned digits, and the sign is then folded back with care for
 * the most negative value. The int overload narrows through the long long one, so its range check
 * runs at long long width before the cast.
 */
#include "int_option.h"

#include <charconv>
#include <limits>

namespace vyx::tools {

bool parseIntOption(std::string_view text, long long lo, long long hi, long long& out) {
  const bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  // size() > 2 requires at least one digit after the prefix, so "0x" alone stays decimal, stops at
  // the x and fails.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // from_chars takes no sign of its own here: the minus was taken above.
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  unsigned long long magnitude = 0;
  const char* const end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, magnitude, base);
  if (ec != std::errc() || stop != end) return false;
  constexpr unsigned long long kMax = std::numeric_limits<long long>::max();
  // A negative magnitude may be one above LLONG_MAX. For example, "-9223372036854775808" passes
  // here and becomes LLONG_MIN below, because negating it as a long long would overflow.
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
  const long long v = !negative ? static_cast<long long>(magnitude)
                      : magnitude == kMax + 1 ? std::numeric_limits<long long>::min()
                                              : -static_cast<long long>(magnitude);
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parseIntOption(std::string_view text, int lo, int hi, int& out) {
  long long v = 0;
  if (!parseIntOption(text, static_cast<long long>(lo), static_cast<long long>(hi), v)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace vyx::tools
