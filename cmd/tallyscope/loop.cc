#include <memory>

#include "base/io.h"
#include "base/scope.h"
#include "base/signal.h"
#include "base/startup.h"
#include "base/ticker.h"
#include "cmd/tallyscope/config.h"
#include "tolvane/rpc/cloudevents/codec.h"

namespace tallyscope {

const base::Error& errAgain() {
  static const base::Error again = base::New("again");
  return again;
}

void Init() {
  BASE_STARTUP_ONCE({ (void)errAgain(); });
}

base::Error commonConfig::do_(const body& fn) const {
  // The ticker cannot run without a positive interval; say so before any request.
  if (Period <= base::Duration(0)) return base::Errorf("invalid period: {} (must be positive)", Period);

  auto [root, cancel] = base::WithCancel(base::Context::Background());
  // The first interrupt or terminate signal cancels the root context; from then on
  // both signals have their default action again.
  base::SignalNotifier().OnSignal([cancel = cancel](int) { cancel(); });

  auto codec = std::make_shared<tolvane::rpc::cloudevents::Codec>();
  codec->Source = "state";
  codec->Domain = std::string(tolvane::rpc::kEventDomain);
  codec->ContentMode = tolvane::rpc::cloudevents::ContentMode::Binary;
  tolvane::rpc::Client client;
  client.URL = Tolvane;
  client.Codec = codec;

  // Ticks carry their scheduled times (start plus k periods), so every pass after the
  // first is handed a whole number of periods.
  base::Ticker ticker(Period);
  // The binding goes in by name: clang does not capture structured bindings.
  base::ScopeGuard atEnd([&ticker, &cancelRoot = cancel] {
    ticker.Stop();
    cancelRoot();
  });

  base::SteadyTime previous = ticker.Start(), current = previous;
  std::int64_t ticks = 0;
  for (;;) {
    base::Error err;
    {
      auto [pass, cancelPass] = base::WithTimeout(root, Timeout);
      err = fn(pass, client, current - previous);
      cancelPass();
    }
    base::Stdout().Flush();
    if (err != errAgain()) {
      if (err) return err;
      if (!Watch) return {};
    }
    base::SteadyTime tick;
    if (!ticker.Wait(root, &tick)) return {};
    if (++ticks > 1) base::Stdout().Write("\n");
    previous = current;
    current = tick;
  }
}

}  // namespace tallyscope
