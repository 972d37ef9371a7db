// The match-end screen's stage: the podium in its own small 3D world, its light cues, the crown
// with its fall and landing, and the synthesised drum roll, crash and fanfare.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "common/catalog.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Vec3 = eng::Vec3;
using Json = nlohmann::json;

constexpr float TAU = 2.0f * eng::PI<float>;

float deg(float d) { return d * eng::PI<float> / 180.0f; }

// Mesh and material are shared, while the node belongs to the parent. The material goes on the
// instance as an override, so one gem mesh can appear in red and in blue.
eng::MeshInstance3D* mesh_at(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh,
                             std::shared_ptr<eng::Material> mat, const Vec3& pos) {
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(mat);
  mi->set_position(pos);
  return mi;
}

float noise() { return static_cast<float>(eng::global_rng().randf_range(-1.0, 1.0)); }

}  // namespace

// Finished sounds by key, shared by all MacSonu objects and filled on first use, so a waveform is
// computed once and then reused. The keys are zil, fanfar, and davul followed by the length.
std::map<std::string, MacSonu::WavPtr> MacSonu::_ses_on;

// --- the stage -----------------------------------------------------------------------------------

int MacSonu::_kalite(const eng::Node* n) {
  // A node outside the tree, another kind of scene, no profile or no setting all lead to 1, as
  // does a setting that is not a number. A fraction is cut: 2.7 counts as 2.
  const eng::SceneTree* tree = n ? n->get_tree() : nullptr;
  const auto* m = tree ? dynamic_cast<const Main*>(tree->get_current_scene()) : nullptr;
  if (!m || !m->profile) return 1;
  auto it = m->profile->settings.find("kalite");
  return it != m->profile->settings.end() && it->is_number() ? it->get<int>() : 1;
}

// The look comes from `looks` by the winner's id, else from the `g` object of the winner's row,
// else it stays an empty object. All three go through Catalog::sanitize. sapka is overwritten
// after that, so neither a stored look nor sanitize can leave another value there.
MacSonu::Json MacSonu::_winner_look() const {
  const int w = winner_id();
  Json look = Json::object();
  if (auto it = looks.find(w); it != looks.end()) {
    look = it->second;
  } else if (const int i = row_of(w); i >= 0) {
    auto g = rows[i].find("g");
    if (g != rows[i].end() && g->is_object()) look = *g;
  }
  look = Catalog::sanitize(look);
  look["sapka"] = "yok";
  return look;
}

// One material, built on the first call and used for the ring and the gold parts of the crown, so
// a change to it shows on all of them. Culling is off because the crown's band has no caps and its
// inner side can be seen.
std::shared_ptr<eng::StandardMaterial3D> MacSonu::_gold_mat() {
  static const auto m = [] {
    auto g = eng::StandardMaterial3D::create();
    g->albedo_color = Color::html("#ffc640");
    g->metallic = 0.9f;
    g->roughness = 0.22f;
    g->emission_enabled = true;
    g->emission = Color::html("#ff9a20");
    g->emission_energy_multiplier = 0.18f;
    g->cull_mode = eng::CullMode::DISABLED;
    return g;
  }();
  return m;
}

