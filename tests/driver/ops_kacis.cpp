// The driver's commands and record for the great escape's interface.
//
//   {"op":"ekran","ek":"<screen>","oyun":"<task>","args":{...}}  stages a screen of a game from the
//                                  menu without a server, as the in-game screen harness does (four
//                                  players in cells 0 to 3, own id 1; "oyun" "kacis" when absent; the
//                                  args are the harness's text arguments) -> {"ev":"ekran","ok":b},
//                                  false for a screen the game does not have
//   {"op":"act","target":"<id>"}   runs the mode's target of that id as the action button does
//                                  -> {"ev":"act","ok":b} (false when the mode does not offer it now;
//                                  the root scene's own "action" record is left as it is)
//   state "kacis": null unless the great escape's interface is hosted, else
//     {"env": [item ids], "vida": screws out, "klozet": own toilet open, "yer_alti": underground,
//      "kactim": escape rank (0 = not out), "aranan": ["<cell>:<spot>", ...],
//      "hedefler": [the ids of the targets offered now], "is": the running action's kind or "",
//      "ilerleme": the progress bar is shown,
//      "bildirim": the notice shown now or "", "defter": the notebook is open,
//      "ucan": an item is flying into the hand, "eldeki": something is in the hand,
//      "kuklalar": [cells with a dummy in bed], "gizli": hideout roots built, "gece": night is on,
//      "sayim": ms left to the own deadline of a count (0 without one), "gardiyan": the guard is
//      shown, "izlenen": the id the spectator watches (0 for nobody),
//      "karar": decisions the interface handed on since a staged screen began,
//      "kazilan": ["x,z", ...] the dug squares known, "yukari": digs up done at the exit square,
//      "yorgunluk": the digger's strength (1 rested, 0 spent; digging takes longer as it falls),
//      "harita": the yard's map as the server gave it ({"izgara": [z], "tugla": [z], "kaya": ["x,z"]})}
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/modlar/oyunici_test.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

// Decisions the game interface handed on for the server since "ekran" staged a screen.
int g_kararlar = 0;

KacisUI* kacis_of(const Main& m) { return m.game_ui ? dynamic_cast<KacisUI*>(m.game_ui->mod.get()) : nullptr; }

// The cell the root scene finds the player nearest to.
int nearest_cell(const Main& m) {
  const float z = m.player ? m.player->get_global_position().z : 0.0f;
  return std::clamp(static_cast<int>(std::lround(z / KacisUI::HUCRE_ARA + 3.5f)), 0, 7);
}

json kacis_record(const Main& m) {
  KacisUI* k = kacis_of(m);
  if (!k) return nullptr;
  json hedefler = json::array();
  for (const auto& t : k->targets(nearest_cell(m))) hedefler.push_back(t.id);
  json kuklalar = json::array();
  for (const auto& [c, n] : k->_kuklalar)
    if (n) kuklalar.push_back(c);
  const bool shown = k->_bildirim && k->_bildirim->is_visible() && k->_bildirim_bas;
  return {{"env", k->_env},
          {"vida", k->_vida},
          {"klozet", k->_klozet_acik},
          {"yer_alti", k->_yer_alti},
          {"kactim", k->_kactim},
          {"aranan", json(std::vector<std::string>(k->_aranan.begin(), k->_aranan.end()))},
          {"hedefler", hedefler},
          {"is", k->_is ? k->_is->tur : ""},
          {"ilerleme", k->_ilerleme && k->_ilerleme->is_visible()},
          {"bildirim", shown ? k->_bildirim_bas->get_text() : ""},
          {"defter", k->panel && !k->panel->is_queued_for_deletion()},
          {"ucan", k->_ucuyor && k->_eldeki},
          {"eldeki", static_cast<bool>(k->_eldeki)},
          {"kuklalar", kuklalar},
          {"gizli", k->_gizliler.size()},
          {"gece", k->_gunduz.has_value()},
          {"sayim", k->_sayim_bitis > 0 ? std::max(0.0, std::ceil(k->_sayim_bitis - k->_ms())) : 0.0},
          {"gardiyan", k->_gardiyan && k->_gardiyan->is_visible()},
          {"izlenen", k->_izlenen},
          {"karar", g_kararlar},
          {"kazilan", json(std::vector<std::string>(k->_kazilan.begin(), k->_kazilan.end()))},
          {"yukari", k->_yukari_n},
          {"yorgunluk", k->_yorgunluk},
          {"harita", k->_harita}};
}

bool act(Main* m, const json& c) {
  KacisUI* k = kacis_of(*m);
  if (!k || !c.contains("target") || !c["target"].is_string()) return false;
  const std::string id = c["target"].get<std::string>();
  if (m->player && m->player->busy) return false;
  for (const auto& t : k->targets(nearest_cell(*m)))
    if (t.id == id) {
      k->do_action(id);
      return true;
    }
  return false;
}

// Stages a screen from the menu, without a server, through the in-game screen harness's one
// staging (the fake room of four, the state and the secret): "oyun" names the game.
bool ekran(Main* m, const json& c) {
  if (!c.contains("ek") || !c["ek"].is_string()) return false;
  if (c.contains("oyun") && !c["oyun"].is_string()) return false;
  harness::Args a;
  if (const auto it = c.find("args"); it != c.end() && it->is_object())
    for (const auto& [k, v] : it->items()) a[k] = v.is_string() ? v.get<std::string>() : v.dump();
  a["oyun"] = c.value("oyun", std::string("kacis"));
  a["ekran"] = c["ek"].get<std::string>();
  // Decisions the staged mode sends are counted: a demo must send none.
  g_kararlar = 0;
  static const void* counted = nullptr;  // connected once per game UI, however many screens are staged
  if (m->game_ui && counted != m->game_ui.get()) {
    counted = m->game_ui.get();
    m->game_ui->decided.connect(m->game_ui.get(), [](const json&) { ++g_kararlar; });
  }
  const bool ok = OyunIciTest::sahnele(*m, a);
  if (m->player) m->player->set_physics_process(true);
  return ok;
}

}  // namespace

void register_kacis_ops() {
  add_op("ekran", [](Context&, Main* m, const json& c) { emit({{"ev", "ekran"}, {"ok", ekran(m, c)}}); });
  add_op("act", [](Context&, Main* m, const json& c) { emit({{"ev", "act"}, {"ok", act(m, c)}}); });
  add_state([](const Main& m, json& s) { s["kacis"] = kacis_record(m); });
}

}  // namespace driver
