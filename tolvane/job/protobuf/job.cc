// The hand-written operations on a job tree (declared in job.ops.inc). Every walk over
// a subtree uses an explicit stack, so that a tree of any depth is validated, walked,
// expanded, collapsed and measured without one nested call per level.
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/quote.h"
#include "tolvane/job/protobuf/job.pb.h"

namespace tolvane::job::protobuf {
namespace {

// Calls fn(node) for node and every node below it, in pre-order, until fn gives false.
template <class N, class Fn>
bool PreOrder(N& node, Fn&& fn) {
  std::vector<N*> pending{&node};
  while (!pending.empty()) {
    N* n = pending.back();
    pending.pop_back();
    if (!fn(*n)) return false;
    for (auto it = n->Next.rbegin(); it != n->Next.rend(); ++it) pending.push_back(&*it);
  }
  return true;
}

// Calls fn(parent's value, child's value) for each of the seven inherited fields.
template <class Fn>
void ForEachInherited(const Node& parent, Node& child, Fn&& fn) {
  fn(parent.Type, child.Type);
  fn(parent.Seed, child.Seed);
  fn(parent.ExpireAfter, child.ExpireAfter);
  fn(parent.BackoffCoefficient, child.BackoffCoefficient);
  fn(parent.BackoffMinDelay, child.BackoffMinDelay);
  fn(parent.BackoffMaxDelay, child.BackoffMaxDelay);
  fn(parent.ExecutionTimeout, child.ExecutionTimeout);
}

base::Error ValidateTree(const Node& root) {
  // Names in the order of their first occurrence, so that the repeated name reported is
  // the one met first in pre-order.
  std::unordered_map<std::string_view, std::int64_t> counts;
  std::vector<std::string_view> firstSeen;
  base::Error broken;
  PreOrder(root, [&](const Node& n) {
    if ((broken = n.Validate())) return false;
    if (++counts[n.Name.view()] == 1) firstSeen.push_back(n.Name.view());
    return true;
  });
  if (broken) return broken;
  for (std::string_view name : firstSeen) {
    if (std::int64_t n = counts[name]; n > 1)
      return base::Errorf("job named {} declared {} times", base::Quote(name), n);
  }
  return {};
}

}  // namespace

base::Error Node::Validate() const {
  if (Name.empty()) return base::New("missing name on job");
  if (Type.empty()) return base::Errorf("missing type on {} job", base::Quote(Name.view()));
  if (On != op::protobuf::SUCCESS && On != op::protobuf::DISCARD) {
    return base::Errorf("job set to be promoted on unknown status {}", static_cast<std::int32_t>(On));
  }
  if (NextLength > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return base::Errorf("next-length={} overflows int64 on {} job", NextLength, base::Quote(Name.view()));
  }
  return {};
}

base::Error Header::Validate() const { return ValidateTree(Root); }
base::Error Graph::Validate() const { return ValidateTree(Root); }

bool Node::Range(const std::function<bool(std::int64_t, Node&)>& fn) {
  for (std::size_t i = 0; i < Next.size(); i++) {
    if (!fn(static_cast<std::int64_t>(i), Next[i])) return false;
  }
  return true;
}

bool Node::Walk(const std::function<bool(Node&)>& fn) { return PreOrder(*this, fn); }

void Node::ExpandDefaultsIn(Node& child) const {
  ForEachInherited(*this, child, [](const auto& parent, auto& value) {
    if (value == std::remove_cvref_t<decltype(value)>()) value = parent;
  });
}

// Top-down: a node's children inherit from it once it has inherited from its parent.
void Node::ExpandDefaults() {
  PreOrder(*this, [](Node& n) {
    for (Node& child : n.Next) n.ExpandDefaultsIn(child);
    return true;
  });
}

void Node::CollapseDefaultsIn(Node& child) const {
  ForEachInherited(*this, child, [](const auto& parent, auto& value) {
    if (value == parent) value = std::remove_cvref_t<decltype(value)>();
  });
}

// Bottom-up: a node's children are compared with its values before the node itself is
// compared with (and perhaps cleared against) its parent. Reversed pre-order puts every
// node after all of its descendants and before its parent.
void Node::CollapseDefaults() {
  std::vector<Node*> order;
  PreOrder(*this, [&](Node& n) {
    order.push_back(&n);
    return true;
  });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    for (Node& child : (*it)->Next) (*it)->CollapseDefaultsIn(child);
  }
}

std::uint64_t Node::Length() const {
  std::uint64_t sum = 0;  // unsigned: wraps modulo 2^64
  PreOrder(*this, [&](const Node& n) {
    sum += n.NextLength;
    return true;
  });
  return sum;
}

}  // namespace tolvane::job::protobuf
