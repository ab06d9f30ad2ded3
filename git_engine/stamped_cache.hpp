#pragma once
// A process-wide cache of the engine: a value kept per key (a repository's folder) for as long
// as the stamp it was read under still holds. The invalidation rule is this class's and nobody
// else's: a lookup under any other stamp finds nothing (the next keep replaces the entry), an
// empty stamp is never kept, and past `capacity` keys the whole cache starts again. The stamps
// are read from the repository's files (references_stamp, the guard's stamp of the config files),
// so what git changes behind the engine's back gives another stamp.
//
// ARCHITECTURE.md lists every cache, this kind and the others, with its rule.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

template <class Value>
class StampedCache {
 public:
  StampedCache(const char* name, size_t capacity) : name_(name), capacity_(capacity) {}
  StampedCache(const StampedCache&) = delete;
  StampedCache& operator=(const StampedCache&) = delete;

  const char* name() const { return name_; }

  std::optional<Value> find(const std::string& key, const std::string& stamp) const {
    if (stamp.empty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.first != stamp) return std::nullopt;
    return it->second.second;
  }

  void keep(const std::string& key, std::string stamp, Value value) {
    if (stamp.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= capacity_ && !entries_.count(key)) entries_.clear();
    entries_[key] = {std::move(stamp), std::move(value)};
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  const char* name_;
  size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::pair<std::string, Value>> entries_;
};
