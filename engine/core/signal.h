#pragma once
// Typed signals. Handlers run in connection order. A connection made with an owner ends when the
// owner is freed. Emitting is safe while handlers connect, disconnect, or free the signal's owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace eng {

using ConnectionId = std::uint64_t;

enum ConnectFlags : unsigned {
  CONNECT_DEFAULT = 0,
  CONNECT_ONE_SHOT = 1,  // disconnected before its first call
};

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() : state_(std::make_shared<State>()) {}
  ~Signal() {
    // Connections die with the signal even while an emission still holds the state.
    for (auto& s : state_->slots) s->active = false;
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  ConnectionId connect(Handler fn, unsigned flags = CONNECT_DEFAULT) {
    return add(std::move(fn), {}, false, flags);
  }
  // Ends automatically when `owner` is freed.
  ConnectionId connect(const Object* owner, Handler fn, unsigned flags = CONNECT_DEFAULT) {
    return add(std::move(fn), owner ? owner->alive_token() : std::weak_ptr<void>(), owner != nullptr,
               flags);
  }
  bool disconnect(ConnectionId id) {
    for (auto it = state_->slots.begin(); it != state_->slots.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->active = false;
        state_->slots.erase(it);
        return true;
      }
    }
    return false;
  }
  // Ends every connection owned by `owner`.
  void disconnect_owner(const Object* owner) {
    if (!owner) return;
    auto tok = owner->alive_token().lock();
    std::erase_if(state_->slots, [&](const std::shared_ptr<Slot>& s) {
      bool same = s->owned && s->owner.lock() == tok;
      if (same) s->active = false;
      return same;
    });
  }
  bool is_connected(ConnectionId id) const {
    for (auto& s : state_->slots)
      if (s->id == id && s->active && (!s->owned || !s->owner.expired())) return true;
    return false;
  }
  void disconnect_all() {
    for (auto& s : state_->slots) s->active = false;
    state_->slots.clear();
  }
  std::size_t connection_count() const {
    std::size_t n = 0;
    for (auto& s : state_->slots)
      if (s->active && (!s->owned || !s->owner.expired())) ++n;
    return n;
  }

  void emit(Args... args) {
    // Hold the state and a snapshot: handlers may change the list or destroy this signal.
    std::shared_ptr<State> st = state_;
    std::vector<std::shared_ptr<Slot>> snapshot = st->slots;
    for (auto& s : snapshot) {
      if (!s->active) continue;
      if (s->owned && s->owner.expired()) {
        s->active = false;
        std::erase(st->slots, s);
        continue;
      }
      if (s->one_shot) {
        s->active = false;
        std::erase(st->slots, s);
      }
      s->fn(args...);
    }
  }
  void operator()(Args... args) { emit(std::forward<Args>(args)...); }

 private:
  struct Slot {
    ConnectionId id;
    Handler fn;
    std::weak_ptr<void> owner;
    bool owned;
    bool one_shot;
    bool active = true;
  };
  struct State {
    std::vector<std::shared_ptr<Slot>> slots;
  };

  ConnectionId add(Handler fn, std::weak_ptr<void> owner, bool owned, unsigned flags) {
    auto s = std::make_shared<Slot>();
    s->id = next_connection_id();
    s->fn = std::move(fn);
    s->owner = std::move(owner);
    s->owned = owned;
    s->one_shot = (flags & CONNECT_ONE_SHOT) != 0;
    state_->slots.push_back(s);
    return s->id;
  }
  static ConnectionId next_connection_id() {
    static ConnectionId next = 1;
    return next++;
  }

  std::shared_ptr<State> state_;
};

}  // namespace eng
