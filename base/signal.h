// One-shot notice of the interrupt (SIGINT) and terminate (SIGTERM) signals: the first
// one wakes a watcher; from then on both signals have their default action again, so
// a second signal ends the process.
//
//   base::SignalNotifier sig;
//   sig.OnSignal([cancel](int) { cancel(); });   // watcher thread, lives until exit
#pragma once

#include <functional>

#include "base/context.h"

namespace base {

class SignalNotifier {
 public:
  // Installs the handlers (once per process; later notifiers share them). A signal that
  // arrives before anyone waits is kept for the first waiter.
  SignalNotifier();

  // Blocks until the first signal has come (returns its number) or ctx has ended
  // (returns 0). Once a signal has come, every call returns its number at once.
  int Wait(const Context& ctx) const;

  // Starts a watcher thread that calls fn(signal) once, at the first signal. The thread
  // is never joined; it lives until the process ends.
  void OnSignal(std::function<void(int)> fn) const;
};

}  // namespace base
