// An elastic tab-stop column writer: text cells end at tabs; a column block is a run of
// consecutive lines that have a cell in that column; each cell of a block is padded to
// the block's widest cell (widths in code points) plus `padding`, at least `minwidth`.
// The last cell of a line is never padded. Output is produced at Flush().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace base {

class TabWriter {
 public:
  enum Flags : unsigned {
    kAlignRight = 1u << 2,
    kDiscardEmptyColumns = 1u << 3,
    kTabIndent = 1u << 4,
    kDebug = 1u << 5,
  };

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
    std::size_t size = 0;   // bytes
    std::size_t width = 0;  // code points
    bool htab = false;      // ended by a tab
  };
  void Format(std::size_t& pos, std::size_t line0, std::size_t line1);
  void WriteLines(std::size_t& pos, std::size_t line0, std::size_t line1);
  void WritePadding(std::size_t textw, std::size_t cellw, bool useTabs);
  void TerminateCell(bool htab);
  void Reset();

  Writer* out_ = nullptr;
  int minwidth_ = 0, tabwidth_ = 8, padding_ = 1;
  char padchar_ = ' ';
  unsigned flags_ = 0;

  std::string buf_;
  std::size_t pos_ = 0;  // start of the current cell in buf_
  Cell cell_;
  std::vector<std::vector<Cell>> lines_;
  std::vector<int> widths_;
  std::string outbuf_;
};

}  // namespace base
