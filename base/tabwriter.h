// An elastic tab-stop column writer: text cells end at tabs; a column block is a run of
// consecutive lines that have a cell in that column; each cell of a block is padded to
// the block's widest cell (widths in code points) plus `padding`, at least `minwidth`.
// The last cell of a line is never padded. Output is produced at Flush().
//
// The output is borrowed: it must outlive the writer, or its next Init. One thread at a
// time.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace base {

class TabWriter {
 public:
  enum Flags : unsigned {
    kFilterHTML = 1u << 0,   // HTML tags take no width, entities one
    kStripEscape = 1u << 1,  // drop the kEscape bytes around escaped text
    kAlignRight = 1u << 2,
    kDiscardEmptyColumns = 1u << 3,
    kTabIndent = 1u << 4,
    kDebug = 1u << 5,
  };

  // Text between two kEscape bytes is one piece of its own width: tabs and line ends in
  // it do not split cells.
  static constexpr char kEscape = '\xff';

  TabWriter() = default;
  TabWriter(Writer* out, int minwidth, int tabwidth, int padding, char padchar, unsigned flags) {
    Init(out, minwidth, tabwidth, padding, padchar, flags);
  }
  // Sets up afresh; buffered text is dropped.
  void Init(Writer* out, int minwidth, int tabwidth, int padding, char padchar, unsigned flags);

  void Write(std::string_view s);
  // Writes out all buffered text, aligned.
  void Flush();

 private:
  struct Cell {
    std::size_t size = 0;  // bytes
    int width = 0;         // code points (an unclosed escape can make it negative)
    bool htab = false;     // ended by a tab
  };
  // A list that grows in fixed blocks: it never copies what it holds, fills memory freed
  // on the way, and is indexed with a shift and a mask.
  template <class T>
  class BlockList {
   public:
    void push_back(const T& v) {
      if ((n_ & kMask) == 0 && (n_ >> kBits) == blocks_.size())
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
      blocks_[n_ >> kBits][n_ & kMask] = v;
      ++n_;
    }
    const T& operator[](std::size_t i) const { return blocks_[i >> kBits][i & kMask]; }
    const T& back() const { return (*this)[n_ - 1]; }
    std::size_t size() const { return n_; }
    void clear() {
      blocks_.clear();
      n_ = 0;
    }

   private:
    static constexpr std::size_t kBits = 10, kBlock = std::size_t{1} << kBits, kMask = kBlock - 1;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t n_ = 0;
  };
  // The cells of one buffered line: cells_[first, first + n).
  struct Line {
    std::size_t first, n;
    std::size_t size() const { return n; }
  };
  Line LineAt(std::size_t i) const;
  std::size_t LineCount() const { return lineStart_.size(); }
  // Hands the formatted text to out_ once it is this large, so that a long table is
  // never held twice.
  static constexpr std::size_t kOutChunk = 64 * 1024;
  // Where the formatting has got to in the buffered text.
  struct TextCursor {
    std::size_t block = 0, offset = 0;
  };
  // The next n bytes of buffered text, one cell's: a cell never spans two blocks.
  std::string_view TakeText(TextCursor& at, std::size_t n) const;
  void Format(TextCursor& at, std::size_t line0, std::size_t line1);
  void WriteLines(TextCursor& at, std::size_t line0, std::size_t line1);
  // Ends line i of the output: its line end, or the open cell's text for the last line;
  // hands the output on once it is large.
  void EndLine(TextCursor& at, std::size_t i);
  void WritePadding(long textw, long cellw, bool useTabs);
  // Returns the number of cells of the current line.
  std::size_t TerminateCell(bool htab);
  void Reset();
  void AddLine();
  void Append(std::string_view text);
  void UpdateWidth();
  void AddWidth(long n);
  void StartEscape(char ch);
  void EndEscape();
  void FlushInternal();

  Writer* out_ = nullptr;
  int minwidth_ = 0, tabwidth_ = 8, padding_ = 1;
  char padchar_ = ' ';
  unsigned flags_ = 0;

  // The text of the buffered cells, in blocks that are never reallocated: a new block
  // takes the open cell's text with it, so that each cell's text is in one block. The
  // blocks grow to kTextBlock bytes.
  static constexpr std::size_t kTextBlock = 64 * 1024;
  std::vector<std::string> text_;
  std::size_t pos_ = 0;     // in the last block: the first byte whose width is not counted yet
  bool highBytes_ = false;  // the text from pos_ on may hold bytes of 0x80 and up
  Cell cell_;
  char endChar_ = 0;  // the byte that ends the escaped text being read; 0 outside
  // All cells of the buffered lines in order; line i starts at cells_[lineStart_[i]].
  // One list rather than one per line, so a long table costs no allocation per row.
  BlockList<Cell> cells_;
  BlockList<std::size_t> lineStart_;
  std::vector<int> widths_;
  std::string outbuf_;
};

// The layout TabWriter gives a whole table with a minimum width, a padding, a filler
// other than a tab and no flags but kDiscardEmptyColumns, for tables whose lines all
// have the same number of cells and whose cells hold none of the bytes that the writer
// treats specially (tab, line feed, vertical tab, form feed, kEscape): the widths come
// from one pass over the cells, and each line is then laid out on its own, so that the
// table's text is never buffered. Every inner cell is ended by a tab, so no column is
// empty in the writer's sense and the flag changes nothing.
//
//   TableLayout t(0, 2, ' ');
//   for (line : lines) if (!t.Measure(cells of line)) { /* through a TabWriter instead */ }
//   for (line : lines) t.AppendLine(out, cells of line);
//
// MeasureLines and AppendLines do the same for many lines at a time, their cells one
// line after another in one list.
class TableLayout {
 public:
  TableLayout(int minwidth, int padding, char padchar);

  // Takes one line's cells into the column widths. False, with nothing taken, when the
  // line cannot be laid out here: a cell holds a special byte, or the line has another
  // number of cells than the first line.
  bool Measure(std::span<const std::string_view> cells);
  // Measure of `lines` lines of cells.size() / lines cells each; false, with nothing
  // taken, when any of them cannot be laid out here.
  bool MeasureLines(std::span<const std::string_view> cells, std::size_t lines);
  // Appends one measured line, laid out, and its line end.
  void AppendLine(std::string& out, std::span<const std::string_view> cells) const;
  // Appends measured lines (as MeasureLines takes them) in order while out holds fewer
  // than `limit` bytes; returns how many it appended.
  std::size_t AppendLines(std::string& out, std::span<const std::string_view> cells, std::size_t lines,
                          std::size_t limit) const;
  // AppendLines at out[*end, ...) rather than at out's end, moving *end past what it
  // wrote: the bytes of out from *end on are room, which grows only when it must, so that
  // a buffer written out and refilled piece by piece is not cleared for every piece.
  std::size_t WriteLines(std::string& out, std::size_t* end, std::span<const std::string_view> cells, std::size_t lines,
                         std::size_t limit) const;

 private:
  static constexpr long kMaxWidth = std::numeric_limits<int>::max();

  int minwidth_, padding_;
  std::array<char, 16> blanks_;  // the filler, written a piece at a time
  bool measured_ = false;
  bool highBytes_ = false;  // some cell holds a byte of 0x80 and up: widths count code points
  std::size_t cells_ = 0;
  std::vector<int> widths_;  // of the inner columns, padding included
};

}  // namespace base
