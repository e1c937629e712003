// Printers of command output, chosen by name: "text" tables, "json" and "yaml" documents.
//
//   auto [printer, err] = cli::Format("text", &base::Stdout());  // cli::printer::Format
//   printer->Print(row);     // any value: a record, a map, a list, or anything with a text
//   printer->Flush();        // the open table reaches the output only here
//   printer->PrintTable(rows);  // Print of each of rows[0..rows.size()), then Flush
//   printer->PrintTable(cli::printer::MadeRows(n, [&](std::size_t i) { return row(i); }));
//
// The "text" printer turns a described record (REFL_DESCRIBE) into a table row under a
// header of its column names, a map into a row under a header of its keys, a list into
// its elements one by one, and every other value, or any value with a formatter, a
// String(), an error text or a text or binary hook, into a line of its own. A new table
// with its own header starts whenever the row type changes, after a line and after a
// flush.
//
// Columns are the record's exported fields in declaration order, exported embedded
// records contributing theirs in place. A field's `.json` annotation renames the column
// (the part before the first ",") or drops it ("-"); its `.fmt` annotation is the cell's
// format in the printf notation ("%d", "%.2f", "%-8s"), "%v" by default. A cell of a type
// with its own fmt::formatter (Count, Rate, Duration) passes the verb on as the format
// spec: "%v" -> "{}", "%d" -> "{:d}", "%#v" -> "{:#}", "%+.2v" -> "{:+.2}", "%-5s" ->
// "{:<5s}". Other values follow printf rules: "%v" is the natural text, "%q" quotes, a
// verb that does not fit the type prints "%!d(string=abc)".
//
// A printer, like the writer it writes to, serves one thread at a time.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/hooks.h"
#include "base/io.h"
#include "base/printf_verb.h"
#include "base/refl.h"
#include "base/result.h"
#include "base/tabwriter.h"
#include "base/traits.h"
#include "encoding/json/json.h"

namespace cli::printer {

class PrintFlusher;

// "ValueTooLarge" -> "VALUE TOO LARGE", "queue_key" -> "QUEUE KEY".
std::string normalizeColumnName(std::string_view name);

namespace detail {

using base::PrintfVerb;

// A printf format with one value: literal text around at most one verb that takes it.
struct CellFormat {
  std::string before;
  bool hasVerb = false;
  PrintfVerb verb;
  std::string after;   // further verbs already rendered as "%!d(MISSING)"
  bool plain = false;  // plainV(), kept

  static CellFormat Parse(std::string_view format);
  bool plainV() const { return hasVerb && before.empty() && after.empty() && verb.plainV(); }
};

inline const PrintfVerb kPlainV{};

// Texts of the scalar kinds under a verb, padded to the verb's width.
void appendString(std::string& out, std::string_view s, const PrintfVerb& v, std::string_view type);
void appendBool(std::string& out, bool b, const PrintfVerb& v, std::string_view type);
void appendInt(std::string& out, std::int64_t i, const PrintfVerb& v, std::string_view type);
void appendUint(std::string& out, std::uint64_t u, const PrintfVerb& v, std::string_view type);
void appendFloat(std::string& out, double f, int bits, const PrintfVerb& v, std::string_view type);
void appendPadded(std::string& out, std::string_view s, const PrintfVerb& v);
// "%!d(type=text)".
void appendBadVerb(std::string& out, const PrintfVerb& v, std::string_view type, std::string_view text);

using base::IsStdArray;
using base::PointerLike;

template <class T>
concept StringLike = std::is_convertible_v<const T&, std::string_view>;
template <class T>
concept MapLike = requires(const T& m) {
  typename T::key_type;
  typename T::mapped_type;
  m.begin()->first;
  m.begin()->second;
};
template <class T>
concept RangeLike = requires(const T& r) {
  std::begin(r);
  std::end(r);
};
template <class T>
concept IsError = std::is_same_v<T, base::Error>;
// A class type with its own fmt::formatter (the units, times, durations).
template <class T>
concept HasFormatter = std::is_class_v<T> && !StringLike<T> && !RangeLike<T> && !IsError<T> &&
                       fmt::is_formattable<T>::value;
// Values that print as a line of their own, whatever their kind.
template <class T>
concept OwnText = base::TextMarshaler<T> || base::BinaryMarshaler<T> || HasFormatter<T> || base::Stringer<T> ||
                  IsError<T>;

// A type whose AppendText(out) appends the text that its formatter gives "{}" (the
// units), without the formatting machinery in between.
template <class T>
concept AppendsPlainText = requires(const T& v, std::string& out) { v.AppendText(out); };

template <class T>
void appendValue(std::string& out, const T& v, const PrintfVerb& verb);

template <class T>
void appendFormatted(std::string& out, const T& v, const PrintfVerb& verb) {
  if (verb.plainV()) {
    if constexpr (AppendsPlainText<T>) {
      v.AppendText(out);
    } else {
      fmt::format_to(std::back_inserter(out), "{}", v);
    }
    return;
  }
  std::string spec = verb.FmtSpec();
  if (!spec.empty()) {
    try {
      fmt::vformat_to(std::back_inserter(out), spec, fmt::make_format_args(v));
      return;
    } catch (const fmt::format_error&) {
    }
  }
  std::string text;
  fmt::format_to(std::back_inserter(text), "{}", v);
  appendBadVerb(out, verb, refl::TypeTextOf<T>(), text);
}

// The fields of a described record as printf's "%v" shows them: "{a 1 [x y]}".
template <class T>
void appendRecord(std::string& out, const T& v, const PrintfVerb& verb) {
  out.push_back('{');
  bool first = true;
  refl::ForEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if constexpr (F::kind != refl::FieldKind::kBlank) {
      if (!first) out.push_back(' ');
      first = false;
      appendValue(out, F::get(v), verb);
    }
  });
  out.push_back('}');
}

