#include "base/tabwriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace base {
namespace {

struct Settings {
  int minwidth, tabwidth, padding;
  char padchar;
  unsigned flags;
};

constexpr Settings kOptionRows{0, 0, 0, ' ', 0};
constexpr Settings kTable{0, 4, 2, ' ', TabWriter::kDiscardEmptyColumns};
constexpr Settings kPad1{0, 8, 1, ' ', 0};

std::string Layout(const Settings& s, const std::vector<std::string_view>& writes) {
  StringWriter out;
  TabWriter tw(&out, s.minwidth, s.tabwidth, s.padding, s.padchar, s.flags);
  for (auto w : writes) tw.Write(w);
  tw.Flush();
  return out.str();
}

TEST(TabWriter, Layouts) {
  struct Case {
    std::string name;
    Settings settings;
    std::vector<std::string_view> in;
    std::string want;
  };
  const Case cases[] = {
      {"option rows: first column as wide as its widest cell, no gap",
       kOptionRows,
       {"  -h, --help\t  Show this help message\n",
        "  -t, --timeout duration\t  Time limit for the requests sent to tolvane (default: 5s)\n",
        "  -w, --watch\t  Run the command at regular intervals\n"},
       "  -h, --help              Show this help message\n"
       "  -t, --timeout duration  Time limit for the requests sent to tolvane (default: 5s)\n"
       "  -w, --watch             Run the command at regular intervals\n"},
      {"table: widest cell plus two, last cell unpadded, empty inner cells padded",
       kTable,
       {"NAME\tCOUNT\tRATE\n", "a\t1\t2.5/s\n", "longer-name\t12345\t\n"},
       "NAME         COUNT  RATE\n"
       "a            1      2.5/s\n"
       "longer-name  12345  \n"},
      {"a line without tabs ends the column block",
       kPad1,
       {"a\tb\n", "ccc\td\n", "no tabs here\n", "xx\ty\n"},
       "a   b\nccc d\nno tabs here\nxx y\n"},
      {"inner columns form their own blocks",
       kPad1,
       {"a\tb\tc\n", "aa\tb\n", "aaa\tbbbb\tc\n"},
       "a   b c\naa  b\naaa bbbb c\n"},
      {"widths count code points",
       kPad1,
       {"\xc2\xb5s\tx\n", "abc\ty\n", "\xe4\xb8\x96\xe7\x95\x8c\tz\n"},
       "\xc2\xb5s  x\nabc y\n\xe4\xb8\x96\xe7\x95\x8c  z\n"},
      {"minimum width",
       {6, 8, 1, '.', 0},
       {"a\tb\n", "abcdefgh\tc\n", "\tend\n"},
       "a........b\nabcdefgh.c\n.........end\n"},
      {"text split over writes, last line without line end",
       kPad1,
       {"na", "me\tx", "\na\ty\nlast\tcell"},
       "name x\na    y\nlast cell"},
      {"form feed ends the block and flushes", kPad1, {"a\tb\fccc\td\n"}, "a b\nccc d\n"},
      {"soft empty column discarded", kTable, {"a\v\vb\n", "c\v\vd\n"}, "a  b\nc  d\n"},
      {"tab-ended empty cells are not discardable", kTable, {"a\t\tb\n", "c\t\td\n"}, "a    b\nc    d\n"},
      {"soft empty column kept without the flag", {0, 4, 2, ' ', 0}, {"a\v\vb\n", "c\v\vd\n"}, "a    b\nc    d\n"},
      {"align right", {0, 8, 1, ' ', TabWriter::kAlignRight}, {"a\tb\n", "ccc\td\n"}, "   ab\n cccd\n"},
      {"tab padding rounds to tab stops", {0, 8, 1, '\t', 0}, {"a\tb\n", "abcdefgh\tc\n"}, "a\t\tb\nabcdefgh\tc\n"},
      {"tab padding ignores align right",
       {0, 8, 1, '\t', TabWriter::kAlignRight},
       {"a\tb\n", "abc\tc\n"},
       "a\tb\nabc\tc\n"},
      {"tab indent for leading empty cells", {0, 4, 1, ' ', TabWriter::kTabIndent}, {"\tx\n", "\ty\n"}, "\tx\n\ty\n"},
      {"debug bars", {0, 8, 1, ' ', TabWriter::kDebug}, {"a\tb\tc\n", "aa\tbb\tc\n"}, "a  |b  |c\naa |bb |c\n"},
      {"escaped text is one piece", kPad1, {"\xff\t\xff\tb\n", "ccc\td\n"}, "\xff\t\xff   b\nccc d\n"},
      {"escapes stripped",
       {0, 8, 1, ' ', TabWriter::kStripEscape},
       {"\xff\tx\xff\tb\n", "ccc\td\n"},
       "\tx  b\nccc d\n"},
      {"html filtered",
       {0, 8, 1, ' ', TabWriter::kFilterHTML},
       {"<b>a</b>&amp;\tb\n", "ccc\td\n"},
       "<b>a</b>&amp;  b\nccc d\n"},
      {"nothing", kPad1, {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Layout(c.settings, c.in), c.want) << c.name;
}

TEST(TabWriter, OutputWaitsForFlushOrColumnlessLine) {
  StringWriter out;
  TabWriter tw(&out, 0, 4, 2, ' ', TabWriter::kDiscardEmptyColumns);
  tw.Write("A\tB\n");
  tw.Write("x\ty\n");
  EXPECT_EQ(out.str(), "");  // a later, wider cell could still move the column
  tw.Write("note\n");
  EXPECT_EQ(out.str(), "A  B\nx  y\nnote\n");
  tw.Write("longer\tz\n");
  tw.Flush();
  EXPECT_EQ(out.str(), "A  B\nx  y\nnote\nlonger  z\n");
  // Init starts afresh: buffered text is dropped.
  tw.Write("dropped\t");
  tw.Init(&out, 0, 0, 0, ' ', 0);
  tw.Flush();
  EXPECT_EQ(out.str(), "A  B\nx  y\nnote\nlonger  z\n");
}

// A long table goes out in pieces as it is formatted, never as one copy of itself, and
// the pieces together are the same aligned text.
TEST(TabWriter, LongTableGoesOutInPieces) {
  struct Recorder : Writer {
    std::vector<std::size_t> sizes;
    std::string all;
    void Write(std::string_view s) override {
      sizes.push_back(s.size());
      all.append(s);
    }
  } out;
  TabWriter tw(&out, 0, 8, 2, ' ', 0);
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string key = "key" + std::to_string(i);
    tw.Write(key + "	value\n");
    want += key + std::string(8 + 2 - key.size(), ' ') + "value\n";
  }
  tw.Flush();
  EXPECT_EQ(out.all, want);
  ASSERT_GT(out.sizes.size(), 2u);
  for (std::size_t n : out.sizes) EXPECT_LT(n, 128u * 1024) << "a piece holds most of the table";
}

// Cells larger than the writer's text blocks, and cells written a few bytes at a time
// across block ends, keep their text and their widths in code points.
TEST(TabWriter, LargeAndSplitCells) {
  StringWriter out;
  TabWriter tw(&out, 0, 8, 1, '.', 0);
  std::string wide;
  for (int i = 0; i < 40000; ++i) wide += "\xc3\xa9";  // é: two bytes, one column
  std::string want;
  for (int row = 0; row < 200; ++row) {
    std::string key = row == 100 ? wide : "k" + std::to_string(row);
    for (std::size_t i = 0; i < key.size(); i += 7) tw.Write(std::string_view(key).substr(i, 7));
    tw.Write("\tv\n");
    long runes = row == 100 ? 40000 : static_cast<long>(key.size());
    want += key + std::string(static_cast<std::size_t>(40000 + 1 - runes), '.') + "v\n";
  }
  tw.Flush();
  EXPECT_TRUE(out.str() == want) << "sizes " << out.str().size() << " vs " << want.size();
}

// The lines as TabWriter lays them out with kTable's settings: each line's cells joined
// by tabs, then a line end.
std::string ThroughTabWriter(const std::vector<std::vector<std::string_view>>& lines) {
  StringWriter out;
  TabWriter tw(&out, kTable.minwidth, kTable.tabwidth, kTable.padding, kTable.padchar, kTable.flags);
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t j = 0; j < line.size(); ++j) text.append(j > 0 ? "\t" : "").append(line[j]);
    tw.Write(text + "\n");
  }
  tw.Flush();
  return out.str();
}

