// Trees deeper than any decoder accepts, as code can build them: every operation on a
// chain of a recursive record (a job node, an execution result) must end without
// overflowing the call stack. Each operation runs in a death-test child, so that a
// crash fails its own case only; a child that finds a wrong result says so on standard
// error and exits with status 1.
//
//   pt::DeepChain<Node> chain{.leaf = [] { Node n; n.Name = "n"; return n; }, .childrenFirst = true};
//   pt::ExpectDeepChainOperationsSurvive(chain, 100'000);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.h"
#include "encoding/json/json.h"
#include "encoding/proto/message.h"

namespace encoding::proto::prototest {

// How to build a chain of T: the record each level holds besides its one child, and
// whether all of that record's written fields come after the field of children
// (childrenFirst) or before it.
template <class T>
struct DeepChain {
  std::function<T()> leaf;
  bool childrenFirst = true;
  std::uint8_t childKey = 0x0a;         // the key byte of the field of children
  std::string_view childName = "next";  // its schema name

  // levels records, each but the last holding the next one as its only child.
  T Make(int levels) const {
    T root = leaf();
    T* at = &root;
    for (int i = 1; i < levels; i++) {
      at->Next.push_back(leaf());
      at = &at->Next.back();
    }
    return root;
  }

  // The encoding of Make(levels), written here level by level from the leaf's own
  // encoding: the nested levels' lengths, inside out, then each level's bytes in order.
  std::string Encoding(int levels) const {
    std::string own = proto::Marshal(leaf()).value;
    std::vector<std::uint64_t> lengths(static_cast<std::size_t>(levels));
    lengths.back() = own.size();
    for (std::size_t i = lengths.size() - 1; i-- > 0;) {
      lengths[i] = own.size() + 1 + static_cast<std::uint64_t>(base::coding::VarintLength(lengths[i + 1])) +
                   lengths[i + 1];
    }
    std::string out;
    out.reserve(lengths.front());
    for (std::size_t i = 0; i + 1 < lengths.size(); i++) {
      if (!childrenFirst) out += own;
      out.push_back(static_cast<char>(childKey));
      std::uint8_t varint[10];
      std::uint8_t* end = varint + sizeof varint;
      std::uint8_t* start = base::coding::PutVarintBefore(end, lengths[i + 1]);
      out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
    }
    out += own;
    if (childrenFirst) {
      for (int i = 1; i < levels; i++) out += own;
    }
    return out;
  }

