// Pieces the codec packages share: the configuration record of a decoder whose only
// setting is its concurrency, and the start-up registration of a codec.
#pragma once

#include <memory>

#include "base/startup.h"
#include "felsward/encoding/encoding.h"

namespace felsward::encoding {

struct ConcurrencyConfig : Config, ConcurrencySetter {
  int concurrency = 1;
  void SetConcurrency(int n) override { concurrency = n; }
};

// Registers a codec of type E once, however often it is called.
template <class E>
void RegisterOnce() {
  BASE_STARTUP_ONCE({
    base::Init();
    Register(std::make_unique<E>());
  });
}

}  // namespace felsward::encoding