// Builds the stage dark: stage, rays and plate at alpha 0, key and spot at energy 0, the crown
// hidden and the viewport not drawing. _winner, _light_cue and _drop_crown switch these on. `lay`
// has to be filled in first, and outside the tree _kalite gives 1, which leaves the spot without
// shadow.
void MacSonu::_build_stage() {
  auto* stage = make_child<eng::Control>();
  stage->set_name("sahne");
  stage->set_mouse_filter(eng::MouseFilter::IGNORE);
  stage->set_position(Vec2(lay.L, lay.T));
  stage->set_size(Vec2(lay.stage_w, lay.stage_h));
  anim::set_alpha(stage, 0);
  _stage = stage;

  auto* rays = stage->make_child<StoreFx::Rays>();
  rays->set_name("isinlar");
  rays->color = GOLD;
  rays->set_mouse_filter(eng::MouseFilter::IGNORE);
  rays->set_size(Vec2(lay.stage_w, lay.stage_w));
  rays->set_position(Vec2(0, lay.stage_h * 0.42f - lay.stage_w / 2.0f));
  anim::set_alpha(rays, 0);
  _rays = rays;

  // The 3D view: its own world, transparent, multisampled; drawn from the winner step on.
  const Vec2 view_size(lay.stage_w, std::max(32.0f, lay.stage_h - 190.0f));
  auto* vp = stage->make_child<eng::SubViewport>("Podyum");
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  vp->msaa_3d = eng::Viewport::Msaa::X2;
  vp->set_size(static_cast<int>(view_size.x), static_cast<int>(view_size.y));
  vp->render_target_update_mode = eng::Viewport::UpdateMode::DISABLED;
  _vp = vp;
  auto* view = stage->make_child<eng::TextureRect>();
  view->set_name("gorunum");
  view->set_texture(vp->get_texture());
  view->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  view->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  view->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The view is 190 px shorter than the stage and starts 70 px down, so it ends at stage_h - 120,
  // 8 px above the plate at stage_h - 112. The floor of 32 px keeps the viewport's height positive
  // on a very low stage.
  view->set_position(Vec2(0, 70));
  view->set_size(view_size);
  _view = view;

  auto env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::CLEAR_COLOR;
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = Color(0.6f, 0.62f, 0.7f);
  env->ambient_light_energy = 0.04f;
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  auto sky = std::make_shared<eng::ProceduralSky>();
  sky->sky_top_color = Color::html("#3a4a40");
  sky->sky_horizon_color = Color::html("#ffcf8a");
  sky->ground_bottom_color = Color::html("#120c08");
  sky->ground_horizon_color = Color::html("#8a5a20");
  env->sky = sky;
  env->reflected_light_source = eng::Environment::ReflectionSource::SKY;
  auto* we = vp->make_child<eng::WorldEnvironment>("Ortam");
  we->environment = env;
  _env = env;

  auto* key = vp->make_child<eng::DirectionalLight3D>();
  key->set_name("Anahtar");
  key->set_rotation(Vec3(deg(-30.0f), deg(200.0f), 0.0f));
  key->light_color = Color::html("#ffe2c0");
  key->light_energy = 0.0f;
  _key = key;

  auto* spot = vp->make_child<eng::SpotLight3D>();
  spot->set_name("Spot");
  spot->look_at_from_position(Vec3(0, 4.6f, -1.6f), Vec3(0, 1, 0));
  spot->light_color = Color::html("#ffd27a");
  spot->light_energy = 0.0f;
  spot->spot_range = 9.0f;
  spot->spot_angle = 24.0f;
  spot->shadow_enabled = _kalite(this) >= 2;
  _spot = spot;

  auto* rim = vp->make_child<eng::OmniLight3D>();
  rim->set_name("Kenar");
  rim->set_position(Vec3(0, 2.2f, 1.3f));
  rim->light_color = Color::html("#8fb8ff");
  rim->light_energy = 3.0f;
  rim->omni_range = 4.0f;

  auto pedestal = eng::cylinder_mesh(0.7f, 0.62f, 0.5f, 48, 4);
  auto stone = eng::StandardMaterial3D::create();
  stone->albedo_color = Color::html("#1c201d");
  stone->metallic = 0.6f;
  stone->roughness = 0.4f;
  // 0.5 high and centred at 0.25, the pedestal has its top at 0.5, the height also used for the
  // ring and the model. Change one and the others must follow.
  mesh_at(vp, pedestal, stone, Vec3(0, 0.25f, 0))->set_name("Kaide");
  auto ring = eng::torus_mesh(0.6f, 0.65f, 48);
  mesh_at(vp, ring, _gold_mat(), Vec3(0, 0.5f, 0))->set_name("Halka");

  auto* one = vp->make_child<eng::Label3D>("Bir");
  one->text = "1";
  one->font = UI::TITLE_FONT;
  one->font_size = 160;
  one->pixel_size = 0.0022f;
  one->modulate = GOLD;
  one->shaded = true;
  // The camera stands on the negative z side, so the figure is turned by half a circle to face it.
  // Half way up, the pedestal's radius is 0.66, which leaves the text 0.03 in front of the stone.
  one->set_position(Vec3(0, 0.25f, -0.69f));
  one->set_rotation(Vec3(0, eng::PI<float>, 0));

  auto model = std::make_unique<ModelBody>();
  model->look = _winner_look();
  model->set_position(Vec3(0, 0.5f, 0));
  model->set_rotation(Vec3(0, 0.18f, 0));
  _model = vp->add_child(std::move(model));

  auto* cam = vp->make_child<eng::Camera3D>("Kamera");
  cam->fov = 36.0f;
  cam->look_at_from_position(Vec3(0, 1.75f, -4.6f), Vec3(0, 1.32f, 0));
  cam->make_current();

  auto crown = _make_crown();
  crown->hide();
  _crown = vp->add_child(std::move(crown));

  auto* title = stage->add_child(UI::title("", UI::FS_DEV + 2, GOLD, true));
  title->set_name("kazanan");
  title->set_outline(10, Color(0.06f, 0.05f, 0.03f, 0.92f));
  title->set_vertical_alignment(eng::VAlign::CENTER);
  title->set_position(Vec2(0, 14));
  title->set_size(Vec2(lay.stage_w, 60));
  _stage_title = title;

  auto* plate = stage->make_child<eng::PanelContainer>();
  plate->set_name("levha");
  plate->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto ps = UI::flat(Color(0.05f, 0.04f, 0.02f, 0.92f), GOLD, UI::R_ORTA, Color(GOLD.r, GOLD.g, GOLD.b, 0.45f));
  ps->set_border_width_all(3);
  ps->content_margin = {18, 4, 18, 4};
  plate->add_theme_stylebox_override("panel", ps);
  plate->set_position(Vec2(12, lay.stage_h - 112.0f));
  plate->set_size(Vec2(lay.stage_w - 24.0f, 64));
  auto* name = plate->add_child(UI::title("", 34, Color(1, 1, 1), true));
  name->set_name("ad");
  name->set_auto_translate(false);
  name->set_vertical_alignment(eng::VAlign::CENTER);
  anim::set_alpha(plate, 0);
  _plate = plate;
  _plate_name = name;
}

