/*
 * Tests the CLI printer's three output formats. The text format gathers consecutive records of one
 * type into an aligned table with a header of column names, and writes that table only when the
 * type changes or Flush is called. The JSON and YAML formats write each value as its own document.
 * Fixture types described with REFL_DESCRIBE supply the columns, and field options such as .json
 * and .fmt rename, drop or format cells. A helper checks that PrintTable writes the same as
 * printing each row and then flushing; lower-level tests cover cell verbs, YAML layout from JSON
 * text, normalizeValue, the Format factory and column-name spelling.
 */
#include "cli/printer/printer.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/quote.h"
#include "cli/function.h"
#include "cli/human/count.h"
#include "cli/human/rate.h"

namespace fixture {

using cli::human::Count;
using cli::human::Rate;

// A plain record: its column names come from the field names split into words, so ValueTooLarge
// heads a "VALUE TOO LARGE" column, and its Count and Rate cells print in human form (12345 as
// 12.3K, 15000 as 15K/s).
struct Row {
  std::string Flow;
  Count Size;
  Rate Hits;
  base::Int ValueTooLarge{};
};
REFL_DESCRIBE(Row, "main.Row", REFL_FIELD(Flow), REFL_FIELD(Size), REFL_FIELD(Hits), REFL_FIELD(ValueTooLarge))

struct Item {
  std::string Key;
  std::string Value;
};
REFL_DESCRIBE(Item, "main.Item", REFL_FIELD(Key), REFL_FIELD(Value))

struct Totals {
  base::Int Queues{};
  Count Jobs;
};
REFL_DESCRIBE(Totals, "main.Totals", REFL_FIELD(Queues), REFL_FIELD(Jobs))

struct hidden {
  // Embedded in Annotated, this type's Secret field yields no column, even when it is set to 99 in
  // ColumnsFromAnnotations.
  base::Int Secret{};
};
REFL_DESCRIBE(hidden, "main.hidden", REFL_FIELD(Secret))

// A value with only a text form.
struct Key {
  std::string a, b;
  // Gives Key a text form: printed alone it becomes the line "a/b", and as a cell in Annotated it
  // shows "x/y" despite its "%d" format; empty parts give "/".
  base::Error MarshalText(std::string* out) const {
    out->append(a).append("/").append(b);
    return {};
  }
};

// Exercises the column rules: Totals' fields follow Name as columns, internal and the "-" tag give
// no column, queue_key heads QUEUE KEY, and the pointer Extra adds KEY and VALUE columns whose
// cells stay empty while it is null.
struct Annotated : Totals, hidden {
  std::string Name;
  std::string internal;
  std::string Dropped;
  std::string QueueKey;
  Count Rounded;
  Count Plain;
  // With "%.2f%%" a Ratio of 12.345 prints as "12.35%" and zero as "0.00%".
  double Ratio{};
  std::string Quoted;
  // A "%d" on a string does not fail the row; the cell reads "%!d(string=abc)".
  std::string Wrong;
  Key Ref;
  std::unique_ptr<Item> Extra;
};
REFL_DESCRIBE(Annotated, "main.Annotated", REFL_FIELD(Name), REFL_EMBED(Totals), REFL_EMBED(hidden),
              REFL_FIELD(internal), REFL_FIELD(Dropped, .json = "-"),
              REFL_FIELD(QueueKey, .json = "queue_key,omitempty"), REFL_FIELD(Rounded, .fmt = "%d"), REFL_FIELD(Plain),
              REFL_FIELD(Ratio, .fmt = "%.2f%%"), REFL_FIELD(Quoted, .fmt = "%q"), REFL_FIELD(Wrong, .fmt = "%d"),
              REFL_FIELD(Ref, .fmt = "%d"), REFL_EMBED_MEMBER(Extra, "Item"))

}  // namespace fixture

