// A property whose changes can be observed, standing in for key-value observation and
// bindings. Main thread only. Observers hear about real changes only (setting an equal value
// is silent). A set from inside an observer is applied at once and announced after the
// current round, so every observer sees the changes in order and ends on the latest value.
#pragma once

#include "platform/Signal.h"

#include <utility>

namespace platform {

template <class T>
class Observable {
 public:
  Observable() = default;
  explicit Observable(T initial) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }

  void set(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    changedSinceAnnounced_ = true;
    if (announcing_) return;  // the running round announces it when it ends
    announcing_ = true;
    while (changedSinceAnnounced_) {
      changedSinceAnnounced_ = false;
      T announced = value_;  // observers may set again while this value is being announced
      changed_.emit(announced);
    }
    announcing_ = false;
  }
  Observable& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  // The observer receives the new value.
  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> onChange) {
    return changed_.subscribe(std::move(onChange));
  }

 private:
  T value_{};
  bool announcing_ = false;
  bool changedSinceAnnounced_ = false;
  Signal<const T&> changed_;
};

}  // namespace platform