// A cue gives target values only and its tracks start from the present ones, so tam carries on
// from wherever davul has brought the lights. The rim light is in neither cue and burns from the
// start.
void MacSonu::_light_cue(const std::string& cue) {
  auto tw = create_tween();
  tw->set_parallel(true);
  // This helper refers to the local tw and is used within this call only. The two inner lambdas
  // outlive the call, so they hold the light through a Ref, and a light freed during the cue is
  // skipped.
  auto energy = [&tw](eng::Light3D* l, float to, double s) {
    if (!l) return;
    eng::Ref<eng::Light3D> r = l;
    tw->tween_property<float>([r] { return r ? r->light_energy : 0.0f; },
                              [r](const float& v) {
                                if (r) r->light_energy = v;
                              },
                              to, s);
  };
  auto ambient = [&tw, this](float to, double s) {
    std::shared_ptr<eng::Environment> env = _env;
    if (!env) return;
    tw->tween_property<float>([env] { return env->ambient_light_energy; },
                              [env](const float& v) { env->ambient_light_energy = v; }, to, s);
  };
  if (cue == "davul") {
    energy(_key.get(), 0.55f, 0.45);
    energy(_spot.get(), 3.0f, 0.45);
    ambient(0.28f, 0.45);
  } else if (cue == "tam") {
    energy(_key.get(), 1.25f, 0.25);
    energy(_spot.get(), 7.0f, 0.25);
    ambient(0.5f, 0.4);
    if (auto* r = _rays.get()) anim::alpha(tw, r, 0.75f, 0.5);
  }
}

// --- the crown -----------------------------------------------------------------------------------

