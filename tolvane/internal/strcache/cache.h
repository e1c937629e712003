// Cache: a bounded interning cache of texts, evicting first in, first out (a lookup does
// not refresh an entry's place). The shared cache of 10000 entries serves every String
// decode through Load.
//
//   strcache::Cache c;  // ready, with the defaults: 1000 entries, keys and values of 256 bytes
//   auto [v, found] = c.Store("k", "v");
//   strcache::String s = strcache::Load(bytes);  // the shared cache
//
// Thread-safety: safe for concurrent use by any number of threads. Lookups take the read
// lock, inserts and deletes the write lock; the queue of keys has a lock of its own. No
// lock is held while make runs, so make may run more than once for one key when threads
// race: the first store wins and the others are given its value (found). Set the three
// limits before the first use; the queue is sized at the first store.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "tolvane/internal/strcache/entry_table.h"
#include "tolvane/internal/strcache/string.h"
#include "tolvane/internal/strcache/striped_lock.h"

namespace tolvane::internal::strcache {

class Cache {
 public:
  std::int64_t Capacity = 0;     // the most entries kept; zero or less means 1000
  std::int64_t MaxKeyLen = 0;    // the longest key cached, in bytes; zero or less means 256
  std::int64_t MaxValueLen = 0;  // the longest value cached, in bytes; zero or less means 256

  Cache();
  explicit Cache(std::int64_t capacity, std::int64_t maxKeyLen = 0, std::int64_t maxValueLen = 0);
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache();

  // The value cached under key (found), or value itself after storing it, or value
  // itself uncached when a limit forbids storing it (both not found).
  std::pair<String, bool> Store(String key, String value);

  // The cached value of key (found), else the value that make() gives, stored under a
  // private copy of key (or under the value itself when it equals key) when the limits
  // allow. The empty key gives the empty text, found, and is never cached.
  template <class Make>
  std::pair<String, bool> LoadOrStore(std::string_view key, Make&& make) {
    if (key.empty()) return {String(), true};
    if (String hit; lookup(key, &hit)) return {std::move(hit), true};
    String value(std::forward<Make>(make)());
    if (value == key) {
      String same = value;
      return Store(std::move(same), std::move(value));
    }
    return Store(String(key), std::move(value));
  }

  // The interned copy of key: the first Load of a text stores a private copy that is
  // both key and value; later loads of equal text give that same copy while it is cached.
  String Load(std::string_view key) {
    return LoadOrStore(key, [key] { return String(key); }).first;
  }

  // The limits with their defaults applied.
  std::int64_t capacity() const { return Capacity > 0 ? Capacity : 1000; }
  std::int64_t maxKeyLen() const { return MaxKeyLen > 0 ? MaxKeyLen : 256; }
  std::int64_t maxValueLen() const { return MaxValueLen > 0 ? MaxValueLen : 256; }

  // The number of entries held.
  std::size_t Len() const;

 private:
  class KeyQueue;

  bool lookup(std::string_view key, String* out) const;
  KeyQueue& queue();

  mutable StripedSharedMutex mutex_;
  EntryTable entries_;
  std::once_flag queueMade_;
  std::unique_ptr<KeyQueue> queue_;
};

// The shared cache: 10000 entries, keys and values of up to 256 bytes.
Cache& Shared();

// Load of the shared cache.
String Load(std::string_view key);

// Start-up of strcache: makes the shared cache.
void Init();

}  // namespace tolvane::internal::strcache
