/*
 * Drives commonConfig::do_ with a scripted body in place of real requests. Each pass records the
 * duration it was handed and whether its context had already ended, then returns the next error
 * from a list. The tests pin down how the loop treats the errAgain sentinel, Watch, ordinary
 * errors, a non-positive period and an already expired timeout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "cmd/tallyscope/config.h"

namespace tallyscope {
namespace {

using namespace std::chrono_literals;

struct Pass {
  base::Duration elapsed;
  bool ctxDone;
};

class LoopTest : public testing::Test {
 protected:
  void SetUp() override {
    Init();
    cfg_.Period = 20ms;
    cfg_.Timeout = 1s;
    // The address is only compared inside the body; no pass sends a request to it.
    ASSERT_FALSE(cfg_.Tolvane.UnmarshalText("http://127.0.0.1:1/rpc"));
  }

  // Runs the loop with a body that answers the n-th pass (from 0) with results[n],
  // or with an error after the last one.
  base::Error run(std::vector<base::Error> results) {
    passes_.clear();
    return cfg_.do_([&](const base::Context& ctx, const tolvane::rpc::Client& client, base::Duration elapsed) {
      EXPECT_EQ(client.URL.String(), "http://127.0.0.1:1/rpc");
      passes_.push_back({elapsed, ctx.Done()});
      std::size_t n = passes_.size() - 1;
      // A pass past the end of the script makes do_ return this error, so an extra pass fails the
      // test's expectation on the result.
      return n < results.size() ? results[n] : base::New("too many passes");
    });
  }

  commonConfig cfg_;
  std::vector<Pass> passes_;
};

TEST_F(LoopTest, AgainRunsOnceMoreOnePeriodLater) {
  EXPECT_FALSE(run({errAgain(), {}}));
  ASSERT_EQ(passes_.size(), 2u);
  // The first pass has no earlier tick, so current minus previous is zero.
  EXPECT_EQ(passes_[0].elapsed, 0ns);
  // The tick's scheduled time, not when the pass got to run.
  EXPECT_EQ(passes_[1].elapsed, 20ms);
  EXPECT_FALSE(passes_[0].ctxDone);
}

TEST_F(LoopTest, WithoutWatchTheFirstSuccessEnds) {
  EXPECT_FALSE(run({{}}));
  EXPECT_EQ(passes_.size(), 1u);
}

TEST_F(LoopTest, WatchRunsAtEveryTickUntilAnError) {
  cfg_.Watch = true;
  base::Error boom = base::New("boom");
  // With Watch, both errAgain and success lead to the next tick; only boom, on the fourth pass,
  // ends the loop.
  base::Error err = run({{}, errAgain(), {}, boom});
  EXPECT_EQ(err, boom);
  ASSERT_EQ(passes_.size(), 4u);
  for (std::size_t i = 1; i < passes_.size(); i++) EXPECT_EQ(passes_[i].elapsed % 20ms, 0ns) << i;
}

TEST_F(LoopTest, OnlyTheSentinelItselfAsksAgain) {
  // Equality with the sentinel decides: a wrapped errAgain, or a new error with the same text,
  // ends the loop as a plain error.
  base::Error wrapped = base::Errorf("pass: {}", base::Wrap(errAgain()));
  EXPECT_EQ(run({wrapped}), wrapped);
  EXPECT_EQ(passes_.size(), 1u);
  base::Error lookalike = base::New("again");
  EXPECT_EQ(run({lookalike}), lookalike);
  EXPECT_EQ(passes_.size(), 1u);
}

TEST_F(LoopTest, PeriodMustBePositive) {
  for (base::Duration period : {0ns, base::Duration(-1500ms)}) {
    cfg_.Period = period;
    base::Error err = run({{}});
    EXPECT_EQ(err.Text(), "invalid period: " + base::FormatDuration(period) + " (must be positive)");
    EXPECT_TRUE(passes_.empty());
  }
}

TEST_F(LoopTest, ExpiredTimeoutGivesAnEndedPassContext) {
  for (base::Duration timeout : {0ns, base::Duration(-1s)}) {
    cfg_.Timeout = timeout;
    // An ended pass context does not stop the loop by itself; the body's success ends it.
    EXPECT_FALSE(run({{}}));
    ASSERT_EQ(passes_.size(), 1u);
    EXPECT_TRUE(passes_[0].ctxDone);
  }
}

}  // namespace
}  // namespace tallyscope
