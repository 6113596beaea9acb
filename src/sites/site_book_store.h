// SiteBookStore: the site book file as the site book window uses it, read
// when the book opens and written when it closes. A file that exists but
// could not be read (a read error, another key, damage) is the user's data
// all the same: it is never written over unless the user changed the book,
// and then it is first kept aside as "siteEntry.kti.bad" (".bad.1", ".bad.2",
// ... when that name is taken), which the log says.
//
// Qt-free. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "common/settings.h"
#include "sites/site_book_file.h"
#include "sites/site_book_model.h"

namespace vyx {

class SiteBookStore {
 public:
  explicit SiteBookStore(std::string path, std::uint32_t key = settings::kSiteBookKey);

  // Reads the book from the file (empty unless Read) and remembers whether
  // the file could not be read.
  SiteBookRead load(SiteBookModel& book);
  // Writes `book` (site_book_write). Over a file that could not be read only
  // when `edited`, once that file is kept aside; otherwise nothing is written
  // and the file stays as it is. True when the book was saved.
  bool save(const SiteBookModel& book, bool edited);

  const std::string& path() const { return path_; }

 private:
  // Renames the file to a free ".bad" name; that name, or "" when it failed.
  std::string setAside() const;

  std::string path_;
  std::uint32_t key_;
  bool unreadable_ = false;
};

}  // namespace vyx