std::unique_ptr<eng::Node3D> MacSonu::_make_crown() {
  // r sets the widths of band, lip and placing; the heights below are fixed numbers, so a larger
  // crown needs both changed. The origin is at the lower edge of the band, which reaches from 0 to
  // 0.06.
  constexpr float r = 0.105f;
  auto crown = std::make_unique<eng::Node3D>("Tac");
  auto gold = _gold_mat();

  auto band = eng::cylinder_mesh(r, 1.06f * r, 0.06f, 40, 4);
  band->set_cap_top(false);
  band->set_cap_bottom(false);
  mesh_at(crown.get(), band, gold, Vec3(0, 0.03f, 0))->set_name("Bant");

  auto lip = eng::torus_mesh(0.97f * r, 1.09f * r, 40);
  mesh_at(crown.get(), lip, gold, Vec3(0, 0.002f, 0))->set_name("Kenar");

  auto spike = eng::cylinder_mesh(0.034f, 0.0f, 0.085f, 4);
  auto ball = eng::sphere_mesh(0.014f, 0.028f);
  auto gem = eng::sphere_mesh(0.016f, 0.032f);
  auto gem_mat = [](const Color& c) {
    auto m = eng::StandardMaterial3D::create();
    m->albedo_color = c;
    m->metallic = 0.3f;
    m->roughness = 0.08f;
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy_multiplier = 0.35f;
    return m;
  };
  const auto red = gem_mat(Color::html("#e0182e")), blue = gem_mat(Color::html("#2a6cff"));
  // Five directions 72° apart, the first pointing along positive z, away from the camera. Even
  // numbers get the red gem and odd ones the blue, so the last and the first, which are
  // neighbours, are both red.
  for (int i = 0; i < 5; ++i) {
    const float a = TAU * static_cast<float>(i) / 5.0f + eng::PI<float> / 2.0f;
    const Vec3 d(std::cos(a), 0.0f, std::sin(a));
    auto* s = mesh_at(crown.get(), spike, gold, 1.02f * r * d + Vec3(0, 0.1f, 0));
    s->set_name("Sivri" + std::to_string(i));
    s->set_rotation(Vec3(0.18f * d.z, -a, -0.18f * d.x));
    mesh_at(crown.get(), ball, gold, 1.1f * r * d + Vec3(0, 0.148f, 0))->set_name("Top" + std::to_string(i));
    auto* g = mesh_at(crown.get(), gem, i % 2 == 0 ? red : blue, 1.06f * r * d + Vec3(0, 0.032f, 0));
    g->set_name("Tas" + std::to_string(i));
    // This turn points the gem's local z outward along d, so the 0.55 scale below flattens it
    // against the band.
    g->set_rotation(Vec3(0, eng::PI<float> / 2.0f - a, 0));
    g->set_scale(Vec3(1, 1, 0.55f));
  }
  auto* glow = crown->make_child<eng::OmniLight3D>();
  glow->set_name("Isik");
  glow->light_color = Color::html("#ffcf6a");
  glow->light_energy = 0.8f;
  glow->omni_range = 0.6f;
  glow->set_position(Vec3(0, 0.1f, -0.25f));
  return crown;
}

MacSonu::Vec3 MacSonu::_head_top() const {
  const ModelBody* m = _model.get();
  if (!m) return Vec3(0, 1.75f, 0);
  if (const eng::Skeleton3D* sk = m->_skel.get()) {
    const int top = sk->find_bone("mixamorig_HeadTop_End");
    if (top >= 0) return sk->get_global_transform().xform(sk->get_bone_global_pose(top).origin);
    const int head = sk->find_bone("mixamorig_Head");
    if (head >= 0) return sk->get_global_transform().xform(sk->get_bone_global_pose(head).origin) + Vec3(0, 0.18f, 0);
  }
  return m->get_global_position() + Vec3(0, 1.75f, 0);
}

