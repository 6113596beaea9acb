// The whole value of a command-line option as an integer in [lo, hi]:
// decimal, or hexadecimal after "0x"/"0X", with an optional leading minus.
// Nothing else is taken: no spaces, no plus sign, no octal, nothing after
// the number. Both tools read their numbers through it.
#pragma once
#include <string_view>

namespace vyx::tools {

bool parseIntOption(std::string_view text, long long lo, long long hi, long long& out);
bool parseIntOption(std::string_view text, int lo, int hi, int& out);

}  // namespace vyx::tools
