// The driver's records of the match-end screen and of untranslated texts:
//   state.game_ui.mac_sonu   {"buttons": the buttons show, "tags": {id: kind}, "winner_step": the
//                            winner step has begun, "crown_landed": seconds from the crown's drop
//                            to its landing, or null}; null while no screen is open
//                            (with "rows": the row ids in order, "revealed": how many rows show,
//                            "badge": the countdown shown, 0 when hidden, "winner": how the
//                            winner's model on the stage moves: {"clip", "clip_pos", "arm_deg"}
//                            as in the flow record's remote avatars, null without a model)
//   state.untranslated       every text asked for in English that the tables lack, as [context, key]
//   {"op":"mac_sonu_ac","d":{bitti},"me":id,"players":[...]}   opens the screen for a recorded
//                            "bitti" through the controller: {"ev":"mac_sonu_ac"}
#include "engine/anim/animation_player.h"
#include "engine/core/i18n.h"
#include "scripts/avatar/model_body.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/core/main.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

json mac_sonu_state(const MacSonu* m) {
  if (!m) return nullptr;
  json tags = json::object();
  for (const auto& [id, kind] : m->tags()) tags[std::to_string(id)] = kind;
  const eng::Control* b = m->_btns.get();
  json rows = json::array();
  int revealed = 0;
  for (const auto& r : m->_rows) {
    if (!r) continue;
    rows.push_back(r->id);
    if (r->is_visible()) ++revealed;
  }
  json winner = nullptr;
  if (const ModelBody* w = m->_model.get()) {
    const eng::AnimationPlayer* ap = w->_player.get();
    winner = {{"clip", ap ? ap->get_current_animation() : std::string()},
              {"clip_pos", ap ? ap->get_current_animation_position() : 0.0},
              {"arm_deg", w->arm_deg()}};
  }
  return {{"buttons", b && b->is_visible() && b->get_modulate().a >= 0.999f},
          {"tags", tags},
          {"winner_step", m->_winner_started},
          {"crown_landed", m->_crown_landed ? json(*m->_crown_landed) : json(nullptr)},
          {"fast", m->_fast},
          {"rows", rows},
          {"revealed", revealed},
          {"badge", m->_badge && m->_badge->is_visible() ? m->_badge_shown : 0},
          {"winner", winner}};
}

}  // namespace

void register_mac_sonu_ops() {
  add_op("mac_sonu_ac", [](Context&, Main* m, const json& c) {
    GameUI* g = m->game_ui.get();
    if (!g) {
      error("mac_sonu_ac", "no in-game UI controller");
      return;
    }
    g->my_id = c.value("me", 0);
    const json players = c.value("players", json::array());
    g->on_over(c.value("d", json::object()));
    // Outside a room the controller has no list to set up with: the recorded one stands in.
    if (MacSonu* s = g->_mac_sonu.get(); s && players.is_array())
      for (const json& p : players)
        if (p.is_object() && p.value("bot", false)) s->bots.insert(p.value("id", 0));
    g->mac_sonu_oyuncular(players);
    emit({{"ev", "mac_sonu_ac"}});
  });
  add_state([](const Main& m, json& s) {
    const GameUI* g = m.game_ui.get();
    s["game_ui"]["mac_sonu"] = mac_sonu_state(g && g->mac_sonu_acik() ? g->_mac_sonu.get() : nullptr);
  });
  add_state([](const Main&, json& s) {
    json out = json::array();
    for (const auto& [ctx, key] : eng::TranslationServer::get().missing_keys()) out.push_back({ctx, key});
    s["untranslated"] = out;
  });
}

}  // namespace driver
