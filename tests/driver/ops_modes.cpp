// The driver's records of the modes' interfaces.

// --- pass-the-bomb ------------------------------------------------------------------------------
//   state "c4": the hosted pass-the-bomb interface, null while another (or none) is hosted:
//     {"holder","pending","boomed","period","beeps","fp","remote","remote_id","remote_held",
//      "vignette","explosion"}
//   "fp": the charge is in the player's own hand; "remote": a charge rides a remote avatar's
//   hand ("remote_held" once that hand holds it); "period": the beep period in seconds.
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/round/game_ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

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

void register_c4_ops() {
  add_state([](const Main& m, json& s) { s["c4"] = c4_record(m); });
}

}  // namespace driver
