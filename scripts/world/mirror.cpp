/*
 * Draws a mirror picture by rendering the room with a second camera into a texture on the glass.
 * build() makes the frame, viewport, camera and glass with rendering switched off. _process() then
 * checks each frame whether the player's camera is close and facing the glass; if so it updates a
 * twin of the player first and places the mirror camera after. Layer masks keep the views apart:
 * the mirror camera skips the first-person body, the player's camera skips the twin.
 */
#include "scripts/world/mirror.h"

#include <cmath>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/main.h"
#include "scripts/world/cell.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/player/player.h"

using eng::Vec3;

void Mirror::build() {
  Main* W = w.get();
  // One frame material for every mirror, as for the cells' other props: the frames of all the
  // cells are then drawn together.
  const auto frame = Cell::_prop_mat(W, "ayna_cerceve", eng::Color::html("#3b3f45"), 0.35f, 0.8f);
  // Without a Main there is no frame, but the viewport, camera and glass are still made.
  if (W) {
    for (float s : {-1.0f, 1.0f}) {
      W->box(Vec3(0.03f, 0.81f, 0.03f), Vec3(0, 0, s * 0.29f), frame, false, this);
      W->box(Vec3(0.03f, 0.03f, 0.61f), Vec3(0, s * 0.39f, 0), frame, false, this);
    }
    W->box(Vec3(0.01f, 0.75f, 0.55f), Vec3(-0.012f, 0, 0), frame, false, this);
  }

  auto* vp = make_child<eng::SubViewport>("AynaGoruntu");
  // 700 pixels per metre gives 385 by 525; one factor for both sides keeps the picture in the
  // glass's proportions.
  vp->set_size(static_cast<int>(std::lround(width * 700)), static_cast<int>(std::lround(height * 700)));
  vp->render_target_update_mode = eng::Viewport::UpdateMode::DISABLED;
  vp->msaa_3d = is_inside_tree() ? eng::Viewport::main().msaa_3d : eng::Viewport::Msaa::DISABLED;
  // Not exactly 1.0: the picture is then drawn through its own target at the viewport's size.
  vp->scaling_3d_scale = 0.997f;
  _vp = vp;
  auto* cam = vp->make_child<eng::Camera3D>("AynaKamera");
  cam->cull_mask = eng::kAllLayers & ~FP_LAYER;
  cam->keep_aspect = eng::Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->set_frustum(height, eng::Vec2(0.0f), 0.05f, FAR);
  cam->make_current();
  _cam = cam;

  auto quad = std::make_shared<eng::QuadMesh>();
  quad->set_size(eng::Vec2(width, height));
  auto glass = eng::StandardMaterial3D::create();
  glass->unshaded = true;
  glass->albedo_texture = vp->get_texture();
  glass->albedo_color = eng::Color(0.92f, 0.95f, 0.97f);
  // The mirror camera looks out of the wall, so its right is the viewer's left. Sampling at 1 - u
  // turns the picture round: the glass's u = 0 edge shows the picture's u = 1 edge.
  glass->uv1_scale = Vec3(-1, 1, 1);
  glass->uv1_offset = Vec3(1, 0, 0);
  auto* g = make_child<eng::MeshInstance3D>("Cam");
  g->set_mesh(quad);
  g->material_override = glass;
  g->set_rotation(Vec3(0, 1.5707963f, 0));
  g->set_position(Vec3(0.006f, 0, 0));
  g->cast_shadow = eng::ShadowCasting::OFF;
  _glass = g;
}

void Mirror::set_layers(eng::Node* node, std::uint32_t mask) {
  if (!node) return;
  std::vector<eng::Node*> stack{node};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n); v && !dynamic_cast<eng::Light3D*>(n)) v->set_layer_mask(mask);
    for (eng::Node* c : n->get_children()) stack.push_back(c);
  }
}

// The lower limit on d also keeps the near plane of view_for() above zero. The upper limit is the
// distance to the glass centre, so an eye 2 m out and 4.6 m aside, about 5.02 m away, fails.
bool Mirror::near_glass(bool playing, const Vec3& n, const Vec3& c, const Vec3& eye, const Vec3& view) {
  if (!playing) return false;
  const Vec3 rel = eye - c;
  const float d = glm::dot(rel, n);
  return d > NEAR_MIN && glm::length(rel) < NEAR_MAX && glm::dot(view, -n) > 0.1f;
}

// Reflects the eye in the glass plane and puts the near plane on the glass, so nothing behind the
// glass is drawn. With c at the origin, n = +x and the eye at (2, 0.3, 0), d is 2, the camera goes
// to (-2, 0.3, 0) and the offset is (0, -0.3). n must not point straight up or down, or the cross
// product is zero.
Mirror::View Mirror::view_for(const Vec3& n, const Vec3& c, const Vec3& eye) {
  View v;
  const float d = glm::dot(eye - c, n);
  const Vec3 r = eye - 2.0f * d * n;
  const Vec3 up(0, 1, 0);
  const Vec3 right = glm::normalize(glm::cross(up, -n));
  // The camera looks along its -z: -z is +n, out through the glass into the room.
  v.xform = eng::Transform3D(eng::Basis(right, up, -n), r);
  const Vec3 o = c - r;
  v.offset = eng::Vec2(glm::dot(o, right), glm::dot(o, up));
  v.size = height;
  v.near = d;
  v.far = FAR;
  return v;
}

