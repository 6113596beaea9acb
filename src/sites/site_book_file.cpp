/*
 * Turns a SiteBookModel into tab- and CR LF-separated text and back, XOR-scrambles it with the
 * key, and moves it between disk and memory. A read goes open, read everything, unscramble, then
 * decode, which checks the UTF-8 before filling the cleared book. A write goes encode, scramble,
 * then a new temporary file that is synced and renamed over the book. Failures are logged through
 * VYX_LOG; they leave the book empty on a read and the old file in place on a write.
 */
#include "sites/site_book_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/log.h"

namespace vyx {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    // The allowed range of the second byte narrows with the lead byte: E0 needs A0..BF (no
    // overlong forms), ED needs 80..9F (no surrogates), F0 needs 90..BF and F4 needs 80..8F
    // (nothing above U+10FFFF). C0, C1 and F5 to FF never start a sequence.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // n continuation bytes must follow the lead byte, so a sequence cut off by the end, such as E2
    // 82 as the last two bytes, fails.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

bool makeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // The search starts at index 1 to skip a leading slash, so "/a/b" creates "/a" and then "/a/b";
  // the final pass takes the whole string.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is also returned when a prefix exists as a file; the stat below confirms that the
    // folder itself is a directory.
    if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // write may take fewer bytes than asked for, so the loop goes on from where it stopped; EINTR is
  // retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void site_book_scramble(std::string& bytes, std::uint32_t key) {
  for (std::size_t p = 0; p < bytes.size(); ++p)
    bytes[p] = static_cast<char>(static_cast<unsigned char>(bytes[p]) ^ ((key >> (8 * (p % 4))) & 0xFF));
}

std::string site_book_encode(const SiteBookModel& book) {
  std::string out;
  for (int c = 0; c < SiteBookModel::kColumns; ++c) {
    // Separators go before every line but the first and every cell but the first. An empty book of
    // 5 columns and 100 rows is therefore 4 CR LF pairs and 495 tabs, 503 bytes.
    if (c > 0) out += "\r\n";
    for (int r = 0; r < SiteBookModel::kRows; ++r) {
      if (r > 0) out += '\t';
      out += book.cell(r, c);
    }
  }
  return out;
}

bool site_book_decode(std::string_view clear, SiteBookModel& book) {
  // Clearing first means a false return leaves the book empty.
  book.clear();
  if (!isValidUtf8(clear)) return false;
  std::size_t lineStart = 0;
  // The test lineStart <= size lets a text ending in CR LF still give its empty last line; the
  // break below ends the loop once no CR LF is left.
  for (int column = 0; column < SiteBookModel::kColumns && lineStart <= clear.size(); ++column) {
    const std::size_t crlf = clear.find("\r\n", lineStart);
    const std::size_t lineEnd = crlf == std::string_view::npos ? clear.size() : crlf;
    const std::string_view line = clear.substr(lineStart, lineEnd - lineStart);
    std::size_t fieldStart = 0;
    for (int row = 0; row < SiteBookModel::kRows && fieldStart <= line.size(); ++row) {
      const std::size_t tab = line.find('\t', fieldStart);
      const std::size_t fieldEnd = tab == std::string_view::npos ? line.size() : tab;
      const std::string_view field = line.substr(fieldStart, fieldEnd - fieldStart);
      // Split at TAB and CR LF, a field holds neither: the model takes it.
      if (!field.empty()) book.setCell(row, column, std::string(field));
      if (tab == std::string_view::npos) break;
      fieldStart = tab + 1;
    }
    if (crlf == std::string_view::npos) break;
    lineStart = crlf + 2;
  }
  return true;
}

std::string site_book_path(const std::string& folder) {
  if (!makeFolders(folder)) VYX_LOG(Sites, "site book: cannot create the folder %s", folder.c_str());
  return folder + "/" + kSiteBookFileName;
}

SiteBookRead site_book_read(const std::string& path, SiteBookModel& book, std::uint32_t key) {
  // Clearing first means every outcome but Read leaves an empty book.
  book.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return SiteBookRead::Missing;
    VYX_LOG(Sites, "site book: cannot open %s (errno %d); the book is empty", path.c_str(), errno);
    return SiteBookRead::Unreadable;
  }
  std::string bytes;
  char chunk[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      VYX_LOG(Sites, "site book: reading %s failed (errno %d); the book is empty", path.c_str(), errno);
    }
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return SiteBookRead::Unreadable;
  site_book_scramble(bytes, key);
  // The key is never checked directly: bytes unscrambled with another key are caught only when
  // they are not valid UTF-8.
  if (!site_book_decode(bytes, book)) {
    VYX_LOG(Sites, "site book: %s is not UTF-8 text once unscrambled; the book is empty", path.c_str());
    return SiteBookRead::Unreadable;
  }
  return SiteBookRead::Read;
}

bool site_book_write(const std::string& path, const SiteBookModel& book, std::uint32_t key) {
  std::string bytes = site_book_encode(book);
  site_book_scramble(bytes, key);
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());  // a leftover of an interrupted save
  // With O_EXCL the open fails if the name exists, a symbolic link included, so the data goes only
  // into a file this call created.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) {
    VYX_LOG(Sites, "site book: cannot create %s (errno %d); not saved", tmp.c_str(), errno);
    return false;
  }
  // The mode given to open() is narrowed by the umask only; set it exactly.
  const bool ok = ::fchmod(fd, kFileMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close runs first, so the descriptor is closed on every path. The rename follows only after the
  // bytes are synced, so the path holds either the old file or the whole new one.
  if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    VYX_LOG(Sites, "site book: writing %s failed (errno %d); not saved", path.c_str(), errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace vyx
