// The driver's commands and records for the mode interfaces of a match's games.
//
// --- the average number, the liar and who's who -----------------------------------------------------
//   {"op":"mode","do":"<operation>",...}   one operation of the hosted mode interface (table below)
//                                          -> {"ev":"mode","ok":b} (false when the hosted mode is
//                                          another game's or the operation is unknown)
//     "open_board" / "close_panel" / "close_card"        any mode
//     "key","key":"7"|"sil"|"onay"                       average number: one keypad key
//     "locker"                                           liar: the locker action (open or close)
//     "item_card"                                        liar: the item card at once
//     "wear","on":b                                      liar: the hat on or off
//     "vote","id":n                                      liar: a vote as the board's button gives it
//     "pick","line":n,"id":p                             who's who: the chooser's choice for a line
//     "save"                                             who's who: the board's "Kaydet"
// and the "mode" record of "state": {"task", "phase", "panel", "card"} and the game's own fields
// (average: "number", "saved", "reveal_done"; liar: "voted", "seen", "worn"; who's who: "picks",
// "saved", "called", "my_line", "total"), with "hats": the hat each remote avatar wears, by player id.
//
// --- pass-the-bomb ------------------------------------------------------------------------------
//   state "c4": the hosted pass-the-bomb interface, null while another (or none) is hosted:
//     {"holder","pending","boomed","period","beeps","fp","remote","remote_id","remote_held",
//      "vignette","explosion"}
//   "fp": the charge is in the player's own hand; "remote": a charge rides a remote avatar's
//   hand ("remote_held" once that hand holds it); "period": the beep period in seconds.
//
// --- the searchlight yard ---------------------------------------------------------------------------
//   flow "projektor": the hosted searchlight yard, null while another (or none) is hosted:
//     {"gecen","isiklar","aktif","yakalandi","izleyici","izlenen","giris","giris_t","sine","avlu","durum",
//      "botlar","kopek","arama"}
//   "gecen": the hunt's milliseconds as the game reckons them now; "isiklar": the four lights'
//   ground centres [x, z] at that time; "aktif": how many are on; "yakalandi": the player is
//   caught; "izleyici": the spectator camera is the current one ("izlenen" the watched id, 0 for
//   the tower); "giris": the intro runs ("giris_t" its seconds, "sine": its yard cut-scene camera
//   exists); "avlu": the
//   yard is built; "durum": the status line's text ("" when hidden); "botlar": each remote bot's
//   avatar target [x, z] by id; "kopek": the dog's ground point (null without a dog); "arama":
//   the covers with a search warning.
#include <string>

#include "engine/ui/basic_controls.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/modlar/kimkim_ui.h"
#include "scripts/modlar/ortalama_ui.h"
#include "scripts/modlar/projektor_ui.h"
#include "scripts/modlar/yalanci_ui.h"
#include "engine/render/camera3d.h"
#include "engine/ui/basic_controls.h"
#include "scripts/round/game_ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

bool alive(const eng::Ref<eng::Control>& c) { return c && !c->is_queued_for_deletion(); }

std::string hat_of(const std::string& look_text) {
  const json look = json::parse(look_text, nullptr, false);
  return look.is_object() && look.contains("sapka") && look["sapka"].is_string() ? look["sapka"].get<std::string>()
                                                                                  : "";
}

json mode_record(const Main& m) {
  json r = json::object();
  ModUI* mod = m.game_ui ? m.game_ui->mod.get() : nullptr;
  json hats = json::object();
  for (const auto& [id, e] : m.remotes) hats[std::to_string(id)] = hat_of(e.look);
  r["hats"] = hats;
  if (!mod) return r;
  r.update({{"task", mod->task}, {"phase", mod->phase()}, {"panel", alive(mod->panel)}, {"card", alive(mod->card)}});
  if (auto* o = dynamic_cast<OrtalamaUI*>(mod)) {
    r.update({{"number", o->number}, {"saved", o->saved}, {"reveal_done", o->_reveal_done}});
  } else if (auto* y = dynamic_cast<YalanciUI*>(mod)) {
    r.update({{"voted", y->voted}, {"seen", y->seen}, {"worn", y->worn}});
  } else if (auto* k = dynamic_cast<KimkimUI*>(mod)) {
    json picks = json::object();
    for (const auto& [line, id] : k->picks) picks[std::to_string(line)] = id;
    r.update({{"picks", picks}, {"saved", k->saved}, {"called", k->called}, {"my_line", k->my_line()},
              {"total", k->total()}});
  }
  return r;
}