// The whole table laid out at once; nullopt when a line was refused.
std::optional<std::string> ThroughTableLayout(const std::vector<std::vector<std::string_view>>& lines,
                                              int minwidth = 0) {
  TableLayout t(minwidth, kTable.padding, kTable.padchar);
  for (const auto& line : lines) {
    if (!t.Measure(line)) return std::nullopt;
  }
  std::string out;
  for (const auto& line : lines) t.AppendLine(out, line);
  return out;
}

TEST(TableLayout, SameBytesAsTheColumnWriter) {
  const std::string wide(70000, 'w');
  const std::vector<std::vector<std::vector<std::string_view>>> tables = {
      {},
      {{"KEY", "VALUE"}},
      {{"KEY", "VALUE"}, {"a", "1"}, {"longer key", ""}, {"", "x"}},
      {{"A", "B", "C"}, {"", "", ""}, {"1", "22", "333"}},
      {{"ONLY"}, {"one"}, {"column"}},
      {{""}, {""}},
      {{"\xc2\xb5s", "x"}, {"abc", "y"}, {"\xe4\xb8\x96\xe7\x95\x8c", "z"}},     // widths in code points
      {{"\xfe\xc0", "bad"}, {"\xc3", "cut"}, {"\xe2\x82", "short"}},             // invalid UTF-8 counts bytes as runes
      {{"0123456789abcdef0123456789", "x"}, {"0123456789abcdef\xc3\xa9", "y"}},  // long enough for the vector scan
      {{wide, "v"}, {"k", "v"}},
      {{"a\rb", "c d"}, {"\x01", "\x7f"}},  // carriage returns and other controls are plain bytes
  };
  for (std::size_t i = 0; i < tables.size(); ++i) {
    auto got = ThroughTableLayout(tables[i]);
    ASSERT_TRUE(got) << "table " << i;
    EXPECT_EQ(*got, ThroughTabWriter(tables[i])) << "table " << i;
  }
  // A minimum width pads short columns as the writer does.
  StringWriter out;
  TabWriter tw(&out, 6, 4, 2, ' ', 0);
  tw.Write("a\tb\nlonger-cell\tc\n");
  tw.Flush();
  EXPECT_EQ(ThroughTableLayout({{"a", "b"}, {"longer-cell", "c"}}, 6), out.str());
}

