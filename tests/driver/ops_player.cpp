// The driver's player command: the seat, the push, the handset, the hands and the own emote, as
// the root scene's actions and the modes call them.
//
//   {"op":"player","do":"sit","at":[x,y,z],"yaw":a}
//   {"op":"player","do":"stand","at":[x,y,z]}
//   {"op":"player","do":"push"}
//   {"op":"player","do":"lift_handset"}            the own cell's telephone
//   {"op":"player","do":"hang_up_handset","slip":b}
//   {"op":"player","do":"hand_pose","side":s,"pose":"<name>","item":"silah"|"silah_kutu"|"c4"|""}
//                                                  "item" puts the props kit's revolver (its
//                                                  primitive one for "silah_kutu") or charge in
//                                                  the hand ("" empties it)
//   {"op":"player","do":"emote","id":"<emote>"}
// each answering {"ev":"player","ok":bool}: false when the player refused.
#include <memory>
#include <string>

#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/props.h"
#include "scripts/player/player.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

// The kit's prop of a kind, built under the player.
eng::Node3D* prop(eng::Node* parent, const std::string& kind) {
  if (kind == "silah") return Props::revolver(parent);
  if (kind == "silah_kutu") return Props::_revolver_kutu(parent);
  return Props::c4(parent);
}

void player(Main* m, const json& c) {
  Player* p = m->player.get();
  if (!p) return error("player", "no player");
  const std::string what = c.value("do", "");
  bool ok = true;
  eng::Vec3 at;
  if (what == "sit" || what == "stand") {
    if (!vec3_of(c.value("at", json()), at)) return error("player", what + " needs \"at\":[x,y,z]");
    if (what == "sit") {
      ok = !p->seated && !p->busy;
      if (ok) p->sit(at, c.value("yaw", 0.0f));
    } else {
      ok = p->seated && !p->busy;
      if (ok) p->stand(at);
    }
  } else if (what == "push") {
    p->push();
    ok = p->hand(1).want_name == "itme";
  } else if (what == "lift_handset") {
    Cell* cell = m->cell_at(m->my_cell);
    if (!cell) return error("player", "no own cell");
    p->lift_handset(cell);
    ok = p->on_call;
  } else if (what == "hang_up_handset") {
    ok = p->on_call;
    p->hang_up_handset(c.value("slip", false));
  } else if (what == "hand_pose") {
    const int side = c.value("side", 1);
    if (side != 0 && side != 1) return error("player", "side is 0 or 1");
    const std::string pose = c.value("pose", "");
    const bool with_item = c.contains("item") && c["item"].is_string();
    const std::string item = with_item ? c["item"].get<std::string>() : "";
    if (!item.empty() && item != "silah" && item != "silah_kutu" && item != "c4") return error("player", "no prop " + item);
    p->set_hand_pose(side, pose);
    ok = pose.empty() ? !p->hand(side).want : p->hand(side).want_name == pose;
    if (with_item) {
      if (eng::Node3D* old = p->hand(side).node.get()) old->queue_free();
      p->hold_item(side, item.empty() ? nullptr : prop(p, item), AimMod::item_offset(item == "silah_kutu" ? "silah" : item, side));
    }
  } else if (what == "emote") {
    p->play_emote(c.value("id", ""));
    ok = p->emote_active;
  } else {
    return error("player", "unknown \"do\": " + what);
  }
  emit({{"ev", "player"}, {"ok", ok}});
}

}  // namespace

void register_player_ops() {
  add_op("player", [](Context&, Main* m, const json& c) { player(m, c); });
}

}  // namespace driver