bool mode_op(Main* m, const json& c) {
  ModUI* mod = m->game_ui ? m->game_ui->mod.get() : nullptr;
  if (!mod) return false;
  const std::string what = c.value("do", "");
  if (what == "open_board") return mod->open_board(), true;
  if (what == "close_panel") return mod->close_panel(), true;
  if (what == "close_card") return mod->close_card(), true;
  auto int_arg = [&](const char* k) { return c.contains(k) && c[k].is_number_integer() ? c[k].get<int>() : 0; };
  if (auto* o = dynamic_cast<OrtalamaUI*>(mod)) {
    if (what == "key" && c.contains("key") && c["key"].is_string()) return o->_key(c["key"].get<std::string>()), true;
  } else if (auto* y = dynamic_cast<YalanciUI*>(mod)) {
    if (what == "locker") return y->do_action("dolap"), true;
    if (what == "item_card") return y->_item_card(), true;
    if (what == "wear") return y->_wear(c.value("on", true)), true;
    if (what == "vote" && int_arg("id")) return y->_vote(int_arg("id")), true;
  } else if (auto* k = dynamic_cast<KimkimUI*>(mod)) {
    if (what == "pick" && int_arg("line")) return k->_choose(int_arg("line"), int_arg("id")), true;
    if (what == "save") return k->_save(), true;
  }
  return false;
}

json c4_record(const Main& m) {
  const auto* c = m.game_ui ? dynamic_cast<const C4UI*>(m.game_ui->mod.get()) : nullptr;
  if (!c) return nullptr;
  bool held = false;
  if (c->_remote) {
    auto it = m.remotes.find(c->_remote_id);
    if (it != m.remotes.end() && it->second.model)
      if (AimMod* arm = AimMod::of_body(it->second.model.get())) held = arm->helds[0].get() == c->_remote.get();
  }
  return {{"holder", c->holder},
          {"pending", c->_pending},
          {"boomed", c->_boomed},
          {"period", c->_period},
          {"beeps", c->_beeps},
          {"fp", static_cast<bool>(c->_fp)},
          {"remote", static_cast<bool>(c->_remote)},
          {"remote_id", c->_remote_id},
          {"remote_held", held},
          {"vignette", c->_vignette && c->_vignette->is_visible()},
          {"explosion", static_cast<bool>(c->_explosion)}};
}

}  // namespace

json projektor_flow_of(const Main& m) {
  const auto* p = m.game_ui ? dynamic_cast<const ProjektorUI*>(m.game_ui->mod.get()) : nullptr;
  if (!p) return nullptr;
  const double gecen = p->_gecen();
  json isiklar = json::array();
  for (const auto& q : p->_parametre) {
    const auto c = ProjektorUI::isik_merkez(q, gecen);
    isiklar.push_back({c.x, c.z});
  }
  json botlar = json::object();
  for (const auto& [id, r] : m.remotes)
    if (m.is_bot(id)) botlar[std::to_string(id)] = {r.target.x, r.target.z};
  json arama = json::array();
  for (const auto& [c, a] : p->_aramalar) arama.push_back(c);
  json kopek = nullptr;
  if (p->_kopek) {
    const eng::Vec3 k = p->_kopek->get_global_position();
    kopek = {k.x, k.z};
  }
  return {{"gecen", gecen},
          {"isiklar", isiklar},
          {"aktif", p->_aktif_n},
          {"yakalandi", p->_ben_yakalandim},
          {"izleyici", p->_izle_kam && p->_izle_kam->is_current()},
          {"izlenen", p->_izlenen},
          {"giris", p->_intro_on},
          {"giris_t", p->_intro_kalan},
          {"sine", static_cast<bool>(p->_sine_kam)},
          {"avlu", p->_avlu && !p->_avlu_kuruluyor},
          {"durum", p->_durum && p->_durum->is_visible() ? p->_durum->get_text() : std::string()},
          {"botlar", botlar},
          {"kopek", kopek},
          {"arama", arama}};
}

void register_modes_ops() {
  add_op("mode", [](Context&, Main* m, const json& c) { emit({{"ev", "mode"}, {"ok", mode_op(m, c)}}); });
  add_state([](const Main& m, json& s) { s["mode"] = mode_record(m); });
}

void register_c4_ops() {
  add_state([](const Main& m, json& s) { s["c4"] = c4_record(m); });
}

}  // namespace driver