TEST(TableLayout, RefusesWhatOnlyTheColumnWriterLaysOut) {
  const std::vector<std::vector<std::vector<std::string_view>>> refused = {
      {{"a\tb", "c"}},
      {{"a", "b\nc"}},
      {{"a\vb", "c"}},
      {{"a", "\f"}},
      {{"\xff"
        "esc"
        "\xff",
        "c"}},
      {{"0123456789abcdef0123456789\t", "x"}},  // found by the vector scan
      {{"A", "B"}, {"one cell"}},               // lines of other lengths
      {{"A", "B"}, {"a", "b", "c"}},
  };
  for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(ThroughTableLayout(refused[i])) << "table " << i;
}

// Cells of every length up to a few vector pieces with one byte of interest at every
// place: the special bytes refuse the table, the others are laid out as the writer does
// (and copied whole, padding included, whatever the length).
TEST(TableLayout, CellsOfEveryLengthWithOneByteAnywhere) {
  const std::string special = "\t\n\v\f\xff", plain = std::string("\r\x08\x0e\x1f\x7f\x80\xfe\xc3 ") + '\0';
  for (std::size_t n = 1; n <= 70; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      for (char c : special + plain) {
        std::string cell(n, 'x');
        cell[at] = c;
        const std::vector<std::vector<std::string_view>> lines = {{"A", "B", "C"}, {cell, cell, cell}, {"a", "b", "c"}};
        const auto got = ThroughTableLayout(lines);
        if (special.find(c) != std::string::npos) {
          EXPECT_FALSE(got) << n << " " << at << " " << int(c);
        } else {
          ASSERT_TRUE(got) << n << " " << at << " " << int(c);
          EXPECT_EQ(*got, ThroughTabWriter(lines)) << n << " " << at << " " << int(c);
        }
      }
    }
  }
}

