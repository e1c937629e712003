/*
 * Renders values for the command-line printers: printf-style cell formats are parsed and applied
 * to scalars, JSON text is turned into sorted block YAML, and the text, json and yaml PrintFlusher
 * implementations write their output. The text printer keeps one open table in a TabWriter, tagged
 * by the row type's PrintOps address in tt_. A record or map of another type closes that table and
 * starts a new header, a line closes it, and Flush writes it out. PrintTable of records first
 * tries writeWholeTable, which measures every cell and then writes aligned text in chunks. When
 * that is not possible, it falls back to printing row by row. Format picks the printer by exact
 * name.
 */
#include "cli/printer/printer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "base/quote.h"
#include "base/strconv.h"
#include "base/utf8.h"
#include "cli/function.h"
#include "cli/names.h"

namespace cli::printer {

namespace detail {

// Literal text goes to before until the first verb and to after once one is seen. "%%" adds a
// single '%'. A format ending after '%' and its modifiers gets "%!(NOVERB)", and each later verb
// is rendered as missing. Example: "a%db%s" gives before "a", verb d, after "b%!s(MISSING)".
CellFormat CellFormat::Parse(std::string_view f) {
  CellFormat c;
  auto text = [&]() -> std::string& { return c.hasVerb ? c.after : c.before; };
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      text().push_back(f[i++]);
      continue;
    }
    ++i;
    if (i < f.size() && f[i] == '%') {
      text().push_back(f[i++]);
      continue;
    }
    PrintfVerb v;
    i = static_cast<std::size_t>(v.ParseModifiers(f.begin() + static_cast<std::ptrdiff_t>(i), f.end()) - f.begin());
    if (i >= f.size()) {
      text().append("%!(NOVERB)");
      break;
    }
    // The verb is read as a whole UTF-8 rune, so a multibyte verb consumes all of its bytes.
    auto d = base::utf8::DecodeRune(f.substr(i));
    i += d.size;
    v.verb = d.rune;
    if (c.hasVerb) {
      c.after.append("%!").append(v.Letter()).append("(MISSING)");
    } else {
      c.hasVerb = true;
      c.verb = v;
    }
  }
  // Cached so that per-cell code checks a field instead of recomputing.
  c.plain = c.plainV();
  return c;
}

// Width counts runes, not bytes, and longer text is never cut. Example: "ab" at width 5 gives "
// ab", or "ab   " with the minus flag.
void appendPadded(std::string& out, std::string_view s, const PrintfVerb& v) {
  if (v.width <= 0) {
    out.append(s);
    return;
  }
  std::size_t n = base::utf8::RuneCount(s);
  std::size_t pad = v.width > 0 && static_cast<std::size_t>(v.width) > n ? v.width - n : 0;
  if (!v.minus) out.append(pad, ' ');
  out.append(s);
  if (v.minus) out.append(pad, ' ');
}

void appendBadVerb(std::string& out, const PrintfVerb& v, std::string_view type, std::string_view text) {
  out.append("%!").append(v.Letter()).append("(").append(type).append("=").append(text).append(")");
}

