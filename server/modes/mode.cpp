/*
 * Gives the games their shared ground: phase timing, checks of their messages against the game's
 * protocol book, and the lookup from a task name to a game. Outgoing messages are checked but
 * returned regardless, with slips only logged, while a decision that does not fit its book is
 * turned down. Books are found through task(), so that name has to agree between the game, its
 * book, mode_table and make_mode.
 */
#include "server/modes/mode.h"

#include <algorithm>

#include "server/log.h"

namespace volkaro::server {

bool Mode::takes_part(int id) const {
  return std::find(participants_.begin(), participants_.end(), id) != participants_.end();
}

void Mode::enter(ModeHost& host, std::string phase, double seconds, bool scaled, bool announce) {
  phase_ = std::move(phase);
  phase_end_ = host.now() + seconds * (scaled ? host.scale() : 1.0);
  // Comes after both fields are set, since the state that goes out describes the new phase.
  if (announce) host.state_changed();
}

json Mode::written(const protocol::Message& m, json body) {
  std::string why;
  if (!protocol::read(m, body, &why)) log_line("mode wrote \"" + m.type + "\" that its book refuses: " + why);
  return body;
}

json Mode::event(std::string_view tur, json fields) const {
  json m = fields.is_object() ? std::move(fields) : json::object();
  if (const auto* book = protocol::mode_book(task())) {
    if (const auto* d = book->olay(tur))
      m = written(*d, std::move(m));
    else
      log_line("mode wrote the event \"" + std::string(tur) + "\" that its book does not describe");
  }
  // Set after the check, so these three overwrite any fields of the same name.
  m["t"] = "olay";
  m["task"] = std::string(task());
  m["tur"] = std::string(tur);
  return m;
}

std::optional<json> Mode::read_karar(const json& v) const {
  const auto* book = protocol::mode_book(task());
  // A game without a book gets the raw client input and has to check it itself.
  if (!book) return v;
  return protocol::read(book->karar, v);
}

const std::vector<ModeInfo>& mode_table() {
  static const std::vector<ModeInfo> table = {
      {"tahta", "KARA TAHTA", 2, true},        {"devre", "KISA DEVRE", 2, true},
      {"kimkim", "KİM KİM?", 2, true},         {"yalanci", "YALANCI", 2, true},
      {"rulet", "RUS RULETİ", 1, true},       {"c4", "C4", 1, true},
      {"ortalama", "ORTALAMA SAYI", 1, true}, {"projektor", "PROJEKTÖR AVI", 1, true},
      {"kacis", "BÜYÜK KAÇIŞ", 1, true},
  };
  return table;
}

// The pointer leads into the static table and stays valid; an unknown task gives null.
const ModeInfo* mode_info(std::string_view task) {
  for (const auto& m : mode_table())
    if (m.task == task) return &m;
  return nullptr;
}

std::unique_ptr<Mode> make_mode(std::string_view task) {
  if (task == "tahta") return make_tahta();
  if (task == "devre") return make_devre();
  if (task == "c4") return make_c4();
  if (task == "ortalama") return make_ortalama();
  if (task == "yalanci") return make_yalanci();
  if (task == "kimkim") return make_kimkim();
  if (task == "kacis") return make_kacis();
  if (task == "projektor") return make_projektor();
  if (task == "rulet") return make_rulet();
  return nullptr;
}

}  // namespace volkaro::server