// Maps 0..1 to 0..1 along four parabolas that reach 1 at t = 1/2.75, 2/2.75, 2.5/2.75 and 1. As n
// is d squared, the pieces join without a jump. For t = 0.5 the second piece gives 7.5625 ×
// 0.04545² + 0.75 = 0.7656. The dips to 0.75, 0.9375 and 0.984 are the rebounds, each smaller than
// the last.
float MacSonu::_bounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Puts the crown 1.6 above its target, sets both clocks to zero and raises _falling; ending the
// fall is left to _on_crown_landed. Without a crown nothing changes.
void MacSonu::_drop_crown() {
  eng::Node3D* c = _crown.get();
  if (!c) return;
  _drop_from = _crown_target() + Vec3(0, 1.6f, 0);
  c->set_position(_drop_from);
  c->show();
  _fall_t = 0.0;
  _drop_clock = 0.0;
  _falling = true;
  if (is_inside_tree()) Sfx::tek(this, "isinlan", -8.0f, 1.4f);
}

// Closes the fall whatever its state: _fall_t jumps to 1 and the clock's reading is kept in
// _crown_landed. Sounds and confetti come even without a crown or a model.
void MacSonu::_on_crown_landed() {
  _falling = false;
  _fall_t = 1.0;
  _crown_landed = _drop_clock;
  eng::Node3D* c = _crown.get();
  ModelBody* m = _model.get();
  if (c) {
    c->set_position(_crown_target());
    c->set_rotation(Vec3(0.0f, m ? m->get_rotation().y : 0.0f, 0.12f));
    eng::Skeleton3D* sk = m ? m->_skel.get() : nullptr;
    if (sk && sk->find_bone("mixamorig_Head") >= 0) {
      // Hangs the crown on the head bone without a jump: its world transform is saved, the
      // attachment is set to follow the bone, and the transform is written back after the change
      // of parent. The emote starts only after this, when the crown can go with the head. Without
      // that bone the crown stays under the viewport.
      const eng::Transform3D keep = c->get_global_transform();
      auto* att = sk->make_child<eng::BoneAttachment3D>();
      att->set_name("TacBaglanti");
      att->set_bone_name("mixamorig_Head");
      att->follow();
      c->reparent(att);
      c->set_global_transform(keep);
    }
  }
  Sfx::tek(this, "kilit", -2.0f);
  Sfx::tek(this, "parilti", 0.0f);
  _play(_fanfare(), -4.0f);
  Sfx::tek(this, "odul", -3.0f);
  if (m) m->play_emote("dans");
  const Vec2 screen = eng::root_area_size();
  StoreFx::confetti(this, Vec2(lay.L + lay.stage_w / 2.0f, screen.y * 0.55f), KONFETI());
  StoreFx::confetti(this, Vec2(40.0f, screen.y), KONFETI());
  StoreFx::confetti(this, Vec2(screen.x - 40.0f, screen.y), KONFETI());
}

// --- synthesised sounds --------------------------------------------------------------------------

eng::AudioStreamPlayer* MacSonu::_play(const WavPtr& s, float db) {
  // Null for a null stream or outside the tree. A player that reaches its end frees itself, so the
  // returned pointer is good only while the sound lasts.
  if (!s || !is_inside_tree()) return nullptr;
  auto* p = make_child<eng::AudioStreamPlayer>("sentez");
  p->set_stream(s);
  p->set_volume_db(db);
  p->set_bus(Sfx::BUS_EFEKT);
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
  return p;
}

MacSonu::WavPtr MacSonu::_drumroll(double len) {
  char key[32];
  std::snprintf(key, sizeof key, "davul%.2f", len);
  if (auto it = _ses_on.find(key); it != _ses_on.end()) return it->second;
  // The tiny allowance keeps 22050 × 1.9 at its whole 41895 in binary arithmetic.
  const int n = static_cast<int>(RATE * len + 1e-6);
  std::vector<float> s(static_cast<std::size_t>(std::max(0, n)));
  double last = -1.0, next = 0.0, lp = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double k = t / len;
    if (t >= next) {
      last = t;
      // The gap between strokes shrinks from 1/11 s to 1/32 s over the roll; half way it is about
      // 0.061 s. `next` starts at 0, so the first sample already is a stroke and replaces the -1
      // in `last` before it is used.
      next = t + (1.0 / 11.0 + (1.0 / 32.0 - 1.0 / 11.0) * k);
    }
    lp = 0.55 * lp + 0.45 * noise();
    const double since = t - last;
    // Counted from the last stroke. With the early gaps a stroke has faded to about 3 % when the
    // next one comes, with the late ones only to about 30 %, which fuses them into a roll.
    const double env = std::exp(-38.0 * since);
    const double loud = 0.18 + 0.62 * std::pow(k, 1.6);
    s[i] = static_cast<float>((0.75 * lp + 0.35 * std::sin(TAU * 190.0 * since)) * env * loud);
  }
  auto w = Sfx::_wav(s);
  _ses_on[key] = w;
  return w;
}

