// Feeds arbitrary clear content to the site book reader: whatever it makes
// of it must be saved and read back unchanged, and the saved text must be
// five lines of 100 fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sites/site_book_file.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view clear(reinterpret_cast<const char*>(data), size);
  vyx::SiteBookModel book;
  if (!vyx::site_book_decode(clear, book)) {
    check(book == vyx::SiteBookModel{});
    return 0;
  }
  const std::string saved = vyx::site_book_encode(book);
  std::size_t lines = 1, tabs = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == '\t') ++tabs;
    if (saved.compare(i, 2, "\r\n") == 0) ++lines;
  }
  check(lines == 5 && tabs == 5 * 99);
  vyx::SiteBookModel back;
  check(vyx::site_book_decode(saved, back) && back == book);

  std::string scrambled = saved;
  vyx::site_book_scramble(scrambled, 0x5A17C3E9u);
  vyx::site_book_scramble(scrambled, 0x5A17C3E9u);
  check(scrambled == saved);
  return 0;
}
