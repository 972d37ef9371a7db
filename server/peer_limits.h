#pragma once
// How many WebSocket connections one address may hold open at once, and open anew in a minute.
// Loopback is an address like any other. Places are taken on the home thread and given back
// wherever a socket ends, so the counts are guarded.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace volkaro::server {

class PeerLimits {
 public:
  // 0 lifts that limit.
  PeerLimits(int open_max, int new_per_minute);

  // A held place for one new connection from `peer` at time `now` (seconds), or null when the
  // address is over a limit. The place frees itself when the last copy of the handle goes.
  std::shared_ptr<void> admit(const std::string& peer, double now);
  // Forgets connect times older than the window (memory stays bounded by the recent addresses).
  void prune(double now);
  int open_count(const std::string& peer) const;

  static constexpr double WINDOW_S = 60.0;

 private:
  struct State {
    std::mutex mutex;
    int open_max = 0;
    int new_per_minute = 0;
    std::map<std::string, int> open;
    std::map<std::string, std::deque<double>> recent;
  };
  struct Place;
  std::shared_ptr<State> state_;
};

}  // namespace volkaro::server