void Mirror::_process(double) {
  Main* W = w.get();
  Player* pl = W ? W->player.get() : nullptr;
  if (!pl) return;
  eng::Camera3D* pcam = pl->camera.get();
  if (!pcam) return;
  const eng::Transform3D me = get_global_transform();
  const Vec3 n = glm::normalize(me.basis[0]);
  const Vec3 c = me.origin;
  const eng::Transform3D ct = pcam->get_global_transform();
  const Vec3 e = ct.origin;
  const Vec3 view = -glm::normalize(ct.basis[2]);
  const bool near = near_glass(W->playing, n, c, e, view);
  // Only a change of state touches the viewport and the twin. Forgetting the emote makes one that
  // is running count as new, so it is started again at the next update.
  if (near != active) {
    active = near;
    if (_vp)
      _vp->render_target_update_mode = near ? eng::Viewport::UpdateMode::ALWAYS : eng::Viewport::UpdateMode::DISABLED;
    if (_twin) _twin->set_visible(near);
    _twin_emote.clear();
  }
  if (!near) return;
  // Copied once, when W->env exists. The glass is drawn within the player's view, so tone mapping
  // and glow are left to that view and not applied here as well.
  if (!_env_done && _cam && W->env) {
    auto env = std::make_shared<eng::Environment>(*W->env);
    env->tonemap_mode = eng::Environment::ToneMapper::LINEAR;
    env->tonemap_exposure = 1.0f;
    env->glow_enabled = false;
    _cam->environment = env;
    _env_done = true;
  }
  _update_twin();
  if (_cam) {
    const View v = view_for(n, c, e);
    _cam->set_global_transform(v.xform);
    _cam->set_frustum(v.size, v.offset, v.near, v.far);
  }
}

void Mirror::_apply_layers() {
  Main* W = w.get();
  Player* pl = W ? W->player.get() : nullptr;
  set_layers(_twin.get(), MIRROR_LAYER);
  if (pl && pl->body) set_layers(pl->body.get(), FP_LAYER);
  if (pl && pl->camera) pl->camera->cull_mask &= ~MIRROR_LAYER;
}

void Mirror::_update_twin() {
  Main* W = w.get();
  Player* pl = W ? W->player.get() : nullptr;
  if (!W || !pl) return;
  if (!_twin) {
    auto t = std::make_unique<ModelBody>();
    t->set_name("AynaIkiz");
    _twin = W->add_child(std::move(t));
    _twin_look.clear();
    _twin_emote.clear();
    _apply_layers();
  }
  ModelBody* body = pl->body.get();
  if (!body) return;
  // A body without a look gives "{}", which still differs from the cleared _twin_look, so a new
  // twin always gets set_look().
  const nlohmann::json look = body->has_meta("look") ? body->get_meta("look") : nlohmann::json::object();
  const std::string text = look.dump();
  if (text != _twin_look) {
    _twin_look = text;
    _twin->set_look(look);
    _twin_emote.clear();
    // Rebuilt meshes start on the default layers: put them back once they exist.
    eng::Ref<Mirror> self = this;
    _relayer_wait = true;
    // The mirror may be gone when this runs, hence the check of self. Until then _relayer_wait
    // holds back pose, emote and hands.
    call_deferred([self] {
      if (Mirror* m = self.get()) {
        if (m->_twin) m->_apply_layers();
        m->_relayer_wait = false;
      }
    });
    return;
  }
  if (_relayer_wait) return;

  // Pose: where the body stands, turned as the player, looking where the player looks.
  _twin->set_global_position(body->get_global_position());
  _twin->set_rotation(Vec3(0, pl->get_rotation().y, 0));
  _twin->walk = body->walk;
  _twin->seated = body->seated;
  _twin->crouched = body->crouched;
  if (pl->camera) {
    const eng::Transform3D ct = pl->camera->get_global_transform();
    // A point 3 m ahead of the player's camera passes on the pitch, since the rotation above
    // carries only the yaw.
    _twin->bakis = ct.origin - glm::normalize(ct.basis[2]) * 3.0f;
  }

  if (body->emote != _twin_emote) {
    _twin_emote = body->emote;
    if (body->emote.empty()) {
      _twin->stop_emote();
    } else {
      _twin->play_emote(body->emote);
      eng::AnimationPlayer* ap = _twin->_player.get();
      // Joins an emote already under way, for example when the player walks up in the middle of
      // one.
      if (body->emote_t > 0.05 && ap && ap->get_current_animation() == "vl/" + body->emote) {
        ap->seek(body->emote_t, true);
        _twin->emote_t = body->emote_t;
      }
    }
  }
  // Hands: the twin stands where the body stands, so it takes the player's world-space hand goals
  // side for side; the glass flips the picture, so the raised right hand shows on the mirrored side.
  AimMod* src = pl->hand_mod();
  if (!src) return;
  eng::Skeleton3D* sk = _twin_sk.get();
  auto gone = [this](eng::Skeleton3D* s) {
    if (!s || s->is_queued_for_deletion()) return true;
    bool under = false;
    for (eng::Node* n = s; n; n = n->get_parent()) {
      if (n->is_queued_for_deletion()) return true;
      if (n == _twin.get()) {
        under = true;
        break;
      }
    }
    return !under;
  };
  if (gone(sk)) {
    sk = _twin->find_child_of_type<eng::Skeleton3D>(true);
    _twin_sk = sk;
    if (!sk) return;
  }
  AimMod* mod = _twin_mod.get();
  if (!mod || mod->get_parent() != sk || mod->is_queued_for_deletion()) {
    mod = nullptr;
    // An AimMod already on this skeleton is reused, so a second one is not added beside it.
    for (eng::Node* c : sk->get_children())
      if (auto* m = dynamic_cast<AimMod*>(c); m && !m->is_queued_for_deletion()) {
        mod = m;
        break;
      }
    if (!mod) mod = sk->make_child<AimMod>();
    _twin_mod = mod;
  }
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> curl(src->curls[side].begin(), src->curls[side].end());
    mod->set_hand(side, src->weights[side], src->targets[side], src->forwards[side], src->ups[side], src->poles[side],
                  curl);
  }
}