  // The text form of Make(levels), likewise.
  std::string Text(int levels) const {
    std::string own = proto::String(leaf()) + " ";
    std::string open = std::string(childName) + " { ";
    std::string out;
    for (int i = 1; i < levels; i++) out += childrenFirst ? open : own + open;
    out += own;
    for (int i = 1; i < levels; i++) out += childrenFirst ? "} " + own : "} ";
    out.pop_back();
    return out;
  }
};

// What a case finds wrong with its result; empty when all is well.
template <class T>
struct DeepTreeCase {
  std::string name;
  std::function<std::string(const DeepChain<T>&, const T&, int levels)> run;
};

template <class T>
std::string ExpectSame(const T& got, const T& want, std::string_view what) {
  return proto::Equal(got, want) ? "" : std::string(what) + " differs from the original";
}

template <class T>
std::vector<DeepTreeCase<T>> DeepTreeCases() {
  using C = DeepChain<T>;
  auto bytes = [](auto span) { return std::string(reinterpret_cast<const char*>(span.data()), span.size()); };
  return {
      {"copy",
       [](const C&, const T& t, int) -> std::string {
         T copy = t;
         return ExpectSame(copy, t, "the copy");
       }},
      {"copy is deep",
       [](const C& c, const T& t, int levels) -> std::string {
         T copy = t;
         T* at = &copy;
         while (!at->Next.empty()) at = &at->Next.back();
         at->Next.push_back(c.leaf());
         return proto::Equal(t, c.Make(levels)) && !proto::Equal(copy, t) ? "" : "the copy shares its levels";
       }},
      {"assignment",
       [](const C& c, const T& t, int levels) -> std::string {
         T other = c.Make(levels / 2);
         other = t;
         T& self = other;
         other = self;
         return ExpectSame(other, t, "the assigned tree");
       }},
      {"equal",
       [](const C& c, const T& t, int levels) -> std::string {
         T other = c.Make(levels);
         if (!proto::Equal(t, other)) return std::string("equal trees are unequal");
         T* at = &other;
         while (!at->Next.empty()) at = &at->Next.back();
         at->Next.push_back(c.leaf());
         return proto::Equal(t, other) ? "trees that differ at the deepest level are equal" : "";
       }},
      {"size",
       [](const C& c, const T& t, int levels) -> std::string {
         std::size_t want = c.Encoding(levels).size();
         return t.Size() == want && t.XXX_Size() == want
                    ? ""
                    : "Size " + std::to_string(t.Size()) + ", want " + std::to_string(want);
       }},
      {"marshal",
       [](const C& c, const T& t, int levels) -> std::string {
         auto [b, err] = t.Marshal();
         if (err) return err.Text();
         return b == c.Encoding(levels) ? "" : "Marshal wrote other bytes";
       }},
      {"marshal into buffers",
       [bytes](const C& c, const T& t, int levels) -> std::string {
         std::string want = c.Encoding(levels);
         std::vector<std::uint8_t> front(want.size() + 3), back(want.size() + 3);
         std::string exact(want.size(), '\0'), sized(want.size(), '\0');
         base::Result<std::size_t> counts[] = {
             t.MarshalTo(std::span<std::uint8_t>(front)), t.MarshalToSizedBuffer(std::span<std::uint8_t>(back)),
             t.MarshalTo(std::span<char>(exact)), t.MarshalToSizedBuffer(std::span<char>(sized))};
         for (const auto& n : counts) {
           if (n.err) return n.err.Text();
           if (n.value != want.size()) return "a count of " + std::to_string(n.value);
         }
         return bytes(std::span(front).first(want.size())) == want &&
                        bytes(std::span(back).last(want.size())) == want && exact == want && sized == want
                    ? ""
                    : "MarshalTo or MarshalToSizedBuffer wrote other bytes";
       }},
      {"XXX_Marshal",
       [](const C& c, const T& t, int levels) -> std::string {
         std::string b = "x";
         if (base::Error err = t.XXX_Marshal(&b, true)) return err.Text();
         return b == "x" + c.Encoding(levels) ? "" : "XXX_Marshal wrote other bytes";
       }},
      {"decoding refuses it",
       [](const C& c, const T&, int levels) -> std::string {
         T back;
         base::Error err = back.Unmarshal(c.Encoding(levels));
         return err.Text().find("nested deeper than 10000 levels") != std::string::npos ? "" : "decoded: " + err.Text();
       }},
      {"text form",
       [](const C& c, const T& t, int levels) -> std::string {
         return t.String() == c.Text(levels) ? "" : "String gave another text";
       }},
      {"merge into an empty record",
       [](const C&, const T& t, int) -> std::string {
         T merged;
         merged.XXX_Merge(t);
         T again;
         proto::Merge(again, t);
         return ExpectSame(merged, t, "the merged tree") + ExpectSame(again, t, "the merged tree");
       }},
      {"merge into a tree",
       [](const C&, const T& t, int) -> std::string {
         T merged = t;
         merged.XXX_Merge(t);
         if (merged.Next.size() != 2) return std::string("merging did not add the children");
         return ExpectSame(merged.Next[0], t.Next[0], "the kept child") +
                ExpectSame(merged.Next[1], t.Next[0], "the merged child");
       }},
      {"merge with itself",
       [](const C&, const T& t, int) -> std::string {
         T merged = t;
         merged.XXX_Merge(merged);
         return merged.Next.size() == 2 ? ExpectSame(merged.Next[1], t.Next[0], "the merged child") : "no child added";
       }},
      {"reset",
       [](const C&, const T& t, int) -> std::string {
         T r = t;
         r.Reset();
         return r.Next.empty() ? "" : "Reset kept children";
       }},
      {"JSON encoding fails cleanly",
       [](const C&, const T& t, int) -> std::string {
         auto [text, err] = json::Marshal(t);
         return err.Text().find("exceeded max depth") != std::string::npos ? "" : "JSON encoding: " + err.Text();
       }},
  };
}

// Each case of DeepTreeCases, and the extra ones, on a chain of levels records, in a
// child process of its own.
template <class T>
void ExpectDeepChainOperationsSurvive(const DeepChain<T>& chain, int levels, std::vector<DeepTreeCase<T>> extra = {}) {
  std::vector<DeepTreeCase<T>> cases = DeepTreeCases<T>();
  cases.insert(cases.end(), extra.begin(), extra.end());
  for (const DeepTreeCase<T>& c : cases) {
    EXPECT_EXIT(
        {
          T tree = chain.Make(levels);
          std::string wrong = c.run(chain, tree, levels);
          if (!wrong.empty()) std::fprintf(stderr, "%s: %s\n", c.name.c_str(), wrong.c_str());
          std::fflush(stderr);
          std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace encoding::proto::prototest
