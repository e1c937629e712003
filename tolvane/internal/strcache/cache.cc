#include "tolvane/internal/strcache/cache.h"

#include "base/startup.h"

namespace tolvane::internal::strcache {

// The keys of the cache's entries, oldest first, with room for a fixed number of keys.
// Its lock is its own: the cache's lock is never held while a store waits here.
class Cache::KeyQueue {
 public:
  explicit KeyQueue(std::int64_t room) : room_(static_cast<std::size_t>(room)) {}

  // Adds key unless the queue is full.
  bool TryPush(const String& key) {
    {
      std::lock_guard lock(mu_);
      if (keys_.size() >= room_) return false;
      keys_.push_back(key);
    }
    nonEmpty_.notify_one();
    return true;
  }

  // Takes the oldest key, waiting while the queue is empty.
  String Pop() {
    std::unique_lock lock(mu_);
    nonEmpty_.wait(lock, [this] { return !keys_.empty(); });
    String key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

 private:
  const std::size_t room_;
  std::mutex mu_;
  std::condition_variable nonEmpty_;
  std::deque<String> keys_;  // grows as keys come, up to room_
};

Cache::Cache() = default;
Cache::Cache(std::int64_t capacity, std::int64_t maxKeyLen, std::int64_t maxValueLen)
    : Capacity(capacity), MaxKeyLen(maxKeyLen), MaxValueLen(maxValueLen) {}
Cache::~Cache() = default;

bool Cache::lookup(std::string_view key, String* out) const {
  std::uint64_t hash = EntryTable::Hash(key);
  std::shared_lock lock(mutex_);
  const String* v = entries_.Find(key, hash);
  if (v == nullptr) return false;
  *out = *v;
  return true;
}

Cache::KeyQueue& Cache::queue() {
  std::call_once(queueMade_, [this] { queue_ = std::make_unique<KeyQueue>(capacity()); });
  return *queue_;
}

std::pair<String, bool> Cache::Store(String key, String value) {
  if (static_cast<std::int64_t>(key.size()) > maxKeyLen() || static_cast<std::int64_t>(value.size()) > maxValueLen()) {
    return {std::move(value), false};
  }
  KeyQueue& keys = queue();
  std::uint64_t hash = EntryTable::Hash(key.view());
  {
    std::unique_lock lock(mutex_);
    if (const String* cached = entries_.Find(key.view(), hash)) return {*cached, true};
    entries_.Insert(key, value, hash);
  }
  // Full: the oldest entry makes room. Between the insert above and the push, the map
  // may hold one entry more than the capacity for each store in progress.
  while (!keys.TryPush(key)) {
    String oldest = keys.Pop();
    std::uint64_t oldestHash = EntryTable::Hash(oldest.view());
    std::unique_lock lock(mutex_);
    entries_.Erase(oldest.view(), oldestHash);
  }
  return {std::move(value), false};
}

std::size_t Cache::Len() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

Cache& Shared() {
  // Never destroyed: Strings in other process-wide values may outlive any order of exit.
  static Cache* const shared = new Cache(10000);
  return *shared;
}

String Load(std::string_view key) { return Shared().Load(key); }

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    Shared();
  });
}

}  // namespace tolvane::internal::strcache
