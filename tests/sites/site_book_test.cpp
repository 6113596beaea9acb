// The site book: its table model and its scrambled file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/settings.h"
#include "sites/site_book_file.h"
#include "sites/site_book_model.h"
#include "sites/site_book_store.h"
#include "log_capture.h"

namespace vyx {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Shows the filled cells when two books differ.
void PrintTo(const SiteBookModel& b, std::ostream* os) {
  *os << "{";
  // Only non-empty cells are printed, with their row and column, so a failed comparison shows what
  // differs.
  for (int r = 0; r < SiteBookModel::kRows; ++r)
    for (int c = 0; c < SiteBookModel::kColumns; ++c)
      if (!b.cell(r, c).empty()) *os << " [" << r << "," << c << "]=\"" << b.cell(r, c) << "\"";
  *os << " }";
}

namespace {

// The key's bytes are applied lowest first, which lets the tests check single scrambled bytes by
// hand.
constexpr std::uint32_t kKey = 0xA1B2C3D4u;

// Each test gets a fresh mkdtemp folder, removed in TearDown, and path_ is the book file's name
// inside it.
class SiteBookFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sitebook-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / kSiteBookFileName).string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string fileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeFile(const std::string& bytes) const { writeFileAt(path_, bytes); }
  static void writeFileAt(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The scrambled bytes are written directly, without the encoder, so malformed content can be
  // planted.
  void writeScrambled(std::string clear) const {
    site_book_scramble(clear, kKey);
    writeFile(clear);
  }

  fs::path dir_;
  std::string path_;
};

// Fills all five columns of row 0 only.
SiteBookModel shopRow0() {
  SiteBookModel b;
  b.setCell(0, SiteBookModel::kName, "Shop");
  b.setCell(0, SiteBookModel::kIpDns, "192.0.2.10");
  b.setCell(0, SiteBookModel::kPort, "5445");
  b.setCell(0, SiteBookModel::kId, "admin");
  b.setCell(0, SiteBookModel::kPassword, "s3cr3t");
  return b;
}

// TAB and the CR LF pair separate fields and lines in the file, so values containing them are
// refused. A lone CR or LF, or LF before CR, is stored. Rows 0–99 and columns 0–4 are accepted,
// and a refused call leaves the book exactly as it was.
TEST(SiteBookModel, SetterRefusesTheFileSeparators) {
  SiteBookModel b;
  struct Case {
    int row, column;
    std::string value;
    bool stored;
  } cases[] = {
      {0, 0, "Shop", true},  {99, 4, "pässwörd", true}, {5, 1, "", true},        {0, 0, "a\tb", false},
      {0, 0, "a\rb", true},  {0, 0, "a\nb", true},      {0, 0, "a\r\nb", false}, {0, 0, "\n\r", true},
      {0, 0, "a\r\n", false}, {100, 0, "x", false},     {-1, 0, "x", false},     {0, 5, "x", false},
      {0, -1, "x", false},
  };
  for (const Case& c : cases) {
    SiteBookModel before = b;
    EXPECT_EQ(b.setCell(c.row, c.column, c.value), c.stored) << c.value;
    if (c.stored)
      EXPECT_EQ(b.cell(c.row, c.column), c.value);
    else
      EXPECT_EQ(b, before) << "refused value changed the book: " << c.value;
  }
}

TEST(SiteBookModel, ColumnsPasswordMaskAndEntry) {
  // Column names match exactly, letter case included.
  EXPECT_EQ(SiteBookModel::columnIndex("Name"), 0);
  EXPECT_EQ(SiteBookModel::columnIndex("IP/DNS"), 1);
  EXPECT_EQ(SiteBookModel::columnIndex("Port"), 2);
  EXPECT_EQ(SiteBookModel::columnIndex("ID"), 3);
  EXPECT_EQ(SiteBookModel::columnIndex("Password"), 4);
  EXPECT_EQ(SiteBookModel::columnIndex("password"), -1);

  SiteBookModel b = shopRow0();
  // The mask has one star per character, not per byte: "pässw" is six bytes but shows five stars.
  b.setCell(3, SiteBookModel::kPassword, "pässw");  // five characters, six bytes
  EXPECT_EQ(b.displayValue(3, SiteBookModel::kPassword), "*****");
  EXPECT_EQ(b.displayValue(0, SiteBookModel::kPassword), "******");
  EXPECT_EQ(b.displayValue(0, SiteBookModel::kId), "admin");
  EXPECT_EQ(b.displayValue(1, SiteBookModel::kPassword), "");
  // rowCount is 100 whether or not rows are filled.
  EXPECT_EQ(b.rowCount(), 100);

  EXPECT_EQ(b.entryResult(0), (SiteBookModel::Entry{"Shop", "192.0.2.10", "5445", "admin", "s3cr3t"}));
  // An entry outside rows 0–99 comes back empty.
  EXPECT_EQ(b.entryResult(-1), SiteBookModel::Entry{});
  EXPECT_EQ(b.entryResult(100), SiteBookModel::Entry{});
}

// The encoding is by column: each of five lines holds one column's 100 rows joined by 99 TABs, and
// the lines are joined by CR LF with none after the last.
TEST_F(SiteBookFileTest, Row0RoundTripAndExactContent) {
  const SiteBookModel b = shopRow0();
  ASSERT_TRUE(site_book_write(path_, b, kKey));

  const std::string tabs(99, '\t');
  const std::string clear =
      "Shop" + tabs + "\r\n192.0.2.10" + tabs + "\r\n5445" + tabs + "\r\nadmin" + tabs + "\r\ns3cr3t" + tabs;
  EXPECT_EQ(site_book_encode(b), clear);
  std::string stored = fileBytes();
  ASSERT_EQ(stored.size(), clear.size());
  // Little-endian key bytes: offset 0 uses 0xD4, offset 3 uses 0xA1.
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 'S' ^ 0xD4);
  EXPECT_EQ(static_cast<unsigned char>(stored[3]), 'p' ^ 0xA1);
  // Scrambling is its own inverse: applying it again restores the clear text.
  site_book_scramble(stored, kKey);
  EXPECT_EQ(stored, clear);

