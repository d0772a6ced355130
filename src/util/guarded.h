// A value behind its own small mutex: the building block of the program's shared state records.
#pragma once

#include <mutex>
#include <utility>

namespace morvane {

// A value behind its own small mutex. std::mutex has no poisoned state: a thread that fails while
// holding it leaves the value usable for everyone else.
template <class T>
class Guarded {
 public:
  // The value while the lock is held; releases it when it goes away.
  class Locked {
   public:
    Locked(std::mutex& mu, T& value) : lock_(mu), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mu_, value_); }
  T get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(value);
  }
  // Replaces the value and returns the old one.
  T exchange(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    std::swap(value_, value);
    return value;
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace morvane
