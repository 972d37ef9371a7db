// Remote players and the position stream.
//
// Stand-in bodies: avatars, interpolation and the own state stream come with their own unit of work.
#include "scripts/game_ui.h"
#include "scripts/main.h"
#include "scripts/net.h"
#include "scripts/voice.h"

#include <vector>

// Stand-in: in the lobby the panel and the hall's counter follow the list; the avatars come with
// the remote players' unit. Voice hears only the room's players, and sends the fallback form too
// while any player who is not a bot speaks an older voice version (a missing version counts as 1).
void Main::_on_players_changed() {
  if (voice && net && net->players.is_array()) {
    std::vector<int> ids;
    bool eski = false;
    for (const Json& p : net->players) {
      if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) continue;
      ids.push_back(p["id"].get<int>());
      const bool bot = p.value("bot", false);
      int sv = 1;
      if (auto it = p.find("sv"); it != p.end() && it->is_number()) sv = it->get<int>();
      if (!bot && sv < 5) eski = true;
    }
    voice->eski_var = eski;
    voice->set_room_ids(ids, net->my_id);
  }
  if (in_lobby) _refresh_lobby();
  if (game_ui && net) game_ui->mac_sonu_oyuncular(net->players);
}
void Main::_on_remote_state(int, const Json&) {}

void Main::_remove_remote(int id) {
  auto it = remotes.find(id);
  if (it == remotes.end()) return;
  if (it->second.root) it->second.root->queue_free();
  remotes.erase(it);
  if (voice) voice->forget(id);
}

Main::Json Main::_player_entry(int id) const {
  if (!net || !net->players.is_array()) return Json();
  for (const Json& p : net->players)
    if (p.is_object() && p.value("id", 0) == id) return p;
  return Json();
}

bool Main::is_bot(int id) const {
  const Json p = _player_entry(id);
  return p.is_object() && p.value("bot", false);
}

void Main::place_bots() {}