MacSonu::WavPtr MacSonu::_crash() {
  if (auto it = _ses_on.find("zil"); it != _ses_on.end()) return it->second;
  const int n = 35280;
  std::vector<float> s(n);
  double h = 0.0, prev = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double nz = noise();
    // A high-pass filter: it is fed the change from one noise sample to the next, so `prev` has to
    // be updated after this line.
    h = 0.92 * (h + nz - prev);
    prev = nz;
    const double cymbal = 0.45 * h * std::exp(-2.6 * t);
    // The pitch starts at about 95 Hz and settles at 55. After 0.5 s the boom is down to 8 % of
    // its starting level and the cymbal to 27 %, so the cymbal makes the tail.
    const double boom = 0.8 * std::sin(TAU * (55.0 + 40.0 * std::exp(-18.0 * t)) * t) * std::exp(-5.0 * t);
    s[i] = static_cast<float>(cymbal + boom);
  }
  auto w = Sfx::_wav(s);
  _ses_on["zil"] = w;
  return w;
}

MacSonu::WavPtr MacSonu::_fanfare() {
  if (auto it = _ses_on.find("fanfar"); it != _ses_on.end()) return it->second;
  const int n = static_cast<int>(1.45 * RATE);
  std::vector<double> s(n, 0.0);
  struct Nota {
    double f, st, len;
  };
  static constexpr Nota notes[] = {{261.63, 0.0, 0.13}, {329.63, 0.13, 0.13}, {392.0, 0.26, 0.13}, {523.25, 0.42, 0.9}};
  for (const Nota& nt : notes) {
    const bool long_note = nt.len >= 0.5;
    const std::vector<double> ratios = long_note ? std::vector<double>{1.0, 1.25, 1.5} : std::vector<double>{1.0};
    const int from = static_cast<int>(RATE * nt.st);
    // Each note sounds 0.12 s past its length and so into the next one, which is why samples are
    // added below and not assigned. The last note ends at 0.42 + 0.9 + 0.12 = 1.44 s, inside the
    // 1.45 s buffer; the min holds any longer note to it.
    const int to = std::min(n, static_cast<int>(RATE * (nt.st + nt.len + 0.12)));
    for (int i = from; i < to; ++i) {
      const double u = static_cast<double>(i - from) / RATE;
      double env = std::min(1.0, u / 0.02) * (u < nt.len ? 1.0 : std::exp(-30.0 * (u - nt.len)));
      if (long_note) env *= 1.0 - 0.35 * u / nt.len;
      const double vib = u > 0.15 ? 1.0 + 0.006 * std::sin(TAU * 5.5 * u) : 1.0;
      double sum = 0.0;
      for (double c : ratios) {
        const double g = nt.f * c * vib;
        for (int hm = 1; hm <= 6; ++hm) {
          const double w = hm >= 4 ? 0.6 : 1.0;
          sum += w * std::sin(TAU * g * hm * u) / (hm * hm);
        }
      }
      // Dividing by the number of ratios keeps the three-tone last note from being louder than the
      // single ones. One note peaks at no more than 0.45 and at most two overlap, so the sum stays
      // below 1.
      s[i] += sum * env * 0.22 / static_cast<double>(ratios.size()) * 1.4;
    }
  }
  auto w = Sfx::_wav(std::vector<float>(s.begin(), s.end()));
  _ses_on["fanfar"] = w;
  return w;
}
