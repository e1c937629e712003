#include "cmd/queuewarden/keys.h"

#include <gtest/gtest.h>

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
  for (std::size_t i : order) out.rows.push_back(key{std::string(list.row(i).Director), std::string(list.row(i).QueueKey)});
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
  for (int i = 99; i >= 0; --i) manyJobs += "\"j" + std::to_string(i % 7) + "/n" + std::to_string(i) + "/f/q\"" + (i > 0 ? "," : "]}}");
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

}  // namespace
}  // namespace queuewarden
