/*
 * Stands between the site book window and the file so that a file that could not be read is not
 * lost. load() reads through site_book_read and remembers whether the result was Unreadable.
 * save() uses that flag: it refuses an unedited book, renames the unread file aside before an
 * edited one is written, or writes straight away. The flag is cleared once the old file is dealt
 * with, so later saves write normally.
 */
#include "sites/site_book_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/log.h"

namespace vyx {
namespace {

// How many ".bad" names are tried before the save gives up.
constexpr int kAsideNames = 100;

bool exists(const std::string& path) {
  struct stat st {};
  // Any lstat failure other than ENOENT (for example, permission denied) counts as taken, so such
  // a name is never picked. lstat does not follow links, so a dangling symlink also counts as
  // taken.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

SiteBookStore::SiteBookStore(std::string path, std::uint32_t key) : path_(std::move(path)), key_(key) {}

SiteBookRead SiteBookStore::load(SiteBookModel& book) {
  const SiteBookRead r = site_book_read(path_, book, key_);
  unreadable_ = r == SiteBookRead::Unreadable;
  return r;
}

std::string SiteBookStore::setAside() const {
  for (int n = 0; n < kAsideNames; ++n) {
    // n = 0 gives "<path>.bad", n = 1 gives "<path>.bad.1", and so on up to ".bad.99".
    const std::string aside = path_ + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
    if (exists(aside)) continue;
    // A failed rename ends the search at once; the next name is not tried.
    if (::rename(path_.c_str(), aside.c_str()) == 0) return aside;
    VYX_LOG(Sites, "site book: cannot rename %s to %s (errno %d)", path_.c_str(), aside.c_str(), errno);
    return {};
  }
  VYX_LOG(Sites, "site book: no free name to keep %s aside", path_.c_str());
  return {};
}

bool SiteBookStore::save(const SiteBookModel& book, bool edited) {
  if (unreadable_) {
    if (!edited) {
      VYX_LOG(Sites, "site book: %s could not be read and the book was not changed; the file is left as it is",
              path_.c_str());
      return false;
    }
    // The file vanished since it was read: nothing to keep.
    if (exists(path_)) {
      const std::string aside = setAside();
      if (aside.empty()) {
        VYX_LOG(Sites, "site book: %s could not be read nor kept aside; not saved", path_.c_str());
        return false;
      }
      VYX_LOG(Sites, "site book: %s could not be read; kept aside as %s", path_.c_str(), aside.c_str());
    }
    // Cleared both after a successful set-aside and when the file has vanished, so the write below
    // goes ahead.
    unreadable_ = false;
  }
  // Reached for a readable file, after the unread one is kept aside, or when it no longer exists.
  return site_book_write(path_, book, key_);
}

}  // namespace vyx
