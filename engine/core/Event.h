#pragma once
// Multicast events of (target, method) pairs. Subscribers run in the order
// they subscribed; removing takes the most recently added equal pair; raising
// an empty event does nothing; a handler that adds or removes handlers does
// not change the raise in progress.
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

template <class... Args>
class Event {
 public:
  // Subscribes target->method. Engine objects are skipped once destroyed.
  template <class T>
  void Add(T* target, void (T::*method)(Args...)) {
    Entry e;
    e.target = target;
    if constexpr (std::is_base_of_v<Object, T>) e.object = static_cast<Object*>(target)->handle();
    static_assert(sizeof(method) <= sizeof(e.method));
    std::memcpy(e.method.data(), &method, sizeof(method));
    e.call = [](void* t, const MethodBytes& m, Args... args) {
      void (T::*fn)(Args...);
      std::memcpy(&fn, m.data(), sizeof(fn));
      (static_cast<T*>(t)->*fn)(args...);
    };
    Mutable().push_back(e);
  }

  template <class T>
  void Remove(T* target, void (T::*method)(Args...)) {
    MethodBytes bytes{};
    std::memcpy(bytes.data(), &method, sizeof(method));
    const auto& list = *entries;
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i].target == target && list[i].method == bytes && !list[i].function) {
        auto& m = Mutable();
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // A free function or lambda; identified by the returned token for removal.
  int AddListener(std::function<void(Args...)> fn) {
    Entry e;
    e.function = std::make_shared<std::function<void(Args...)>>(std::move(fn));
    e.token = ++lastToken;
    Mutable().push_back(e);
    return e.token;
  }
  void RemoveListener(int token) {
    const auto& list = *entries;
    for (std::size_t i = list.size(); i-- > 0;)
      if (list[i].token == token) {
        auto& m = Mutable();
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void RemoveAllListeners() { entries = std::make_shared<List>(); }

  void Invoke(Args... args) const {
    if (entries->empty()) return;
    std::shared_ptr<const List> snapshot = entries;  // later changes copy the list
    for (const auto& e : *snapshot) {
      if (e.function) {
        (*e.function)(args...);
        continue;
      }
      if (e.object && !detail::Resolve(e.object)) continue;
      e.call(e.target, e.method, args...);
    }
  }
  void operator()(Args... args) const { Invoke(args...); }

  bool Empty() const { return entries->empty(); }
  std::size_t Count() const { return entries->size(); }

 private:
  using MethodBytes = std::array<unsigned char, 16>;
  struct Entry {
    void* target = nullptr;
    ObjectHandle object;
    MethodBytes method{};
    void (*call)(void*, const MethodBytes&, Args...) = nullptr;
    std::shared_ptr<std::function<void(Args...)>> function;
    int token = 0;
  };
  using List = std::vector<Entry>;

  List& Mutable() {
    if (entries.use_count() > 1) entries = std::make_shared<List>(*entries);
    return *entries;
  }

  std::shared_ptr<List> entries = std::make_shared<List>();
  int lastToken = 0;
};

}  // namespace engine
