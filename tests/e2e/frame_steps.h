#pragma once
// Reading a driven game's state at exact frame counts. The driven game runs on the fixed-step
// clock (each frame 1/60 s of game time, whatever the wall time), so a test of motion, timing or
// animation says "n frames after this" instead of "n seconds later": the driver's "frames" command
// runs the given commands in one frame and answers the state in the frame its count ends.
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/driver_process.h"

namespace volkaro::test {

// Runs `first` (commands, in one frame) and answers the flow record as it stands exactly at[i]
// frames later, for each count of the ascending list `at` (an empty record where the instance did
// not answer).
inline std::vector<nlohmann::json> flows_at_frames(DriverProcess& p, const nlohmann::json& first,
                                                   const std::vector<int>& at, double timeout_s = 30.0) {
  using nlohmann::json;
  json next;
  for (std::size_t i = at.size(); i-- > 0;) {
    json level = {{"op", "frames"}, {"n", at[i] - (i ? at[i - 1] : 0)}, {"then", json::array({{{"op", "state"}}})}};
    if (!next.is_null()) level["then"].push_back(next);
    next = level;
  }
  if (next.is_null()) return {};
  next["first"] = first.is_array() ? first : json::array();
  p.send(next);
  std::vector<json> flows;
  for (std::size_t i = 0; i < at.size(); ++i) {
    auto st = p.wait_event("state", timeout_s);
    flows.push_back(st ? (*st)["flow"] : json::object());
  }
  return flows;
}

// The answer of the latest `ev` event read so far (null when none came).
inline nlohmann::json last_event(const DriverProcess& p, const std::string& ev) {
  const auto& h = p.history();
  for (auto it = h.rbegin(); it != h.rend(); ++it)
    if (it->value("ev", "") == ev) return *it;
  return nullptr;
}

}  // namespace volkaro::test