  SiteBookModel back;
  // The stale cell must be gone after the read, so a read replaces the whole book.
  back.setCell(7, 0, "stale");
  ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
  EXPECT_EQ(back, b);
}

TEST_F(SiteBookFileTest, ShorterBookLeavesNoLeftovers) {
  SiteBookModel longBook;
  for (int r = 0; r < SiteBookModel::kRows; ++r)
    for (int c = 0; c < SiteBookModel::kColumns; ++c)
      longBook.setCell(r, c, "value-" + std::to_string(r * 10 + c));
  ASSERT_TRUE(site_book_write(path_, longBook, kKey));
  const auto longSize = fileBytes().size();

  SiteBookModel shortBook = longBook;
  for (int r = 1; r < SiteBookModel::kRows; ++r)
    for (int c = 0; c < SiteBookModel::kColumns; ++c) shortBook.setCell(r, c, "");
  ASSERT_TRUE(site_book_write(path_, shortBook, kKey));
  // The file is truncated to the new encoding's size, so nothing of the longer book is left
  // behind.
  EXPECT_EQ(fileBytes().size(), site_book_encode(shortBook).size());
  EXPECT_LT(fileBytes().size(), longSize);

  SiteBookModel back;
  ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
  EXPECT_EQ(back, shortBook);
}