template <class T>
void appendValue(std::string& out, const T& v, const PrintfVerb& verb) {
  if constexpr (HasFormatter<T>) {
    appendFormatted(out, v, verb);
  } else if constexpr (IsError<T>) {
    appendString(out, v ? v.Text() : std::string("<nil>"), verb, "error");
  } else if constexpr (base::Stringer<T>) {
    appendString(out, std::string(v.String()), verb, refl::TypeTextOf<T>());
  } else if constexpr (base::TextMarshaler<T> || base::BinaryMarshaler<T>) {
    std::string text;
    // A cell shows what the marshaler wrote; a value that cannot say itself prints as
    // far as it got rather than failing the whole listing.
    if constexpr (base::TextMarshaler<T>) {
      base::Ignore(v.MarshalText(&text));
    } else {
      base::Ignore(v.MarshalBinary(&text));
    }
    out.append(text);
  } else if constexpr (StringLike<T>) {
    if constexpr (std::is_pointer_v<T>) {
      if (!v) return appendPadded(out, "<nil>", verb);
    }
    if (verb.plainV()) {
      out.append(std::string_view(v));
      return;
    }
    appendString(out, std::string_view(v), verb, "string");
  } else if constexpr (std::is_same_v<T, bool>) {
    appendBool(out, v, verb, "bool");
  } else if constexpr (std::is_enum_v<T>) {
    appendValue(out, static_cast<std::underlying_type_t<T>>(v), verb);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    appendInt(out, v, verb, refl::TypeTextOf<T>());
  } else if constexpr (std::is_integral_v<T>) {
    appendUint(out, v, verb, refl::TypeTextOf<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    appendFloat(out, static_cast<double>(v), sizeof(T) == 4 ? 32 : 64, verb, refl::TypeTextOf<T>());
  } else if constexpr (std::is_null_pointer_v<T>) {
    appendPadded(out, "<nil>", verb);
  } else if constexpr (PointerLike<T>) {
    if (!v) {
      appendPadded(out, "<nil>", verb);
    } else {
      using P = std::remove_cvref_t<decltype(*v)>;
      if constexpr (refl::Described<P>) out.push_back('&');
      appendValue(out, *v, verb);
    }
  } else if constexpr (refl::Described<T>) {
    appendRecord(out, v, verb);
  } else if constexpr (MapLike<T>) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [key, value] : v) {
      auto& item = items.emplace_back();
      appendValue(item.first, key, verb);
      appendValue(item.second, value, verb);
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.append("map[");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out.push_back(' ');
      out.append(items[i].first).append(":").append(items[i].second);
    }
    out.push_back(']');
  } else if constexpr (RangeLike<T>) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(' ');
      first = false;
      appendValue(out, e, verb);
    }
    out.push_back(']');
  } else {
    appendBadVerb(out, verb, refl::TypeTextOf<T>(), "?");
  }
}

