/*
 * Tests the job-tree operations on Node, Header and Graph. It covers per-node and whole-tree
 * validation with the order of their errors, pre-order Walk and child-only Range, the inheritance
 * of seven fields by ExpandDefaults and its bottom-up undo by CollapseDefaults, and the wrapping
 * sum of Length. A 100,000-deep chain must be handled by every operation. The builders N, With and
 * Chain assemble trees by value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tolvane/job/protobuf/job.pb.h"

namespace tolvane::job::protobuf {
namespace {

using op::protobuf::Status;

// Builds a node by value, moving the children into Next in the given order.
Node N(std::string_view name, std::string_view type, std::vector<Node> next = {}) {
  Node n;
  n.Name = name;
  n.Type = type;
  for (auto& c : next) n.Next.push_back(std::move(c));
  return n;
}

// Applies set to a copy of n and returns it, so a case can change one field inline.
Node With(Node n, const std::function<void(Node&)>& set) {
  set(n);
  return n;
}

// A chain of depth nodes below a root, named n0 (the root) to n<depth>.
Node Chain(int depth) {
  // at points at the newest node. Only that node's own Next grows after this, so the list holding
  // it is not touched again.
  Node root = N("n0", "t");
  Node* at = &root;
  for (int i = 1; i <= depth; i++) {
    at->Next.push_back(N("n" + std::to_string(i), "t"));
    at = &at->Next.back();
  }
  return root;
}

TEST(Validate, OneNode) {
  struct Case {
    Node node;
    std::string err;
  };
  // The status is cast from a raw integer, so cases can use numbers outside the two statuses
  // Validate accepts.
  const auto on = [](std::int32_t v) { return [v](Node& n) { n.On = static_cast<Status>(v); }; };
  const auto length = [](std::uint64_t v) { return [v](Node& n) { n.NextLength = v; }; };
  // The cases cover the order of checks (name, type, status, length), NextLength at 2^63 - 1
  // (accepted) and at 2^63 (rejected), and a node's children being ignored.
  const Case cases[] = {
      {N("fetch", "http"), ""},
      {N("", ""), "missing name on job"},  // the name is checked first
      {N("", "http"), "missing name on job"},
      {N("fetch", ""), R"(missing type on "fetch" job)"},
      {N("a\"b\n\x01", ""), R"(missing type on "a\"b\n\x01" job)"},
      {With(N("fetch", "http"), on(2)), ""},
      {With(N("fetch", "http"), on(1)), "job set to be promoted on unknown status 1"},
      {With(N("fetch", "http"), on(3)), "job set to be promoted on unknown status 3"},
      {With(N("fetch", "http"), on(6)), "job set to be promoted on unknown status 6"},
      {With(N("fetch", "http"), on(7)), "job set to be promoted on unknown status 7"},
      {With(N("fetch", "http"), on(-1)), "job set to be promoted on unknown status -1"},
      {With(N("fetch", "http"), length(9223372036854775807u)), ""},
      {With(N("fetch", "http"), length(9223372036854775808u)),
       R"(next-length=9223372036854775808 overflows int64 on "fetch" job)"},
      {With(N("fetch", "http"), length(~0ull)), R"(next-length=18446744073709551615 overflows int64 on "fetch" job)"},
      {With(N("fetch", "", {N("", "")}), on(1)), R"(missing type on "fetch" job)"},
      // The children are not looked at.
      {N("fetch", "http", {N("", "")}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node.Validate().Text(), c.err) << c.node.Name.view();
}

TEST(Validate, Tree) {
  struct Case {
    const char* what;
    Node root;
    std::string err;
  };
  // Each root goes through both Header and Graph, which must give the same error. A rule broken
  // anywhere beats any repeated name, and among repeats the name first met in pre-order is
  // reported with its total count.
  const Case cases[] = {
      {"valid", N("a", "t", {N("b", "t", {N("c", "t")}), N("d", "t")}), ""},
      {"root and grandchild", N("a", "t", {N("b", "t", {N("a", "t")})}), R"(job named "a" declared 2 times)"},
      {"three times", N("a", "t", {N("a", "t"), N("b", "t", {N("a", "t")})}), R"(job named "a" declared 3 times)"},
      {"names are exact", N("a", "t", {N("A", "t"), N("a ", "t")}), ""},
      {"broken rule beats a repeat", N("a", "t", {N("a", "t"), N("b", "")}), R"(missing type on "b" job)"},
      {"first in pre-order wins", N("r", "t", {N("a", "t", {N("x", "")}), N("", "t")}), R"(missing type on "x" job)"},
      {"root first", N("r", "", {N("", "")}), R"(missing type on "r" job)"},
      {"root's status", With(N("r", "t", {N("", "")}), [](Node& n) { n.On = op::protobuf::LATE; }),
       "job set to be promoted on unknown status 6"},
      // Several names repeat: the one met first in pre-order is reported.
      {"b met before a", N("r", "t", {N("b", "t"), N("a", "t"), N("a", "t"), N("b", "t"), N("b", "t")}),
       R"(job named "b" declared 3 times)"},
      {"root's name first", N("a", "t", {N("b", "t"), N("b", "t"), N("a", "t")}), R"(job named "a" declared 2 times)"},
  };
  for (const auto& c : cases) {
    Header h;
    h.Root = c.root;
    EXPECT_EQ(h.Validate().Text(), c.err) << c.what;
    Graph g;
    g.Root = c.root;
    // Flows and Executions are filled only to show that Graph::Validate ignores them.
    g.Flows = "x:y";
    g.Executions.resize(3);
    EXPECT_EQ(g.Validate().Text(), c.err) << c.what;
  }
  // An empty header: its root has no name.
  EXPECT_EQ(Header().Validate().Text(), "missing name on job");
  EXPECT_EQ(Graph().Validate().Text(), "missing name on job");
}

// Names the nodes visited by a walk that stops where stop is met.
std::vector<std::string> Visit(Node& root, std::string_view stop) {
  std::vector<std::string> seen;
  bool all = root.Walk([&](Node& n) {
    seen.push_back(n.Name.str());
    // Returning false at the stop node ends the walk there, so the last name seen is stop itself.
    return n.Name != stop;
  });
  // Every node here has a nonempty name, so the walk runs to the end only when stop is empty.
  EXPECT_EQ(all, stop.empty());
  return seen;
}

TEST(Traversal, WalkAndRange) {
  Node root = N("r", "t",
                {N("a", "t", {N("a1", "t", {N("a11", "t")}), N("a2", "t")}), N("b", "t", {N("b1", "t")}), N("c", "t")});
  // Pre-order visits a node, then each child's whole subtree from left to right, so all of a's
  // descendants come before b.
  EXPECT_EQ(Visit(root, ""), (std::vector<std::string>{"r", "a", "a1", "a11", "a2", "b", "b1", "c"}));
  EXPECT_EQ(Visit(root, "b"), (std::vector<std::string>{"r", "a", "a1", "a11", "a2", "b"}));
  EXPECT_EQ(Visit(root, "r"), (std::vector<std::string>{"r"}));
  Node leaf = N("x", "t");
  EXPECT_EQ(Visit(leaf, ""), (std::vector<std::string>{"x"}));

  std::vector<std::int64_t> indexes;
  // A leaf has no children: fn is never called and Range returns true.
  EXPECT_TRUE(leaf.Range([&](std::int64_t i, Node&) {
    indexes.push_back(i);
    return true;
  }));
  EXPECT_TRUE(indexes.empty());
  EXPECT_TRUE(root.Range([&](std::int64_t i, Node& child) {
    indexes.push_back(i);
    child.Seed = 9;  // a reference to the child itself
    return true;
  }));
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(root.Next[2].Seed, 9u);
  EXPECT_EQ(root.Next[0].Next[0].Seed, 0u);  // grandchildren are not visited
  indexes.clear();
  // fn refuses at index 1, so index 2 is never reached and Range returns false.
  EXPECT_FALSE(root.Range([&](std::int64_t i, Node&) {
    indexes.push_back(i);
    return i < 1;
  }));
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 1}));
}

// The seven inherited fields of a node, in order, as texts.
std::vector<std::string> Inherited(const Node& n) {
  return {n.Type.str(),
          std::to_string(n.Seed),
          std::to_string(n.ExpireAfter),
          std::to_string(n.BackoffCoefficient),
          std::to_string(n.BackoffMinDelay),
          std::to_string(n.BackoffMaxDelay),
          std::to_string(n.ExecutionTimeout)};
}

// Gives the six numeric inherited fields the distinct values base to base + 5, so a mismatch
// points at one field.
Node AllInherited(std::string_view name, std::string_view type, std::uint64_t base) {
  Node n = N(name, type);
  n.Seed = base;
  n.ExpireAfter = static_cast<std::uint32_t>(base + 1);
  n.BackoffCoefficient = static_cast<std::uint32_t>(base + 2);
  n.BackoffMinDelay = static_cast<std::uint32_t>(base + 3);
  n.BackoffMaxDelay = static_cast<std::uint32_t>(base + 4);
  n.ExecutionTimeout = static_cast<std::uint32_t>(base + 5);
  return n;
}

TEST(Defaults, ExpandTopDown) {
  Node root = With(N("r", "t"), [](Node& n) {
    n.Seed = 5;
    n.ScheduleAfter = 11;
    n.ExpireAfter = 7;
  });
  Node child = N("c", "u", {N("g1", ""), With(N("g2", ""), [](Node& n) { n.ExpireAfter = 8; })});
  root.Next.push_back(std::move(child));
  const Node before = root;
  root.ExpandDefaults();

  EXPECT_EQ(Inherited(root), Inherited(before));  // the receiver never changes
  const Node& c = root.Next[0];
  // c's Type u is its own. Seed 5 and ExpireAfter 7 come from the root, and the other fields stay
  // 0 because the root's are 0.
  EXPECT_EQ(Inherited(c), (std::vector<std::string>{"u", "5", "7", "0", "0", "0", "0"}));
  // g1 inherits from c after c was filled, so it gets u, 5 and 7 as well: expansion runs top-down.
  EXPECT_EQ(Inherited(c.Next[0]), (std::vector<std::string>{"u", "5", "7", "0", "0", "0", "0"}));
  EXPECT_EQ(Inherited(c.Next[1]), (std::vector<std::string>{"u", "5", "8", "0", "0", "0", "0"}));
  root.Walk([](Node& n) {
    EXPECT_EQ(n.ScheduleAfter, n.Name == "r" ? 11u : 0u) << n.Name.view();  // not inherited
    return true;
  });

  // Every inherited field, and none of the others.
  Node parent = AllInherited("p", "t", 100);
  // The parent's other fields are set so that the kid staying at zero proves they are not copied.
  parent.On = op::protobuf::DISCARD;
  parent.NextLength = 3;
  parent.QueueName = "q";
  parent.BatchKey.bytes[0] = 1;
  parent.Flags = DONT_EXECUTE;
  parent.FlowControlIncrease = 1.5;
  Node kid = N("k", "");
  parent.ExpandDefaultsIn(kid);
  EXPECT_EQ(Inherited(kid), Inherited(parent));
  EXPECT_EQ(kid.Name, "k");
  EXPECT_EQ(kid.On, op::protobuf::SUCCESS);
  EXPECT_EQ(kid.NextLength, 0u);
  EXPECT_TRUE(kid.QueueName.empty());
  EXPECT_EQ(kid.BatchKey, U128());
  EXPECT_EQ(kid.Flags, DEFAULT);
  EXPECT_EQ(kid.FlowControlIncrease, 0);
  // Nonzero values on the child are left alone; only zero fields are filled.
  Node own = AllInherited("o", "v", 1);
  parent.ExpandDefaultsIn(own);
  EXPECT_EQ(Inherited(own), Inherited(AllInherited("o", "v", 1)));  // set values stay
}

TEST(Defaults, CollapseBottomUp) {
  // A child that set the parent's own values loses them too.
  Node root = AllInherited("r", "t", 5);
  root.Next.push_back(AllInherited("c", "t", 5));
  root.Next.push_back(N("d", "", {AllInherited("g", "t", 9)}));
  // After expansion c and d both hold all of the root's values, so collapse clears all seven of
  // their fields.
  root.ExpandDefaults();
  root.CollapseDefaults();
  const std::vector<std::string> zero = {"", "0", "0", "0", "0", "0", "0"};
  EXPECT_EQ(Inherited(root), Inherited(AllInherited("r", "t", 5)));
  EXPECT_EQ(Inherited(root.Next[0]), zero);
  EXPECT_EQ(Inherited(root.Next[1]), zero);
  // g differs from its (expanded) parent in the numbers: kept; its type equals: cleared.
  EXPECT_EQ(Inherited(root.Next[1].Next[0]), (std::vector<std::string>{"", "9", "10", "11", "12", "13", "14"}));

  // Bottom-up: the grandchild is compared with its parent's value before that value is
  // cleared against the grandparent.
  Node chain = N("a", "t", {N("b", "t", {N("c", "t")})});
  // If c were compared only after b had been cleared, it would differ from b's empty Type and keep
  // t.
  chain.CollapseDefaults();
  EXPECT_EQ(chain.Type, "t");
  EXPECT_TRUE(chain.Next[0].Type.empty());
  EXPECT_TRUE(chain.Next[0].Next[0].Type.empty());

  Node parent = N("p", "t");
  Node other = N("o", "u");
  // Only equal values are cleared: u differs from t, so it stays.
  parent.CollapseDefaultsIn(other);
  EXPECT_EQ(other.Type, "u");
}

TEST(Length, SumsAndWraps) {
  const auto len = [](std::uint64_t v) { return [v](Node& n) { n.NextLength = v; }; };
  EXPECT_EQ(With(N("a", "t"), len(42)).Length(), 42u);
  Node tree = With(N("a", "t", {With(N("b", "t", {With(N("c", "t"), len(3))}), len(2)), With(N("d", "t"), len(4))}),
                   len(1));
  // 1 + 2 + 3 + 4 = 10, summed over all four nodes.
  EXPECT_EQ(tree.Length(), 10u);
  Node wraps = With(N("a", "t", {With(N("b", "t"), len(1ull << 63)), With(N("c", "t"), len(5))}), len(1ull << 63));
  // 2^63 + 2^63 wraps to 0 modulo 2^64, which leaves 5.
  EXPECT_EQ(wraps.Length(), 5u);
}

// Far deeper than a decoded tree may be: every operation walks with its own stack.
TEST(DeepTree, NoRecursion) {
  constexpr int kDepth = 100'000;
  Header h;
  // Chain(kDepth) makes kDepth + 1 nodes, n0 to n100000, each with a distinct name and each valid.
  h.Root = Chain(kDepth);
  EXPECT_EQ(h.Validate().Text(), "");
  Node* bottom = &h.Root;
  while (!bottom->Next.empty()) bottom = &bottom->Next[0];
  // n7 repeats a name already in the chain, so only the repeat check can fail.
  bottom->Next.push_back(N("n7", "t"));
  EXPECT_EQ(h.Validate().Text(), R"(job named "n7" declared 2 times)");

  int visited = 0;
  EXPECT_TRUE(h.Root.Walk([&](Node& n) {
    n.NextLength = 1;
    visited++;
    return true;
  }));
  EXPECT_EQ(visited, kDepth + 2);
  // The walk set every node's NextLength to 1, so Length counts the nodes: kDepth + 1 chain nodes
  // plus the added n7.
  EXPECT_EQ(h.Root.Length(), static_cast<std::uint64_t>(kDepth + 2));
  h.Root.Seed = 3;
  h.Root.ExpandDefaults();
  // Seed 3 reaches the deepest node, more than 100,000 levels down.
  EXPECT_EQ(bottom->Next[0].Seed, 3u);
  h.Root.CollapseDefaults();
  // After expansion every node below the root equals its parent, so collapse clears Seed and Type
  // all the way down while the root keeps t.
  EXPECT_EQ(bottom->Seed, 0u);
  EXPECT_EQ(bottom->Type, "");
  EXPECT_EQ(h.Root.Type, "t");
}

}  // namespace
}  // namespace tolvane::job::protobuf
