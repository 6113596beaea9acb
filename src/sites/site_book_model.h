// The site book's table: 100 rows of five texts ("Name", "IP/DNS", "Port",
// "ID", "Password"), every cell empty at first. The site book window's data
// source wraps it; the site book file (site_book_file.h) reads and writes it.
// Qt-free. Not thread-safe: the site book lives on the main thread.
//
// Invariant: no cell holds a TAB or a CR LF pair, the separators of the file
// format, so every book can be saved and read back unchanged. A lone CR or LF
// is a value like any other: the file splits lines at CR LF only.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace vyx {

class SiteBookModel {
 public:
  static constexpr int kRows = 100;
  static constexpr int kColumns = 5;
  enum Column { kName = 0, kIpDns = 1, kPort = 2, kId = 3, kPassword = 4 };
  using Entry = std::array<std::string, kColumns>;

  // The column names, in file order; also the table's header texts.
  static const std::array<std::string_view, kColumns>& columnNames();
  // The column whose header text is `header`, or -1.
  static int columnIndex(std::string_view header);
  // True when a value can be stored: it holds no TAB and no CR LF pair.
  static bool isStorableValue(std::string_view value);
  // True when a value may be typed into a cell: one line without TAB (no
  // TAB, CR or LF). Stricter than storable: a lone CR or LF comes only from
  // a file, where it is kept.
  static bool isEditableValue(std::string_view value);

  int rowCount() const { return kRows; }
  // The cell's text; empty for a row or column outside the table.
  const std::string& cell(int row, int column) const;
  // What the table shows: the cell, but for "Password" one '*' per
  // character (UTF-8 code point) of the password.
  std::string displayValue(int row, int column) const;
  // Replaces a cell with an edited value. Refuses (false, cell unchanged) a
  // value that cannot be stored, or a row or column outside the table.
  bool setCell(int row, int column, std::string value);
  // The five cells of `row` in column order with the real password; five
  // empty texts when no row is selected (-1) or the row is outside the
  // table. Logs "Selected Row : %d".
  Entry entryResult(int row) const;
  // Empties every cell.
  void clear();

  bool operator==(const SiteBookModel&) const = default;

 private:
  std::array<std::array<std::string, kRows>, kColumns> m_data;
};

}  // namespace vyx