// The text of one table cell or line: a value with a formatter, String() or error text
// under the format; else its text or binary form as it is; else the value under the
// format.
template <class T>
void appendCell(std::string& out, const T& v, const CellFormat& format) {
  if (format.plainV()) {
    appendValue(out, v, kPlainV);
    return;
  }
  if constexpr (!HasFormatter<T> && !IsError<T> && !base::Stringer<T> &&
                (base::TextMarshaler<T> || base::BinaryMarshaler<T>)) {
    appendValue(out, v, kPlainV);
  } else {
    out.append(format.before);
    if (format.hasVerb) {
      appendValue(out, v, format.verb);
    } else {
      out.append("%!(EXTRA ").append(refl::TypeTextOf<T>()).append("=");
      appendValue(out, v, kPlainV);
      out.push_back(')');
    }
    out.append(format.after);
  }
}

// Calls fn(name, fmt annotation, const V* value) for each column of record type T, in
// order; value is null where obj is (for the header) or behind a null embedded pointer.
template <class T, class Fn>
void forEachColumn(const T* obj, Fn&& fn) {
  refl::ForEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if constexpr (F::kind == refl::FieldKind::kField) {
      if (!f.exported()) return;
      std::string_view name = f.name;
      if (auto tag = refl::Tag(f.tags.json)) {
        name = tag->substr(0, tag->find(','));
        if (name == "-") return;
      }
      fn(name, f.tags.fmt, obj ? &F::get(*obj) : nullptr);
    } else if constexpr (F::kind == refl::FieldKind::kEmbedBase || F::kind == refl::FieldKind::kEmbedMember) {
      if (!f.exported()) return;
      using R = typename F::record;
      const R* inner = nullptr;
      if (obj) {
        if constexpr (F::kind == refl::FieldKind::kEmbedMember && F::pointer) {
          const auto& p = F::get(*obj);
          inner = p ? &*p : nullptr;
        } else {
          inner = &F::get(*obj);
        }
      }
      forEachColumn<R>(inner, fn);
    }
  });
}

struct RecordLayout {
  std::string header;               // column names separated by tabs, then a line end
  std::vector<CellFormat> formats;  // one per column
  bool allPlain = false;            // every format is plainV()
};

// Computed once per row type.
template <class T>
const RecordLayout& layoutOf() {
  static const RecordLayout layout = [] {
    RecordLayout l;
    forEachColumn<T>(nullptr, [&](std::string_view name, const char* format, const auto*) {
      if (!l.formats.empty()) l.header.push_back('\t');
      l.header.append(normalizeColumnName(name));
      l.formats.push_back(CellFormat::Parse(format ? format : "%v"));
    });
    l.header.push_back('\n');
    l.allPlain = std::all_of(l.formats.begin(), l.formats.end(), [](const CellFormat& f) { return f.plain; });
    return l;
  }();
  return layout;
}

template <class T>
void appendRow(std::string& out, const T& v) {
  const RecordLayout& layout = layoutOf<T>();
  std::size_t i = 0;
  forEachColumn<T>(&v, [&](std::string_view, const char*, const auto* value) {
    if (i > 0) out.push_back('\t');
    if (value) appendCell(out, *value, layout.formats[i]);
    ++i;
  });
  out.push_back('\n');
}

// Header (when asked for) and row of a map: its keys in ascending byte order of their
// texts, and its values in that order.
template <class M>
void appendMapRow(const M& m, std::string* header, std::string* row) {
  std::vector<std::pair<std::string, const typename M::mapped_type*>> items;
  items.reserve(m.size());
  for (const auto& [key, value] : m) {
    auto& item = items.emplace_back(std::string(), &value);
    appendValue(item.first, key, kPlainV);
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (header) {
      if (i > 0) header->push_back('\t');
      header->append(normalizeColumnName(items[i].first));
    }
    if (i > 0) row->push_back('\t');
    appendValue(*row, *items[i].second, kPlainV);
  }
  if (header) header->push_back('\n');
  row->push_back('\n');
}

enum class PrintKind { kLine, kRecord, kMap, kList };