// Many lines at a time give what one line at a time gives; appending stops once the
// output holds the limit, having appended at least one line.
TEST(TableLayout, ManyLinesAtATime) {
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
  for (std::size_t columns : {1u, 2u, 3u, 5u}) {
    std::vector<std::string_view> cells;
    std::vector<std::vector<std::string_view>> lines;
    for (std::size_t k = 0; k + columns <= texts.size(); k += columns) {
      lines.emplace_back(texts.begin() + static_cast<std::ptrdiff_t>(k),
                         texts.begin() + static_cast<std::ptrdiff_t>(k + columns));
      cells.insert(cells.end(), lines.back().begin(), lines.back().end());
    }
    TableLayout t(0, kTable.padding, kTable.padchar);
    ASSERT_TRUE(t.MeasureLines(cells, lines.size()));
    EXPECT_FALSE(t.MeasureLines(std::span(cells).first(columns + 1), 1)) << "a line of another length";
    std::string out;
    std::size_t done = 0;
    std::vector<std::size_t> pieces;
    while (done < lines.size()) {
      const std::size_t before = out.size();
      const std::size_t n = t.AppendLines(out, std::span(cells).subspan(done * columns), lines.size() - done,
                                          before + 500);
      ASSERT_GT(n, 0u);
      if (done + n < lines.size()) {
        EXPECT_GE(out.size(), before + 500) << "stopped early";
      }
      done += n;
      pieces.push_back(n);
    }
    EXPECT_GT(pieces.size(), 1u) << columns;
    EXPECT_EQ(t.AppendLines(out, cells, lines.size(), out.size()), 0u) << "no room left";
    EXPECT_EQ(out, *ThroughTableLayout(lines)) << columns;
    EXPECT_EQ(out, ThroughTabWriter(lines)) << columns;
  }
  // Lines without cells.
  TableLayout empty(0, 2, ' ');
  ASSERT_TRUE(empty.MeasureLines({}, 3));
  std::string out;
  EXPECT_EQ(empty.AppendLines(out, {}, 3, 100), 3u);
  EXPECT_EQ(out, "\n\n\n");
}

// Writing in place over what an earlier piece left gives the bytes of appending: pieces
// taken out and the room reused, which is grown only for a larger piece.
TEST(TableLayout, WriteLinesOverOldText) {
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i * 7 % 41), static_cast<char>('a' + i % 26)));
  const std::vector<std::string_view> cells(texts.begin(), texts.end());
  const std::size_t lines = cells.size() / 2;
  TableLayout t(0, 2, ' ');
  ASSERT_TRUE(t.MeasureLines(cells, lines));
  std::string want;
  ASSERT_EQ(t.AppendLines(want, cells, lines, std::numeric_limits<std::size_t>::max()), lines);
  for (std::size_t limit : {6, 300, 1000, 100000}) {
    std::string room(700, 'Z'), got;
    std::size_t end = 5, done = 0;  // after text the caller keeps
    room.replace(0, 5, "head:");
    while (done < lines) {
      const std::size_t n = t.WriteLines(room, &end, std::span(cells).subspan(2 * done), lines - done, limit);
      ASSERT_GT(n, 0u);
      ASSERT_LE(end, room.size());
      got.append(room, 0, end);
      end = 0;
      done += n;
    }
    EXPECT_EQ(got, "head:" + want) << limit;
  }
}

// Random tables of short cells from an alphabet with multi-byte and invalid sequences.
TEST(TableLayout, RandomTablesMatchTheColumnWriter) {
  const std::vector<std::string> pieces = {"a",    "bc",   " ", "\xc3\xa9", "\xe4\xb8\x96", "\xf0\x9f\x98\x80",
                                           "\xfe", "\xc3", ""};
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::size_t columns = 1 + rng() % 4, rows = rng() % 12;
    std::vector<std::string> texts;
    texts.reserve(columns * rows);
    for (std::size_t k = 0; k < columns * rows; ++k) {
      std::string cell;
      for (std::size_t n = rng() % 24; n > 0; --n) cell += pieces[rng() % pieces.size()];
      texts.push_back(cell);
    }
    std::vector<std::vector<std::string_view>> lines(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < columns; ++c) lines[r].push_back(texts[r * columns + c]);
    }
    auto got = ThroughTableLayout(lines);
    ASSERT_TRUE(got) << "round " << round;
    ASSERT_EQ(*got, ThroughTabWriter(lines)) << "round " << round;
  }
}

}  // namespace
}  // namespace base
