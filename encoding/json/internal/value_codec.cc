// The any-value codec: Value to JSON text and back.
#include <string>
#include <vector>

#include "encoding/json/internal/decode.h"
#include "encoding/json/internal/encode.h"
#include "encoding/json/value.h"

namespace encoding::json::internal {

// Writes v by kind, recursing into arrays and objects. It fails only where a float, a Number or a
// nested element fails to encode; literals and strings always succeed here. The return after the
// switch is reached only for a kind the switch does not list.
bool EncodeValue(Enc& e, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      e.out.Literal("null");
      return true;
    case Value::Kind::kBool:
      if (*v.AsBool()) {
        e.out.Literal("true");
      } else {
        e.out.Literal("false");
      }
      return true;
    case Value::Kind::kFloat:
      // A float is always written with 64-bit precision, whatever width it was read with.
      return AppendFloat(e, *v.AsFloat(), 64);
    case Value::Kind::kNumber:
      return AppendNumber(e, *v.AsNumber());
    case Value::Kind::kString:
      AppendString(e.out, *v.AsString(), e.html());
      return true;
    case Value::Kind::kArray:
      // Commas go between elements only, so [1,2] never gets a trailing comma. The first element
      // that fails stops the loop, and EncodeContainer receives the false.
      return EncodeContainer(e, '[', ']', [&] {
        bool first = true;
        for (const Value& x : *v.AsArray()) {
          if (!first) e.out.Put(',');
          first = false;
          if (!EncodeValue(e, x)) return false;
        }
        return true;
      });
    case Value::Kind::kObject:
      return EncodeContainer(e, '{', '}', [&] {
        bool first = true;
        // The object's order is the byte order of its keys, sorted or not.
        for (const auto& [k, x] : *v.AsObject()) {
          if (!first) e.out.Put(',');
          first = false;
          // Keys are escaped with the same HTML setting as string values.
          AppendString(e.out, k, e.html());
          e.out.Put(':');
          if (!EncodeValue(e, x)) return false;
        }
        return true;
      });
  }
  return true;
}

namespace {

// The decoders below recurse once per level of nesting, so they keep their frames
// small: scalars and failures are handled out of line.

[[gnu::noinline]] bool ElementFailure(Dec& d, std::string_view start, std::string_view& in, std::size_t index) {
  // The index is passed as text, so the fault in the third element is named "2".
  return ContainerFailure(d, start, in, "[]any", std::to_string(index));
}

[[gnu::noinline]] bool MemberFailure(Dec& d, std::string_view start, std::string_view& in, const std::string& key) {
  return ContainerFailure(d, start, in, "map[string]any", key);
}

// Enter runs first, and a false from it returns before any byte is consumed; after that, each exit
// calls Leave once. start keeps the view at '[' for error reports. Room starts at 10 elements and
// is doubled whenever it is full: 10, 20, 40 and so on.
bool DecodeArrayValue(Dec& d, std::string_view& in, Value::Array& out) {
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  in.remove_prefix(1);
  out.reserve(10);
  for (bool first = true;; first = false) {
    // NextElement returns 0 when another element follows, and a positive value at the closing
    // bracket. A negative value is a framing fault, reported from start by FrameFailure.
    int r = NextElement(d, in, first);
    if (r != 0) {
      Leave(d);
      return r > 0 || FrameFailure(d, start, in);
    }
    if (out.size() == out.capacity()) out.reserve(2 * out.capacity());
    // emplace_back adds an empty Value that DecodeValue fills in place, so a failing element's
    // index is size() - 1.
    if (!DecodeValue(d, in, out.emplace_back())) {
      Leave(d);
      return ElementFailure(d, start, in, out.size() - 1);
    }
  }
}

// DecodeMembers is driven by two callbacks, one for the key and one for the value. The key buffer
// is reused for every member.
bool DecodeObjectValue(Dec& d, std::string_view& in, Value::Object& out) {
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  std::string key;
  bool memberFailed = false;
  bool ok = DecodeMembers(
      d, in, [&](std::string_view& in) { return DecodeString(d, in, key); },
      [&](std::string_view& in) {
        // A repeated key replaces the earlier member.
        if (DecodeValue(d, in, out[key])) return true;
        Leave(d);
        memberFailed = true;
        return MemberFailure(d, start, in, key);
      });
  // A member failure has already been reported by MemberFailure, so only a failure in the framing
  // is passed to FrameFailure.
  return ok || memberFailed ? ok : FrameFailure(d, start, in);
}

[[gnu::noinline]] bool DecodeScalarValue(Dec& d, std::string_view& in, Value& out) {
  // in is never empty here, because DecodeValue sends empty input to SkipValue first.
  switch (in[0]) {
    case 'n':
      // Input that starts with 'n' but is not null goes to SkipValue to be reported. For null, the
      // four bytes are consumed and out keeps the Value() that DecodeValue assigned.
      if (!IsNull(in)) return SkipValue(d, in);
      in.remove_prefix(4);
      return true;
    case 't':
    case 'f': {
      bool b = false;
      if (!DecodeBool(d, in, b)) return false;
      out = Value(b);
      return true;
    }
    case '"': {
      std::string s;
      if (!DecodeString(d, in, s)) return false;
      out = Value(std::move(s));
      return true;
    }
    default:
      break;
  }
  // With ParseNumbersAsNumber, the digits are kept exactly as Number text. Otherwise the number
  // must fit a float64: a 1 followed by 400 zeros fails there.
  if (in[0] == '-' || (in[0] >= '0' && in[0] <= '9')) {
    if (d.has(ParseNumbersAsNumber)) {
      Number n;
      if (!DecodeNumber(d, in, n)) return false;
      out = Value(std::move(n));
      return true;
    }
    double x = 0;
    if (!DecodeFloat(d, in, x, 64, "float64")) return false;
    out = Value(x);
    return true;
  }
  return SkipValue(d, in);  // reports the character that begins no value
}

}  // namespace

// Containers are decoded straight into out after it has been made an array or an object. Scalars
// are decoded after out has been reset.
bool DecodeValue(Dec& d, std::string_view& in, Value& out) {
  bool ok;
  if (in.empty()) {
    out = Value();
    ok = SkipValue(d, in);
  } else if (in[0] == '[') {
    ok = DecodeArrayValue(d, in, out.MakeArray());
  } else if (in[0] == '{') {
    ok = DecodeObjectValue(d, in, out.MakeObject());
  } else {
    out = Value();
    ok = DecodeScalarValue(d, in, out);
  }
  if (!ok) out = Value();  // a failed decode leaves the any value empty
  return ok;
}

}  // namespace encoding::json::internal