// What a printer needs of one value type; one constant table per type, whose address is
// also the type's identity.
struct PrintOps {
  PrintKind kind;
  void (*line)(const void* v, std::string* out);
  const std::string* (*header)();
  void (*row)(const void* v, std::string* out);
  void (*mapRow)(const void* v, std::string* header, std::string* row);
  void (*each)(const void* v, PrintFlusher* printer);
  base::Error (*json)(const void* v, std::string* out);
};

template <class T>
constexpr PrintKind kindOf() {
  if constexpr (OwnText<T> || StringLike<T> || std::is_arithmetic_v<T> || std::is_enum_v<T> || PointerLike<T> ||
                IsStdArray<T>::value || std::is_null_pointer_v<T>) {
    return PrintKind::kLine;
  } else if constexpr (refl::Described<T>) {
    return PrintKind::kRecord;
  } else if constexpr (MapLike<T>) {
    return PrintKind::kMap;
  } else if constexpr (RangeLike<T>) {
    return PrintKind::kList;
  } else {
    return PrintKind::kLine;
  }
}

template <class T>
void printLine(const void* v, std::string* out) {
  appendValue(*out, *static_cast<const T*>(v), kPlainV);
}

template <class T>
const std::string* printHeader() {
  if constexpr (kindOf<T>() == PrintKind::kRecord) return &layoutOf<T>().header;
  return nullptr;
}

template <class T>
void printRow(const void* v, std::string* out) {
  if constexpr (kindOf<T>() == PrintKind::kRecord) appendRow(*out, *static_cast<const T*>(v));
}

template <class T>
void printMapRow(const void* v, std::string* header, std::string* row) {
  if constexpr (kindOf<T>() == PrintKind::kMap) appendMapRow(*static_cast<const T*>(v), header, row);
}

template <class T>
void printEach(const void* v, PrintFlusher* printer);

template <class T>
base::Error printJSON(const void* v, std::string* out);

template <class T>
inline constexpr PrintOps kPrintOps{kindOf<T>(),     &printLine<T>, &printHeader<T>, &printRow<T>,
                                    &printMapRow<T>, &printEach<T>, &printJSON<T>};

struct PrintValue {
  const void* value;
  const PrintOps* ops;
};

// The cell texts of table rows, one row after another, as appendRow would join them:
// views of the rows' own texts where a cell is such a text under "%v", the other cells
// formatted into scratch.
class RowCells {
 public:
  // The room of the views is kept, so that batches of one size fill it in place.
  void clear() {
    used_ = 0;
    pending_.clear();
    scratch_.clear();
  }
  void view(std::string_view text) { *views(1) = text; }
  // Room for n more views, to be written in place.
  std::string_view* views(std::size_t n) {
    if (texts_.size() - used_ < n) texts_.resize(used_ + n);
    used_ += n;
    return texts_.data() + used_ - n;
  }
  // The cell whose text was appended to scratch() from offset `from` on.
  void formatted(std::size_t from) {
    pending_.push_back({used_, from, scratch_.size() - from});
    views(1);
  }
  std::string& scratch() { return scratch_; }
  // The texts, valid until the next change.
  std::span<const std::string_view> texts() {
    for (const auto& p : pending_) texts_[p.index] = std::string_view(scratch_).substr(p.from, p.size);
    return std::span<const std::string_view>(texts_.data(), used_);
  }

 private:
  struct inScratch {
    std::size_t index, from, size;
  };
  std::size_t used_ = 0;  // of texts_
  std::vector<std::string_view> texts_;
  std::vector<inScratch> pending_;
  std::string scratch_;
};

// Whether a cell of type V under "%v" is the value's own text, which appendCell copies.
template <class V>
constexpr bool kOwnTextCell = StringLike<V> && !std::is_pointer_v<V> && !std::is_array_v<V> && !HasFormatter<V> &&
                              !IsError<V> && !base::Stringer<V> && !base::TextMarshaler<V> && !base::BinaryMarshaler<V>;

