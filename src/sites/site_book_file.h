// The site book file "siteEntry.kti": the 500 cells of a SiteBookModel as
// UTF-8 text (no byte order mark), five lines, one per column in the order
// "Name", "IP/DNS", "Port", "ID", "Password", joined by CR LF with none after
// the last; each line the column's 100 cells, row 0 first, joined by TAB
// with none after the last. No header, quoting or escaping. On disk the
// text is scrambled: the byte at offset p is XORed with byte (p mod 4) of a
// 32-bit key, least significant byte first (little-endian words).
//
// The file holds passwords: it is written readable and writable by its
// owner only (0600) and its folder is created 0700. Writing goes through a
// temporary file renamed over the old one, so a failed save leaves the old
// book whole. Qt-free; the app passes its data folder. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "sites/site_book_model.h"

namespace vyx {

inline constexpr const char* kSiteBookFileName = "siteEntry.kti";

// XORs bytes in place with the key, least significant key byte at offset 0
// (the same call scrambles and unscrambles).
void site_book_scramble(std::string& bytes, std::uint32_t key);

// The clear content of a book.
std::string site_book_encode(const SiteBookModel& book);

// Fills an emptied book from clear content: line i (split at CR LF) is
// column i, only the first five lines count and an empty line keeps its
// column's place; field j of a line (split at TAB) is row j, only the first
// 100 count, and an empty field leaves the cell empty (a lone CR or LF stays
// in its field). Text that is not valid UTF-8 leaves the book empty and
// returns false.
bool site_book_decode(std::string_view clear, SiteBookModel& book);

// The file's path in `folder` (folder + "/siteEntry.kti"), creating the
// folder and any missing parents (mode 0700) first. Returns the path even
// when the folder cannot be created; reading and writing then fail.
std::string site_book_path(const std::string& folder);

enum class SiteBookRead {
  Read,        // the book is the file's
  Missing,     // no file yet: an empty book
  Unreadable,  // a read error, or not UTF-8 once unscrambled (another key, damage): an empty book
};

// Reads the book from `path`; on any outcome but Read the book is empty.
SiteBookRead site_book_read(const std::string& path, SiteBookModel& book,
                            std::uint32_t key = settings::kSiteBookKey);

// Writes the book to `path`, mode 0600. False when it could not be saved
// (the old file, if any, is then unchanged).
bool site_book_write(const std::string& path, const SiteBookModel& book,
                     std::uint32_t key = settings::kSiteBookKey);

}  // namespace vyx
