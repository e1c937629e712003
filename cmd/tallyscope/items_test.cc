#include "cmd/tallyscope/items.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "encoding/json/json.h"

namespace tallyscope {
namespace {

using rows = std::vector<std::pair<std::string, std::string>>;

rows rowsOf(const itemList& list) {
  rows out;
  for (std::size_t i : list.Merged()) out.emplace_back(list.row(i).Key, list.row(i).Value);
  return out;
}

// What the codec's decoding into the reply map gives (from a stream, or with hookAlone
// by Unmarshal of the value's text, as the hook sees it): the error text, or the items
// of all directors, the first director by name giving a shared key's value.
std::string standard(std::string_view text, rows* out, bool hookAlone) {
  listItemsReply reply;
  base::StringReader r(text);
  encoding::json::Decoder dec(&r);
  if (base::Error err = hookAlone ? encoding::json::Unmarshal(text, &reply) : dec.Decode(&reply)) return err.Text();
  std::map<std::string, std::string> merged;
  for (const auto& [director, d] : reply) merged.insert(d.Items.begin(), d.Items.end());
  out->assign(merged.begin(), merged.end());
  return "";
}

// The list's decoding through the codec (a stream, as the client reads replies) and
// through its hook alone.
std::string flat(std::string_view text, rows* out, bool hookAlone) {
  itemList list;
  base::Error err;
  if (hookAlone) {
    err = list.UnmarshalJSON(text);
  } else {
    base::StringReader r(text);
    encoding::json::Decoder dec(&r);
    err = dec.Decode(&list);
  }
  if (err) return err.Text();
  *out = rowsOf(list);
  return "";
}

TEST(ItemList, DecodesAsTheReplyMap) {
  const std::string cases[] = {
      R"({"d1":{"JobName":"n","JobType":"t","Flows":null,"Items":{"a":"1","k":"from d1"}},"d2":{"Items":{"k":"from d2","z":"2"}}})",
      R"({})",
      R"( { "d1" : { "Items" : { "a" : "1" , "b" : "2" } , "Flows" : [ "f" , null ] } } )",
      R"({"d1":null,"d2":{},"d3":{"Items":null},"d4":{"Items":{"a":null}}})",
      // what the walk leaves to the codec
      R"({"d2":{"Items":{"k":"from d2"}},"d1":{"Items":{"k":"from d1"}}})",  // directors out of order
      R"({"d1":{"Items":{"a":"1"}},"d1":{"Items":{"b":"2"}}})",              // a repeated director: the last wins
      R"({"d1":{"Items":{"b":"1","a":"2"}}})",                               // keys out of order
      R"({"d1":{"Items":{"a":"1","a":"2"}}})",                               // a repeated key: the last wins
      R"({"d1":{"items":{"a":"1"},"ITEMS":{"b":"2"},"Items":{"c":"3"}}})",   // names without regard to case
      R"({"d1":{"Items":{"a":"1"},"Items":null,"Items":{"b":"2"}}})",        // a repeated member
      R"({"d1":{"Other":[1,{"x":true}],"Items":{"a":"1"}}})",                // an unknown member
      R"({"d1":{"Items":{"\u0061":"\ud83d\ude00","b\"":"\\\/\b\f\n\r\t"}}})",
      "{\"d1\":{\"Items\":{\"\xff\":\"\xc3\x28\",\"\xc3\xa9\":\"\xe4\xb8\x96\"}}}",  // invalid and valid UTF-8
      R"({"\u0064\u0031":{"Items":{"a":"1"}},"d0":{"Items":{"a":"0"}}})",
      R"(null)",
      // errors
      R"({"d1":{"Items":{"a":1}}})",
      R"({"d1":{"Items":["a"]}})",
      R"({"d1":{"JobName":5}})",
      R"({"d1":{"Flows":[1]}})",
      R"({"d1":{"Items":{"a":"1"}}, "d2": 7})",
      R"([])",
      R"({"d1":{"Items":{"a":"1",}}})",
      R"({"d1":{"Items":{"a":"1"}} "d2":{}})",
      R"({"d1":{"Items":{"a":"1"}},"d2":{"Items":{"b":tru}}})",
      R"({"d1":{"Items":{"a":"\x"}}})",
      "{\"d1\":{\"Items\":{\"a\":\"tab\there\"}}}",
      R"({"d1":{"Items":{"a":"1"}})",
      R"({"d1":{"X":)" + std::string(20000, '[') + std::string(20000, ']') + "}}",
  };
  for (const std::string& text : cases) {
    rows want, got;
    EXPECT_EQ(flat(text, &got, false), standard(text, &want, false)) << text;
    EXPECT_EQ(got, want) << text;
    if (encoding::json::Valid(text)) {
      rows wantAlone, alone;
      EXPECT_EQ(flat(text, &alone, true), standard(text, &wantAlone, true)) << text;
      EXPECT_EQ(alone, wantAlone) << text;
    }
  }
}

TEST(ItemList, MergesDirectorsInNameOrder) {
  listItemsReply reply;
  reply["d3"].Items = {{"a", "3"}, {"m", "3"}, {"z", "3"}};
  reply["d1"].Items = {{"m", "1"}};
  reply["d2"].Items = {{"a", "2"}, {"b", "2"}, {"m", "2"}};
  reply["d0"];
  EXPECT_EQ(rowsOf(itemList(std::move(reply))), (rows{{"a", "2"}, {"b", "2"}, {"m", "1"}, {"z", "3"}}));
  EXPECT_EQ(rowsOf(itemList()), rows{});
}

// Random directors' items against the reply map's merge: keys with a long common
// beginning, keys shorter than the eight bytes compared at once, keys equal there and
// apart after, zero bytes, the empty key, and keys that several directors hold.
TEST(ItemList, MergesAsTheReplyMap) {
  const std::vector<std::string> beginnings = {"", "key-", "a-much-longer-common-beginning/"};
  const std::vector<std::string> pieces = {"a", "b", "0", "zz", std::string(1, '\0'), "\xff", "12345678", ""};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const std::string& begin = beginnings[rng() % beginnings.size()];
    listItemsReply reply;
    std::map<std::string, std::string> want;
    const std::size_t directors = 1 + rng() % 4;
    for (std::size_t d = 0; d < directors; ++d) {
      auto& items = reply["d" + std::to_string(d)].Items;
      for (std::size_t n = rng() % 30; n > 0; --n) {
        std::string key = begin;
        for (std::size_t k = rng() % 4; k > 0; --k) key += pieces[rng() % pieces.size()];
        items[key] = "v" + std::to_string(d);
      }
      for (const auto& [key, value] : items) want.emplace(key, value);
    }
    EXPECT_EQ(rowsOf(itemList(std::move(reply))), rows(want.begin(), want.end())) << round;
  }
}

}  // namespace
}  // namespace tallyscope