// Whether every field of record T is a column whose "%v" cell is a view of the field's
// own text that outlives the row (see rowCells): no embedded records, no other kinds.
template <class T, bool viewsLast>
constexpr bool viewColumns() {
  bool all = true;
  refl::ForEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if constexpr (F::kind == refl::FieldKind::kField) {
      using V = std::remove_cvref_t<typename F::type>;
      all = all && kOwnTextCell<V> && (viewsLast || std::is_same_v<V, std::string_view>);
    } else if constexpr (F::kind != refl::FieldKind::kBlank) {
      all = false;
    }
  });
  return all;
}

// Writes the cells of record row v, all views of its texts (viewColumns), to `to`.
template <class T>
void viewCells(const T& v, std::string_view* to) {
  forEachColumn<T>(&v, [&](std::string_view, const char*, const auto* value) { *to++ = std::string_view(*value); });
}

// Appends the cells of record row v, laid out as layoutOf<T>(). Views of its texts are
// taken only when they outlive the call (viewsLast: v is not a temporary, or the field is
// itself a view).
template <class T, bool viewsLast>
void rowCells(const T& v, const RecordLayout& layout, RowCells& out) {
  std::size_t i = 0;
  forEachColumn<T>(&v, [&](std::string_view, const char*, const auto* value) {
    using V = std::remove_cvref_t<decltype(*value)>;
    const CellFormat& format = layout.formats[i++];
    if constexpr (kOwnTextCell<V> && (viewsLast || std::is_same_v<V, std::string_view>)) {
      if (value && format.plain) return out.view(std::string_view(*value));
    }
    const std::size_t from = out.scratch().size();
    if (value) appendCell(out.scratch(), *value, format);
    out.formatted(from);
  });
}

// A whole table of rows of one type: a random-access range, seen through functions
// that know its type.
struct TableValue {
  const PrintOps* ops;  // of the row type
  const void* rows;
  std::size_t size;
  // The cells of rows [first, first + n) in place of what out held (records only).
  void (*cells)(const void* rows, std::size_t first, std::size_t n, RowCells* out);
  void (*print)(const void* rows, std::size_t i, PrintFlusher* printer);
};

// Appends one YAML document with the content of the JSON text: block mappings with keys
// in ascending byte order, four blanks per level, lists as "- " items; invalid JSON gives
// a document holding only null.
void appendYAMLDocument(std::string& out, std::string_view json);

}  // namespace detail

// A printer of command output; not safe for concurrent use.
// A printer writes to the output it was made for, which must outlive it. One thread at
// a time.
class PrintFlusher {
 public:
  virtual ~PrintFlusher() = default;

  template <class T>
  void Print(const T& v) {
    if constexpr (detail::StringLike<T> && std::is_array_v<T>) {
      std::string_view s(v);  // C strings print as texts
      print({&s, &detail::kPrintOps<std::string_view>});
    } else if constexpr (detail::StringLike<T> && std::is_pointer_v<T>) {
      std::string_view s = v ? std::string_view(v) : std::string_view();
      print({&s, &detail::kPrintOps<std::string_view>});
    } else {
      print({&v, &detail::kPrintOps<T>});
    }
  }
  virtual void Flush() = 0;

  // The rows of a list (anything with size() and [i], such as MadeRows), printed as
  // Print of each in order and then Flush. The "text" printer lays a table of records
  // out at once, without buffering its text.
  template <class R>
    requires requires(const R& r, std::size_t i) {
      { r.size() } -> std::convertible_to<std::size_t>;
      r[i];
    }
  void PrintTable(const R& rows);

 protected:
  virtual void print(detail::PrintValue v) = 0;
  // Print of each row, then Flush.
  virtual void printTable(detail::TableValue t);
};

template <class R>
  requires requires(const R& r, std::size_t i) {
    { r.size() } -> std::convertible_to<std::size_t>;
    r[i];
  }
