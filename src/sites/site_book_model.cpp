/*
 * Holds the site book as 100 rows of five texts and answers what each cell holds, shows and may
 * become. Cells live column-major in m_data[column][row]. Reads outside the table fall back to one
 * static empty string. Writes are checked for range and for storable text before anything changes.
 * The password column is shown as one '*' per UTF-8 code point, so the table never shows its text.
 */
#include "sites/site_book_model.h"

#include "common/log.h"

namespace vyx {
namespace {

bool inTable(int row, int column) {
  return row >= 0 && row < SiteBookModel::kRows && column >= 0 && column < SiteBookModel::kColumns;
}

}  // namespace

const std::array<std::string_view, SiteBookModel::kColumns>& SiteBookModel::columnNames() {
  static constexpr std::array<std::string_view, kColumns> kNames = {"Name", "IP/DNS", "Port", "ID",
                                                                    "Password"};
  return kNames;
}

int SiteBookModel::columnIndex(std::string_view header) {
  for (int c = 0; c < kColumns; ++c)
    if (columnNames()[c] == header) return c;
  return -1;
}

bool SiteBookModel::isStorableValue(std::string_view value) {
  // Only the pair is refused: "a\rb" or "a\nb" passes, while "a\r\nb" fails.
  return value.find('\t') == std::string_view::npos && value.find("\r\n") == std::string_view::npos;
}

bool SiteBookModel::isEditableValue(std::string_view value) {
  return value.find_first_of("\t\r\n") == std::string_view::npos;
}

const std::string& SiteBookModel::cell(int row, int column) const {
  static const std::string kEmpty;
  // The index order is column first, so m_data[column][row] and never m_data[row][column].
  return inTable(row, column) ? m_data[column][row] : kEmpty;
}

std::string SiteBookModel::displayValue(int row, int column) const {
  const std::string& v = cell(row, column);
  if (column != kPassword) return v;
  std::size_t chars = 0;
  for (unsigned char c : v)
    if ((c & 0xC0) != 0x80) ++chars;  // count lead bytes, not continuation bytes
  return std::string(chars, '*');
}

bool SiteBookModel::setCell(int row, int column, std::string value) {
  if (!inTable(row, column) || !isStorableValue(value)) return false;
  m_data[column][row] = std::move(value);
  return true;
}

SiteBookModel::Entry SiteBookModel::entryResult(int row) const {
  VYX_LOG(Sites, "Selected Row : %d", row);
  Entry e;
  // Going through cell() means a row of -1 or past 99 yields five empty texts, not an out-of-range
  // access.
  for (int c = 0; c < kColumns; ++c) e[c] = cell(row, c);
  return e;
}

void SiteBookModel::clear() {
  for (auto& column : m_data)
    for (auto& v : column) v.clear();
}

}  // namespace vyx
