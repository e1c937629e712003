/*
 * Tears down a Value holding nested containers by iteration. When an array or object holds a
 * non-empty container, its children are moved onto a vector used as a stack. Each popped child
 * passes its own children to that stack and is then destroyed with none, so nesting depth costs
 * heap rather than call frames.
 */
#include "encoding/json/value.h"

#include <vector>

#include "base/strconv.h"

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
  // Indexes 5 and 6 are Array and Object; the other kinds hold no Values.
  if (v_.index() >= 5) TearDown();
}

void Value::TearDown() {
  bool deep = false;
  if (const auto* a = AsArray()) deep = HasNestedContainer(*a);
  if (const auto* o = AsObject()) deep = HasNestedContainer(*o);
  // Children that are scalars or empty containers nest no further, so ordinary destruction is
  // enough.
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

}  // namespace encoding::json