void PrintFlusher::PrintTable(const R& rows) {
  using Ref = decltype(std::declval<const R&>()[std::size_t{0}]);
  using T = std::remove_cvref_t<Ref>;
  detail::TableValue t{
      &detail::kPrintOps<T>, &rows, static_cast<std::size_t>(rows.size()),
      [](const void* r, std::size_t first, std::size_t n, detail::RowCells* out) {
        if constexpr (detail::kindOf<T>() == detail::PrintKind::kRecord) {
          const R& all = *static_cast<const R*>(r);
          const detail::RecordLayout& layout = detail::layoutOf<T>();
          constexpr bool viewsLast = std::is_lvalue_reference_v<Ref>;
          out->clear();
          if constexpr (detail::viewColumns<T, viewsLast>()) {
            if (layout.allPlain) {
              // Rows of texts under "%v": their views, with no formatting.
              const std::size_t columns = layout.formats.size();
              std::string_view* to = out->views(n * columns);
              for (std::size_t i = first; i < first + n; ++i, to += columns) detail::viewCells(all[i], to);
              return;
            }
          }
          for (std::size_t i = first; i < first + n; ++i) {
            Ref row = all[i];
            detail::rowCells<T, viewsLast>(row, layout, *out);
          }
        }
      },
      [](const void* r, std::size_t i, PrintFlusher* printer) { printer->Print((*static_cast<const R*>(r))[i]); }};
  printTable(t);
}

// n rows made on demand: rows[i] is fn(i).
template <class Fn>
class MadeRows {
 public:
  MadeRows(std::size_t n, Fn fn) : n_(n), fn_(std::move(fn)) {}
  std::size_t size() const { return n_; }
  decltype(auto) operator[](std::size_t i) const { return fn_(i); }

 private:
  std::size_t n_;
  Fn fn_;
};

template <class T>
void detail::printEach(const void* v, PrintFlusher* printer) {
  if constexpr (kindOf<T>() == PrintKind::kList) {
    for (const auto& e : *static_cast<const T*>(v)) printer->Print(e);
  }
}

// An absent list (an empty std::optional of a list) becomes an empty list of its type;
// every other value is returned as it is.
template <class T>
const T& normalizeValue(const T& v) {
  return v;
}
template <class T, class A>
std::optional<std::vector<T, A>> normalizeValue(const std::optional<std::vector<T, A>>& v) {
  return v ? v : std::optional<std::vector<T, A>>(std::in_place);
}

template <class T>
base::Error detail::printJSON(const void* v, std::string* out) {
  return encoding::json::Append(out, normalizeValue(*static_cast<const T*>(v)),
                                encoding::json::AppendEscapeHTML | encoding::json::AppendSortMapKeys);
}

// "json", "text" or "yaml" on output; any other name gives a Usage error
// "unsupported output format: \"name\"".
base::Result<std::unique_ptr<PrintFlusher>> Format(std::string_view name, base::Writer* output);

// The "json" printer: each value, after normalizeValue, as one JSON document indented
// by two blanks per level and a line end; a value the JSON codec rejects prints nothing.
class jsonFormat final : public PrintFlusher {
 public:
  explicit jsonFormat(base::Writer* w) : w_(w) {}
  void Flush() override { w_->Flush(); }

 protected:
  void print(detail::PrintValue v) override;

 private:
  base::Writer* w_;
  std::string json_, out_;
};

// The "yaml" printer: each value, after normalizeValue, turned into JSON text and then
// into one YAML document (see appendYAMLDocument); documents after the first start with
// "---". A value the JSON codec rejects gives a document holding only null.
class yamlFormat final : public PrintFlusher {
 public:
  explicit yamlFormat(base::Writer* w) : w_(w) {}
  // Flushes the output; a later Print continues the stream with a new document.
  void Flush() override { w_->Flush(); }

 protected:
  void print(detail::PrintValue v) override;

 private:
  base::Writer* w_;
  int documents_ = 0;
  std::string json_, out_;
};

// The "text" printer: aligned tables through an elastic tab-stop writer.
class textFormat final : public PrintFlusher {
 public:
  explicit textFormat(base::Writer* w) : w_(w) {}
  // Writes out the open table and closes it; flushes the output.
  void Flush() override;

 protected:
  void print(detail::PrintValue v) override;
  void printTable(detail::TableValue t) override;

 private:
  void reset(const detail::PrintOps* type);
  void closeTable();
  // Lays the table out at once; false, having written nothing, when only the column
  // writer can (cells holding its special bytes).
  bool writeWholeTable(const detail::TableValue& t);

  base::Writer* w_;
  base::TabWriter tw_;
  const detail::PrintOps* tt_ = nullptr;  // row type of the open table
  std::string buf_;
};

}  // namespace cli::printer

namespace cli {
// The framework's printers as commands name them: cli::Format, cli::PrintFlusher.
using printer::Format;
using printer::PrintFlusher;
}  // namespace cli