namespace {

// sign, then digits, padded with zeros after the sign when asked for.
void appendNumber(std::string& out, std::string_view sign, std::string_view digits, const PrintfVerb& v, bool zeroOK) {
  // Zero padding goes between the sign (and prefix) and the digits. Example: sign "-", digits
  // "42", "%06d" gives "-00042". A minus flag or zeroOK false falls back to blank padding.
  std::size_t n = sign.size() + digits.size();
  if (v.zero && zeroOK && !v.minus && v.width > 0 && static_cast<std::size_t>(v.width) > n) {
    out.append(sign).append(v.width - n, '0').append(digits);
    return;
  }
  std::string s(sign);
  s.append(digits);
  appendPadded(out, s, v);
}

// Digits are built least significant first and reversed, so zeros appended for precision become
// leading zeros. Example: 7 under "%.4d" gives "0007", and -255 under "%#x" gives "-0xff". Zero
// with precision 0 prints no digits. A precision also disables zero padding.
void appendInteger(std::string& out, bool negative, std::uint64_t m, const PrintfVerb& v, std::string_view type) {
  int base = 10;
  const char* prefix = "";
  const char* digitsOf = "0123456789abcdefx";
  switch (v.verb) {
    case 'v':
    case 'd':
      break;
    case 'b':
      base = 2, prefix = v.sharp ? "0b" : "";
      break;
    case 'o':
      base = 8, prefix = v.sharp ? "0" : "";
      break;
    case 'O':
      base = 8, prefix = "0o";
      break;
    case 'x':
      base = 16, prefix = v.sharp ? "0x" : "";
      break;
    case 'X':
      base = 16, prefix = v.sharp ? "0X" : "", digitsOf = "0123456789ABCDEFX";
      break;
    case 'c': {
      std::string s;
      base::utf8::AppendRune(s,
                             negative || m > base::utf8::kMaxRune ? base::utf8::kRuneError : static_cast<char32_t>(m));
      return appendPadded(out, s, v);
    }
    case 'U': {
      std::string s = fmt::format("U+{:04X}", m);
      if (negative) s = fmt::format("U+-{:04X}", m);
      return appendPadded(out, s, v);
    }
    default:
      return appendBadVerb(out, v, type, negative ? "-" + std::to_string(m) : std::to_string(m));
  }
  std::string digits;
  for (std::uint64_t x = m; x != 0; x /= base) digits.push_back(digitsOf[x % base]);
  // Zero is the only value for which the loop yields no digits.
  if (m == 0 && v.precision != 0) digits = "0";
  if (v.precision > 0 && digits.size() < static_cast<std::size_t>(v.precision))
    digits.append(v.precision - digits.size(), '0');
  std::reverse(digits.begin(), digits.end());
  std::string sign = negative ? "-" : v.plus ? "+" : v.space ? " " : "";
  sign.append(prefix);
  appendNumber(out, sign, digits, v, v.precision < 0);
}

}  // namespace

// Precision truncates to that many runes before the verb applies. Example: "%.2s" of "héllo" gives
// "hé".
void appendString(std::string& out, std::string_view s, const PrintfVerb& v, std::string_view type) {
  if (v.precision >= 0) {
    std::size_t i = 0;
    for (int k = 0; k < v.precision && i < s.size(); ++k) i += base::utf8::DecodeRune(s.substr(i)).size;
    s = s.substr(0, i);
  }
  switch (v.verb) {
    case 'v':
    case 's':
      return appendPadded(out, s, v);
    case 'q':
      return appendPadded(out, base::Quote(s), v);
    case 'x':
    case 'X': {
      std::string hex;
      const char* digits = v.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      for (unsigned char c : s) hex.append({digits[c >> 4], digits[c & 15]});
      return appendPadded(out, hex, v);
    }
    default:
      return appendBadVerb(out, v, type, s);
  }
}

void appendBool(std::string& out, bool b, const PrintfVerb& v, std::string_view type) {
  if (v.verb == 'v' || v.verb == 't') return appendPadded(out, b ? "true" : "false", v);
  appendBadVerb(out, v, type, b ? "true" : "false");
}

void appendInt(std::string& out, std::int64_t i, const PrintfVerb& v, std::string_view type) {
  // The magnitude is taken by unsigned negation, so the most negative int64 gives 2^63 without
  // overflow.
  std::uint64_t m = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  appendInteger(out, i < 0, m, v, type);
}

void appendUint(std::string& out, std::uint64_t u, const PrintfVerb& v, std::string_view type) {
  appendInteger(out, false, u, v, type);
}

// %v and %g use the shortest exact text unless a precision is given, while %e and %f default to 6
// digits. The sign is split off so that zero padding follows it, and non-finite values pad with
// blanks. Example: -3.14159 under "%08.2f" gives "-0003.14".
void appendFloat(std::string& out, double f, int bits, const PrintfVerb& v, std::string_view type) {
  char notation = 0;
  int prec = v.precision;
  switch (v.verb) {
    case 'v':
    case 'g':
    case 'G':
      notation = v.verb == 'G' ? 'G' : 'g';
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
      notation = v.verb == 'F' ? 'f' : static_cast<char>(v.verb);
      if (prec < 0) prec = 6;
      break;
    default:
      return appendBadVerb(out, v, type, base::FormatFloat(f, 'g', -1, bits));
  }
  std::string s = base::FormatFloat(f, notation, prec, bits);
  std::string_view digits = s, sign;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    sign = digits.substr(0, 1);
    digits.remove_prefix(1);
  } else if (v.plus) {
    sign = "+";
  } else if (v.space) {
    sign = " ";
  }
  appendNumber(out, sign, digits, v, std::isfinite(f));
}