TEST_F(SiteBookFileTest, SevenByteFileUsesTheKeysLowBytesForItsTail) {
  // Offsets 0–3 use the key bytes lowest first, and the three trailing bytes reuse the three
  // lowest bytes in the same order, as the expected table shows.
  const std::string clear = "ab\tcd\r\n";  // 7 bytes: one word and three bytes
  std::string s = clear;
  site_book_scramble(s, kKey);
  const unsigned char expected[7] = {'a' ^ 0xD4, 'b' ^ 0xC3,  '\t' ^ 0xB2, 'c' ^ 0xA1,
                                     'd' ^ 0xD4, '\r' ^ 0xC3, '\n' ^ 0xB2};
  EXPECT_EQ(s, std::string(reinterpret_cast<const char*>(expected), 7));
  writeFile(s);
  SiteBookModel b;
  ASSERT_EQ(site_book_read(path_, b, kKey), SiteBookRead::Read);
  EXPECT_EQ(b.cell(0, 0), "ab");
  EXPECT_EQ(b.cell(1, 0), "cd");
  // The first line is column 0, whose TAB splits rows 0 and 1; the final CR LF adds nothing.
  EXPECT_EQ(b.cell(0, 1), "");
}

// Lines are split only at CR LF. "a\rb\tc\n\r\nd\r\r\n\ne" gives the lines "a\rb\tc\n", "d\r" and
// "\ne", so lone CR and LF stay in their fields. Lines past the fifth and fields past the
// hundredth are dropped, and an empty line still takes its column.
TEST_F(SiteBookFileTest, ReadingTolerance) {
  // 101 fields "0" to "100" in the first line.
  std::string fields101;
  SiteBookModel first100;
  for (int i = 0; i <= 100; ++i) {
    fields101 += (i ? "\t" : "") + std::to_string(i);
    first100.setCell(i, 0, std::to_string(i));
  }
  auto book = [](std::initializer_list<std::tuple<int, int, const char*>> cells) {
    SiteBookModel b;
    for (const auto& [row, column, value] : cells) b.setCell(row, column, value);
    return b;
  };
  struct Case {
    const char* what;
    std::string clear;
    SiteBookModel expected;
  } cases[] = {
      {"two CR LF at the end", "n\r\nh\r\np\r\ni\r\nw\r\n\r\n",
       book({{0, 0, "n"}, {0, 1, "h"}, {0, 2, "p"}, {0, 3, "i"}, {0, 4, "w"}})},
      {"empty line keeps its column's place", "n\r\n\r\np", book({{0, 0, "n"}, {0, 2, "p"}})},
      {"sixth line ignored", "a\r\nb\r\nc\r\nd\r\ne\r\nf",
       book({{0, 0, "a"}, {0, 1, "b"}, {0, 2, "c"}, {0, 3, "d"}, {0, 4, "e"}})},
      {"fields beyond 100 ignored", fields101, first100},
      {"empty fields leave cells empty", "\t\tx", book({{2, 0, "x"}})},
      {"lone CR and LF stay in their fields", "a\rb\tc\n\r\nd\r\r\n\ne",
       book({{0, 0, "a\rb"}, {1, 0, "c\n"}, {0, 1, "d\r"}, {0, 2, "\ne"}})},
      {"empty file", "", SiteBookModel{}},
  };
  // Every case, including the empty file, counts as Read.
  for (const Case& c : cases) {
    writeScrambled(c.clear);
    SiteBookModel b;
    EXPECT_EQ(site_book_read(path_, b, kKey), SiteBookRead::Read) << c.what;
    EXPECT_EQ(b, c.expected) << c.what;
  }
}

// Lone CR and LF, wherever they stand next to the separators, come back
// from a save and a read as they were.
TEST_F(SiteBookFileTest, LoneLineBreaksSurviveASaveAndARead) {
  SiteBookModel b = shopRow0();
  ASSERT_TRUE(b.setCell(99, SiteBookModel::kName, "end\r"));       // before the line's CR LF
  ASSERT_TRUE(b.setCell(0, SiteBookModel::kIpDns, "\nstart"));     // after it
  ASSERT_TRUE(b.setCell(1, SiteBookModel::kPort, "\r"));           // before a TAB
  ASSERT_TRUE(b.setCell(2, SiteBookModel::kPort, "\n"));           // after one
  // CR LF as two separate lone bytes never forms the refused pair, so these values round-trip.
  ASSERT_TRUE(b.setCell(99, SiteBookModel::kPassword, "pw\n\r"));  // at the end of the file
  ASSERT_TRUE(site_book_write(path_, b, kKey));
  SiteBookModel back;
  ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
  EXPECT_EQ(back, b);
}

