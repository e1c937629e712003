#include "base/tabwriter.h"

#include <algorithm>

#include "base/utf8.h"

namespace base {

void TabWriter::Init(Writer* out, int minwidth, int tabwidth, int padding, char padchar, unsigned flags) {
  out_ = out;
  minwidth_ = minwidth < 0 ? 0 : minwidth;
  tabwidth_ = tabwidth < 0 ? 0 : tabwidth;
  padding_ = padding < 0 ? 0 : padding;
  padchar_ = padchar;
  // Tab padding can only align left.
  if (padchar == '\t') flags &= ~static_cast<unsigned>(kAlignRight);
  flags_ = flags;
  Reset();
}

void TabWriter::Reset() {
  text_.clear();
  text_.emplace_back();
  pos_ = 0;
  cell_ = Cell();
  endChar_ = 0;
  cells_.clear();
  lineStart_.clear();
  widths_.clear();
  AddLine();
}

void TabWriter::AddLine() { lineStart_.push_back(cells_.size()); }

TabWriter::Line TabWriter::LineAt(std::size_t i) const {
  std::size_t end = i + 1 < lineStart_.size() ? lineStart_[i + 1] : cells_.size();
  return Line{cells_.begin() + static_cast<std::ptrdiff_t>(lineStart_[i]), end - lineStart_[i]};
}

void TabWriter::Append(std::string_view text) {
  std::string* block = &text_.back();
  if (block->capacity() - block->size() < text.size()) {
    // A new block, which the open cell moves to.
    const std::size_t open = cell_.size;
    std::string next;
    next.reserve(std::max(2 * (open + text.size()), std::min(kTextBlock, 2 * block->capacity())));
    next.append(*block, block->size() - open, open);
    block->resize(block->size() - open);
    pos_ -= block->size();
    text_.push_back(std::move(next));
    block = &text_.back();
  }
  block->append(text);
  cell_.size += text.size();
}

void TabWriter::UpdateWidth() {
  cell_.width += static_cast<long>(utf8::RuneCount(std::string_view(text_.back()).substr(pos_)));
  pos_ = text_.back().size();
}

void TabWriter::StartEscape(char ch) {
  switch (ch) {
    case kEscape: endChar_ = kEscape; break;
    case '<': endChar_ = '>'; break;
    case '&': endChar_ = ';'; break;
    default: break;
  }
}

void TabWriter::EndEscape() {
  switch (endChar_) {
    case kEscape:
      UpdateWidth();
      if ((flags_ & kStripEscape) == 0) cell_.width -= 2;  // the escape bytes take no room
      break;
    case ';':
      ++cell_.width;  // an entity is one character
      break;
    default:  // a tag has no width
      break;
  }
  pos_ = text_.back().size();
  endChar_ = 0;
}

std::size_t TabWriter::TerminateCell(bool htab) {
  cell_.htab = htab;
  cells_.push_back(cell_);
  cell_ = Cell();
  return cells_.size() - lineStart_.back();
}

void TabWriter::WritePadding(long textw, long cellw, bool useTabs) {
  if (padchar_ == '\t' || useTabs) {
    if (tabwidth_ == 0) return;  // tabs without width cannot pad
    const long tw = tabwidth_;
    cellw = (cellw + tw - 1) / tw * tw;
    long n = cellw - textw;
    if (n > 0) outbuf_.append(static_cast<std::size_t>((n + tw - 1) / tw), '\t');
    return;
  }
  if (cellw > textw) outbuf_.append(static_cast<std::size_t>(cellw - textw), padchar_);
}

std::string_view TabWriter::TakeText(TextCursor& at, std::size_t n) const {
  if (n == 0) return {};
  while (at.offset == text_[at.block].size()) {
    ++at.block;
    at.offset = 0;
  }
  std::string_view t(text_[at.block].data() + at.offset, n);
  at.offset += n;
  return t;
}

void TabWriter::WriteLines(TextCursor& at, std::size_t line0, std::size_t line1) {
  for (std::size_t i = line0; i < line1; ++i) {
    const Line line = LineAt(i);
    // With kTabIndent, leading empty cells are padded with tabs.
    bool useTabs = (flags_ & kTabIndent) != 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
      const Cell& c = line[j];
      if (j > 0 && (flags_ & kDebug) != 0) outbuf_.push_back('|');
      const bool inColumn = j < widths_.size();
      if (c.size == 0) {
        if (inColumn) WritePadding(c.width, widths_[j], useTabs);
        continue;
      }
      useTabs = false;
      if ((flags_ & kAlignRight) == 0) {
        outbuf_.append(TakeText(at, c.size));
        if (inColumn) WritePadding(c.width, widths_[j], false);
      } else {
        if (inColumn) WritePadding(c.width, widths_[j], false);
        outbuf_.append(TakeText(at, c.size));
      }
    }
    if (i + 1 == LineCount()) {
      // The last buffered line has no line end yet: write the text of the open cell.
      outbuf_.append(TakeText(at, cell_.size));
    } else {
      outbuf_.push_back('\n');
    }
    if (outbuf_.size() >= kOutChunk && out_ != nullptr) {
      out_->Write(outbuf_);
      outbuf_.clear();
    }
  }
}

