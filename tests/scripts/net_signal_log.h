/*
 * Turns a Net's signals into short strings in one list, so that a test can compare a whole
 * sequence at once. The constructor connects one handler per signal, the handlers append to the
 * shared list, and joined() makes a single line of it. Since the handlers point back at the log,
 * it must stay at the same address and outlive the signals it is connected to.
 */
#pragma once
// Records every signal of a room client in the order raised, for the room client's tests.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scripts/online/net.h"

namespace volkaro::test {

// Each signal as "name" or "name:args".
struct SignalLog {
  std::vector<std::string> seen;
  explicit SignalLog(Net& n) {
    // The handlers copy this helper, because the local one ends with the constructor. The copies
    // still hold the log's own address.
    auto add = [this](std::string s) { seen.push_back(std::move(s)); };
    n.welcomed.connect([add] { add("welcomed"); });
    n.players_changed.connect([add] { add("players_changed"); });
    n.started.connect([add] { add("started"); });
    n.failed.connect([add](std::string m) { add("failed:" + m); });
    n.remote_state.connect([add](int id, nlohmann::json) { add("remote_state:" + std::to_string(id)); });
    n.player_left.connect([add](int id) { add("player_left:" + std::to_string(id)); });
    n.door.connect([add](int c, bool o) { add("door:" + std::to_string(c) + (o ? ",1" : ",0")); });
    n.ringing.connect([add](int id) { add("ringing:" + std::to_string(id)); });
    n.ring_cell.connect([add](int c, bool on) { add("ring_cell:" + std::to_string(c) + (on ? ",1" : ",0")); });
    n.call_connected.connect([add](int id) { add("call_connected:" + std::to_string(id)); });
    n.call_ended.connect([add] { add("call_ended"); });
    n.busy.connect([add] { add("busy"); });
    n.lines_changed.connect([add] { add("lines_changed"); });
    n.emote.connect([add](int id, std::string e) { add("emote:" + std::to_string(id) + "," + e); });
    // Just the player list is kept from the state, and a missing "players" is written as null. The
    // value() call throws if the payload is not an object.
    n.game_state.connect([add](nlohmann::json d) { add("game_state:" + d.value("players", nlohmann::json()).dump()); });
    n.game_secret.connect([add](nlohmann::json) { add("game_secret"); });
    n.game_result.connect([add](nlohmann::json d) { add("game_result:" + d.value("winner", nlohmann::json()).dump()); });
    n.game_over.connect([add](nlohmann::json) { add("game_over"); });
    n.info.connect([add](std::string m) { add("info:" + m); });
    n.notice.connect([add](std::string k, int id, std::string m) { add("notice:" + k + "," + std::to_string(id) + "," + m); });
    n.written.connect([add](std::string k) { add("written:" + k); });
    n.devre_event.connect([add](nlohmann::json) { add("devre_event"); });
    n.devre_status.connect([add](nlohmann::json) { add("devre_status"); });
    n.mode_event.connect([add](nlohmann::json) { add("mode_event"); });
    // The number is left out of the entry, so an expected sequence does not depend on it.
    n.reconnecting.connect([add](double) { add("reconnecting"); });
    n.rejoined.connect([add] { add("rejoined"); });
    n.lobby_back.connect([add] { add("lobby_back"); });
    n.public_countdown.connect([add](int s) { add("public_countdown:" + std::to_string(s)); });
    n.room_settings_changed.connect([add] { add("room_settings_changed"); });
  }
  std::string joined() const {
    std::string s;
    // The space goes in front of an entry unless the text is still empty, giving "welcomed
    // door:4,1" with no space at either end.
    for (const auto& e : seen) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

}  // namespace volkaro::test
