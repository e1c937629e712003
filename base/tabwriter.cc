#include "base/tabwriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace base {
namespace {

bool SpecialByte(unsigned char c, bool html) {
  return (c >= '\t' && c <= '\f') || c == 0xFF || (html && (c == '<' || c == '&'));
}

// Index of the first byte of p[i..n) that ends a cell or starts escaped text: tab, line
// feed, vertical tab, form feed, kEscape, and with html '<' and '&'; or n. Sets *high
// when a byte of 0x80 and up may lie before it.
std::size_t FindSpecial(const char* p, std::size_t i, std::size_t n, bool html, bool* high) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // '\t' to '\f' are 9 to 12: v - 9 <= 3 unsigned, that is min(v - 9, 3) == v - 9.
    __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(3)), d),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF))));
    if (html) {
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    }
    if (_mm_movemask_epi8(v) != 0) *high = true;
    if (int bits = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(bits));
  }
  if (i < n && n >= 16) {
    // The tail as the last 16 bytes, shifted past those already tested.
    const int shift = static_cast<int>(16 - (n - i));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(3)), d),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF))));
    if (html) {
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    }
    if ((_mm_movemask_epi8(v) >> shift) != 0) *high = true;
    int bits = _mm_movemask_epi8(m) >> shift;
    return bits ? i + static_cast<std::size_t>(__builtin_ctz(bits)) : n;
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (SpecialByte(c, html)) return i;
    if (c >= 0x80) *high = true;
  }
  return n;
}

inline std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline std::uint32_t Load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

#if defined(__SSE2__)
// The lanes of v that end a cell or start escaped text: '\t' to '\f' (9 to 12, that is
// v - 9 <= 3 unsigned) and kEscape.
inline __m128i SpecialLanes(__m128i v) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(3)), d),
                      _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF))));
}

// The bytes of a text shorter than 16 in one vector, some twice (by overlapping loads),
// zero bytes (which are plain) for the rest.
inline __m128i LoadShort(const char* p, std::size_t n) {
  if (n >= 8) return _mm_set_epi64x(static_cast<long long>(Load64(p + n - 8)), static_cast<long long>(Load64(p)));
  if (n >= 4) return _mm_set_epi32(0, 0, static_cast<int>(Load32(p + n - 4)), static_cast<int>(Load32(p)));
  if (n == 0) return _mm_setzero_si128();
  return _mm_set_epi32(0, 0, 0,
                       static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                           static_cast<unsigned char>(p[n - 1]) << 16);
}
#endif

// Whether a cell's text holds no byte that ends a cell or starts escaped text; sets *high
// when it holds bytes of 0x80 and up. Reads every byte once or twice and none beyond the
// cell, 16 at a time, the last piece overlapping the one before.
inline bool PlainCell(std::string_view s, bool* high) {
  const char* p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  __m128i special, all;
  if (n < 16) {
    all = LoadShort(p, n);
    special = SpecialLanes(all);
  } else {
    special = all = _mm_setzero_si128();
    for (std::size_t i = 0;; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::min(i, n - 16)));
      special = _mm_or_si128(special, SpecialLanes(v));
      all = _mm_or_si128(all, v);
      if (i + 16 >= n) break;
    }
  }
  if (_mm_movemask_epi8(all) != 0) *high = true;
  return _mm_movemask_epi8(special) == 0;
#else
  return FindSpecial(p, 0, n, false, high) == n;
#endif
}

// The width of a cell: its code points when it may hold bytes of 0x80 and up.
inline std::size_t Runes(std::string_view cell, bool high) { return high ? utf8::RuneCount(cell) : cell.size(); }

