#include "encoding/json/value.h"

#include <charconv>

#include "base/strconv.h"
#include "encoding/json/decode.h"
#include "encoding/json/encode.h"

namespace encoding::json {

namespace {

bool HasNestedContainer(const Value::Array& a) {
  for (const Value& x : a) {
    if (const auto* c = x.AsArray(); c && !c->empty()) return true;
    if (const auto* o = x.AsObject(); o && !o->empty()) return true;
  }
  return false;
}

bool HasNestedContainer(const Value::Object& m) {
  for (const auto& [k, x] : m) {
    if (const auto* c = x.AsArray(); c && !c->empty()) return true;
    if (const auto* o = x.AsObject(); o && !o->empty()) return true;
  }
  return false;
}

// Moves the children of v onto the stack, leaving v without children.
void Detach(Value& v, std::vector<Value>& stack) {
  if (auto* a = v.AsArray()) {
    for (Value& x : *a) stack.push_back(std::move(x));
    a->clear();
  } else if (auto* o = v.AsObject()) {
    for (auto& [k, x] : *o) stack.push_back(std::move(x));
    o->clear();
  }
}

}  // namespace

Value::~Value() {
  if (v_.index() >= 5) TearDown();
}

void Value::TearDown() {
  bool deep = false;
  if (const auto* a = AsArray()) deep = HasNestedContainer(*a);
  if (const auto* o = AsObject()) deep = HasNestedContainer(*o);
  if (!deep) return;
  std::vector<Value> stack;
  Detach(*this, stack);
  while (!stack.empty()) {
    Value x = std::move(stack.back());
    stack.pop_back();
    Detach(x, stack);
  }
}

base::Result<double> Number::Float64() const { return base::ParseFloat(text_, 64); }
base::Result<std::int64_t> Number::Int64() const { return base::ParseInt(text_, 10, 64); }

namespace detail {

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
      return AppendFloat(e, *v.AsFloat(), 64);
    case Value::Kind::kNumber:
      return AppendNumber(e, *v.AsNumber());
    case Value::Kind::kString:
      AppendString(e.out, *v.AsString(), e.html());
      return true;
    case Value::Kind::kArray: {
      if (!e.Enter()) return false;
      std::size_t start = e.out.Len();
      e.out.Put('[');
      bool first = true;
      for (const Value& x : *v.AsArray()) {
        if (!first) e.out.Put(',');
        first = false;
        if (!EncodeValue(e, x)) {
          e.Leave();
          e.out.Truncate(start);
          return false;
        }
      }
      e.out.Put(']');
      e.Leave();
      return true;
    }
    case Value::Kind::kObject: {
      if (!e.Enter()) return false;
      std::size_t start = e.out.Len();
      e.out.Put('{');
      bool first = true;
      // The object's order is the byte order of its keys, sorted or not.
      for (const auto& [k, x] : *v.AsObject()) {
        if (!first) e.out.Put(',');
        first = false;
        AppendString(e.out, k, e.html());
        e.out.Put(':');
        if (!EncodeValue(e, x)) {
          e.Leave();
          e.out.Truncate(start);
          return false;
        }
      }
      e.out.Put('}');
      e.Leave();
      return true;
    }
  }
  return true;
}

namespace {

bool DecodeArrayValue(Dec& d, std::string_view& in, Value::Array& out) {
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  in.remove_prefix(1);
  out.reserve(10);
  for (bool first = true;; first = false) {
    int r = NextElement(d, in, first);
    if (r != 0) {
      Leave(d);
      return r > 0;
    }
    if (out.size() == out.capacity()) out.reserve(2 * out.capacity());
    out.emplace_back();
    if (!DecodeValue(d, in, out.back())) {
      Leave(d);
      return ContainerFailure(d, start, in, "[]any", std::to_string(out.size() - 1));
    }
  }
}

bool DecodeObjectValue(Dec& d, std::string_view& in, Value::Object& out) {
  if (!Enter(d, in)) return false;
  std::string_view start = in;
  in.remove_prefix(1);
  std::string key;
  for (bool first = true;; first = false) {
    int r = NextMember(d, in, first);
    if (r != 0) {
      Leave(d);
      return r > 0;
    }
    if (IsNull(in)) {
      Leave(d);
      return d.Fail(syntaxError(in, "cannot decode object key string from 'null' value"));
    }
    std::string_view keyStart = in;
    if (!DecodeString(d, in, key)) {
      Leave(d);
      Rest k = objectKeyError(keyStart, d.err);
      in = k.rest;
      return d.Fail(std::move(k.err));
    }
    if (!AfterKey(d, in)) {
      Leave(d);
      return false;
    }
    Value v;
    if (!DecodeValue(d, in, v)) {
      Leave(d);
      return ContainerFailure(d, start, in, "map[string]any", key);
    }
    out.insert_or_assign(key, std::move(v));
  }
}

}  // namespace

bool DecodeValue(Dec& d, std::string_view& in, Value& out) {
  out = Value();
  if (in.empty()) return SkipValue(d, in);
  switch (in[0]) {
    case 'n':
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
    case '[': {
      Value::Array a;
      if (!DecodeArrayValue(d, in, a)) return false;
      out = Value(std::move(a));
      return true;
    }
    case '{': {
      Value::Object o;
      if (!DecodeObjectValue(d, in, o)) return false;
      out = Value(std::move(o));
      return true;
    }
    default:
      break;
  }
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

}  // namespace detail
}  // namespace encoding::json