// Missing means no file: the book is still emptied.
TEST_F(SiteBookFileTest, UnreadableOrNonUtf8GivesAnEmptyBook) {
  SiteBookModel b = shopRow0();
  EXPECT_EQ(site_book_read(path_, b, kKey), SiteBookRead::Missing);
  EXPECT_EQ(b, SiteBookModel{});

  // Each of these byte strings is invalid UTF-8, so the read reports Unreadable and leaves the
  // book empty.
  for (const std::string& bad : {std::string("Shop\xff\t"), std::string("\xc0\xaf"),
                                 std::string("a\xed\xa0\x80"), std::string("ab\xe2\x82")}) {
    writeScrambled(bad);
    b = shopRow0();
    EXPECT_EQ(site_book_read(path_, b, kKey), SiteBookRead::Unreadable);
    EXPECT_EQ(b, SiteBookModel{});
  }
  // A key differing in the top bit of every byte turns ASCII into stray
  // continuation bytes: not UTF-8 either.
  ASSERT_TRUE(site_book_write(path_, shopRow0(), kKey));
  EXPECT_EQ(site_book_read(path_, b, kKey ^ 0x80808080u), SiteBookRead::Unreadable);
  EXPECT_EQ(b, SiteBookModel{});
}

// site_book_path creates the folders with mode 0700 and returns the siteEntry.kti path inside
// them.
TEST_F(SiteBookFileTest, OwnerOnlyPermissions) {
  const fs::path folder = dir_ / "VYX Client" / "data";
  const std::string path = site_book_path(folder.string());
  EXPECT_EQ(path, (folder / "siteEntry.kti").string());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_ / "VYX Client").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // With the umask at 0, the 0600 observed comes from the save itself, not from the process mask.
  const mode_t old = ::umask(0);
  const bool written = site_book_write(path, shopRow0(), kKey);
  ::umask(old);
  ASSERT_TRUE(written);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A book that was left readable by others is narrowed on the next save.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(site_book_write(path, shopRow0(), kKey));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The save goes by way of path + ".tmp", which must not be left behind.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(SiteBookFileTest, FailedSaveKeepsTheOldBook) {
  ASSERT_TRUE(site_book_write(path_, shopRow0(), kKey));
  // A folder where the temporary file would go makes the save fail, even for root.
  ASSERT_TRUE(fs::create_directory(path_ + ".tmp"));
  SiteBookModel other;
  other.setCell(0, 0, "Other");
  EXPECT_FALSE(site_book_write(path_, other, kKey));
  SiteBookModel back;
  ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
  EXPECT_EQ(back, shopRow0());
}

