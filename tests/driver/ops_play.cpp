// The driver's play commands: the action button, dialling a contact and the hang-up button, each
// emitting the HUD signal a player's tap would; and the play part of the flow record (the
// interaction target, the telephone, every remote avatar: where it is, its labels, its voice mix
// and how its model moves: `clip` (the clip its model plays, "" before it is built), `clip_pos`
// (the playback position in seconds) and `arm_deg` (the mean angle in degrees between each upper
// arm's posed and bind-pose direction: about 0 in the bind pose)).
//
//   {"op":"action"}          -> {"ev":"action","target":<current_target when pressed>}
//   {"op":"dial","id":n}     -> {"ev":"dial"}
//   {"op":"hangup"}          -> {"ev":"hangup"}
#include <nlohmann/json.hpp>

#include "engine/anim/animation_player.h"
#include "engine/render/label3d.h"
#include "engine/render/sprite3d.h"
#include "engine/ui/label.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "engine/audio/audio_player.h"
#include "scripts/player/player.h"
#include "scripts/world/telefon.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

json vec(const eng::Vec3& v) { return json::array({v.x, v.y, v.z}); }

std::string label_text(const eng::Ref<eng::Node3D>& n, bool only_shown) {
  auto* l = dynamic_cast<eng::Label3D*>(n.get());
  if (!l || (only_shown && !l->is_visible())) return "";
  return l->text;
}

// The line tone the player's handset plays ("calma_sesi", "mesgul"), "" when silent.
std::string tone_of(const Player* p) {
  const eng::AudioStreamPlayer* lp = p ? p->line_player.get() : nullptr;
  if (!lp || !lp->is_playing() || !lp->get_stream()) return "";
  for (const char* id : {"calma_sesi", "mesgul"})
    if (lp->get_stream() == Telefon::sound(id)) return id;
  return "?";
}

}  // namespace

json play_of(const Main& m) {
  json ph = {{"state", static_cast<int>(m.phone_state)},
             {"peer", m.phone_peer},
             {"t", m.phone_t},
             {"strip", m._call_strip},
             {"busy_strip", m._busy_strip},
             {"busy_left", m._mesgul_kalan},
             {"bar", m._call_bar},
             {"contacts", m._contacts_shown},
             {"ring", ""},
             {"tone", tone_of(m.player.get())}};
  if (const Hud* h = m.hud.get(); h && h->ring_label && h->ring_label->is_visible())
    ph["ring"] = h->ring_label->get_text();
  json rs = json::object();
  for (const auto& [id, r] : m.remotes) {
    std::string badge;
    if (auto* s = dynamic_cast<eng::Sprite3D*>(r.mik.get()); s && s->is_visible())
      badge = s->texture == Main::_kopuk_doku() ? "kopuk" : "mik";
    // The clip the avatar's model plays and where it is in it: "" and 0 before the model is built.
    std::string clip;
    double clip_pos = 0.0;
    if (const eng::AnimationPlayer* ap = r.model ? r.model->_player.get() : nullptr) {
      clip = ap->get_current_animation();
      clip_pos = ap->get_current_animation_position();
    }
    rs[std::to_string(id)] = {
        {"pos", r.root ? vec(r.root->get_global_position()) : json()},
        {"target", vec(r.target)},
        {"label", label_text(r.name_label, false)},
        {"ready", label_text(r.ready_label, true)},
        {"badge", badge},
        {"handset", static_cast<bool>(r.handset)},
        {"clip", clip},
        {"clip_pos", clip_pos},
        {"arm_deg", r.model ? r.model->arm_deg() : 0.0f},
        {"mix", json::array({r.mix.gain, r.mix.pan, r.mix.muffle, r.mix.phone, r.mix.echo})}};
  }
  return {{"target", m.current_target}, {"action_text", m._action_text}, {"phone", ph}, {"remotes", rs}};
}

void register_play_ops() {
  add_op("action", [](Context&, Main* m, const json&) {
    const std::string target = m->current_target;
    if (m->hud) m->hud->action_pressed.emit();
    emit({{"ev", "action"}, {"target", target}});
  });
  add_op("dial", [](Context&, Main* m, const json& c) {
    if (!c.contains("id") || !c["id"].is_number_integer()) return error("dial", "needs \"id\" as a player id");
    if (m->hud) m->hud->contact_chosen.emit(c["id"].get<int>());
    emit({{"ev", "dial"}});
  });
  add_op("hangup", [](Context&, Main* m, const json&) {
    if (m->hud) m->hud->hangup_pressed.emit();
    emit({{"ev", "hangup"}});
  });
}

}  // namespace driver
