// Room-server messages: what the room client does with each one the server sends. Every field is
// checked for type and range here, where it enters; a malformed message or player entry is dropped
// with a warning, so listeners can trust what they are given.
#include <climits>
#include <cmath>
#include <optional>

#include "engine/core/log.h"
#include "scripts/dil.h"
#include "scripts/net.h"

namespace {

using Json = nlohmann::json;

// A JSON number read as an integer the way the wire's readers do (the fraction dropped).
std::optional<int> as_int(const Json& v) {
  // Booleans and numbers in quotes are not numbers here and give nothing.
  if (!v.is_number()) return std::nullopt;
  const double x = v.get<double>();
  // The range is tested on the double, because casting a value that does not fit an int is
  // undefined. 2147483647.5 is refused; 3.9 becomes 3 and -3.9 becomes -3.
  if (!std::isfinite(x) || x < double(INT_MIN) || x > double(INT_MAX)) return std::nullopt;
  return static_cast<int>(x);
}

// A field read with a default when absent; nothing when present with the wrong type or range.
std::optional<int> int_field(const Json& d, const char* key, int fallback, int lo = INT_MIN, int hi = INT_MAX) {
  // The fallback is returned without a range check, so a caller can pass one outside lo..hi to
  // mark an absent field. A field that is present but null counts as the wrong type and gives
  // nothing.
  if (!d.contains(key)) return fallback;
  auto v = as_int(d[key]);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

std::optional<bool> bool_field(const Json& d, const char* key, bool fallback) {
  if (!d.contains(key)) return fallback;
  if (!d[key].is_boolean()) return std::nullopt;
  return d[key].get<bool>();
}

std::optional<std::string> string_field(const Json& d, const char* key, const std::string& fallback) {
  if (!d.contains(key)) return fallback;
  if (!d[key].is_string()) return std::nullopt;
  return d[key].get<std::string>();
}

// One player entry, with `id` and `cell` made integers; nothing when it cannot be trusted.
std::optional<Json> checked_entry(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  // Starts from a full copy, so fields not named below pass through unchanged.
  Json out = e;
  // INT_MIN stands for a missing id, which makes the entry unusable; a missing cell just becomes
  // 0.
  auto id = int_field(e, "id", INT_MIN);
  auto cell = int_field(e, "cell", 0, 0, 7);
  if (!id || *id == INT_MIN || !cell) return std::nullopt;
  out["id"] = *id;
  out["cell"] = *cell;
  for (const char* k : {"name", "handle"})
    if (e.contains(k) && !e[k].is_string()) return std::nullopt;
  // Each of these may be absent, but one with the wrong type costs the whole entry. Later code can
  // then read them without a type error.
  for (const char* k : {"host", "r", "bot", "ms", "mk", "kopuk"})
    if (e.contains(k) && !e[k].is_boolean()) return std::nullopt;
  if (e.contains("g") && !e["g"].is_object()) return std::nullopt;
  if (e.contains("sv")) {
    auto sv = as_int(e["sv"]);
    if (!sv) return std::nullopt;
    out["sv"] = *sv;
  }
  return out;
}

std::optional<Json> checked_players(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  Json out = Json::array();
  // A bad entry costs only itself. The list as a whole fails only when it is not an array, and an
  // empty array is valid.
  for (const auto& e : list) {
    if (auto c = checked_entry(e)) {
      out.push_back(std::move(*c));
    } else {
      ENG_WARN("room server: malformed player entry dropped");
    }
  }
  return out;
}

// "players", "winner" and "writer" of the game messages as integers.
bool convert_game_fields(Json& d) {
  // Converts in place and may stop halfway, so after false the message must be thrown away, as
  // handle_message does.
  if (d.contains("players")) {
    if (!d["players"].is_array()) return false;
    for (auto& p : d["players"]) {
      auto v = as_int(p);
      if (!v) return false;
      p = *v;
    }
  }
  for (const char* k : {"winner", "writer"}) {
    // Null is a legal value here and stays null, so listeners must expect it.
    if (!d.contains(k) || d[k].is_null()) continue;
    auto v = as_int(d[k]);
    if (!v) return false;
    d[k] = *v;
  }
  return true;
}

void dropped(const std::string& t) { ENG_WARN("room server: malformed \"{}\" message dropped", t); }

}  // namespace

void Net::handle_message(const Json& msg) {
  // A message without a text type is ignored with no warning, and so is a type that matches none
  // of the branches below.
  if (!msg.contains("t") || !msg["t"].is_string()) return;
  const std::string t = msg["t"].get<std::string>();
  // A copy, because some branches write the checked integers back before passing the message on.
  Json d = msg;

  if (t == "hosgeldin") {
    // Every field is read before any member is assigned, so a malformed welcome changes nothing,
    // not even `connected`.
    auto id = int_field(d, "id", 0);
    auto cell = int_field(d, "cell", 0, 0, 7);
    auto host = bool_field(d, "host", false);
    auto list = checked_players(d.value("players", Json::array()));
    // Without a new token the current one is kept.
    auto tekrar = string_field(d, "tekrar", rejoin_token);
    auto geri = bool_field(d, "geri", false);
    auto start = bool_field(d, "started", false);
    if (!id || !cell || !host || !list || !tekrar || !geri || !start) return dropped(t);
    connected = true;
    connecting_ = false;
    my_id = *id;
    my_cell = *cell;
    is_host = *host;
    players = std::move(*list);
    rejoin_token = *tekrar;
    rejoin_left_ = 0.0;
    // Someone coming back gets the ids and the player list refreshed, but in_game stays as it was
    // and neither `welcomed` nor `started` is emitted.
    if (*geri) {
      rejoined.emit();
      return;
    }
    in_game = *start;
    // Emitted before `started`, so listeners handle the welcome first when joining a game in
    // progress.
    welcomed.emit();
    if (*start) started.emit();
  } else if (t == "lobi") {
    // The fallbacks are the current values, so the message may carry only what changed; the player
    // list below works the same way.
    auto id = int_field(d, "id", my_id);
    auto cell = int_field(d, "cell", my_cell, 0, 7);
    auto host = bool_field(d, "host", is_host);
    std::optional<Json> list = players;
    if (d.contains("players")) list = checked_players(d["players"]);
    if (!id || !cell || !host || !list) return dropped(t);
    my_id = *id;
    my_cell = *cell;
    is_host = *host;
    players = std::move(*list);
    in_game = false;
    lobby_back.emit();
    players_changed.emit();
  } else if (t == "oyuncular") {
    // The default is null and not an empty array, so a message without the list is dropped instead
    // of clearing the players.
    auto list = checked_players(d.value("players", Json()));
    if (!list) return dropped(t);
    players = std::move(*list);
    // The own host flag follows the list. If this player is not in it, the flag keeps its value.
    // The ids are integers by now, so reading them cannot throw.
    for (const auto& p : players)
      if (p["id"].get<int>() == my_id) is_host = p.value("host", false);
    players_changed.emit();
  } else if (t == "oda_ayar") {
    auto gor = string_field(d, "gor", "arkadas");
    // An absent limit means 8, and a given one must lie in 4 to 8. The settings are replaced as a
    // whole, so absent fields fall back to these defaults and not to the earlier settings.
    auto max = int_field(d, "max", 8, 4, 8);
    auto ad = string_field(d, "ad", "");
    auto botla = bool_field(d, "botla", false);
    if (!gor || !max || !ad || !botla) return dropped(t);
    oda_ayar = {{"gor", *gor}, {"max", *max}, {"ad", *ad}, {"botla", *botla}};
    room_settings_changed.emit();
  } else if (t == "basladi") {
    in_game = true;
    started.emit();
  } else if (t == "oyun" || t == "sonuc" || t == "bitti") {
    if (!convert_game_fields(d)) return dropped(t);
    if (t == "oyun") {
      game_state.emit(d);
    } else if (t == "sonuc") {
      game_result.emit(d);
    } else {
      // Cleared before the signal, so listeners already see the game as ended.
      in_game = false;
      game_over.emit(d);
    }
  } else if (t == "gizli") {
    // Passed on as received. The contents depend on the mode, so the listener checks them, as
    // YalanciUI does with read().
    game_secret.emit(d);
  } else if (t == "olay") {
    mode_event.emit(d);
  } else if (t == "devre") {
    devre_event.emit(d);
  } else if (t == "devre_durum") {
    devre_status.emit(d);
  } else if (t == "karar_alindi") {
    auto ne = string_field(d, "ne", "");
    if (!ne) return dropped(t);
    written.emit(*ne);
  } else if (t == "acik_oda") {
    auto s = int_field(d, "baslama", 0);
    if (!s) return dropped(t);
    public_countdown.emit(*s);
  } else if (t == "bilgi") {
    auto bag = string_field(d, "bag", "");
    auto id = int_field(d, "id", 0);
    if (!bag || !id) return dropped(t);
    const std::string text = Dil::sunucu(d);
    // The presence of the key decides, not its text: an empty "bag" still goes out as a notice.
    if (d.contains("bag")) {
      notice.emit(*bag, *id, text);
    } else {
      info.emit(text);
    }
  } else if (t == "hata") {
    // Set before the signal, so it already holds while the listeners run.
    got_hata_ = true;
    failed.emit(Dil::sunucu(d));
  } else if (t == "konum") {
    auto id = int_field(d, "id", INT_MIN);
    if (!id || *id == INT_MIN) return dropped(t);
    // Written back so that the id inside the message equals the one passed beside it.
    d["id"] = *id;
    remote_state.emit(*id, d);
  } else if (t == "ayrildi") {
    auto id = int_field(d, "id", INT_MIN);
    if (!id || *id == INT_MIN) return dropped(t);
    player_left.emit(*id);
  } else if (t == "kapi") {
    auto cell = int_field(d, "cell", -1, 0, 7);
    auto open = bool_field(d, "open", false);
    // An absent cell comes back as the unchecked fallback -1, so its presence needs a test of its
    // own.
    if (!cell || !open || !d.contains("cell")) return dropped(t);
    door.emit(*cell, *open);
  } else if (t == "caliyor") {
    auto from = int_field(d, "from", INT_MIN);
    if (!from || *from == INT_MIN) return dropped(t);
    ringing.emit(*from);
  } else if (t == "zil") {
    auto cell = int_field(d, "cell", -1, 0, 7);
    auto on = bool_field(d, "on", false);
    if (!cell || !on || !d.contains("cell")) return dropped(t);
    ring_cell.emit(*cell, *on);
  } else if (t == "baglandi") {
    auto with = int_field(d, "with", INT_MIN);
    if (!with || *with == INT_MIN) return dropped(t);
    call_connected.emit(*with);
  } else if (t == "kapandi") {
    call_ended.emit();
  } else if (t == "mesgul") {
    busy.emit();
  } else if (t == "hatlar") {
    // Collected apart from busy_ids, so one bad id drops the message and keeps the old list. A
    // message without "ids" clears it.
    std::vector<int> ids;
    if (d.contains("ids")) {
      if (!d["ids"].is_array()) return dropped(t);
      for (const auto& v : d["ids"]) {
        auto i = as_int(v);
        if (!i) return dropped(t);
        ids.push_back(*i);
      }
    }
    busy_ids = std::move(ids);
    lines_changed.emit();
  } else if (t == "emote") {
    auto id = int_field(d, "id", INT_MIN);
    auto e = string_field(d, "e", "");
    if (!id || *id == INT_MIN || !e) return dropped(t);
    emote.emit(*id, *e);
  } else if (t == "mik") {
    auto id = int_field(d, "id", 0);
    auto kapali = bool_field(d, "kapali", false);
    if (!id || !kapali) return dropped(t);
    // Changes the stored entry directly. An unknown id matches nothing, yet the signal still goes
    // out.
    for (auto& p : players)
      if (p["id"].get<int>() == *id) p["mk"] = *kapali;
    players_changed.emit();
  }
}