// Copies n bytes without a call for short texts: in overlapping pieces of 16 bytes, or
// of 8 or 4.
inline void CopyText(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
#if defined(__SSE2__)
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
#else
    std::memcpy(to, from, n);
#endif
  } else if (n >= 8) {
    const std::uint64_t a = Load64(from), b = Load64(from + n - 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    const std::uint32_t a = Load32(from), b = Load32(from + n - 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Calls fn with the number of cells of a line as a constant for the usual narrow tables,
// so that the loops over a line's cells unroll, and else as it is.
template <class Fn>
decltype(auto) WithColumns(std::size_t columns, Fn&& fn) {
  switch (columns) {
    case 2:
      return fn(std::integral_constant<std::size_t, 2>{});
    case 3:
      return fn(std::integral_constant<std::size_t, 3>{});
    default:
      return fn(columns);
  }
}

}  // namespace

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
  highBytes_ = false;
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
  return Line{lineStart_[i], end - lineStart_[i]};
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

void TabWriter::AddWidth(long n) {
  // Held in an int, which no cell of a real table comes near: beyond it, it saturates.
  const long w = static_cast<long>(cell_.width) + n;
  cell_.width = static_cast<int>(std::clamp<long>(w, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void TabWriter::UpdateWidth() {
  std::string_view text = std::string_view(text_.back()).substr(pos_);
  AddWidth(static_cast<long>(highBytes_ ? utf8::RuneCount(text) : text.size()));
  highBytes_ = false;
  pos_ = text_.back().size();
}

void TabWriter::StartEscape(char ch) {
  highBytes_ = true;  // escaped text is not scanned
  switch (ch) {
    case kEscape:
      endChar_ = kEscape;
      break;
    case '<':
      endChar_ = '>';
      break;
    case '&':
      endChar_ = ';';
      break;
    default:
      break;
  }
}

void TabWriter::EndEscape() {
  switch (endChar_) {
    case kEscape:
      UpdateWidth();
      if ((flags_ & kStripEscape) == 0) AddWidth(-2);  // the escape bytes take no room
      break;
    case ';':
      AddWidth(1);  // an entity is one character
      break;
    default:  // a tag has no width
      break;
  }
  pos_ = text_.back().size();
  highBytes_ = false;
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

void TabWriter::EndLine(TextCursor& at, std::size_t i) {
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

void TabWriter::WriteLines(TextCursor& at, std::size_t line0, std::size_t line1) {
  if ((flags_ & (kDebug | kAlignRight | kTabIndent)) == 0 && padchar_ != '\t') {
    // The common layout: each cell's text, then spaces up to its column's width.
    const std::size_t columns = widths_.size();
    for (std::size_t i = line0; i < line1; ++i) {
      const Line line = LineAt(i);
      for (std::size_t j = 0; j < line.size(); ++j) {
        const Cell& c = cells_[line.first + j];
        outbuf_.append(TakeText(at, c.size));
        if (j < columns) {
          const long pad = static_cast<long>(widths_[j]) - c.width;
          if (pad > 0) outbuf_.append(static_cast<std::size_t>(pad), padchar_);
        }
      }
      EndLine(at, i);
    }
    return;
  }
  for (std::size_t i = line0; i < line1; ++i) {
    const Line line = LineAt(i);
    // With kTabIndent, leading empty cells are padded with tabs.
    bool useTabs = (flags_ & kTabIndent) != 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
      const Cell& c = cells_[line.first + j];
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
    EndLine(at, i);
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
      const Cell& c = cells_[line.first + column];
      const long w = static_cast<long>(c.width) + padding_;
      if (w > width) width = static_cast<int>(std::min<long>(w, std::numeric_limits<int>::max()));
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
  const bool html = (flags_ & kFilterHTML) != 0;
  std::size_t n = 0;  // the first byte not yet appended
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (endChar_ == 0) {
      i = FindSpecial(s.data(), i, s.size(), html, &highBytes_);
      if (i == s.size()) break;
      const char ch = s[i];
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
        default:  // '<' or '&', with kFilterHTML
          Append(s.substr(n, i - n));
          UpdateWidth();
          n = i;
          StartEscape(ch);
          break;
      }
    } else {
      const void* end = std::memchr(s.data() + i, endChar_, s.size() - i);
      if (end == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(end) - s.data());
      std::size_t j = i + 1;
      if (endChar_ == kEscape && (flags_ & kStripEscape) != 0) j = i;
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

TableLayout::TableLayout(int minwidth, int padding, char padchar)
    : minwidth_(minwidth < 0 ? 0 : minwidth), padding_(padding < 0 ? 0 : padding) {
  blanks_.fill(padchar);
}

bool TableLayout::Measure(std::span<const std::string_view> cells) { return MeasureLines(cells, 1); }

bool TableLayout::MeasureLines(std::span<const std::string_view> cells, std::size_t lines) {
  if (lines == 0) return cells.empty();
  const std::size_t columns = cells.size() / lines;
  if (columns * lines != cells.size() || (measured_ && columns != cells_)) return false;
  bool high = false;
  for (std::string_view c : cells) {
    if (!PlainCell(c, &high)) return false;
  }
  if (!measured_) {
    measured_ = true;
    cells_ = columns;
    widths_.assign(cells_ > 0 ? cells_ - 1 : 0, minwidth_);
  }
  highBytes_ = highBytes_ || high;
  // Widths as the writer keeps them: code points in an int, saturating.
  WithColumns(columns, [&](auto columns) {
    const std::size_t inner = columns > 0 ? columns - 1 : 0;  // widths_.size()
    int* const widths = widths_.data();
    for (const std::string_view* line = cells.data(); line != cells.data() + cells.size(); line += columns) {
      for (std::size_t j = 0; j < inner; ++j) {
        const long w = std::min<long>(std::min<long>(Runes(line[j], high), kMaxWidth) + padding_, kMaxWidth);
        if (w > widths[j]) widths[j] = static_cast<int>(w);
      }
    }
  });
  return true;
}

void TableLayout::AppendLine(std::string& out, std::span<const std::string_view> cells) const {
  AppendLines(out, cells, 1, std::numeric_limits<std::size_t>::max());
}

std::size_t TableLayout::AppendLines(std::string& out, std::span<const std::string_view> cells, std::size_t lines,
                                     std::size_t limit) const {
  std::size_t end = out.size();
  const std::size_t n = WriteLines(out, &end, cells, lines, limit);
  out.resize(end);
  return n;
}

std::size_t TableLayout::WriteLines(std::string& out, std::size_t* end, std::span<const std::string_view> cells,
                                    std::size_t lines, std::size_t limit) const {
  const std::size_t columns = lines > 0 ? cells.size() / lines : 0;
  // Copies of what the loops read, which writes through a char pointer could alias.
  const int* const widths = widths_.data();
  const bool high = highBytes_;
  const std::array<char, 16> blanks = blanks_;
  auto padding = [&](std::size_t j, std::string_view cell) {
    const long pad = static_cast<long>(widths[j]) - std::min<long>(Runes(cell, high), kMaxWidth);
    return pad > 0 ? static_cast<std::size_t>(pad) : 0;
  };
  // The lines' size first, then their bytes in place. The padding is written in whole
  // pieces of blanks, which the text after it overwrites, so the room has one to spare.
  auto append = [&](auto columns, std::size_t inner) {
    const std::size_t start = *end;
    std::size_t size = 0, n = 0;
    for (const std::string_view* line = cells.data(); n < lines && start + size < limit; ++n, line += columns) {
      size += 1;
      for (std::size_t j = 0; j < columns; ++j) size += line[j].size() + (j < inner ? padding(j, line[j]) : 0);
    }
    if (n == 0) return n;
    if (out.size() < start + size + blanks.size()) out.resize(start + size + blanks.size());
    char* p = out.data() + start;
    const std::string_view* line = cells.data();
    for (std::size_t i = 0; i < n; ++i, line += columns) {
      for (std::size_t j = 0; j < columns; ++j) {
        const std::string_view cell = line[j];
        CopyText(p, cell.data(), cell.size());
        p += cell.size();
        if (j < inner) {
          const std::size_t pad = padding(j, cell);
          for (std::size_t k = 0; k < pad; k += blanks.size()) std::memcpy(p + k, blanks.data(), blanks.size());
          p += pad;
        }
      }
      *p++ = '\n';
    }
    *end = start + size;
    return n;
  };
  const std::size_t inner = std::min(widths_.size(), columns);
  if (inner + 1 != columns) return append(columns, inner);
  // Measured lines: all but the last cell padded.
  return WithColumns(columns, [&](auto columns) { return append(columns, columns - 1); });
}

void TabWriter::Flush() {
  FlushInternal();
  if (!outbuf_.empty() && out_ != nullptr) out_->Write(outbuf_);
  outbuf_.clear();
}

}  // namespace base
