// The driver's command and records for the roulette table.
//
//   {"op":"rulet","do":"tetik"}            pulls the trigger as its button does
//   {"op":"rulet","do":"sakak","on":b}     the temple choice on or off
//                                          -> {"ev":"rulet","ok":b} (false while another game's
//                                          interface, or none, is hosted, or for an unknown "do")
//   flow "rulet": {"sira": the holder (0: the gun lies on the table or spins), "kilit": the locked
//   target (0: none), "donuyor": a spin runs, "izleyici": the HUD's spectator flag}; null while
//   another game's interface (or none) is hosted.
//   state "rulet": the same and {"stage","alive","dead","busy","turn_left","spin_to","controls",
//   "self_mode","gun","remote_id","remote_gun","table","table_gun","corpses","seats","spectator",
//   "chip"}; "seats" maps each player id to its seat [x, y, z], "corpses" lists the ids with a corpse.
#include "scripts/core/main.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/player/hud.h"
#include "scripts/round/game_ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

RuletUI* hosted(const Main& m) { return m.game_ui ? dynamic_cast<RuletUI*>(m.game_ui->mod.get()) : nullptr; }

json rulet_state(const Main& m) {
  RuletUI* r = hosted(m);
  if (!r) return nullptr;
  json s = rulet_flow_of(m);
  json corpses = json::array(), seats = json::object();
  for (const auto& [id, d] : r->_corpses) corpses.push_back(id);
  for (int id : r->_seat_ids) {
    const eng::Vec3 p = r->_seat_of(id);
    seats[std::to_string(id)] = {p.x, p.y, p.z};
  }
  s.update({{"stage", r->stage},
            {"alive", r->alive},
            {"dead", r->dead},
            {"busy", r->busy},
            {"turn_left", r->turn_left},
            {"spin_to", r->_spin_to},
            {"controls", static_cast<bool>(r->_bar)},
            {"self_mode", r->_self_mode},
            {"gun", static_cast<bool>(r->_gun)},
            {"remote_id", r->_remote_id},
            {"remote_gun", static_cast<bool>(r->_remote_gun) && r->_remote_gun->is_visible()},
            {"table", static_cast<bool>(r->_arena)},
            {"table_gun", static_cast<bool>(r->_tgun)},
            {"corpses", corpses},
            {"seats", seats},
            {"spectator", static_cast<bool>(r->_dead_ov)},
            {"chip", r->_hud && r->_hud->is_visible()}});
  return s;
}

}  // namespace

json rulet_flow_of(const Main& m) {
  RuletUI* r = hosted(m);
  if (!r) return nullptr;
  return {{"sira", r->holder},
          {"kilit", r->_aim_id},
          {"donuyor", r->_spin_on},
          {"izleyici", m.hud && m.hud->izleyici}};
}

void register_rulet_ops() {
  add_op("rulet", [](Context&, Main* m, const json& c) {
    RuletUI* r = hosted(*m);
    const std::string what = c.value("do", "");
    bool ok = r != nullptr;
    if (ok && what == "tetik") r->_tetik();
    else if (ok && what == "sakak") r->_sakak_sec(c.value("on", true));
    else ok = false;
    emit({{"ev", "rulet"}, {"ok", ok}});
  });
  add_state([](const Main& m, json& s) { s["rulet"] = rulet_state(m); });
}

}  // namespace driver
