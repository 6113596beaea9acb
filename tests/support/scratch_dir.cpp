/*
 * Makes a unique /tmp/vyx-test-XXXXXX folder once per process through a function-local static.
 * madeDir is set, and the atexit removal hook registered, only when mkdtemp succeeds.
 */
#include "scratch_dir.h"

#include <cstdlib>
#include <filesystem>

namespace vyx::test {
namespace {

std::string& madeDir() {
  static std::string dir;
  return dir;
}

void removeMadeDir() {
  std::error_code ec;
  std::filesystem::remove_all(madeDir(), ec);
}

}  // namespace

const std::string& scratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vyx-test-XXXXXX";
    if (!mkdtemp(tmpl)) return std::string("/tmp");  // nothing of ours to remove
    madeDir() = tmpl;
    std::atexit(removeMadeDir);
    return madeDir();
  }();
  return dir;
}

}  // namespace vyx::test