namespace {

bool isYAMLNumber(std::string_view s) {
  if (base::ParseFloat(s, 64).ok() || base::ParseInt(s, 0, 64).ok() || base::ParseUint(s, 0, 64).ok()) return true;
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  for (std::string_view special : {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"}) {
    if (t == special) return true;
  }
  // sexagesimal numbers such as 1:20
  bool digit = false, colon = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == ':' && digit) {
      colon = true;
    } else if (c != '_' && c != '.') {
      return false;
    }
  }
  return colon;
}

// Whether a plain scalar of this text would read as something other than a string.
bool readsAsOtherThanText(std::string_view s) {
  // YAML 1.1 null, boolean and merge-key words that must be quoted to stay strings.
  static constexpr std::string_view kWords[] = {
      "",    "~",   "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "y",   "Y",   "yes",
      "Yes", "YES", "n",    "N",    "no",   "No",   "NO",   "on",   "On",    "ON",    "off",   "Off", "OFF", "<<"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  return isYAMLNumber(s);
}

void appendYAMLText(std::string& out, const std::string& s) {
  YAML::Emitter e;
  // Forcing double quotes for these keeps the text a string when read back; other texts are left
  // to the emitter.
  if (s.find('\n') != std::string::npos || readsAsOtherThanText(s)) e << YAML::DoubleQuoted;
  e << s;
  out.append(e.c_str(), e.size());
}

// JSON numbers as a decoder into plain values would give them back: integers as they
// are, other numbers as the shortest text of their 64-bit float.
void appendYAMLNumber(std::string& out, const std::string& s) {
  // Integers that fit 64 bits stay as written. Other numbers go through a 64-bit float, where a
  // range error still yields a value: "1e400" becomes ".inf" and "1.50" becomes "1.5".
  if (base::ParseInt(s, 10, 64).ok() || base::ParseUint(s, 10, 64).ok()) {
    out.append(s);
    return;
  }
  auto [f, err] = base::ParseFloat(s, 64);
  if (err && !err.Is(base::ErrRange())) {
    out.append(s);
    return;
  }
  if (std::isinf(f)) {
    out.append(f > 0 ? ".inf" : "-.inf");
    return;
  }
  out.append(base::FormatFloat(f, 'g', -1, 64));
}

// Empty maps and lists count as inline, so they print as {} and [] after the key.
bool isEmptyOrScalar(const YAML::Node& n) { return !(n.IsMap() || n.IsSequence()) || n.size() == 0; }

void appendYAMLInline(std::string& out, const YAML::Node& n) {
  if (n.IsMap()) {
    out.append("{}");
  } else if (n.IsSequence()) {
    out.append("[]");
  } else if (!n.IsScalar()) {
    out.append("null");
  } else if (n.Tag() == "!") {
    appendYAMLText(out, n.Scalar());  // a JSON string
  } else if (n.Scalar() == "true" || n.Scalar() == "false") {
    out.append(n.Scalar());
  } else {
    appendYAMLNumber(out, n.Scalar());
  }
}

void newlineAt(std::string& out, int column) {
  out.push_back('\n');
  out.append(column, ' ');
}

constexpr int kYAMLIndent = 4;

// Writes node n starting at the current position, which is at the given column; its
// later lines start at that column.
void appendYAMLBlock(std::string& out, const YAML::Node& n, int column) {
  if (isEmptyOrScalar(n)) return appendYAMLInline(out, n);
  if (n.IsMap()) {
    // Nodes are only ever constructed here, never assigned: assigning a YAML::Node
    // rewrites the node it refers to.
    std::vector<YAML::Node> values;
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (auto it = n.begin(); it != n.end(); ++it) {
      keys.emplace_back(it->first.Scalar(), values.size());
      values.push_back(it->second);
    }
    // A stable sort keeps duplicate keys in input order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) newlineAt(out, column);
      appendYAMLText(out, keys[i].first);
      out.push_back(':');
      const YAML::Node& value = values[keys[i].second];
      if (isEmptyOrScalar(value)) {
        out.push_back(' ');
        appendYAMLInline(out, value);
      } else {
        newlineAt(out, column + kYAMLIndent);
        appendYAMLBlock(out, value, column + kYAMLIndent);
      }
    }
    return;
  }
  bool first = true;
  for (const auto& item : n) {
    if (!first) newlineAt(out, column);
    first = false;
    out.append("- ");
    // Nested content starts right after "- ", so its later lines are indented two more columns.
    appendYAMLBlock(out, item, column + 2);
  }
}

}  // namespace

