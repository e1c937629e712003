#include "cmd/queuewarden/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "cmd/queuewarden/commands.h"
#include "encoding/json/json.h"

namespace queuewarden {
namespace {

struct listed {
  std::vector<key> rows;
  bool truncated = false;
  friend bool operator==(const listed&, const listed&) = default;
};

listed listedOf(const keyList& list, std::string_view director) {
  auto [order, truncated] = list.Rows(director);
  listed out{{}, truncated};
  for (std::size_t i : order)
    out.rows.push_back(key{std::string(list.row(i).Director), std::string(list.row(i).QueueKey)});
  return out;
}

// What the codec's decoding into the reply map gives (from a stream, or with hookAlone
// by Unmarshal of the value's text, as the hook sees it): the error text, or the rows.
std::string standard(std::string_view text, std::string_view director, listed* out, bool hookAlone) {
  listReply reply;
  base::StringReader r(text);
  encoding::json::Decoder dec(&r);
  if (base::Error err = hookAlone ? encoding::json::Unmarshal(text, &reply) : dec.Decode(&reply)) return err.Text();
  auto [rows, truncated] = listRows(reply, director);
  *out = listed{std::move(rows), truncated};
  return "";
}

std::string flat(std::string_view text, std::string_view director, listed* out, bool hookAlone) {
  keyList list;
  base::Error err;
  if (hookAlone) {
    err = list.UnmarshalJSON(text);
  } else {
    base::StringReader r(text);
    encoding::json::Decoder dec(&r);
    err = dec.Decode(&list);
  }
  if (err) return err.Text();
  *out = listedOf(list, director);
  return "";
}

TEST(KeyList, DecodesAsTheReplyMap) {
  std::string manyJobs = R"({"d1":{"QueueKeys":[)";
  for (int i = 99; i >= 0; --i)
    manyJobs += "\"j" + std::to_string(i % 7) + "/n" + std::to_string(i) + "/f/q\"" + (i > 0 ? "," : "]}}");
  const std::string cases[] = {
      manyJobs,
      R"({"d1":{"QueueKeys":["t/n/f/q2","t/n/f/q1"],"Truncated":true,"Errors":[{"Message":"m"},null]},"d2":{"QueueKeys":["t/n/f/q1"]}})",
      R"({"d1":{"QueueKeys":["","t/n/f/","t/n//q","a\"b/c\\d/\u0066/q"],"Truncated":false,"Errors":null}})",
      R"({"d0":null,"d1":{},"d2":{"QueueKeys":null,"Truncated":null},"d3":{"QueueKeys":[],"Truncated":true}})",
      R"( { "d1" : { "QueueKeys" : [ "t/n/f/q" , "s/n/f/q" ] , "Errors" : [ ] } } )",
      // keys of many jobs, out of order, some sharing their beginnings
      R"({"d1":{"QueueKeys":["b/j/f/2","a/j/f/1","a/j/f!/0","a/j/f/0","a/j!/f/9","b/j/f/1","a/j/f/10"]}})",
      // what the walk leaves to the codec
      R"({"d2":{"QueueKeys":["t/n/f/q"]},"d1":{"QueueKeys":["t/n/f/p"]}})",
      R"({"d1":{"QueueKeys":["t/n/f/a"]},"d1":{"QueueKeys":["t/n/f/b"]}})",
      R"({"d1":{"queuekeys":["t/n/f/a"],"TRUNCATED":true}})",
      R"({"d1":{"QueueKeys":["t/n/f/a"],"QueueKeys":["t/n/f/b"]}})",
      R"({"d1":{"Other":{"x":[1,2]},"QueueKeys":["t/n/f/a"]}})",
      R"({"d1":{"Errors":[{"message":"m","Other":1}]}})",
      R"({"\u0064\u0031":{"QueueKeys":["t/n/f/a"]},"d0":{"Truncated":true}})",
      "{\"d\xff\":{\"QueueKeys\":[\"t/n/f/\xff\"]}}",
      R"(null)",
      // errors
      R"({"d1":{"QueueKeys":["t/n/f"]}})",
      R"({"d1":{"QueueKeys":["t/n/f/q/x"]}})",
      R"({"d1":{"QueueKeys":[null]}})",
      R"({"d1":{"QueueKeys":[5]}})",
      R"({"d1":{"QueueKeys":"t/n/f/q"}})",
      R"({"d1":{"Truncated":1}})",
      R"({"d1":{"Errors":[{"Message":5}]}})",
      R"({"d1":{"Errors":["m"]}})",
      R"({"d1":{"QueueKeys":["t/n/f/q",]}})",
      R"({"d1":{"QueueKeys":["t/n/f/q"]},"d2":{"QueueKeys":["bad"]},"d3":x})",
      R"({"d1":{"QueueKeys":["t/n/f/q"]})",
  };
  for (const std::string& text : cases) {
    for (std::string_view director : {"", "d1", "d2"}) {
      listed want, got;
      EXPECT_EQ(flat(text, director, &got, false), standard(text, director, &want, false)) << text;
      EXPECT_EQ(got, want) << text << " " << director;
      if (encoding::json::Valid(text)) {
        listed wantAlone, alone;
        EXPECT_EQ(flat(text, director, &alone, true), standard(text, director, &wantAlone, true)) << text;
        EXPECT_EQ(alone, wantAlone) << text << " " << director;
      }
    }
  }
}

// Rows in the order of a plain sort of each director's key texts, for keys of a few jobs
// taking turns, each in order or not, of more jobs than are grouped, with jobs whose
// texts begin alike, and with the zero key; read by row in order and out of order.
TEST(KeyList, RowsInTextOrder) {
  using tolvane::job::ordering::QueueKey;
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    const std::size_t jobs = 1 + rng() % (round % 4 == 0 ? 100 : 8);
    const bool inOrder = rng() % 2 == 0;
    listReply reply;
    std::vector<std::pair<std::string, std::vector<std::string>>> want;
    for (std::size_t d = 0; d < 1 + rng() % 3; ++d) {
      const std::string name = "d" + std::to_string(d);
      auto& r = reply[name];
      std::vector<std::string> texts;
      for (std::size_t k = 0, n = rng() % 200; k < n; ++k) {
        const std::size_t job = inOrder ? k % jobs : rng() % jobs;
        const std::string queue = rng() % 50 == 0 ? "" : "q" + std::to_string(inOrder ? k : rng() % 1000);
        r.QueueKeys.push_back(
            QueueKey::Of("t" + std::to_string(job % 3), "n" + std::to_string(job), job % 2 ? "f" : "f:g", queue));
        texts.push_back(r.QueueKeys.back().String());
      }
      std::sort(texts.begin(), texts.end());
      want.emplace_back(name, std::move(texts));
    }
    const keyList list(reply);
    std::vector<key> wantRows;
    for (const auto& [name, texts] : want) {
      for (const auto& t : texts) wantRows.push_back(key{name, t});
    }
    const std::vector<key> rows = listedOf(list, "").rows;
    ASSERT_EQ(rows, wantRows) << round;
    // Rows read backwards find their directors too.
    auto [order, truncated] = list.Rows("");
    for (std::size_t i = order.size(); i-- > 0;) {
      ASSERT_EQ(list.row(order[i]).Director, wantRows[i].Director) << round;
      ASSERT_EQ(list.row(order[i]).QueueKey, wantRows[i].QueueKey) << round;
    }
  }
}

}  // namespace
}  // namespace queuewarden
