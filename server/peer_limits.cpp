/*
 * Tracks open sockets and recent connect times per address and hands out a place for an admitted
 * connection. admit checks both limits and updates the counts under one lock, and the destructor
 * behind the returned handle gives the open place back. Connect times are not given back: they age
 * out after WINDOW_S, in admit and in prune.
 */
#include "server/peer_limits.h"

namespace volkaro::server {

// Frees its address's place; the state may be gone first when the server shut down.
struct PeerLimits::Place {
  std::weak_ptr<State> state;
  std::string peer;
  ~Place() {
    auto s = state.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    auto it = s->open.find(peer);
    if (it != s->open.end() && --it->second <= 0) s->open.erase(it);
  }
};

PeerLimits::PeerLimits(int open_max, int new_per_minute) : state_(std::make_shared<State>()) {
  state_->open_max = open_max;
  state_->new_per_minute = new_per_minute;
}

std::shared_ptr<void> PeerLimits::admit(const std::string& peer, double now) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.open_max > 0) {
    auto it = s.open.find(peer);
    if (it != s.open.end() && it->second >= s.open_max) return nullptr;
  }
  if (s.new_per_minute > 0) {
    auto& times = s.recent[peer];
    while (!times.empty() && now - times.front() >= WINDOW_S) times.pop_front();
    // A refusal by either limit records no time, so refused tries do not lengthen the wait. With a
    // limit of 30, the 31st try waits until the oldest time is 60 s old.
    if (static_cast<int>(times.size()) >= s.new_per_minute) return nullptr;
    times.push_back(now);
  }
  ++s.open[peer];
  auto place = std::make_shared<Place>();
  place->state = state_;
  place->peer = peer;
  return place;
}

void PeerLimits::prune(double now) {
  std::lock_guard lock(state_->mutex);
  for (auto it = state_->recent.begin(); it != state_->recent.end();) {
    auto& times = it->second;
    while (!times.empty() && now - times.front() >= WINDOW_S) times.pop_front();
    it = times.empty() ? state_->recent.erase(it) : std::next(it);
  }
}

int PeerLimits::open_count(const std::string& peer) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->open.find(peer);
  return it == state_->open.end() ? 0 : it->second;
}

}  // namespace volkaro::server