// Text that fails to parse becomes a null document, printed as "null" and a line end.
void appendYAMLDocument(std::string& out, std::string_view json) {
  YAML::Node n;
  try {
    n = YAML::Load(std::string(json));
  } catch (const YAML::Exception&) {
    n = YAML::Node();
  }
  if (json.empty()) n = YAML::Node();
  appendYAMLBlock(out, n, 0);
  out.push_back('\n');
}

}  // namespace detail

// The default path: each row goes through the virtual print, then Flush.
void PrintFlusher::printTable(detail::TableValue t) {
  for (std::size_t i = 0; i < t.size; ++i) t.print(t.rows, i, this);
  Flush();
}

std::string normalizeColumnName(std::string_view name) {
  std::string s = upper(snakecase(name));
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// Any open table is written first. These TabWriter settings are the ones writeWholeTable's layout
// mirrors.
void textFormat::reset(const detail::PrintOps* type) {
  closeTable();
  tw_.Init(w_, 0, 4, 2, ' ', base::TabWriter::kDiscardEmptyColumns);
  tt_ = type;
}

void textFormat::closeTable() {
  // Nothing to write when no table is open.
  if (tt_ == nullptr) return;
  tw_.Flush();
  tt_ = nullptr;
}

void textFormat::print(detail::PrintValue v) {
  using detail::PrintKind;
  switch (v.ops->kind) {
    case PrintKind::kList:
      // Each element goes through Print, so elements may open, join or close tables of their own.
      v.ops->each(v.value, this);
      return;
    case PrintKind::kRecord:
      // The header is written only when this row type differs from the open table's.
      if (tt_ != v.ops) {
        reset(v.ops);
        tw_.Write(*v.ops->header());
      }
      buf_.clear();
      v.ops->row(v.value, &buf_);
      tw_.Write(buf_);
      return;
    case PrintKind::kMap:
      buf_.clear();
      // The header comes from the keys of the map that opens the table; later maps of the same
      // type add only their rows.
      if (tt_ != v.ops) {
        reset(v.ops);
        std::string header;
        v.ops->mapRow(v.value, &header, &buf_);
        tw_.Write(header);
      } else {
        v.ops->mapRow(v.value, nullptr, &buf_);
      }
      tw_.Write(buf_);
      return;
    case PrintKind::kLine:
      // The open table goes out first, so the line follows its aligned rows; the line itself
      // bypasses the TabWriter.
      closeTable();
      buf_.clear();
      v.ops->line(v.value, &buf_);
      buf_.push_back('\n');
      w_->Write(buf_);
      return;
  }
}

void textFormat::printTable(detail::TableValue t) {
  // Rows that join an open table of their type, or that are no records, go the usual way.
  if (t.size == 0 || t.ops->kind != detail::PrintKind::kRecord || tt_ == t.ops || !writeWholeTable(t)) {
    PrintFlusher::printTable(t);
    return;
  }
  // Success leaves no table open, so only the output needs flushing, as Flush would do.
  w_->Flush();
}

bool textFormat::writeWholeTable(const detail::TableValue& t) {
  // The settings of reset().
  base::TableLayout layout(0, 2, ' ');
  std::vector<std::string_view> header;
  std::string_view names = *t.ops->header();
  // The header ends in a line end, which is dropped before splitting on tabs.
  names.remove_suffix(1);  // the line end
  for (std::size_t from = 0;;) {
    std::size_t tab = names.find('\t', from);
    header.push_back(names.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  // The rows go through in batches. Cells that are views of the rows' own texts are made
  // again to write them, and never held for the whole table. Batches whose cells had to
  // be formatted are kept from measuring to writing, as long as they take little room:
  // formatting them again would cost more than the rest of the layout.
  constexpr std::size_t kBatch = 256, kKeptRoom = std::size_t{8} << 20;
  detail::RowCells cells;
  std::vector<detail::RowCells> kept;
  std::size_t keptRoom = 0;
  bool keeping = true;
  // Measuring fails before anything is written, leaving any open table untouched for the fallback.
  if (!layout.Measure(header)) return false;
  for (std::size_t first = 0; first < t.size; first += kBatch) {
    const std::size_t n = std::min(kBatch, t.size - first);
    t.cells(t.rows, first, n, &cells);
    const std::span<const std::string_view> texts = cells.texts();
    if (!layout.MeasureLines(texts, n)) return false;
    if (!keeping) continue;
    // Counts the formatted bytes plus the array of views.
    keptRoom += cells.scratch().size() + texts.size() * sizeof(std::string_view);
    // A batch with nothing formatted is cheap to make again, and passing the limit stops keeping
    // altogether. Either way all batches are rebuilt in the second pass.
    if (cells.scratch().empty() || keptRoom > kKeptRoom) {
      keeping = false;
      kept.clear();
      continue;
    }
    // Only batches that had formatted cells are kept; cells starts over empty for the next batch.
    kept.push_back(std::exchange(cells, detail::RowCells()));
  }
  // As reset() would on the first row: the open table of another type goes out first.
  closeTable();
  // The text goes out in pieces of the column writer's size.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string out;
  out.reserve(kChunk + 1024);
  layout.AppendLine(out, header);
  std::size_t end = out.size();  // of the text in out; the rest is room
  for (std::size_t first = 0, batch = 0; first < t.size; first += kBatch, ++batch) {
    const std::size_t n = std::min(kBatch, t.size - first);
    if (!keeping) t.cells(t.rows, first, n, &cells);
    // Kept batches rebuild their views from their own scratch, which moved with them. Example: 600
    // rows give batches of 256, 256 and 88.
    const std::span<const std::string_view> texts = keeping ? kept[batch].texts() : cells.texts();
    const std::size_t columns = texts.size() / n;
    for (std::size_t done = 0; done < n;) {
      // WriteLines fills out from end and returns how many rows it wrote. A full chunk is written
      // and end goes back to 0, which reuses out's room.
      done += layout.WriteLines(out, &end, texts.subspan(done * columns), n - done, kChunk);
      if (end >= kChunk) {
        w_->Write(std::string_view(out.data(), end));
        end = 0;
      }
    }
  }
  // Writes the last part, shorter than a chunk.
  if (end > 0) w_->Write(std::string_view(out.data(), end));
  return true;
}

void textFormat::Flush() {
  closeTable();
  w_->Flush();
}

void jsonFormat::print(detail::PrintValue v) {
  json_.clear();
  // An error from the JSON codec prints nothing. Otherwise the compact JSON is re-indented by two
  // blanks.
  if (v.ops->json(v.value, &json_)) return;
  out_.clear();
  encoding::json::Indent(&out_, json_, "", "  ");
  out_.push_back('\n');
  w_->Write(out_);
}

void yamlFormat::print(detail::PrintValue v) {
  json_.clear();
  // An error clears the JSON, so the document holds only null.
  if (v.ops->json(v.value, &json_)) json_.clear();
  out_.clear();
  // The counter is never reset, so documents after a Flush still start with "---".
  if (documents_++ > 0) out_.append("---\n");
  detail::appendYAMLDocument(out_, json_);
  w_->Write(out_);
}

base::Result<std::unique_ptr<PrintFlusher>> Format(std::string_view name, base::Writer* output) {
  if (name == "json") return std::unique_ptr<PrintFlusher>(std::make_unique<jsonFormat>(output));
  if (name == "text") return std::unique_ptr<PrintFlusher>(std::make_unique<textFormat>(output));
  if (name == "yaml") return std::unique_ptr<PrintFlusher>(std::make_unique<yamlFormat>(output));
  // Any name other than the three, including names that differ only in case, is a usage error.
  return UsageError(base::Errorf("unsupported output format: {}", base::Quote(name)));
}

}  // namespace cli::printer