// Writes lines [line0, line1), whose text starts at `at`, knowing the widths of the
// columns left of column widths_.size(); each block of consecutive lines that have a
// cell in the next column is formatted recursively with that column's width pushed.
void TabWriter::Format(TextCursor& at, std::size_t line0, std::size_t line1) {
  const std::size_t column = widths_.size();
  for (std::size_t cur = line0; cur < line1; ++cur) {
    // The last cell of a line belongs to no column.
    if (column + 1 >= LineAt(cur).size()) continue;
    WriteLines(at, line0, cur);
    line0 = cur;
    int width = minwidth_;
    bool discardable = true;  // every cell of the block is empty and was not ended by a tab
    for (; cur < line1; ++cur) {
      const Line line = LineAt(cur);
      if (column + 1 >= line.size()) break;
      const Cell& c = line[column];
      int w = static_cast<int>(c.width) + padding_;
      if (w > width) width = w;
      if (c.width > 0 || c.htab) discardable = false;
    }
    if (discardable && (flags_ & kDiscardEmptyColumns) != 0) width = 0;
    widths_.push_back(width);
    Format(at, line0, cur);
    widths_.pop_back();
    // The line that ended the block has no cell in this column: the increment may
    // pass over it.
    line0 = cur;
  }
  WriteLines(at, line0, line1);
}

void TabWriter::Write(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (endChar_ == 0) {
      switch (ch) {
        case '\t':
        case '\v':
        case '\n':
        case '\f': {
          Append(s.substr(n, i - n));
          UpdateWidth();
          n = i + 1;
          std::size_t ncells = TerminateCell(ch == '\t');
          if (ch == '\n' || ch == '\f') {
            AddLine();
            // A line of one cell takes part in no column, so everything before it can
            // go out now; a form feed always flushes.
            if (ch == '\f' || ncells == 1) {
              FlushInternal();
              if (ch == '\f' && (flags_ & kDebug) != 0) outbuf_.append("---\n");
            }
          }
          break;
        }
        case kEscape:
          Append(s.substr(n, i - n));
          UpdateWidth();
          n = i;
          if ((flags_ & kStripEscape) != 0) ++n;
          StartEscape(kEscape);
          break;
        case '<':
        case '&':
          if ((flags_ & kFilterHTML) != 0) {
            Append(s.substr(n, i - n));
            UpdateWidth();
            n = i;
            StartEscape(ch);
          }
          break;
        default:
          break;
      }
    } else if (ch == endChar_) {
      std::size_t j = i + 1;
      if (ch == kEscape && (flags_ & kStripEscape) != 0) j = i;
      Append(s.substr(n, j - n));
      n = i + 1;
      EndEscape();
    }
  }
  Append(s.substr(n));
  if (!outbuf_.empty() && out_ != nullptr) {
    out_->Write(outbuf_);
  }
  outbuf_.clear();
}

void TabWriter::FlushInternal() {
  if (cell_.size > 0) {
    // An escape still open at the end counts as closed.
    if (endChar_ != 0) EndEscape();
    TerminateCell(false);
  }
  TextCursor at;
  Format(at, 0, LineCount());
  Reset();
}

void TabWriter::Flush() {
  FlushInternal();
  if (!outbuf_.empty() && out_ != nullptr) out_->Write(outbuf_);
  outbuf_.clear();
}

}  // namespace base
