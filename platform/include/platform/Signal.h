// One notification path with RAII subscriptions: observers are called in subscription order
// on the thread that emits. Safe against an observer that unsubscribes itself or another
// observer, subscribes a new one, or emits again while a notification is running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Ends its subscription when destroyed or reset. Outliving the signal is harmless.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class Signal {
 public:
  using Observer = std::function<void(Args...)>;

  Signal() : observers_(std::make_shared<List>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription subscribe(Observer observer) {
    uint64_t id = observers_->nextId++;
    observers_->entries.push_back({id, std::make_shared<Observer>(std::move(observer))});
    std::weak_ptr<List> list = observers_;
    return Subscription([list, id] {
      if (auto alive = list.lock()) std::erase_if(alive->entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  // Observers subscribed during this call are not called by it; observers unsubscribed
  // during it are not called after their unsubscription.
  void emit(Args... args) const {
    std::vector<uint64_t> ids;
    ids.reserve(observers_->entries.size());
    for (const Entry& entry : observers_->entries) ids.push_back(entry.id);
    // Holding the list keeps it alive even if an observer destroys the signal's owner.
    std::shared_ptr<List> list = observers_;
    for (uint64_t id : ids) {
      std::shared_ptr<Observer> observer;
      for (const Entry& entry : list->entries)
        if (entry.id == id) observer = entry.observer;
      if (observer) (*observer)(args...);
    }
  }

  size_t observerCount() const { return observers_->entries.size(); }

 private:
  struct Entry {
    uint64_t id;
    std::shared_ptr<Observer> observer;  // shared: an observer may drop itself while it runs
  };
  struct List {
    uint64_t nextId = 1;
    std::vector<Entry> entries;
  };
  std::shared_ptr<List> observers_;
};

}  // namespace platform