namespace cli::printer {
namespace {

using fixture::Count;
using fixture::Rate;

// Prints each argument in order through one new text printer, then flushes so any open table is
// written before the text is returned.
std::string printAll(auto&&... values) {
  base::StringWriter out;
  textFormat printer(&out);
  (printer.Print(values), ...);
  printer.Flush();
  return out.str();
}

TEST(TextFormat, MixedSequence) {
  base::StringWriter out;
  // The text printer is picked by name; the error is checked before the printer is used.
  auto [printer, err] = Format("text", &out);
  ASSERT_FALSE(err);
  printer->Print(fixture::Row{"alpha", Count(12345), Rate(15000), 0});
  printer->Print(fixture::Row{"b", Count(9999), Rate(0.5), 123});
  printer->Print(std::string("a line"));
  // The plain line before this row closed the first table, so this row starts a new one with its
  // own widths: "FLOW  SIZE" here against "FLOW   SIZE" above.
  printer->Print(fixture::Row{"c", Count(2000500), Rate(-1), 5});
  printer->Print(std::map<std::string, int>{{"b", 1}, {"a", 2}});
  // A map of the same type joins the open map table: no second header, just its value 3 on its own
  // row.
  printer->Print(std::map<std::string, int>{{"c", 3}});
  // A bare Count is a line of its own, "12.3K", and closes the map table.
  printer->Print(Count(12345));
  printer->Print(std::vector<fixture::Item>{{"k1", "v1"}, {"key2", "v2"}});
  // An empty list adds no rows and leaves the Item table open, which is why the expected text
  // stops before the Items.
  printer->Print(std::vector<fixture::Item>{});
  EXPECT_EQ(out.str(),
            "FLOW   SIZE   HITS   VALUE TOO LARGE\n"
            "alpha  12.3K  15K/s  0\n"
            "b      9999   0.5/s  123\n"
            "a line\n"
            "FLOW  SIZE  HITS  VALUE TOO LARGE\n"
            "c     2M    -1/s  5\n"
            "A  B\n"
            "2  1\n"
            "3\n"
            "12.3K\n");
  std::string before = out.str();
  // Only Flush writes the still-open Item table.
  printer->Flush();
  EXPECT_EQ(out.str().substr(before.size()),
            "KEY   VALUE\n"
            "k1    v1\n"
            "key2  v2\n");
  // after a flush the same row type starts a new table
  before = out.str();
  // The table was closed by the flush, so this Item gets a fresh header sized to its own cells.
  printer->Print(fixture::Item{"x", "y"});
  printer->Flush();
  EXPECT_EQ(out.str().substr(before.size()), "KEY  VALUE\nx    y\n");
}

TEST(TextFormat, TableOnlyAtTypeChangeOrFlush) {
  base::StringWriter out;
  textFormat printer(&out);
  printer.Print(fixture::Item{"k", "v"});
  // Nothing is written yet, because column widths depend on every row of the table.
  EXPECT_EQ(out.str(), "");  // buffered until the table closes
  printer.Print(fixture::Totals{1, Count(2)});
  printer.Print(fixture::Item{"k", "v"});
  printer.Flush();
  EXPECT_EQ(out.str(),
            "KEY  VALUE\nk    v\n"
            "QUEUES  JOBS\n1       2\n"
            "KEY  VALUE\nk    v\n");
  std::string before = out.str();
  // A second Flush with no open table must write nothing.
  printer.Flush();  // nothing open: nothing more
  EXPECT_EQ(out.str(), before);
}

TEST(TextFormat, ColumnsFromAnnotations) {
  fixture::Annotated a;
  a.Name = "n";
  a.Queues = 7;
  a.Jobs = Count(15000);
  a.Secret = 99;
  a.internal = "no";
  a.Dropped = "no";
  a.QueueKey = "job:q";
  // Rounded's "%d" rounds 12345.6 to 12346, while Plain keeps Count's own text, 12.3K.
  a.Rounded = Count(12345.6);
  a.Plain = Count(12345.6);
  a.Ratio = 12.345;
  a.Quoted = "a\"b";
  a.Wrong = "abc";
  a.Ref = {"x", "y"};
  fixture::Annotated b;
  // b keeps default fields but sets Extra, so its KEY and VALUE cells hold ek and ev, while row a
  // leaves those cells empty but padded.
  b.Extra = std::make_unique<fixture::Item>(fixture::Item{"ek", "ev"});
  EXPECT_EQ(printAll(a, b),
            "NAME  QUEUES  JOBS  QUEUE KEY  ROUNDED  PLAIN  RATIO   QUOTED  WRONG            REF  KEY  VALUE\n"
            // empty cells are padded too, even at the end of a line
            "n     7       15K   job:q      12346    12.3K  12.35%  \"a\\\"b\"  %!d(string=abc)  x/y       \n"
            "      0       0                0        0      0.00%   \"\"      %!d(string=)     /    ek   ev\n");
}

TEST(TextFormat, MapsAndLists) {
  // keys come in ascending byte order of their text, whatever the map
  std::unordered_map<int, std::string> m{{10, "ten"}, {9, "nine"}, {100, "hundred"}};
  // The int keys are ordered as text: "10" < "100" < "9".
  EXPECT_EQ(printAll(m), "10   100      9\nten  hundred  nine\n");
  // the header is the first map's; later maps of the type print their own values under it
  using M = std::map<std::string, Count>;
  // The header "queueKey" prints as QUEUE KEY and sorts after "b"; the second map's value 3 goes
  // under the first column.
  EXPECT_EQ(printAll(M{{"queueKey", Count(1)}, {"b", Count(20000)}}, M{{"z", Count(3)}}),
            "B    QUEUE KEY\n20K  1\n3\n");
  // a list of lists is walked element by element; an empty list prints nothing
  std::vector<std::vector<fixture::Item>> lists{{{"a", "1"}}, {}, {{"b", "2"}}};
  // The empty inner list and the trailing empty vector add nothing, so both Items share one table.
  EXPECT_EQ(printAll(lists, std::vector<int>{}), "KEY  VALUE\na    1\nb    2\n");
  EXPECT_EQ(printAll(std::vector<int>{1, 2}), "1\n2\n");
}

TEST(TextFormat, OwnLines) {
  fixture::Item item{"k", "v"};
  const fixture::Item* none = nullptr;
  std::optional<fixture::Item> some = item;
  // Values that print as lines: an error's text, <nil> for an empty error and a null pointer, &{k
  // v} for a pointer and a filled optional, a bracketed array, shortest floats (1e6 as 1e+06), and
  // 90,000,000,000 ns as 1m30s.
  EXPECT_EQ(printAll(fixture::Key{"a", "b"}, base::New("boom"), base::Error(), none, &item, some,
                     std::array<int, 3>{1, 2, 3}, true, 1e6, 2.5f, -7, "chars", std::string_view("view"),
                     std::vector<std::string>{"x"}, std::chrono::nanoseconds(90'000'000'000)),
            "a/b\nboom\n<nil>\n<nil>\n&{k v}\n&{k v}\n[1 2 3]\ntrue\n1e+06\n2.5\n-7\nchars\nview\nx\n1m30s\n");
  // a record with a text form prints on its own line, not as a row
  EXPECT_EQ(printAll(Count(1), fixture::Item{"k", "v"}, Rate(2)), "1\nKEY  VALUE\nk    v\n2/s\n");
}

// PrintTable writes what Print of each row and then Flush write, after whatever the
// printer was given before.
template <class Rows, class Before>
void expectLikeEachRow(const std::string& name, const Rows& rows, Before before) {
  // Both printers get the same prelude, so their whole outputs must match byte for byte.
  base::StringWriter whole, each;
  textFormat a(&whole), b(&each);
  before(a);
  before(b);
  a.PrintTable(rows);
  // The reference path prints rows one by one, indexing 0 to size()-1.
  for (std::size_t i = 0; i < rows.size(); ++i) b.Print(rows[i]);
  b.Flush();
  EXPECT_EQ(whole.str(), each.str()) << name;
  EXPECT_FALSE(whole.str().empty() && !each.str().empty()) << name;
}

// Mixes views with a C string; the row made with i == 1 has a null Note, and Value is quoted with
// %q.
struct ViewRow {
  std::string_view Key;
  const char* Note;
  std::string_view Value;
};
REFL_DESCRIBE(ViewRow, "main.ViewRow", REFL_FIELD(Key), REFL_FIELD(Note), REFL_FIELD(Value, .fmt = "%q"))

// Rows of views only: three columns, one of them unexported, one quoted.
struct ThreeViews {
  // The lowercase field gives no column, so rows have the three columns A, B and C.
  std::string_view A, B, C;
  std::string_view hidden;
};
REFL_DESCRIBE(ThreeViews, "main.ThreeViews", REFL_FIELD(A), REFL_FIELD(B), REFL_FIELD(C), REFL_FIELD(hidden))
struct QuotedViews {
  std::string_view A;
  std::string_view B;
};
REFL_DESCRIBE(QuotedViews, "main.QuotedViews", REFL_FIELD(A), REFL_FIELD(B, .fmt = "%q"))

struct NoColumns {
  // Only an unexported field, so the three rows have no columns at all.
  std::string_view unexported;
};
REFL_DESCRIBE(NoColumns, "main.NoColumns", REFL_FIELD(unexported))

struct TabbedName {
  std::string A, B;
};
// The column name taken from the json option holds a tab.
REFL_DESCRIBE(TabbedName, "main.TabbedName", REFL_FIELD(A, .json = "x\ty"), REFL_FIELD(B))

TEST(TextFormat, WholeTablesAsEachRowThenFlush) {
  using fixture::Item;
  // No prelude: the printer starts empty.
  auto nothing = [](PrintFlusher&) {};
  // Rows include an empty value, an empty key and non-ASCII bytes, so widths are measured on more
  // than plain letters.
  const std::vector<Item> items = {{"k", "v"}, {"longer key", ""}, {"", "x"}, {"\xc3\xa9t\xc3\xa9", "\xe4\xb8\x96"}};
  expectLikeEachRow("plain texts", items, nothing);
  expectLikeEachRow("no rows", std::vector<Item>{}, nothing);
  // The prelude opens an Item table; PrintTable with no rows must still close it as Flush would.
  expectLikeEachRow("no rows close the open table", std::vector<Item>{},
                    [](PrintFlusher& p) { p.Print(Item{"open", "table"}); });
  expectLikeEachRow(
      "formatted cells",
      std::vector<fixture::Row>{{"alpha", Count(12345), Rate(15000), 0}, {"b", Count(9999), Rate(0.5), -3}}, nothing);
  // Each special text goes first into row 2's Value and then also its Key, so tabs, newlines,
  // vertical tabs, form feeds and invalid bytes take the same path in both ways of printing.
  for (std::string_view special : {"a\tb", "a\nb", "a\vb", "a\fb",
                                   "a\xff"
                                   "b\xff",
                                   "\xff", "a\n"}) {
    std::vector<Item> rows = items;
    rows[2].Value = special;
    expectLikeEachRow("a special byte in " + base::Quote(special), rows, nothing);
    rows[2].Key = special;
    expectLikeEachRow("a special byte in a key " + base::Quote(special), rows, nothing);
  }
  // The prelude's longer key is in the open table of the same type, so PrintTable's rows must join
  // it and share its wider first column.
  expectLikeEachRow("joining an open table of the type", items,
                    [](PrintFlusher& p) { p.Print(Item{"much longer key", "v"}); });
  expectLikeEachRow("after a table of another type", items,
                    [](PrintFlusher& p) { p.Print(fixture::Totals{1, Count(2)}); });
  expectLikeEachRow("after a line", items, [](PrintFlusher& p) { p.Print("a line"); });
  std::vector<fixture::Annotated> annotated(2);
  annotated[0].Name = "n";
  // %q escapes the tab, so the cell holds no raw tab.
  annotated[0].Quoted = "a\tb";  // quoted: no tab in the cell
  annotated[1].Extra = std::make_unique<Item>(Item{"ek", "ev"});
  expectLikeEachRow("annotated columns and an embedded pointer", annotated, nothing);
  expectLikeEachRow("a column name holding a tab", std::vector<TabbedName>{{"a", "b"}}, nothing);
  expectLikeEachRow("maps", std::vector<std::map<std::string, int>>{{{"b", 1}, {"a", 2}}, {{"c", 3}}}, nothing);
  expectLikeEachRow("lines", std::vector<std::string>{"x", "y\tz"}, nothing);
  // Rows made on demand: records of views, and records of their own texts that live only
  // while they are printed.
  const std::vector<std::string> texts = {"a", "bb\xc3\xa9", "c"};
  // MadeRows builds each row from its index: Value reads the texts backwards, and the row for i ==
  // 1 gets a null Note.
  MadeRows views(texts.size(), [&](std::size_t i) {
    return ViewRow{texts[i], i == 1 ? nullptr : "note", texts[texts.size() - 1 - i]};
  });
  expectLikeEachRow("views made on demand", views, nothing);
  // Each Item owns strings of 41 to 43 characters made for that call alone, so nothing may refer
  // to a row after it is printed.
  MadeRows owned(texts.size(), [&](std::size_t i) { return Item{texts[i] + std::string(40, 'x'), "v" + texts[i]}; });
  expectLikeEachRow("temporaries made on demand", owned, nothing);
  // Tables longer than a batch of rows: records of views (taken as they are unless a
  // column has a format), and a special byte far down the table.
  std::vector<std::string> many;
  // 700 texts of length i % 23 filled with letter 'a' + i % 26; for example i = 30 gives seven
  // 'e's.
  for (int i = 0; i < 700; ++i)
    many.push_back(std::string(static_cast<std::size_t>(i % 23), static_cast<char>('a' + i % 26)));
  auto viewsOf = [&](std::size_t i) {
    // Column B visits rows (i * 7) % 700 and column C reads backwards, so widths vary across the
    // whole table.
    return ThreeViews{many[i], many[(i * 7) % many.size()], many[many.size() - 1 - i], "h"};
  };
  expectLikeEachRow("many rows of views", MadeRows(many.size(), viewsOf), nothing);
  expectLikeEachRow(
      "many rows of views, one quoted",
      MadeRows(many.size(), [&](std::size_t i) { return QuotedViews{many[i], many[(i * 3) % many.size()]}; }), nothing);
  expectLikeEachRow("records without columns", std::vector<NoColumns>(3), nothing);
  // Row 600 lies past the first batch, so a tab found late must still change the output the same
  // way.
  many[600] = "late\ttab";
  expectLikeEachRow("a special byte after the first batch", MadeRows(many.size(), viewsOf), nothing);
  many[600] = "\xc3\xa9t\xc3\xa9 late";
  expectLikeEachRow("wide characters after the first batch", MadeRows(many.size(), viewsOf), nothing);
  // Formatted cells over many batches, whose texts are kept from measuring to writing
  // while they take little room and made again beyond that.
  auto formattedOf = [&](std::size_t i) {
    // Formatted cells: for example i = 8 gives a Count of 1100 and a Rate of 8/7.
    return fixture::Row{many[i], Count(static_cast<double>(i) * 137.5), Rate(static_cast<double>(i % 9) / 7), 0};
  };
  expectLikeEachRow("many formatted rows", MadeRows(many.size(), formattedOf), nothing);
  many[600] = "late\ttab";
  expectLikeEachRow("a special byte after the first formatted batch", MadeRows(many.size(), formattedOf), nothing);
  const std::string wide(40000, 'w');
  // 600 rows whose B cell is 40000 'w's, except every 50th row which holds "x"; quoting B forces
  // every cell through formatting.
  expectLikeEachRow("formatted rows beyond the room kept",
                    MadeRows(600,
                             [&](std::size_t i) {
                               return QuotedViews{many[i],
                                                  i % 50 == 0 ? std::string_view("x") : std::string_view(wide)};
                             }),
                    nothing);
}

// A long table goes out in pieces, never as one text of its own.
TEST(TextFormat, WholeTableGoesOutInPieces) {
  // Records the size of each Write and the concatenated text, so the test can see how the table
  // was split.
  struct Recorder : base::Writer {
    std::vector<std::size_t> sizes;
    std::string all;
    void Write(std::string_view s) override {
      sizes.push_back(s.size());
      all.append(s);
    }
  } out;
  textFormat printer(&out);
  std::vector<fixture::Item> rows;
  // The longest key, "key19999", has 8 characters, plus two spaces of gap, so the first column is
  // 10 wide.
  std::string want = "KEY       VALUE\n";
  for (int i = 0; i < 20000; ++i) {
    rows.push_back({"key" + std::to_string(i), "value"});
    want += rows.back().Key + std::string(10 - rows.back().Key.size(), ' ') + "value\n";
  }
  printer.PrintTable(rows);
  EXPECT_EQ(out.all, want);
  ASSERT_GT(out.sizes.size(), 2u);
  // 20000 rows of about 16 bytes make roughly 320 KB, so under the 128 KiB bound there must be at
  // least three pieces.
  for (std::size_t n : out.sizes) EXPECT_LT(n, 128u * 1024) << "a piece holds most of the table";
}

// Units append their own "%v" text rather than going through their formatters: the
// same text, after what the cell's buffer already holds.
TEST(CellFormat, UnitsAppendTheirFormattedText) {
  // Signed zero, values near rounding edges, large magnitudes, infinity and NaN.
  const double values[] = {0,
                           -0.0,
                           1,
                           -1,
                           999.95,
                           9999.5,
                           12345.6,
                           1e15,
                           -1e15,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  const auto plain = detail::CellFormat::Parse("%v");
  for (double v : values) {
    // A non-empty prefix checks that the cell is appended, not written over the buffer.
    std::string out = "1.5\t";
    detail::appendCell(out, Count(v), plain);
    // The unit's own "{}" text is the expected cell.
    EXPECT_EQ(out, "1.5\t" + fmt::format("{}", Count(v))) << v;
    out = "1.5\t";
    detail::appendCell(out, Rate(v), plain);
    EXPECT_EQ(out, "1.5\t" + fmt::format("{}", Rate(v))) << v;
  }
}

// Printf-style verbs on a Count of 12345.6: %d rounds, %#v gives the typed form, an unknown verb,
// a missing argument or a format without a verb yield %! notes, and the width in %8d is not
// applied.
TEST(CellFormat, Verbs) {
  struct Case {
    const char* format;
    std::string want;
  } cases[] = {
      {"%v", "12.3K"},
      {"%d", "12346"},
      {"%s", "12.3K"},
      {"%#v", "human.Count(12345.6)"},
      {"%x", "%!x(human.Count=12345.6)"},
      {"%8d", "12346"},
      {"n=%v!", "n=12.3K!"},
      {"%v %d", "12.3K %!d(MISSING)"},
      {"plain", "plain%!(EXTRA human.Count=12.3K)"},
      {"%", "%!(NOVERB)%!(EXTRA human.Count=12.3K)"},
      {"100%%", "100%%!(EXTRA human.Count=12.3K)"},
  };
  for (const auto& c : cases) {
    std::string out;
    detail::appendCell(out, Count(12345.6), detail::CellFormat::Parse(c.format));
    EXPECT_EQ(out, c.want) << c.format;
  }
  struct Plain {
    const char* format;
    std::string want;
  } ints[] = {
      {"%5d", "  -42"}, {"%-5d|", "-42  |"}, {"%05d", "-0042"},      {"%x", "-2a"},    {"%#x", "-0x2a"},
      {"%+d", "-42"},   {"%.4d", "-0042"},   {"%s", "%!s(int=-42)"}, {"%c", "\uFFFD"}, {"%08.3f", "%!f(int=-42)"}};
  for (const auto& c : ints) {
    std::string out;
    detail::appendCell(out, base::Int{-42}, detail::CellFormat::Parse(c.format));
    EXPECT_EQ(out, c.want) << c.format;
  }
  struct Case2 {
    const char* format;
    std::string want;
  } floats[] = {
      {"%v", "0.125"},       {"%e", "1.250000e-01"},      {"%.1f", "0.1"}, {"%08.3f", "0000.125"}, {"%+g", "+0.125"},
      {"%6.2f|", "  0.12|"}, {"%d", "%!d(float64=0.125)"}};
  for (const auto& c : floats) {
    std::string out;
    detail::appendCell(out, 0.125, detail::CellFormat::Parse(c.format));
    EXPECT_EQ(out, c.want) << c.format;
  }
  struct Case3 {
    const char* format;
    std::string want;
  } strings[] = {{"%5s|", "  héé|"}, {"%-5s|", "héé  |"},  {"%.2s", "hé"},
                 {"%q", "\"héé\""},  {"%x", "68c3a9c3a9"}, {"%t", "%!t(string=héé)"}};
  for (const auto& c : strings) {
    std::string out;
    detail::appendCell(out, std::string("héé"), detail::CellFormat::Parse(c.format));
    EXPECT_EQ(out, c.want) << c.format;
  }
}

// A record, a map, a list, an absent list and a value without a JSON form.
void printDocuments(PrintFlusher& p) {
  p.Print(fixture::Row{"a<b", Count(12345), Rate(0.5), 3});
  p.Print(std::map<std::string, int>{{"b", 1}, {"a", 2}});
  p.Print(std::vector<fixture::Item>{{"k", "v"}});
  // An absent list prints as [] in both formats.
  p.Print(std::optional<std::vector<int>>());
  // A NaN Count has no JSON form: the JSON output has no document for it, while YAML prints null.
  p.Print(Count(std::numeric_limits<double>::quiet_NaN()));
  p.Print("text");
  p.Flush();
}

TEST(JSONFormat, Documents) {
  base::StringWriter out;
  auto [p, err] = Format("json", &out);
  ASSERT_FALSE(err);
  printDocuments(*p);
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"Flow\": \"a\\u003cb\",\n"
            "  \"Size\": 12345,\n"
            "  \"Hits\": 0.5,\n"
            "  \"ValueTooLarge\": 3\n"
            "}\n"
            "{\n"
            "  \"a\": 2,\n"
            "  \"b\": 1\n"
            "}\n"
            "[\n"
            "  {\n"
            "    \"Key\": \"k\",\n"
            "    \"Value\": \"v\"\n"
            "  }\n"
            "]\n"
            "[]\n"
            "\"text\"\n");
}

TEST(YAMLFormat, Documents) {
  base::StringWriter out;
  auto [p, err] = Format("yaml", &out);
  ASSERT_FALSE(err);
  printDocuments(*p);
  EXPECT_EQ(out.str(),
            "Flow: a<b\n"
            "Hits: 0.5\n"
            "Size: 12345\n"
            "ValueTooLarge: 3\n"
            "---\n"
            "a: 2\n"
            "b: 1\n"
            "---\n"
            "- Key: k\n"
            "  Value: v\n"
            "---\n"
            "[]\n"
            "---\n"
            "null\n"
            "---\n"
            "text\n");
}

TEST(NormalizeValue, AbsentListBecomesEmpty) {
  std::optional<std::vector<int>> absent;
  // An absent optional list becomes an empty list, a filled one is unchanged, and a null
  // unique_ptr to a list comes back as the very same object.
  EXPECT_EQ(normalizeValue(absent), std::optional<std::vector<int>>(std::vector<int>{}));
  std::optional<std::vector<int>> some = std::vector<int>{1};
  EXPECT_EQ(normalizeValue(some), some);
  std::unique_ptr<std::vector<int>> pointer;
  EXPECT_EQ(&normalizeValue(pointer), &pointer);  // only lists themselves are absent lists
}

TEST(YAMLDocument, Layout) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"Flow":"a","Size":12300,"Rate":0.5,"Big":1e+21,"Huge":123456789012345678901234567890,"Ok":true,"None":null})",
       "Big: 1e+21\nFlow: a\nHuge: 1.2345678901234568e+29\nNone: null\nOk: true\nRate: 0.5\nSize: 12300\n"},
      {R"({"b":{"d":[],"c":{}},"a":[1,[2,3],{"p":1,"x":[4]}],"y":0})",
       "a:\n"
       "    - 1\n"
       "    - - 2\n"
       "      - 3\n"
       "    - p: 1\n"
       "      x:\n"
       "          - 4\n"
       "b:\n"
       "    c: {}\n"
       "    d: []\n"
       "\"y\": 0\n"},
      {R"([{"Key":"k","Value":"v"},{"Key":"k2","Value":"v2"}])", "- Key: k\n  Value: v\n- Key: k2\n  Value: v2\n"},
      // texts that would read as something else are quoted; others stay as they are
      {R"(["123","true","yes","","~","1.5","0x1F","1:20","null","a: b","héllo","x\ny","plain text","-"])",
       "- \"123\"\n- \"true\"\n- \"yes\"\n- \"\"\n- \"~\"\n- \"1.5\"\n- \"0x1F\"\n- \"1:20\"\n- \"null\"\n"
       "- \"a: b\"\n- héllo\n- \"x\\ny\"\n- plain text\n- \"-\"\n"},
      {R"({"":1,"10":2,"9":3})", "\"\": 1\n\"10\": 2\n\"9\": 3\n"},
      {"42", "42\n"},
      {R"("s")", "s\n"},
      {"{}", "{}\n"},
      {"", "null\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    detail::appendYAMLDocument(out, c.json);
    EXPECT_EQ(out, c.want) << c.json;
  }
}

TEST(Format, NamesAndErrors) {
  base::StringWriter out;
  for (const char* name : {"json", "text", "yaml"}) {
    auto [p, err] = Format(name, &out);
    EXPECT_FALSE(err) << name;
    EXPECT_NE(p, nullptr) << name;
  }
  // An unknown name gives no printer and a Usage error with no command and the name quoted in the
  // message.
  auto [p, err] = Format("xml", &out);
  EXPECT_EQ(p, nullptr);
  const auto* usage = base::Exactly<Usage>(err);
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(usage->Cmd, nullptr);
  EXPECT_EQ(usage->Err.Text(), R"(unsupported output format: "xml")");
}

TEST(NormalizeColumnName, Names) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"ValueTooLarge", "VALUE TOO LARGE"}, {"QueueKey", "QUEUE KEY"}, {"Flow", "FLOW"}, {"queue_key", "QUEUE KEY"},
      {"InflightJobs", "INFLIGHT JOBS"},    {"IOError", "IO ERROR"},   {"", ""}};
  // Words split where a lowercase letter meets an uppercase one and at underscores; a run of
  // capitals stays together except its last letter, so IOError becomes "IO ERROR".
  for (const auto& c : cases) EXPECT_EQ(normalizeColumnName(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace cli::printer
