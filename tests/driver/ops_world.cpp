// The driver's world commands: placing the player, the quality tier, letting time pass and
// working a cell, each answering one event line.
//
//   {"op":"pose","at":[x,y,z],"yaw":a,"pitch":b}  -> {"ev":"pose"}
//   {"op":"quality","tier":n}                     -> {"ev":"quality","seviye":n}
//   {"op":"set_look","look":{...}}               -> {"ev":"look","ok":b} (as a profile change gives it)
//   {"op":"cell","index":k,"reset":true,"door":b,"ring":b,"power":b,"fuse":"bozuk","board":"..",
//    "locker":b,"flicker":true}                   -> {"ev":"cell","index":k} (keys applied in this order)
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"
#include "scripts/core/main.h"
#include "scripts/world/mirror.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "tests/driver/driver.h"

namespace driver {

json cells_of(const Main& m) {
  json out = json::array();
  for (const auto& ref : m.cells) {
    const Cell* c = ref.get();
    if (!c) {
      out.push_back(nullptr);
      continue;
    }
    out.push_back({{"door_open", c->door_open},
                   {"door_busy", c->door_busy},
                   {"ringing", c->ringing},
                   {"handset_home", c->handset_home},
                   {"power", c->power},
                   {"fuse_state", c->fuse_state},
                   {"locker_open", c->locker_open},
                   {"locked", c->locked},
                   {"detailed", c->detailed},
                   {"board", c->board_label ? c->board_label->text : std::string()},
                   {"mirror", c->mirror ? c->mirror->active : false}});
  }
  return out;
}

namespace {

void pose(Main* m, const json& c) {
  Player* p = m->player.get();
  eng::Vec3 at;
  if (!p || !vec3_of(c.value("at", json()), at)) return error("pose", "needs a player and \"at\":[x,y,z]");
  p->set_global_position(at);
  p->set_rotation(eng::Vec3(0, c.value("yaw", 0.0f), 0));
  // The pitch is the head's; the camera's own turn inside the head belongs to the emote view.
  p->set_pitch(c.value("pitch", 0.0f));
  emit({{"ev", "pose"}});
}

// Answers after the next frame, once the rebuilt body has been dressed at that frame's end.
void set_look(Context& ctx, Main* m, const json& c) {
  Player* p = m->player.get();
  const bool ok = p && c.contains("look") && c["look"].is_object();
  if (!ok) {
    emit({{"ev", "look"}, {"ok", false}});
    return;
  }
  p->set_look(c["look"]);
  auto frames = std::make_shared<int>(2);
  ctx.tree.add_poll([frames](double) {
    if (--*frames > 0) return false;
    emit({{"ev", "look"}, {"ok", true}});
    return true;
  });
}

void quality(Main* m, const json& c) {
  if (!c.contains("tier") || !c["tier"].is_number_integer()) return error("quality", "needs \"tier\": 0, 1 or 2");
  if (m->profile) m->profile->settings["kalite"] = c["tier"].get<int>();
  m->apply_settings();
  emit({{"ev", "quality"}, {"seviye", Dunya::seviye}, {"tier", Dunya::seviye}});
}

void cell(Main* m, const json& c) {
  const int k = c.value("index", -1);
  if (k < 0 || k >= static_cast<int>(m->cells.size()) || !m->cells[k]) return error("cell", "no such cell");
  Cell* cl = m->cells[k].get();
  auto flag = [&c](const char* key, bool& out) {
    if (!c.contains(key) || !c[key].is_boolean()) return false;
    out = c[key].get<bool>();
    return true;
  };
  bool b = false;
  if (flag("reset", b) && b) cl->mac_sonrasi();
  if (flag("door", b)) cl->set_door(b);
  if (flag("ring", b)) cl->set_ringing(b);
  if (flag("power", b)) cl->set_power(b);
  if (c.contains("fuse") && c["fuse"].is_string()) cl->set_fuse(c["fuse"].get<std::string>());
  if (c.contains("board") && c["board"].is_string()) cl->set_board_text(c["board"].get<std::string>());
  if (flag("locker", b)) cl->set_locker(b);
  if (flag("flicker", b) && b) cl->flicker();
  emit({{"ev", "cell"}, {"index", k}});
}

}  // namespace

void register_world_ops() {
  add_op("pose", [](Context&, Main* m, const json& c) { pose(m, c); });
  add_op("quality", [](Context&, Main* m, const json& c) { quality(m, c); });
  add_op("set_look", [](Context& ctx, Main* m, const json& c) { set_look(ctx, m, c); });
  add_op("cell", [](Context&, Main* m, const json& c) { cell(m, c); });
}

}  // namespace driver
