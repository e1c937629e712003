#include "tolvane/job/ordering/queue_key.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::job::ordering {
namespace {

std::string JSON(const QueueKey& k) {
  std::string out;
  EXPECT_FALSE(k.MarshalJSON(&out));
  return out;
}

TEST(QueueKey, TextAndJSONForms) {
  struct Case {
    QueueKey key;
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {QueueKey(), "", R"("")"},
      {QueueKey::Of("t", "n", "a:b", "q"), "t/n/a:b/q", R"("t/n/a:b/q")"},
      {QueueKey::Of("", "", "", "q"), "///q", R"("///q")"},
      // No queue name: the zero key, whatever the other parts hold.
      {QueueKey::Of("t", "n", "f", ""), "", R"("")"},
      // Written as they are, without escaping (the codec then refuses the invalid JSON).
      {QueueKey::Of("t\"x", "n", "f\n", "q\\"), "t\"x/n/f\n/q\\", "\"t\"x/n/f\n/q\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.String(), c.text);
    EXPECT_EQ(fmt::format("{}", c.key), c.text);
    EXPECT_EQ(c.key.IsZero(), c.key.QueueName.empty());
    EXPECT_EQ(JSON(c.key), c.json);
  }
}

// A backslash that forms a valid escape would read as other parts: refused at once.
TEST(QueueKey, BackslashEscapesAreNotWritten) {
  const QueueKey refused[] = {
      QueueKey::Of("a\\", "n", "f", "q"),       // "a\/n..." reads as "a/n..."
      QueueKey::Of("t", "n\\b", "f", "q"),      // \b is a backspace
      QueueKey::Of("t", "n", "f", "q\\u0041"),  // \u0041 is "A"
      QueueKey::Of("t\\\"x", "n", "f", "q"),    // \" is an escaped quote
  };
  for (const auto& k : refused) {
    std::string out = "keep";
    base::Error err = k.MarshalJSON(&out);
    ASSERT_TRUE(err) << k.String();
    EXPECT_EQ(err.Text(), "invalid QueueKey: " + k.String() + ": a backslash in a part has no JSON form");
    EXPECT_EQ(out, "keep");
  }
  // Backslashes that make no valid escape leave invalid JSON, for the codec to refuse.
  for (const auto& k : {QueueKey::Of("t\\x", "n", "f", "q"), QueueKey::Of("t", "n", "f", "q\\"),
                        QueueKey::Of("t\\u12", "n", "f", "q"), QueueKey::Of("t\\\"", "n\"", "f", "q")}) {
    EXPECT_EQ(JSON(k), "\"" + k.String() + "\"");
  }
}

TEST(QueueKey, RoundTrip) {
  for (const QueueKey& k : {QueueKey::Of("t", "n", "a:b", "q"), QueueKey::Of("", "", "", "q"),
                            QueueKey::Of("type", "", "f", "queue 1"), QueueKey::Of("t", "n", "f", ""), QueueKey()}) {
    QueueKey back = QueueKey::Of("x", "x", "x", "x");
    ASSERT_FALSE(back.UnmarshalJSON(JSON(k))) << k.String();
    if (k.IsZero()) {
      EXPECT_EQ(back, QueueKey()) << k.String();
    } else {
      EXPECT_EQ(back, k);
    }
  }
  // Four parts with an empty queue name are read as they are.
  QueueKey k;
  ASSERT_FALSE(k.UnmarshalJSON(R"("t/n/f/")"));
  EXPECT_EQ(k, QueueKey::Of("t", "n", "f", ""));
  // No escape sequence is undone.
  ASSERT_FALSE(k.UnmarshalJSON(R"("t\u0041/n/f/q")"));
  EXPECT_EQ(k.JobType, R"(t\u0041)");
}

TEST(QueueKey, UnmarshalErrors) {
  const std::string bad[] = {
      "null",
      "12",
      "a/b/c/d",   // not quoted
      R"("a/b")",  // too few parts
      R"("a/b/c")",
      R"("a/b/c/d/e")",  // a part with "/" gives five parts
      R"("a/b/c/d/e/f")",
      R"("a/b/c/d)",  // missing closing quote
      R"(a/b/c/d")",
      "\"",  // one byte
      "",
      R"("/")",
  };
  for (const auto& raw : bad) {
    QueueKey k = QueueKey::Of("t", "n", "f", "q");
    base::Error err = k.UnmarshalJSON(raw);
    ASSERT_TRUE(err) << raw;
    EXPECT_EQ(err.Text(), "invalid QueueKey: " + raw);
    EXPECT_EQ(k, QueueKey::Of("t", "n", "f", "q")) << raw;
  }
  // A part holding "/" does not survive the round trip.
  QueueKey slash = QueueKey::Of("t", "a/b", "f", "q");
  QueueKey back;
  EXPECT_EQ(back.UnmarshalJSON(JSON(slash)).Text(), R"(invalid QueueKey: "t/a/b/f/q")");
}

}  // namespace
}  // namespace tolvane::job::ordering