TEST(SiteBookFile, DefaultKeyIsTheSetting) {
  // Reading and writing use the same key by default: the build setting.
  const std::string dir = (std::filesystem::temp_directory_path() / "sitebook-key-XXXXXX").string();
  std::string tmpl = dir;
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::string path = tmpl + "/" + kSiteBookFileName;
  // Called without a key, the write uses settings::kSiteBookKey, which the read passes explicitly.
  ASSERT_TRUE(site_book_write(path, shopRow0()));
  SiteBookModel viaSetting;
  EXPECT_EQ(site_book_read(path, viaSetting, settings::kSiteBookKey), SiteBookRead::Read);
  EXPECT_EQ(viaSetting, shopRow0());
  std::filesystem::remove_all(tmpl);
}

}  // namespace
// A book file that exists but cannot be read is kept: closing the book
// unchanged leaves it as it is; saving a changed book keeps it aside first.
TEST_F(SiteBookFileTest, StoreNeverWritesOverAFileItCouldNotRead) {
  // Each case makes load report Unreadable: invalid UTF-8, a different key, or a folder where the
  // file should be.
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"not UTF-8", [&] { writeScrambled("Shop\xff\t"); }},
      {"scrambled with another key", [&] { ASSERT_TRUE(site_book_write(path_, shopRow0(), kKey ^ 0x80808080u)); }},
      // A folder in the file's place fails the read, even for root.
      {"read error", [&] { ASSERT_TRUE(fs::create_directory(path_)); }},
  };
  SiteBookModel edited;
  edited.setCell(0, SiteBookModel::kName, "New");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is rebuilt for every case so no .bad file carries over.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.make();
    const bool isFile = fs::is_regular_file(path_);
    const std::string before = isFile ? fileBytes() : std::string();
    test::LogCapture log;

    SiteBookStore store(path_, kKey);
    SiteBookModel book = shopRow0();
    // Loading an unreadable file empties the book passed in.
    EXPECT_EQ(store.load(book), SiteBookRead::Unreadable);
    EXPECT_EQ(book, SiteBookModel{});
    // Saving with false (the book unchanged) refuses and leaves the unreadable file and its bytes
    // as they were.
    EXPECT_FALSE(store.save(book, false));
    EXPECT_EQ(fs::is_regular_file(path_), isFile);
    if (isFile) {
      EXPECT_EQ(fileBytes(), before);
    }
    EXPECT_FALSE(fs::exists(path_ + ".bad"));
    EXPECT_TRUE(log.contains("site book: " + path_ +
                             " could not be read and the book was not changed; the file is left as it is"));

    // Saving with true first moves an unreadable regular file aside to .bad, then writes the new
    // book.
    EXPECT_TRUE(store.save(edited, true));
    EXPECT_TRUE(log.contains("site book: " + path_ + " could not be read; kept aside as " + path_ + ".bad"));
    EXPECT_EQ(fs::is_regular_file(path_ + ".bad"), isFile);
    if (isFile) {
      std::ifstream in(path_ + ".bad", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    SiteBookModel back;
    ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
    EXPECT_EQ(back, edited);
    // The new file is the store's own: later saves write it as usual.
    EXPECT_TRUE(store.save(shopRow0(), false));
    // The store now owns a readable file, so a save with false writes as usual.
    ASSERT_EQ(site_book_read(path_, back, kKey), SiteBookRead::Read);
    EXPECT_EQ(back, shopRow0());
  }
}

TEST_F(SiteBookFileTest, StoreKeepsAnEarlierBadFileAndSavesAReadableOrMissingOne) {
  writeScrambled("\xc0\xaf");
  writeFileAt(path_ + ".bad", "older");
  SiteBookStore store(path_, kKey);
  SiteBookModel book;
  ASSERT_EQ(store.load(book), SiteBookRead::Unreadable);
  // An existing .bad is kept, and the new one takes the next free name, .bad.1.
  ASSERT_TRUE(store.save(shopRow0(), true));
  std::ifstream older(path_ + ".bad", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
  EXPECT_TRUE(fs::exists(path_ + ".bad.1"));

  // A readable file, or none, is saved whether or not the book changed.
  SiteBookStore readable(path_, kKey);
  // A store that loaded a readable file saves even when the book is unchanged.
  ASSERT_EQ(readable.load(book), SiteBookRead::Read);
  EXPECT_TRUE(readable.save(SiteBookModel{}, false));
  fs::remove(path_);
  SiteBookStore missing(path_, kKey);
  // A missing file is likewise written on save with false.
  ASSERT_EQ(missing.load(book), SiteBookRead::Missing);
  EXPECT_TRUE(missing.save(shopRow0(), false));
  ASSERT_EQ(site_book_read(path_, book, kKey), SiteBookRead::Read);
  EXPECT_EQ(book, shopRow0());
}

}  // namespace vyx
