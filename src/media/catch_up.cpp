/*
 * Builds the catch-up presets by changing fields of a default CatchUp, and picks one by name from
 * VYX_CATCHUP.
 */
#include "media/catch_up.h"

#include <cstdlib>
#include <cstring>

namespace vyx {

CatchUp CatchUp::off() {
  CatchUp c;
  c.enabled = false;
  return c;
}

CatchUp CatchUp::keyOnly() {
  CatchUp c;
  c.skipNonReference = c.fastDecode = c.hideLate = false;
  c.dropGopAfter = c.owedDropGopAfter = std::chrono::hours(24);  // never
  return c;
}

CatchUp CatchUp::gop() {
  CatchUp c;
  // An equal owed threshold removes the allowance for channels behind.
  c.owedDropGopAfter = c.dropGopAfter;
  return c;
}

CatchUp CatchUp::fast() {
  CatchUp c;
  c.fastDecode = c.hideLate = true;
  c.dropGopAfter = c.owedDropGopAfter = std::chrono::milliseconds(250);
  return c;
}

CatchUp CatchUp::named(const char* name) {
  // An unset variable gives a null pointer here, and so the default, as does any unknown name
  // below.
  if (!name) return CatchUp{};
  if (std::strcmp(name, "off") == 0) return off();
  if (std::strcmp(name, "key") == 0) return keyOnly();
  if (std::strcmp(name, "gop") == 0) return gop();
  if (std::strcmp(name, "fast") == 0) return fast();
  return CatchUp{};
}

CatchUp CatchUp::fromEnvironment() {
  return named(std::getenv("VYX_CATCHUP"));
}

}  // namespace vyx
