// A small strict JSON reader for the probe's tests: checks the syntax of a
// whole document and flattens it into leaf paths ("channels.0.pattern.channel")
// with their values (strings unescaped; numbers, true, false, null as written).
#pragma once
#include <map>
#include <string>

namespace vyx::probe::test {

using FlatJson = std::map<std::string, std::string>;

// False on any syntax error or bytes after the document.
bool parseFlatJson(const std::string& text, FlatJson& out);

}  // namespace vyx::probe::test
