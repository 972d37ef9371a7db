// The searchlight yard's world: the yard built over fourteen frames, the searchlights, the night
// look, the guard and his dog, the mode's sounds, the intro cut-scene and the spectator view.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "common/catalog.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/model_import.h"
#include "engine/audio/audio_player.h"
#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/input/input_events.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/image.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"
#include "engine/render/texture.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/projektor_ui.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/titresim.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"

using eng::Color;
using eng::Vec3;
namespace pj = volkaro::projektor;

namespace {

// One generator for the whole file, seeded on first use, so stains, prop angles and barks differ
// from run to run. The places of towers and covers come from fixed tables instead.
std::mt19937& rng() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}
float rnd(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng()); }
// Both ends are included: rndi(0, 3) can index all four entries of a table, and rndi(1, 3) picks
// one of the sounds numbered 1 to 3.
int rndi(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng()); }

Vec3 v3(ProjektorUI::Nokta p, float y = 0.0f) { return Vec3(static_cast<float>(p.x), y, static_cast<float>(p.z)); }

// The shortest turn from `from` to `to`, by the fraction k.
float turn(float from, float to, float k) {
  // std::remainder brings the difference into -PI to PI. From 3.0 to -3.0 it is -6.0, which
  // becomes about +0.28, so the turn crosses the seam instead of going almost all the way round.
  // The clamp on k makes a long frame land on the target rather than swing past it.
  float d = std::remainder(to - from, 2.0f * eng::PI<float>);
  return from + d * std::clamp(k, 0.0f, 1.0f);
}

std::shared_ptr<eng::StandardMaterial3D> std_mat(const Color& c, float rough = 0.8f, float metal = 0.0f) {
  auto m = std::make_shared<eng::StandardMaterial3D>();
  m->albedo_color = c;
  m->roughness = rough;
  m->metallic = metal;
  return m;
}

// A model of the yard scaled so that its height in its holder is `h` (when it can be measured).
eng::Node3D* prop(Main* w, eng::Node3D* parent, const std::string& id, const Vec3& pos, float yaw, float h) {
  // Placed at scale 1 first, because the factor comes from the measured height: a model 0.5 high
  // asked to be 0.92 is scaled by 1.84 in all directions. A model with no measurable height keeps
  // its own size.
  eng::Node3D* holder = w->model(id, pos, yaw, 1.0f, NAN, parent);
  const eng::AABB b = w->_bounds(holder, holder);
  if (h > 0.02f && b.size.y > 0.02f) holder->set_scale(Vec3(h / b.size.y));
  return holder;
}

}  // namespace

// --- class-wide pieces ------------------------------------------------------------------------------

std::shared_ptr<eng::Texture> ProjektorUI::_isik_doku() {
  // Made once and then shared by the pools of all searchlights, as both their albedo and their
  // emission texture.
  static std::shared_ptr<eng::Texture> tex = [] {
    eng::Image img(128, 128);
    struct Stop {
      float t;
      Color c;
    };
    const Stop stops[] = {{0.0f, Color(1, 1, 1, 1)}, {0.55f, Color(0.85f, 0.85f, 0.85f, 1)},
                          {0.85f, Color(0.25f, 0.25f, 0.25f, 0.6f)}, {1.0f, Color(0, 0, 0, 0)}};
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        // Distance of the pixel's centre from the image's centre, where 1 is the edge. It is
        // capped at 1, so the corners take the last, fully transparent stop. At 0.7, halfway
        // between the stops 0.55 and 0.85, the colour is a grey of 0.55 with an alpha of 0.8.
        const float d = std::min(1.0f, std::hypot(x + 0.5f - 64.0f, y + 0.5f - 64.0f) / 64.0f);
        Color c = stops[3].c;
        for (int k = 0; k < 3; ++k)
          if (d <= stops[k + 1].t) {
            c = stops[k].c.lerp(stops[k + 1].c, (d - stops[k].t) / (stops[k + 1].t - stops[k].t));
            break;
          }
        img.set_pixel(x, y, c);
      }
    return std::static_pointer_cast<eng::Texture>(eng::ImageTexture::create(std::move(img)));
  }();
  return tex;
}

std::shared_ptr<eng::CylinderMesh> ProjektorUI::_birim_silindir() {
  // Radius 1 and height 1, so that _boru can put a pipe's radius and length straight into the
  // columns of its transform. One mesh then serves pipes of every size.
  static std::shared_ptr<eng::CylinderMesh> m = [] {
    auto c = std::make_shared<eng::CylinderMesh>();
    c->set_top_radius(1.0f);
    c->set_bottom_radius(1.0f);
    c->set_height(1.0f);
    c->set_radial_segments(8);
    c->set_rings(1);
    return c;
  }();
  return m;
}

int ProjektorUI::_kalite() const {
  // Anything missing or not a whole number counts as quality 1. _avlu_adim switches the shadows of
  // the searchlights and the moon on from 2 upwards.
  if (!w || !w->profile) return 1;
  const auto& s = w->profile->settings;
  const auto it = s.find("kalite");
  return it != s.end() && it->is_number_integer() ? it->get<int>() : 1;
}

eng::Vec3 ProjektorUI::_kule_lamba(int i) const {
  // An index without a tower gives a point above the yard's middle, (40, 0, 0). The direction
  // below is normalized, so no tower in the table may stand on the middle itself, where it would
  // have no length.
  if (i < 0 || i >= static_cast<int>(KULE_YER.size())) return Vec3(40.0f, KULE_H, 0.0f);
  const Vec3 t = v3(KULE_YER[i]);
  Vec3 to_c = Vec3(40.0f, 0.0f, 0.0f) - t;
  to_c = glm::normalize(to_c);
  return t + to_c * 1.5f + Vec3(0, KULE_H, 0);
}

eng::MeshInstance3D* ProjektorUI::_kutu(eng::Node3D* parent, const Vec3& size, const Vec3& pos, MaterialPtr mat,
                                       bool kati) {
  // The collision box is added only when `kati` is set and takes the same size, place and parent
  // as the visible one. Floor paint and trim pass nothing and stay walk-through.
  if (!w) return nullptr;
  eng::MeshInstance3D* m = w->box(size, pos, std::move(mat), false, parent);
  if (kati) w->solid(size, pos, 0.0f, parent);
  return m;
}

// Draws nothing itself: it queues a transform under its material, and _borulari_kur later turns
// each queue into one multi-mesh. Pipes shorter than 0.1 mm are dropped, since their direction
// could not be computed.
void ProjektorUI::_boru(eng::Node3D* parent, const Vec3& a, const Vec3& b, float r, MaterialPtr mat) {
  const Vec3 d = b - a;
  const float len = glm::length(d);
  if (len < 0.0001f || !_avlu) return;
  const Vec3 y = d / len;
  // Any direction across the pipe will do for x. The helper axis is up, except for pipes within
  // about 26 degrees of vertical: there the cross product with up would shrink towards zero, so
  // the x axis is used.
  Vec3 x = std::fabs(glm::dot(y, Vec3(0, 1, 0))) >= 0.9f ? glm::cross(y, Vec3(1, 0, 0)) : glm::cross(y, Vec3(0, 1, 0));
  x = glm::normalize(x);
  const Vec3 z = glm::cross(x, y);
  // The unit cylinder is stretched to the length along y and to the radius along x and z, then
  // centred between the two ends.
  eng::Transform3D t(eng::Basis(x * r, y * len, z * r), (a + b) * 0.5f);
  // The multi-mesh hangs on the yard, so a pipe given in a tower's space is converted to the
  // yard's. The parent must already stand in its final place: moving it afterwards would not carry
  // its pipes along.
  if (parent && parent != _avlu.get())
    t = _avlu->get_global_transform().affine_inverse() * parent->get_global_transform() * t;
  _borular[mat].push_back(t);
}

void ProjektorUI::_borulari_kur() {
  // Pipes queued after this call stay invisible until the next one. The build calls it in step 13,
  // after the last _boru. The queue is emptied even if the yard is gone.
  if (_avlu)
    for (auto& [mat, xs] : _borular) Dunya::coklu(_avlu.get(), _birim_silindir(), mat, xs);
  _borular.clear();
}

// --- the build ---------------------------------------------------------------------------------------

eng::Task<void> ProjektorUI::_avlu_kur() {
  // A second caller during the build starts nothing. It waits for the signal that the first one
  // sends at its end, so each exit after the flag is set must clear the flag and emit, as long as
  // this object still exists.
  if (_avlu_kuruluyor) {
    co_await eng::wait(_avlu_bitti);
    co_return;
  }
  if (_avlu || !w) co_return;
  eng::Ref<ProjektorUI> self = this;
  _avlu_kuruluyor = true;
  _borular.clear();
  _adim = 0;
  for (int step = 1; step <= 14; ++step) {
    // A step that returns false ends the build early, but the flag is still cleared and the
    // waiters are still released below.
    if (!_avlu_adim(step)) break;
    _adim = step;
    eng::Node3D* root = _avlu.get();
    // One step per frame spreads the cost of the build. Anything may change during the wait, so
    // `self` is tested before any member is touched, and the root is compared to notice a yard
    // that was removed or replaced.
    co_await eng::next_frame();
    if (!self) co_return;
    if (!_avlu || _avlu.get() != root || root->is_queued_for_deletion()) {
      // The yard was removed meanwhile: nobody may wait for ever.
      _avlu_kuruluyor = false;
      _borular.clear();
      _avlu_bitti.emit();
      co_return;
    }
  }
  _avlu_kuruluyor = false;
  _avlu_bitti.emit();
}

// Does one slice of the build. The order matters: step 1 makes the root that the others hang on,
// steps 4 to 7 add the lights so that entry i of _isik belongs to tower i, step 13 draws the pipes
// queued since step 1, and step 14 adds the dog. Returns false without a world or a yard, or for
// an unknown step.
bool ProjektorUI::_avlu_adim(int step) {
  if (!w) return false;
  Main* m = w.get();
  const bool golge = _kalite() >= 2;
  if (step == 1) {
    _borular.clear();
    _isik.clear();
    _avlu = m->make_child<eng::Node3D>("Avlu");
    eng::Node3D* a = _avlu.get();
    auto zemin = std::make_unique<eng::MeshInstance3D>("Zemin");
    auto plane = std::make_shared<eng::PlaneMesh>();
    plane->set_size(eng::Vec2(48, 40));
    zemin->set_mesh(plane);
    zemin->material_override = m->_pbr("worn_concrete_floor", 0.2f, 1.0f, Color(0.5f, 0.5f, 0.52f));
    zemin->set_position(Vec3(40, 0, 0));
    a->add_child(std::move(zemin));
    // One metre thick and centred at -0.5, so its top lies exactly at floor level 0. The visible
    // plane has no collision of its own.
    m->solid(Vec3(48, 1, 40), Vec3(40, -0.5f, 0), 0.0f, a);
    const char* kinds[] = {"kir", "catlak", "kir", "pas"};
    for (int i = 0; i < 22; ++i)
      Dunya::leke_zemin(a, kinds[rndi(0, 3)], Vec3(rnd(24, 56), 0.02f, rnd(-12, 12)),
                        eng::Vec2(rnd(1.5f, 4.5f), rnd(1.5f, 4.5f)), rnd(0, 2 * eng::PI<float>));
    // Court markings.
    auto boya = std::static_pointer_cast<eng::Material>(std_mat(Color(0.82f, 0.8f, 0.72f), 0.9f));
    // A painted line is a very flat box spanning both points, at least 0.09 wide each way. That
    // suits lines along x or z; a slanted one would fill its whole rectangle. Centred at 0.006 and
    // 0.004 high, it stays just above the floor, so the two surfaces do not flicker through each
    // other.
    auto cizgi = [&](Vec3 from, Vec3 to) {
      const Vec3 c = (from + to) * 0.5f;
      const Vec3 d = to - from;
      _kutu(a, Vec3(std::max(0.09f, std::fabs(d.x)), 0.004f, std::max(0.09f, std::fabs(d.z))), Vec3(c.x, 0.006f, c.z), boya);
    };
    cizgi(Vec3(40.5f, 0, -7.5f), Vec3(56.4f, 0, -7.5f));
    cizgi(Vec3(40.5f, 0, 7.5f), Vec3(56.4f, 0, 7.5f));
    cizgi(Vec3(40.5f, 0, -7.5f), Vec3(40.5f, 0, 7.5f));
    for (float cx : {40.5f, 50.6f}) {
      auto ring = std::make_unique<eng::MeshInstance3D>("Daire");
      auto torus = std::make_shared<eng::TorusMesh>();
      torus->set_inner_radius(1.8f - 0.045f);
      torus->set_outer_radius(1.8f + 0.045f);
      torus->set_rings(48);
      torus->set_ring_segments(3);
      ring->set_mesh(torus);
      ring->material_override = boya;
      ring->set_position(Vec3(cx, 0.006f, 0));
      // Flattened to a fiftieth of its height, the torus reads as a painted ring 0.09 wide, like
      // the straight lines.
      ring->set_scale(Vec3(1, 0.02f, 1));
      a->add_child(std::move(ring));
    }
    for (float z : {-1.8f, 1.8f}) cizgi(Vec3(53.5f - 2.9f, 0, z), Vec3(53.5f + 2.9f, 0, z));
    auto metal = std::static_pointer_cast<eng::Material>(std_mat(Color(0.25f, 0.27f, 0.3f), 0.45f, 0.7f));
    _boru(a, Vec3(56.5f, 0, 0), Vec3(56.5f, 3.3f, 0), 0.07f, metal);
    _boru(a, Vec3(56.5f, 3.2f, 0), Vec3(55.8f, 3.2f, 0), 0.05f, metal);
    _kutu(a, Vec3(0.05f, 1.05f, 1.8f), Vec3(55.75f, 3.35f, 0), std_mat(Color(0.85f, 0.85f, 0.82f), 0.6f));
    auto hoop = std::make_unique<eng::MeshInstance3D>("Cember");
    auto ht = std::make_shared<eng::TorusMesh>();
    ht->set_inner_radius(0.21f);
    ht->set_outer_radius(0.235f);
    ht->set_rings(24);
    ht->set_ring_segments(6);
    hoop->set_mesh(ht);
    hoop->material_override = std_mat(Color(0.85f, 0.3f, 0.08f), 0.5f, 0.6f);
    hoop->set_position(Vec3(55.48f, 3.05f, 0));
    a->add_child(std::move(hoop));
    // _boru adds no collision, so the post gets a box of its own, wider than the pipe.
    m->solid(Vec3(0.3f, 3.3f, 0.3f), Vec3(56.5f, 1.65f, 0), 0.0f, a);
    return true;
  }
  // From here on each step needs the root from step 1. Without it the build stops.
  eng::Node3D* a = _avlu.get();
  if (!a) return false;
  if (step == 2) {
    auto duvar = m->_pbr("concrete_wall_008", 0.33f, 1.0f, Color(0.5f, 0.5f, 0.53f));
    auto kaba = m->_pbr("rough_concrete", 0.5f, 1.0f, Color(0.42f, 0.42f, 0.45f));
    struct W {
      Vec3 c, s;
    };
    // Each entry is a centre and a size. The wall at x = 22.65 comes in two parts, from 2 to 13 on
    // either side of z = 0, leaving a gate opening 4 m wide. The walls end at 5.4 m, where a
    // coping of 0.3 m sits on them and juts out 0.125 m on each side.
    const W walls[] = {{{40, 2.7f, -13.35f}, {35.4f, 5.4f, 0.7f}}, {{40, 2.7f, 13.35f}, {35.4f, 5.4f, 0.7f}},
                       {{57.35f, 2.7f, 0}, {0.7f, 5.4f, 26}},      {{22.65f, 2.7f, -7.5f}, {0.7f, 5.4f, 11}},
                       {{22.65f, 2.7f, 7.5f}, {0.7f, 5.4f, 11}}};
    for (const W& wl : walls) {
      _kutu(a, wl.s, wl.c, duvar, true);
      _kutu(a, Vec3(wl.s.x + 0.25f, 0.3f, wl.s.z + 0.25f), Vec3(wl.c.x, 5.55f, wl.c.z), kaba);
    }
    // Closes the opening above the gate, from 4.1 to 5.4 m. The height of the gate wings in step 3
    // is limited to the same 4.1 m.
    _kutu(a, Vec3(0.7f, 1.3f, 4), Vec3(22.65f, 4.75f, 0), duvar);
    // The pillars' backs touch the walls' inner faces at z = 13 and x = 57, so they jut 0.36 m
    // into the yard. They are solid like the walls.
    for (float x = 26; x < 56; x += 4)
      for (float z : {-12.82f, 12.82f}) _kutu(a, Vec3(0.55f, 5.4f, 0.36f), Vec3(x, 2.7f, z), kaba, true);
    for (float z = -10; z < 12; z += 4) _kutu(a, Vec3(0.36f, 5.4f, 0.55f), Vec3(56.82f, 2.7f, z), kaba, true);
    for (int i = 0; i < 16; ++i) {
      // Stains go on the two long walls and the far wall; the gate wall gets none. Each normal
      // points into the yard, since that is the side the stain is seen from.
      const int wall = rndi(0, 2);
      const std::string kind = rndi(0, 1) ? "kir" : "pas";
      const eng::Vec2 size(rnd(1.5f, 3.5f), rnd(1.5f, 3.0f));
      const float h = rnd(0.8f, 3.5f);
      if (wall == 0) Dunya::leke_duvar(a, kind, Vec3(rnd(24, 56), h, -13.0f), Vec3(0, 0, 1), size);
      else if (wall == 1) Dunya::leke_duvar(a, kind, Vec3(rnd(24, 56), h, 13.0f), Vec3(0, 0, -1), size);
      else Dunya::leke_duvar(a, kind, Vec3(57.0f, h, rnd(-12, 12)), Vec3(-1, 0, 0), size);
    }
    return true;
  }
  if (step == 3) {
    // Barbed wire: one multi-mesh of coils along the four wall tops.
    auto tel = std::static_pointer_cast<eng::Material>(std_mat(Color(0.36f, 0.35f, 0.34f), 0.4f, 0.85f));
    auto direk = std::static_pointer_cast<eng::Material>(std_mat(Color(0.2f, 0.2f, 0.22f), 0.6f, 0.6f));
    auto coil = std::make_shared<eng::TorusMesh>();
    coil->set_inner_radius(0.24f);
    coil->set_outer_radius(0.265f);
    coil->set_rings(12);
    coil->set_ring_segments(4);
    std::vector<eng::Transform3D> coils;
    struct E {
      eng::Vec2 a, b;
    };
    const E edges[] = {{{22.65f, -13.35f}, {57.35f, -13.35f}}, {{22.65f, 13.35f}, {57.35f, 13.35f}},
                       {{57.35f, -13}, {57.35f, 13}},          {{22.65f, -13}, {22.65f, 13}}};
    for (const E& e : edges) {
      const eng::Vec2 d = e.b - e.a;
      const float len = glm::length(d);
      const eng::Vec2 u = d / len;
      const float heading = std::atan2(-u.x, -u.y);
      // One coil every 0.22 m. A long wall of 34.7 m gets 157 and a short one of 26 m gets 118,
      // which makes 550 copies of one mesh in a single multi-mesh.
      const int n = static_cast<int>(std::floor(len / 0.22f));
      for (int i = 0; i < n; ++i) {
        const eng::Vec2 p = e.a + u * (0.22f * i);
        eng::Basis b = eng::basis_from_axis_angle(Vec3(0, 1, 0), heading);
        // A quarter turn stands the ring upright. The sine then tilts it by up to 0.35 rad, about
        // 20 degrees, so the wire looks uneven yet comes out the same in each build.
        b = b * eng::basis_from_axis_angle(Vec3(1, 0, 0), eng::PI<float> / 2 + 0.35f * std::sin(1.7f * i));
        coils.emplace_back(b, Vec3(p.x, 5.95f, p.y));
      }
      const int posts = static_cast<int>(std::floor(len / 3.0f)) + 1;
      for (int i = 0; i < posts; ++i) {
        const eng::Vec2 p = e.a + u * (3.0f * i);
        _boru(a, Vec3(p.x, 5.7f, p.y), Vec3(p.x, 6.35f, p.y), 0.025f, direk);
      }
    }
    Dunya::coklu(a, coil, tel, coils);
    // The gate: two wings on their hinges.
    for (int k = 0; k < 2; ++k) {
      // Each pivot stands at its hinge, 2 m from the middle of the opening, and the wing is
      // shifted 1 m back towards the middle. Turning the pivot therefore swings the wing like a
      // door, which _sinematik relies on.
      const float hz = k == 0 ? -2.0f : 2.0f;
      auto* pivot = a->make_child<eng::Node3D>(k == 0 ? "KapiKanat0" : "KapiKanat1");
      pivot->set_position(Vec3(22.8f, 0, hz));
      eng::Node3D* g = m->model("large_iron_gate", Vec3(0, 0, -hz / 2.0f), eng::PI<float> / 2, 1.0f, NAN, pivot);
      const eng::AABB b = m->_bounds(g, pivot);
      if (b.size.z > 0.1f && b.size.y > 0.01f) {
        const float sw = 2.0f / b.size.z;
        // The wing is stretched upwards by at most 1.4 times and does not rise above the 4.1 m
        // under the wall piece over the gate.
        const float sh = std::min(1.4f, 4.1f / b.size.y);
        g->set_scale(Vec3(1.0f, sh, sw));
      }
      _kapi_kanat[k] = pivot;
    }
    auto* spot = a->make_child<eng::SpotLight3D>("KapiIsigi");
    spot->light_color = Color(0.85f, 0.92f, 1.0f);
    spot->light_energy = 5.0f;
    spot->spot_range = 12.0f;
    spot->spot_angle = 55.0f;
    spot->look_at_from_position(Vec3(23.6f, 5.0f, 0), Vec3(27, 0, 0));
    return true;
  }
  if (step >= 4 && step <= 7) {
    // Steps 4 to 7 build towers 0 to 3, one per frame.
    const int i = step - 4;
    auto* t = a->make_child<eng::Node3D>("Kule" + std::to_string(i));
    const Vec3 at = v3(KULE_YER[i]);
    // Placed before any of its pipes, because _boru converts them with the tower's current
    // transform.
    t->set_position(at);
    auto celik = std::static_pointer_cast<eng::Material>(std_mat(Color(0.22f, 0.23f, 0.24f), 0.5f, 0.75f));
    auto pas = m->_pbr("rusty_metal_02", 0.7f, 0.75f, Color(0.62f, 0.55f, 0.5f), "diff.jpg", 0.4f);
    auto beton = m->_pbr("rough_concrete", 0.5f, 1.0f, Color(0.45f, 0.45f, 0.47f));
    const float h = 6.3f, s = 1.05f;
    for (float sx : {-1.0f, 1.0f})
      for (float sz : {-1.0f, 1.0f}) {
        _kutu(t, Vec3(0.5f, 0.35f, 0.5f), Vec3(sx * s, 0.17f, sz * s), beton);
        _boru(t, Vec3(sx * s, 0.3f, sz * s), Vec3(sx * 0.966f, h, sz * 0.966f), 0.075f, celik);
      }
    const float levels[] = {0.4f, 2.3f, 4.3f, 6.3f};
    // Midway between the legs' distance at the foot (1.05) and at the top (0.966). One width
    // serves all three levels of bracing even though the legs lean inwards.
    const float c = 1.008f;
    for (int l = 0; l < 3; ++l) {
      const float y0 = levels[l], y1 = levels[l + 1];
      const Vec3 corners[] = {{-c, 0, -c}, {c, 0, -c}, {c, 0, c}, {-c, 0, c}};
      // Each side of a level gets two crossing braces and a rail at the top. The % 4 joins the
      // last corner to the first.
      for (int f = 0; f < 4; ++f) {
        const Vec3 p0 = corners[f], p1 = corners[(f + 1) % 4];
        _boru(t, p0 + Vec3(0, y0, 0), p1 + Vec3(0, y1, 0), 0.03f, celik);
        _boru(t, p1 + Vec3(0, y0, 0), p0 + Vec3(0, y1, 0), 0.03f, celik);
        _boru(t, p0 + Vec3(0, y1, 0), p1 + Vec3(0, y1, 0), 0.04f, celik);
      }
    }
    // One block stands in for the legs and the bracing, so nobody can walk in between them.
    m->solid(Vec3(2.3f, h, 2.3f), Vec3(0, h / 2, 0), 0.0f, t);
    // The ladder goes on the side facing away from the yard's middle at x = 40.
    const float side = at.x - 40.0f >= 0 ? 1.0f : -1.0f;
    for (float rz : {-0.25f, 0.25f}) _boru(t, Vec3(side * 1.17f, 0, rz), Vec3(side * 1.17f, 7.3f, rz), 0.025f, celik);
    for (float y = 0.3f; y < h; y += 0.32f)
      _boru(t, Vec3(side * 1.17f, y, -0.25f), Vec3(side * 1.17f, y, 0.25f), 0.018f, celik);
    _kutu(t, Vec3(3.0f, 0.22f, 3.0f), Vec3(0, 6.41f, 0), pas);
    const Vec3 rc[] = {{-1.45f, 0, -1.45f}, {1.45f, 0, -1.45f}, {1.45f, 0, 1.45f}, {-1.45f, 0, 1.45f}};
    for (int k = 0; k < 4; ++k) {
      _boru(t, rc[k] + Vec3(0, 6.5f, 0), rc[k] + Vec3(0, 7.45f, 0), 0.03f, celik);
      _boru(t, rc[k] + Vec3(0, 7.42f, 0), rc[(k + 1) % 4] + Vec3(0, 7.42f, 0), 0.03f, celik);
      _boru(t, rc[k] + Vec3(0, 6.96f, 0), rc[(k + 1) % 4] + Vec3(0, 6.96f, 0), 0.02f, celik);
    }
    _kutu(t, Vec3(2.2f, 0.95f, 2.2f), Vec3(0, 7.0f, 0), pas);
    auto cam = std_mat(Color(0.09f, 0.1f, 0.11f, 0.6f), 0.05f, 0.5f);
    cam->transparency = eng::Transparency::ALPHA;
    cam->emission_enabled = true;
    cam->emission = Color(1.0f, 0.55f, 0.2f);
    cam->emission_energy_multiplier = 0.25f;
    _kutu(t, Vec3(2.12f, 1.0f, 2.12f), Vec3(0, 7.98f, 0), cam);
    for (float sx : {-1.073f, 1.073f})
      for (float sz : {-1.073f, 1.073f}) _boru(t, Vec3(sx, 7.45f, sz), Vec3(sx, 8.55f, sz), 0.04f, celik);
    _kutu(t, Vec3(2.9f, 0.14f, 2.9f), Vec3(0, 8.58f, 0), pas);
    _kutu(t, Vec3(2.4f, 0.3f, 2.4f), Vec3(0, 8.78f, 0), pas);
    auto* ic = t->make_child<eng::OmniLight3D>("IcIsik");
    ic->light_color = Color(1.0f, 0.55f, 0.2f);
    ic->light_energy = 0.8f;
    ic->omni_range = 3.0f;
    ic->set_position(Vec3(0, 8.1f, 0));
    auto* kirmizi = t->make_child<eng::OmniLight3D>("UyariIsigi");
    kirmizi->light_color = Color(1.0f, 0.12f, 0.05f);
    kirmizi->light_energy = 0.9f;
    kirmizi->omni_range = 2.2f;
    kirmizi->set_position(Vec3(0, 9.05f, 0));
    eng::Ref<eng::OmniLight3D> kref = kirmizi;
    auto tw = kirmizi->create_tween();
    tw->set_loops(0);
    // Dims for 0.7 s and brightens for 0.7 s, so one blink takes 1.4 s. The setter checks the
    // light each time, since it may be gone by then.
    tw->tween_method<float>([kref](const float& e) { if (kref) kref->light_energy = e; }, 0.9f, 0.1f, 0.7);
    tw->tween_method<float>([kref](const float& e) { if (kref) kref->light_energy = e; }, 0.1f, 0.9f, 0.7);
    // The searchlight, 1.5 m from the tower's foot towards the yard's middle.
    Isik rec;
    rec.yer = _kule_lamba(i);
    auto* lamba = a->make_child<eng::Node3D>("Lamba" + std::to_string(i));
    lamba->set_position(rec.yer);
    eng::Node3D* model = m->model("portable_searchlight", Vec3(0), 0.0f, 1.0f, NAN, lamba);
    const eng::AABB lb = m->_bounds(model, lamba);
    if (lb.size.y > 0.05f) model->set_scale(Vec3(1.15f / lb.size.y));
    rec.lamba = lamba;
    auto* spot = a->make_child<eng::SpotLight3D>("Projektor" + std::to_string(i));
    spot->light_color = Color(1.0f, 0.96f, 0.86f);
    spot->light_energy = 11.0f;
    spot->spot_range = 28.0f;
    spot->spot_attenuation = 0.5f;
    spot->shadow_enabled = golge;
    spot->set_position(rec.yer + Vec3(0, 0.35f, 0));
    // The spot, the pool and the beam all start hidden. _isik_yerlestir shows them once a light is
    // given a target.
    spot->hide();
    rec.spot = spot;
    auto* havuz = a->make_child<eng::Decal>("Havuz" + std::to_string(i));
    // Somewhat wider than the light's own circle: its radius is 1.15 times ISIK_R, so ISIK_R falls
    // at 0.87 of the texture's radius, where the glow is already fading out. The angle of the spot
    // uses the same 1.15, so change both together.
    havuz->size = Vec3(static_cast<float>(ISIK_R) * 2.3f, 0.8f, static_cast<float>(ISIK_R) * 2.3f);
    havuz->texture_albedo = _isik_doku();
    havuz->texture_emission = _isik_doku();
    // With no albedo mixed in, the floor keeps its own colour and the pool shows only as added
    // light.
    havuz->albedo_mix = 0.0f;
    havuz->emission_energy = 1.4f;
    havuz->modulate = Color(1.0f, 0.95f, 0.82f);
    havuz->upper_fade = 0.3f;
    havuz->lower_fade = 0.3f;
    havuz->normal_fade = 0.55f;
    havuz->cull_mask = 1;
    havuz->hide();
    rec.havuz = havuz;
    // Built 10 m long. _isik_yerlestir divides by the same 10 when it stretches the beam to its
    // target, so the two numbers must stay equal.
    rec.huzme = Dunya::huzme(a, rec.yer, 10.0f, 0.25f, static_cast<float>(ISIK_R) * 0.85f, Color(1.0f, 0.95f, 0.82f), 0.2f);
    if (rec.huzme) rec.huzme->hide();
    // Towers are built in order, so the position in this list is the tower's index.
    _isik.push_back(rec);
    return true;
  }
  if (step == 8) {
    for (auto [p, yaw] : {std::pair{Vec3(24.4f, 0, -3.8f), eng::PI<float> / 2}, std::pair{Vec3(55.6f, 0, 4.2f), -eng::PI<float> / 2}}) {
      m->model("street_lamp_01", p, yaw, 1.0f, NAN, a);
      auto* l = a->make_child<eng::OmniLight3D>("SokakLambasi");
      l->light_color = Color(1.0f, 0.7f, 0.4f);
      l->light_energy = 1.5f;
      l->omni_range = 9.5f;
      l->set_position(p + Vec3(0, 3.7f, 0));
    }
    for (float x : {31.0f, 40.0f, 49.0f}) {
      Dunya::duvar_lambasi(m, a, Vec3(x, 3.4f, -12.98f), Vec3(0, 0, 1), true, 1.1f, 6.5f);
      Dunya::duvar_lambasi(m, a, Vec3(x, 3.4f, 12.98f), Vec3(0, 0, -1), true, 1.1f, 6.5f);
    }
    Dunya::duvar_lambasi(m, a, Vec3(56.98f, 3.4f, 0), Vec3(-1, 0, 0), true, 1.1f, 6.5f);
    return true;
  }
  auto siper = [&](int i) {
    const Nokta sp = pj::SIPERLER[i];
    // The table gives the hiding spot, not the place of the objects. They stand 1.15 m from it
    // towards the yard's middle, so the spot itself stays free. A spot within 0.5 m of the middle
    // has no usable direction and takes +x.
    Vec3 u = Vec3(40.0f, 0, 0) - v3(sp);
    u = glm::length(u) < 0.5f ? Vec3(1, 0, 0) : glm::normalize(u);
    auto* holder = a->make_child<eng::Node3D>("Siper" + std::to_string(i));
    holder->set_position(v3(sp) + u * 1.15f);
    // Turns the holder's +z towards the middle. In the layouts x therefore runs sideways, and a
    // negative z reaches back towards the hiding spot.
    holder->set_rotation(Vec3(0, std::atan2(u.x, u.z), 0));
    struct P {
      const char* id;
      Vec3 at;
      float h;
      int stack = 1;
    };
    // Each object has a model, an offset, a height in metres and the number stacked. An object
    // lying on others starts at their height: the third crate of the first layout sits at 0.92, on
    // two crates 0.92 high.
    static const std::vector<std::vector<P>> layouts = {
        {{"wooden_crate_01", {-0.48f, 0, 0}, 0.92f}, {"wooden_crate_01", {0.48f, 0, 0.05f}, 0.92f},
         {"wooden_crate_01", {0, 0.92f, 0}, 0.86f}},
        {{"Barrel_01", {-0.58f, 0, 0}, 1.12f}, {"Barrel_01", {0.08f, 0, 0.12f}, 1.12f}, {"barrel_03", {0.72f, 0, -0.05f}, 1.02f}},
        {{"concrete_road_barrier", {-0.78f, 0, 0}, 1.12f}, {"concrete_road_barrier", {0.78f, 0, 0}, 1.12f}},
        {{"industrial_pastic_container", {0, 0, 0}, 1.32f}, {"trashbag", {0.95f, 0, -0.35f}, 0.55f}},
        {{"old_military_crate", {-0.52f, 0, 0}, 0.72f}, {"old_military_crate", {0.52f, 0, 0}, 0.72f},
         {"old_military_crate", {0, 0.72f, 0}, 0.66f}},
        {{"metal_trash_can", {-0.62f, 0, 0}, 1.16f}, {"metal_trash_can", {0.2f, 0, 0.05f}, 1.16f},
         {"trashbag", {0.86f, 0, -0.12f}, 0.62f}, {"trashbag", {-0.22f, 0, -0.48f}, 0.56f}},
        {{"wooden_crate_02", {-0.5f, 0, 0}, 0.96f}, {"wooden_crate_02", {-0.5f, 0.96f, 0.02f}, 0.5f},
         {"old_tyre", {0.58f, 0, 0}, 0.25f, 4}},
        {{"wooden_crate_02", {-0.46f, 0, 0}, 0.92f}, {"wooden_crate_02", {0.46f, 0, 0}, 0.92f}, {"Barrel_01", {0, 0, -0.78f}, 1.1f}},
        {{"industrial_pastic_container", {-0.35f, 0, 0}, 1.32f}, {"wooden_crate_01", {0.95f, 0, -0.1f}, 0.86f}},
    };
    // Nine layouts serve eighteen covers, so cover i looks like cover i + 9 apart from the small
    // random angles.
    for (const P& p : layouts[i % 9]) {
      Vec3 at = p.at;
      for (int k = 0; k < p.stack; ++k) {
        eng::Node3D* o = prop(m, holder, p.id, at, rnd(-0.25f, 0.25f), p.h);
        const eng::AABB b = m->_bounds(o, holder);
        // The collision box comes from the measured size, at least 0.3 on each axis so that thin
        // things still stop a player. The next piece of a stack starts at the measured top: four
        // tyres of 0.25 reach about 1 m. Without a measurement the planned height is used and no
        // box is added.
        if (b.size.y > 0.0f) {
          const Vec3 size = glm::max(b.size, Vec3(0.3f));
          m->solid(size, b.get_center(), 0.0f, holder);
          at.y = b.end().y;
        } else {
          at.y += p.h;
        }
      }
    }
    auto* patch = a->make_child<eng::Decal>("SiperGolge");
    patch->size = Vec3(static_cast<float>(SIPER_R) * 2.5f, 2.0f, static_cast<float>(SIPER_R) * 2.5f);
    patch->texture_albedo = Dunya::_radial_tex();
    patch->modulate = Color(0, 0, 0, 0.7f);
    patch->upper_fade = 0.4f;
    patch->lower_fade = 0.4f;
    patch->cull_mask = 1;
    // The dark patch lies on the hiding spot itself and not under the objects. It reaches 1.25
    // times SIPER_R from it.
    patch->set_position(v3(sp, 0.6f));
  };
  if (step >= 9 && step <= 12) {
    // Four covers per step: 0 to 3 in step 9, up to 12 to 15 in step 12. Step 13 adds the last
    // two, so the table must hold at least 18.
    for (int i = (step - 9) * 4; i < (step - 9) * 4 + 4; ++i) siper(i);
    return true;
  }
  if (step == 13) {
    siper(16);
    siper(17);
    prop(m, a, "painted_wooden_bench", Vec3(29, 0, 12.1f), eng::PI<float>, 0.85f);
    prop(m, a, "painted_wooden_bench", Vec3(37, 0, -12.1f), 0.0f, 0.85f);
    prop(m, a, "old_tyre", Vec3(56, 0, -11.8f), 0.3f, 0.25f);
    prop(m, a, "trashbag", Vec3(24, 0, 12), 0.0f, 0.6f);
    prop(m, a, "trashbag", Vec3(24.6f, 0, 12.2f), 1.0f, 0.5f);
    prop(m, a, "metal_trash_can", Vec3(25.2f, 0, 12.3f), 0.0f, 1.0f);
    auto bar = std::static_pointer_cast<eng::Material>(std_mat(Color(0.3f, 0.32f, 0.34f), 0.4f, 0.8f));
    _boru(a, Vec3(42.1f, 0, 11.8f), Vec3(42.1f, 2.3f, 11.8f), 0.05f, bar);
    _boru(a, Vec3(43.9f, 0, 11.8f), Vec3(43.9f, 2.3f, 11.8f), 0.05f, bar);
    _boru(a, Vec3(42.05f, 2.25f, 11.8f), Vec3(43.95f, 2.25f, 11.8f), 0.025f, bar);
    // Must follow the last _boru of the build, which is the bar just above.
    _borulari_kur();
    auto* ay = a->make_child<eng::DirectionalLight3D>("Ay");
    ay->light_color = Color(0.55f, 0.66f, 0.95f);
    ay->light_energy = 0.7f;
    ay->set_rotation(Vec3(glm::radians(-48.0f), glm::radians(28.0f), 0));
    ay->shadow_enabled = golge;
    ay->directional_shadow_max_distance = 40.0f;
    // A directional light shines on the whole world and not just on the yard, so the moon stays
    // off until _ortam_gece asks for it.
    ay->hide();
    _ay = ay;
    auto disc = std::make_unique<eng::MeshInstance3D>("AyDiski");
    auto quad = std::make_shared<eng::QuadMesh>();
    quad->set_size(eng::Vec2(9, 9));
    disc->set_mesh(quad);
    auto dm = std::make_shared<eng::StandardMaterial3D>();
    dm->unshaded = true;
    dm->blend_mode = eng::BlendMode::ADD;
    dm->transparency = eng::Transparency::ALPHA;
    dm->albedo_texture = Dunya::_radial_tex();
    dm->albedo_color = Color(0.75f, 0.82f, 1.0f);
    dm->billboard_mode = eng::BillboardMode::ENABLED;
    // The disc hangs about 134 m from the yard's middle, where the fog would swallow it.
    dm->disable_fog = true;
    disc->material_override = dm;
    disc->cast_shadow = eng::ShadowCasting::OFF;
    disc->set_position(Vec3(70, 70, -110));
    a->add_child(std::move(disc));
    _gardiyan_avluda();
    return true;
  }
  if (step == 14) {
    _kopek_kur();
    return true;
  }
  return false;
}

void ProjektorUI::_isik_yerlestir(int i, Nokta hedef, bool on) {
  if (i < 0 || i >= static_cast<int>(_isik.size())) return;
  Isik& r = _isik[i];
  const Vec3 h = v3(hedef);
  // Beam, pool and spot go on and off together. The lamp housing is turned below even when the
  // light is off. The length check there avoids aiming it at its own position, which gives no
  // direction.
  for (eng::Node3D* n : {static_cast<eng::Node3D*>(r.spot.get()), static_cast<eng::Node3D*>(r.havuz.get()),
                         static_cast<eng::Node3D*>(r.huzme.get())})
    if (n) n->set_visible(on);
  if (r.lamba && glm::length(h + Vec3(0, 0.5f, 0) - r.yer) > 1e-3f) r.lamba->look_at(h + Vec3(0, 0.5f, 0));
  if (!on) return;
  const float L = std::max(0.01f, glm::length(r.yer - h));
  if (r.spot) {
    r.spot->look_at_from_position(r.yer + Vec3(0, 0.35f, 0), h);
    // Half the cone's opening, chosen so that the light covers 1.15 times ISIK_R at the target: a
    // nearer target needs a wider cone. With a radius of 2 and a distance of 20, atan(2.3 / 20) is
    // about 6.6 degrees. The range goes 4 m past the target so the light does not fade out on it.
    r.spot->spot_angle = glm::degrees(std::atan(static_cast<float>(ISIK_R) * 1.15f / L));
    r.spot->spot_range = L + 4.0f;
  }
  if (r.havuz) r.havuz->set_global_position(h + Vec3(0, 0.15f, 0));
  if (r.huzme) {
    // The kit's beam is a cone centred on its origin, its narrow end up its local +y: turned so
    // that +y runs from the target to the lamp, stretched to the distance, centred between them.
    const Vec3 y = glm::normalize(r.yer - h);
    // For a lamp almost straight above its target the cross product with up would be near zero, so
    // a fixed x is taken.
    const Vec3 x = std::fabs(y.y) > 0.99f ? Vec3(1, 0, 0) : glm::normalize(glm::cross(y, Vec3(0, 1, 0)));
    const Vec3 z = glm::cross(x, y);
    r.huzme->set_global_transform(eng::Transform3D(eng::Basis(x, y * (L / 10.0f), z), (r.yer + h) * 0.5f));
  }
}

void ProjektorUI::_ortam_gece(bool on) {
  // Only switches the night on; passing false does nothing. _ortam_geri is the way back.
  if (!on || !w || !w->env) return;
  eng::Environment& e = *w->env;
  // Saved only when nothing is saved yet. A second call would otherwise store the night's own
  // values, and _ortam_geri could not bring the old look back. The order of the eleven numbers is
  // the one _ortam_geri reads.
  if (!_env_eski)
    _env_eski = std::array<float, 11>{e.background_color.r, e.background_color.g, e.background_color.b,
                                      e.ambient_light_color.r, e.ambient_light_color.g, e.ambient_light_color.b,
                                      e.ambient_light_energy, e.fog_light_color.r, e.fog_light_color.g,
                                      e.fog_light_color.b, e.fog_density};
  e.background_color = Color(0.012f, 0.018f, 0.04f);
  e.ambient_light_color = Color(0.36f, 0.44f, 0.62f);
  e.ambient_light_energy = 0.62f;
  e.fog_light_color = Color(0.05f, 0.065f, 0.1f);
  e.fog_density = 0.012f;
  if (_ay) _ay->show();
  // Created once. The sound starts itself again each time it finishes, so it runs on without a gap
  // in the code's attention.
  if (!_ortam) {
    auto s = GameUI::ses_akis("projektor/gece_ortam");
    if (s) {
      auto* p = make_child<eng::AudioStreamPlayer>("GeceOrtam");
      p->set_stream(s);
      p->set_volume_db(-4.0f);
      p->set_bus("Efekt");
      p->finished.connect(p, [p] { p->play(); });
      p->play();
      _ortam = p;
    }
  }
}

void ProjektorUI::_ortam_geri() {
  if (!_env_eski || !w || !w->env) return;
  eng::Environment& e = *w->env;
  const auto& s = *_env_eski;
  // Only red, green and blue were saved, so the alpha is taken from the current colour.
  e.background_color = Color(s[0], s[1], s[2], e.background_color.a);
  e.ambient_light_color = Color(s[3], s[4], s[5], e.ambient_light_color.a);
  e.ambient_light_energy = s[6];
  e.fog_light_color = Color(s[7], s[8], s[9], e.fog_light_color.a);
  e.fog_density = s[10];
  // Marks the old look as given back, so the next _ortam_gece saves afresh and a second call here
  // does nothing.
  _env_eski.reset();
  if (_ay) _ay->hide();
}

void ProjektorUI::_avluyu_kaldir() {
  for (auto& [c, a] : _aramalar) {
    if (a.isik) a.isik->queue_free();
    if (a.yazi) a.yazi->queue_free();
  }
  _aramalar.clear();
  if (_kilit_spot) _kilit_spot->queue_free();
  _kilit_spot = nullptr;
  // The searches' lights and texts and the lock's spot were freed on their own above. What hangs
  // below the yard goes with it, so the other references are only cleared. A build still running
  // sees the cleared _avlu after its next frame and stops.
  if (_avlu) _avlu->queue_free();
  _avlu = nullptr;
  _isik.clear();
  _kopek = nullptr;
  _kopek_ap = nullptr;
  _fener = nullptr;
  _ay = nullptr;
  _kapi_kanat = {};
  _borular.clear();
}

// --- guard, dog and sounds -------------------------------------------------------------------------

nlohmann::json ProjektorUI::gardiyan_gorunum() {
  return Catalog::sanitize({{"govde", "erkek"}, {"kiyafet", "gardiyan"}, {"sapka", "kep"}, {"sakal", "biyik"},
                            {"sac", "kisa"}, {"ten", 2}});
}

std::unique_ptr<ModelBody> ProjektorUI::_gardiyan_govde() const {
  // Each call makes a new body and the caller owns it. The guard of the intro in the corridor and
  // the one in the yard are two separate bodies with the same look.
  auto b = std::make_unique<ModelBody>();
  b->set_name("Gardiyan");
  b->set_look(gardiyan_gorunum());
  return b;
}

float ProjektorUI::_yuz_yaw(const Vec3& from, const Vec3& to) {
  // A body at yaw 0 looks along -z, hence the two minus signs. A target straight along +x gives
  // -PI / 2.
  const Vec3 d = to - from;
  return std::atan2(-d.x, -d.z);
}

void ProjektorUI::_gardiyan_avluda() {
  if (!_avlu) return;
  auto g = _gardiyan_govde();
  // _avlu_gardiyani finds him among the yard's direct children by this name, so both must change
  // together.
  g->set_name("AvluGardiyani");
  g->set_position(NOBET);
  g->set_rotation(Vec3(0, _yuz_yaw(NOBET, Vec3(40, 0, 0)), 0));
  _avlu->add_child(std::move(g));
  auto* f = _avlu->make_child<eng::SpotLight3D>("Fener");
  f->light_color = Color(0.95f, 0.97f, 1.0f);
  f->light_energy = 5.0f;
  f->spot_angle = 18.0f;
  f->spot_range = 14.0f;
  f->hide();
  _fener = f;
}

ModelBody* ProjektorUI::_avlu_gardiyani() const {
  if (!_avlu) return nullptr;
  return dynamic_cast<ModelBody*>(_avlu->find_child("AvluGardiyani", false));
}

void ProjektorUI::_gardiyan_kare(double delta) {
  ModelBody* g = _avlu_gardiyani();
  if (!g) return;
  // Without a target he goes back to his post. He walks 2.4 m/s on the flat and stops once within
  // 0.3 m, which keeps him from trembling around the point.
  const Vec3 hedef = _gardiyan_hedef.value_or(NOBET);
  Vec3 at = g->get_position();
  Vec3 d = hedef - at;
  d.y = 0;
  const float len = glm::length(d);
  if (len > 0.3f) {
    // The min keeps a long frame from carrying him past the target. A frame of 0.1 s moves him
    // 0.24 m.
    at += d / len * std::min(len, 2.4f * static_cast<float>(delta));
    g->set_position(at);
    g->set_rotation(Vec3(0, turn(g->get_rotation().y, std::atan2(-d.x, -d.z), 8.0f * static_cast<float>(delta)), 0));
    g->walk = 0.9f;
  } else {
    g->walk = 0.0f;
  }
  if (_fener && _fener->is_visible()) {
    const float yaw = g->get_rotation().y;
    const Vec3 fwd(-std::sin(yaw), 0, -std::cos(yaw));
    // The torch sits 1.25 m up and 0.35 m ahead of him, and points at the ground 5 m in front.
    _fener->look_at_from_position(at + Vec3(0, 1.25f, 0) + fwd * 0.35f, at + fwd * 5.0f);
  }
}

void ProjektorUI::_kopek_kur() {
  if (!_avlu) return;
  // Once the model has been found missing or unreadable, later yards do not look for it again. The
  // yard works without a dog: _kopek stays null and _kopek_kare does nothing.
  static bool yok = false;
  if (yok) return;
  const auto path = eng::paths::resolve("assets/models/kopek/husky.glb");
  if (!path || !eng::paths::file_exists(*path)) {
    yok = true;
    return;
  }
  std::unique_ptr<eng::Node3D> model = eng::instantiate_model(*path);
  if (!model) {
    yok = true;
    return;
  }
  auto* holder = _avlu->make_child<eng::Node3D>("Kopek");
  eng::Node3D* mdl = holder->add_child(std::move(model));
  mdl->set_rotation(Vec3(0, eng::PI<float>, 0));  // delivered facing +z
  if (w) {
    const eng::AABB b = w->_bounds(mdl, holder);
    if (b.size.y > 0.01f) {
      const float s = 0.78f / b.size.y;
      mdl->set_scale(Vec3(s));
      // Measured again after scaling to 0.78 m, because the offset must be in the new size. The
      // model is then moved so that its feet stand at height 0 and its middle is over the holder,
      // which is the node that moves and turns.
      const eng::AABB b2 = w->_bounds(mdl, holder);
      const Vec3 c = b2.get_center();
      mdl->set_position(mdl->get_position() - Vec3(c.x, b2.position.y, c.z));
    }
  }
  // Recoloured by luminance: tan and brown with near-black parts, whatever the model brings.
  // Class-wide, keyed by the source mesh (kept alive with its smoothed copy).
  static std::map<std::shared_ptr<eng::Mesh>, std::shared_ptr<eng::Mesh>> smooth;
  // A std::function, because the walk has to call itself for the children.
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n); mi && mi->get_mesh()) {
      std::shared_ptr<eng::Mesh> mesh = mi->get_mesh();
      auto it = smooth.find(mesh);
      if (it == smooth.end()) {
        auto out = eng::ArrayMesh::create();
        for (int s = 0; s < mesh->get_surface_count(); ++s) {
          eng::SurfaceArrays arr = mesh->surface_get_arrays(s);
          const int infl = arr.bone_influences;
          // With the normals gone, index() can join vertices that differed only by them, and the
          // new normals are averaged over the neighbouring faces. The old tangents belong to the
          // old normals and go too. The number of bone influences is carried across by hand so
          // that the skinning data is read as before.
          arr.normals.clear();
          arr.tangents.clear();
          eng::SurfaceTool st;
          st.append_from(arr);
          st.index();
          st.generate_normals();
          eng::SurfaceArrays done = st.commit_to_arrays();
          done.bone_influences = infl;
          out->add_surface(std::move(done), mesh->surface_get_material(s), false);
        }
        it = smooth.emplace(mesh, out).first;
      }
      // The smoothed copy is used only when it has as many surfaces as the source, since materials
      // are assigned by surface number.
      if (it->second && it->second->get_surface_count() == mesh->get_surface_count()) mi->set_mesh(it->second);
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
        auto old = std::dynamic_pointer_cast<eng::StandardMaterial3D>(mi->get_mesh()->surface_get_material(s));
        const Color c = old ? old->albedo_color : Color(0.3f, 0.3f, 0.3f);
        // Weighted brightness decides the new colour: below 0.02 a glossier near-black, below 0.1
        // dark, below 0.45 brown, otherwise tan. A surface without a standard material counts as
        // 0.3 grey and so turns brown.
        const float lum = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        Color nc(0.62f, 0.43f, 0.24f);
        float rough = 0.85f;
        if (lum < 0.02f) nc = Color(0.02f, 0.018f, 0.016f), rough = 0.3f;
        else if (lum < 0.1f) nc = Color(0.06f, 0.05f, 0.045f);
        else if (lum < 0.45f) nc = Color(0.42f, 0.24f, 0.1f);
        // The engine's lit material has no rim term: the plain lit colour stands alone.
        mi->set_surface_override_material(s, std_mat(nc, rough));
      }
    }
    // The first animation player met on the walk drives the dog; later ones are ignored.
    if (auto* ap = dynamic_cast<eng::AnimationPlayer*>(n); ap && !_kopek_ap) _kopek_ap = ap;
    for (eng::Node* k : n->get_children()) walk(k);
  };
  walk(mdl);
  const Vec3 post = NOBET + Vec3(0.9f, 0, 0.7f);
  holder->set_position(post);
  holder->set_rotation(Vec3(0, _yuz_yaw(post, Vec3(40, 0, 0)), 0));
  _kopek = holder;
  _kopek_anim.clear();
  _kopek_oynat("dur");
  auto eye = std::make_shared<eng::SphereMesh>();
  eye->set_radius(0.012f);
  eye->set_height(0.024f);
  auto em = std_mat(Color(0.9f, 0.75f, 0.3f));
  em->emission_enabled = true;
  em->emission = Color(1.0f, 0.75f, 0.3f);
  em->emission_energy_multiplier = 0.8f;
  for (float x : {-0.045f, 0.045f}) {
    auto* e = holder->make_child<eng::MeshInstance3D>("Goz");
    e->set_mesh(eye);
    e->material_override = em;
    e->set_position(Vec3(x, 0.66f, -0.36f));
  }
}

void ProjektorUI::_kopek_git(std::optional<Vec3> hedef, const std::string& is_) {
  // No target sends the dog back to its post. The job begins only on arrival, because _kopek_kare
  // returns early while the dog is still moving, and its clock starts again from zero.
  _kopek_hedef = hedef;
  _kopek_is = is_;
  _kopek_is_t = 0.0;
}

void ProjektorUI::_kopek_oynat(const std::string& ad, double hiz) {
  if (!_kopek_ap) return;
  auto it = KOPEK_ANIM.find(ad);
  const std::string want = it == KOPEK_ANIM.end() ? "Idle" : it->second;
  std::string clip;
  if (_kopek_ap->has_animation(want)) {
    clip = want;
  } else {
    // Clip names in a model may carry a prefix, so a name that merely ends in the wanted one is
    // accepted too: "Rig|Idle" would serve for "Idle". An unknown `ad` asks for "Idle", and with
    // no match the dog keeps doing what it did.
    for (const std::string& n : _kopek_ap->get_animation_list())
      if (n.size() >= want.size() && n.compare(n.size() - want.size(), want.size(), want) == 0) {
        clip = n;
        break;
      }
  }
  if (clip.empty()) return;
  // _kopek_kare asks for a clip on every frame. If that clip is already running only its speed is
  // set; playing it again would hold it at its first frames.
  if (_kopek_anim == clip && _kopek_ap->get_current_animation() == clip) {
    _kopek_ap->set_speed_scale(hiz);
    return;
  }
  _kopek_anim = clip;
  // All clips loop except the bite.
  if (auto anim = _kopek_ap->get_animation(clip); anim && want != "Attack")
    anim->set_loop_mode(eng::Animation::LoopMode::LINEAR);
  _kopek_ap->play(clip, 0.2, hiz);
}

void ProjektorUI::_kopek_kare(double delta) {
  if (!_kopek) return;
  _kopek_hav_t -= delta;
  const Vec3 hedef = _kopek_hedef.value_or(NOBET + Vec3(0.9f, 0, 0.7f));
  Vec3 at = _kopek->get_position();
  Vec3 d = hedef - at;
  d.y = 0;
  const float len = glm::length(d);
  // Beyond 2 m the dog runs at 7.5 m/s, closer it walks at 2 m/s, and within 0.45 m it has
  // arrived. The job's clock stands still until then.
  if (len > 0.45f) {
    const bool run = len > 2.0f;
    const float speed = run ? 7.5f : 2.0f;
    _kopek_oynat(run ? "kos" : "yuru", run ? 1.2 : 1.0);
    at += d / len * std::min(len, speed * static_cast<float>(delta));
    _kopek->set_position(at);
    _kopek->set_rotation(Vec3(0, turn(_kopek->get_rotation().y, std::atan2(-d.x, -d.z), 9.0f * static_cast<float>(delta)), 0));
    // It barks only while running, each time after a new random pause of 1.2 to 2.2 s. The
    // sniffing job shares the same timer with shorter pauses.
    if (run && _kopek_hav_t <= 0) {
      _kopek_hav_t = rnd(1.2f, 2.2f);
      _ses3d("projektor/kopek_" + std::to_string(rndi(1, 3)), at + Vec3(0, 0.5f, 0), -2.0f, 5.0f);
    }
    return;
  }
  _kopek_is_t += delta;
  if (_kopek_is == "kokla") {
    _kopek_oynat("kokla");
    if (_kopek_hav_t <= 0) {
      _kopek_hav_t = rnd(0.9f, 1.6f);
      _ses3d("projektor/kopek_" + std::to_string(rndi(1, 3)), at + Vec3(0, 0.5f, 0), 0.0f, 6.0f);
    }
  } else if (_kopek_is == "isir") {
    _kopek_oynat("isir");
    // The bite lasts 1.6 s, after which the dog is sent home and its job is cleared.
    if (_kopek_is_t > 1.6) _kopek_git(std::nullopt);
  } else {
    _kopek_oynat("dur");
  }
}

std::string ProjektorUI::_gardiyan_yol(const std::string& ad) const {
  const std::string own = (Dil::tr_mi() ? "gardiyan/" : "gardiyan_en/") + ad;
  const auto p = eng::paths::resolve("assets/ses/" + own + ".ogg");
  // A line without a recording in the "gardiyan_en" folder falls back to the one in "gardiyan", so
  // a missing file still gives a spoken line.
  if (p && eng::paths::file_exists(*p)) return own;
  return "gardiyan/" + ad;
}

void ProjektorUI::_ses_gardiyan(const std::string& ad, float db, eng::Node3D* on, bool onemli) {
  const std::uint64_t now = saat();
  // An ordinary line is dropped when the last one was less than 9000 ticks of saat() ago. An
  // important one is let through, but it also restarts the wait, so small talk does not follow
  // right on it.
  if (!onemli && _son_konusma && now - *_son_konusma < 9000) return;
  _son_konusma = now;
  _ses_dosya(_gardiyan_yol(ad), db, on);
}

void ProjektorUI::_ses_dosya(const std::string& name, float db, eng::Node3D* on, std::optional<Vec3> at) {
  auto s = GameUI::ses_akis(name);
  if (!s || !is_inside_tree()) return;
  if (on || at) {
    // With `on` the sound hangs on that node at 1.6 m and moves with it; with only `at` it stays
    // at a fixed point in the world. With neither, it is played without a position below. `on`
    // wins if both are given.
    eng::Node* parent = on ? static_cast<eng::Node*>(on) : static_cast<eng::Node*>(w.get());
    if (!parent) return;
    auto* p = parent->make_child<eng::AudioStreamPlayer3D>("Ses");
    p->set_stream(s);
    p->set_volume_db(db + 4.0f);
    p->set_unit_size(6.0f);
    p->set_max_distance(60.0f);
    p->set_bus("Efekt");
    if (on) p->set_position(Vec3(0, 1.6f, 0));
    else p->set_global_position(*at);
    p->finished.connect(p, [p] { p->queue_free(); });
    p->play();
    // Each player removes itself when its sound ends. This list only keeps references to those
    // that may still be running.
    _seslerim.emplace_back(p);
    return;
  }
  auto* p = make_child<eng::AudioStreamPlayer>("Ses");
  p->set_stream(s);
  p->set_volume_db(db);
  p->set_bus("Efekt");
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
  _seslerim.emplace_back(p);
}

void ProjektorUI::_ses3d(const std::string& ad, const Vec3& pos, float db, float unit) {
  auto s = GameUI::ses_akis(ad);
  if (!s || !w || !is_inside_tree()) return;
  auto* p = w->make_child<eng::AudioStreamPlayer3D>("Ses3d");
  p->set_stream(s);
  p->set_volume_db(db);
  p->set_unit_size(unit);
  p->set_max_distance(70.0f);
  p->set_bus("Efekt");
  // Set after the node has joined the world, since it is a global position.
  p->set_global_position(pos);
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
  _seslerim.emplace_back(p);
}

// --- the intro -------------------------------------------------------------------------------------

eng::Vec3 ProjektorUI::_hiza_yeri(int cell) const {
  // The place on the yellow line straight across from the cell's door. An unknown cell gives z =
  // 0, the middle of the line.
  if (w)
    if (Cell* c = w->cell_at(cell)) return Vec3(HIZA_X, 0, c->door_world().z);
  return Vec3(HIZA_X, 0, 0);
}

void ProjektorUI::_giris_sahnesi() {
  if (!w) return;
  _intro_on = true;
  _intro_kalan = 0.0;
  // Holds the marks of what has already happened in the intro: cell numbers as text for doors
  // struck, and words such as "kapi" or "hiza" for the stages. _giris_kare tests them on each
  // frame, so they must be empty at the start or a second intro would skip its events.
  _vurulan.clear();
  auto g = _gardiyan_govde();
  g->set_position(Vec3(KORIDOR_X, 0, 27));
  _gardiyan = w->add_child(std::move(g));
  // The baton once the guard's arm can hold it.
  _sonra(0.4, [](ProjektorUI& m) { m._jop_ver(); });
  _ses3d("projektor/siren", Vec3(4.4f, 3, 0), -10.0f, 30.0f);
  _sonra(0.7, [](ProjektorUI& m) {
    // Each delayed step checks the guard again, because the intro may have ended and removed him
    // in the meantime.
    if (m._gardiyan) m._ses_gardiyan("uyanin", 2.0f, m._gardiyan.get());
  });
  _sonra(4.4, [](ProjektorUI& m) {
    if (!m._gardiyan) return;
    m._ses_dosya("projektor/gulus", 2.0f, m._gardiyan.get());
    m._gardiyan->play_emote("gul");
  });
  if (Player* p = w->player.get()) {
    p->busy = false;
    if (Cell* c = w->cell_at(w->my_cell)) {
      // A seated player is brought back to the normal state before being moved. It then stands
      // 1.25 m from the door with no leftover speed, and a yaw of -PI / 2 turns it along +x
      // towards the door.
      if (p->seated) p->reset_state();
      const Vec3 door = c->door_world();
      p->set_global_position(Vec3(door.x - 1.25f, 0, door.z));
      p->velocity = Vec3(0.0f);
      p->set_rotation(Vec3(0, -eng::PI<float> / 2, 0));
      p->set_pitch(0.0f);
    }
  }
}

void ProjektorUI::_jop_ver() {
  // Ends the retries below as well: once the guard is gone or already has the baton, nothing more
  // is scheduled.
  if (!_gardiyan || !w || _jop) return;
  AimMod* arm = AimMod::of_body(_gardiyan.get());
  if (!arm) {
    // The model is still loading: again in a moment.
    _sonra(0.3, [](ProjektorUI& m) { m._jop_ver(); });
    return;
  }
  auto* holder = w->make_child<eng::Node3D>("Jop");
  auto* mi = holder->make_child<eng::MeshInstance3D>("JopGovde");
  auto cyl = std::make_shared<eng::CylinderMesh>();
  cyl->set_top_radius(0.018f);
  cyl->set_bottom_radius(0.022f);
  cyl->set_height(0.6f);
  mi->set_mesh(cyl);
  mi->material_override = std_mat(Color(0.04f, 0.04f, 0.045f), 0.5f);
  // Along the holder's forward axis, 0.18 m ahead.
  mi->set_rotation(Vec3(-eng::PI<float> / 2, 0, 0));
  mi->set_position(Vec3(0, 0, -0.18f));
  // The arm carries the holder node, so the cylinder inside keeps the offset and the angle given
  // above.
  arm->hold(1, holder);
  _jop = holder;
}

void ProjektorUI::_kapiya_vur(int cell) {
  if (!w) return;
  Cell* c = w->cell_at(cell);
  if (!c) return;
  const Vec3 door = c->door_world();
  _ses3d("projektor/parmaklik_" + std::to_string(rndi(1, 3)), door + Vec3(0, 1.2f, 0), 2.0f, 5.0f);
  // Starts a swing of 0.32 s, which _giris_kare plays by raising and lowering the arm. The hand is
  // aimed at the struck door. Only a blow on the player's own cell shakes the view.
  _vur_t = 0.32;
  if (_gardiyan)
    if (AimMod* arm = AimMod::of_body(_gardiyan.get())) arm->hand_target() = door + Vec3(0.1f, 1.15f, 0);
  if (cell == w->my_cell) w->_shake(0.25f, 0.03f);
}

void ProjektorUI::_giris_kare(double delta) {
  if (!_gardiyan || !w) return;
  // Despite its name this counts up: it is the time since the intro began. The guard walks from
  // 0.8 to 12.6 s, doors open at 12.8, the line-up is called at 14, checked at 20, and the fade to
  // the yard starts at 22.
  _intro_kalan += delta;
  const double t = _intro_kalan;
  ModelBody* g = _gardiyan.get();
  Vec3 at = g->get_position();
  const float dt = static_cast<float>(delta);
  // Half a sine wave lifts the arm and lowers it again. At the start and the end of the 0.32 s it
  // is 0, and halfway, with 0.16 left, it reaches its peak of 0.9.
  if (_vur_t > 0) {
    _vur_t -= delta;
    if (AimMod* arm = AimMod::of_body(g))
      arm->aim() = std::clamp(static_cast<float>(std::sin((0.32 - std::max(0.0, _vur_t)) / 0.32 * eng::PI<float>)), 0.0f, 1.0f) * 0.9f;
  } else if (AimMod* arm = AimMod::of_body(g)) {
    arm->aim() = 0.0f;
  }
  Vec3 me_at = w->player ? w->player->get_global_position() : Vec3(0.0f);
  if (t >= 0.8 && t < 12.6) {
    if (at.z > -27.0f) {
      // In the 11.8 s of this window he covers about 52 m, from z = 27 to about -25, so the time
      // runs out before the bound of -27 is reached.
      at.z -= 4.4f * dt;
      g->set_position(at);
      g->walk = 1.0f;
      bool near_door = false;
      for (int k = 0; k < static_cast<int>(w->cells.size()); ++k) {
        Cell* c = w->cell_at(k);
        if (!c) continue;
        const float dz = std::fabs(at.z - c->door_world().z);
        // Within 1 m of a door he turns to face it and within 0.6 m he strikes it, once per cell.
        // Turning starts earlier so that he already looks at the door when the blow falls.
        if (dz <= 1.0f) near_door = true;
        if (dz <= 0.6f && !_vurulan.count(std::to_string(k))) {
          _vurulan.insert(std::to_string(k));
          _kapiya_vur(k);
        }
      }
      g->set_rotation(Vec3(0, turn(g->get_rotation().y, near_door ? eng::PI<float> / 2 : 0.0f, 10.0f * dt), 0));
    }
  } else if (t >= 12.6 && t < 14.0) {
    g->walk = 0.0f;
  }
  // The mark makes this happen once, although the condition stays true on every later frame.
  // Locked cells and doors already open are left alone.
  if (t >= 12.8 && !_vurulan.count("kapi")) {
    _vurulan.insert("kapi");
    play("buzzer", -2.0f);
    for (const auto& c : w->cells)
      if (c && !c->locked && !c->door_open) c->set_door(true);
  }
  if (t >= 12.8 && t < 13.15) g->set_rotation(Vec3(0, turn(g->get_rotation().y, _yuz_yaw(at, me_at), 8.0f * dt), 0));
  if (t >= 14.0 && !_vurulan.count("hiza")) {
    _vurulan.insert("hiza");
    _ses_gardiyan("hizaya", 2.0f, g);
    _hiza_ciz();
    flash("HİZAYA GEÇ", "Sarı çizgiye geç.", UI::AMBER, 2.2f);
    _botlar_hizaya();
  }
  if (t >= 14.0 && t < 19.5) {
    // He follows the player along the corridor, 2.5 m to one side and no further than 22 m from
    // the middle. The dead zone of 0.15 m lets him stand still and turn to the player.
    const float goal = std::clamp(me_at.z + 2.5f, -22.0f, 22.0f);
    const float dz = goal - at.z;
    if (std::fabs(dz) > 0.15f) {
      at.z += (dz > 0 ? 1.0f : -1.0f) * std::min(std::fabs(dz), 3.2f * dt);
      g->set_position(at);
      g->walk = 0.8f;
      g->set_rotation(Vec3(0, turn(g->get_rotation().y, dz < 0 ? 0.0f : eng::PI<float>, 8.0f * dt), 0));
    } else {
      g->walk = 0.0f;
      g->set_rotation(Vec3(0, turn(g->get_rotation().y, _yuz_yaw(at, me_at), 6.0f * dt), 0));
    }
  }
  if (t >= 20.0 && !_vurulan.count("kontrol")) {
    _vurulan.insert("kontrol");
    _hiza_denetle();
  }
  if (t >= 22.0 && !_vurulan.count("yuru")) {
    _vurulan.insert("yuru");
    g->set_rotation(Vec3(0, _yuz_yaw(g->get_position(), me_at), 0));
    _ses_gardiyan("yuru", 2.0f, g);
    // A fade to black; at full black the yard cut-scene, then back.
    eng::Control* r = root();
    if (r) {
      auto* curtain = r->make_child<eng::ColorRect>(Color(0, 0, 0, 0));
      curtain->set_name("GirisPerdesi");
      curtain->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
      curtain->set_mouse_filter(eng::MouseFilter::IGNORE);
      eng::Ref<eng::ColorRect> cref = curtain;
      eng::Ref<ProjektorUI> self = this;
      auto tw = curtain->create_tween();
      tw->tween_method<float>([cref](const float& a) { if (cref) cref->set_color(Color(0, 0, 0, a)); }, 0.0f, 1.0f, 0.5);
      // Runs at full black, half a second in, so the switch to the yard is not seen. The phase may
      // have moved on by then, in which case no cut-scene starts. The black holds for 0.25 s and
      // clears in another 0.5.
      tw->tween_callback([self, cref] {
        ProjektorUI* m = self.get();
        if (m && m->_intro_on && m->phase() == "anons") m->_sinematik();
      });
      tw->tween_interval(0.25);
      tw->tween_method<float>([cref](const float& a) { if (cref) cref->set_color(Color(0, 0, 0, a)); }, 1.0f, 0.0f, 0.5);
      tw->tween_callback([cref] { if (cref) cref->queue_free(); });
      // _sinematik looks for this curtain so that it does not hide the layer the fade is drawn on.
      _perde = curtain;
    }
  }
}

void ProjektorUI::_hiza_ciz() {
  if (!w) return;
  auto sari = std_mat(Color(1.0f, 0.82f, 0.1f));
  sari->emission_enabled = true;
  sari->emission = Color(1.0f, 0.7f, 0.05f);
  sari->emission_energy_multiplier = 0.6f;
  auto* line = w->box(Vec3(0.12f, 0.01f, 52), Vec3(HIZA_X, 0.012f, 0), sari, false);
  _hizalar.emplace_back(line);
  for (int id : _players()) {
    const Json e = w->_player_entry(id);
    // Without an entry in the player list, only the own cell is known. For anyone else -1 puts the
    // mark at the middle of the line.
    const int cell = e.is_object() ? e.value("cell", -1) : (id == me() ? w->my_cell : -1);
    const Vec3 spot = _hiza_yeri(cell);
    _hizalar.emplace_back(w->box(Vec3(0.6f, 0.012f, 0.6f), spot + Vec3(0, 0.013f, 0), sari, false));
  }
  auto* ok = w->make_child<eng::Label3D>("HizaOku");
  ok->text = "▼";
  ok->auto_translate = false;
  ok->font_size = 96;
  ok->modulate = Color(1.0f, 0.85f, 0.2f);
  ok->billboard = eng::BillboardMode::ENABLED;
  // Drawn without a depth test, so the arrow over the player's own place shows through walls and
  // bodies.
  ok->no_depth_test = true;
  ok->set_position(_hiza_yeri(w->my_cell) + Vec3(0, 1.0f, 0));
  _hizalar.emplace_back(ok);
}

void ProjektorUI::_botlar_hizaya() {
  if (!w) return;
  for (int id : _players()) {
    // Only bots that have a body here are moved. The own player walks there by hand, and other
    // people are left to their own movement.
    if (id == me() || !w->is_bot(id)) continue;
    auto it = w->remotes.find(id);
    if (it == w->remotes.end() || !it->second.root) continue;
    const Json e = w->_player_entry(id);
    const Vec3 spot = _hiza_yeri(e.is_object() ? e.value("cell", -1) : -1);
    const Vec3 from = it->second.root->get_global_position();
    const float dist = glm::length(Vec3(spot.x - from.x, 0, spot.z - from.z));
    // Each bot starts after its own random delay, so they do not set off as one. The duration
    // follows from 2 m per second plus 300: a distance of 6 m gives 3300.
    _bot_kos(id, {spot.x, spot.z}, rndi(300, 2400), static_cast<int>(std::floor(dist / 2.0f * 1000.0f)) + 300);
  }
}

void ProjektorUI::_hiza_denetle() {
  if (!w || !w->player) return;
  Player* p = w->player.get();
  const Vec3 spot = _hiza_yeri(w->my_cell);
  const Vec3 at = p->get_global_position();
  // Measured on the floor plane. Within 1.1 m of the mark the player has obeyed and nothing
  // happens.
  if (std::hypot(at.x - spot.x, at.z - spot.z) <= 1.1f) return;
  if (_gardiyan) {
    const Vec3 g = spot + Vec3(1.1f, 0, 0.7f);
    // The guard is put next to the mark at once, without walking, so that the blow comes from
    // close by.
    _gardiyan->set_position(g);
    _gardiyan->set_rotation(Vec3(0, _yuz_yaw(g, spot), 0));
    if (AimMod* arm = AimMod::of_body(_gardiyan.get())) arm->hand_target() = spot + Vec3(0, 1.4f, 0);
    _vur_t = 0.32;
  }
  play("projektor/jop", 2.0f);
  _ses_gardiyan("hizaya_dedim", 3.0f);
  screen_flash(Color(0.9f, 0.05f, 0.02f), 0.75f, 0.03f, 0.5f);
  w->_shake(0.5f, 0.08f);
  Titresim::vur("guclu");
  eng::Ref<Player> pref = p;
  const Vec3 from = at;
  const float yaw = _gardiyan ? _yuz_yaw(spot, _gardiyan->get_position()) : -eng::PI<float> / 2;
  auto tw = p->create_tween();
  tw->tween_method<float>([pref, from, spot](const float& k) {
    if (!pref) return;
    // Fast at first and slow at the end: halfway through the time, three quarters of the way is
    // done. The height stays the player's own, and the speed is set to zero on each step so its
    // movement does not pull against the drag.
    const float e = 1.0f - (1.0f - k) * (1.0f - k);
    pref->set_global_position(from + (Vec3(spot.x, from.y, spot.z) - from) * e);
    pref->velocity = Vec3(0.0f);
  }, 0.0f, 1.0f, 0.35);
  p->set_rotation(Vec3(0, yaw, 0));
}

// Called by the fade at full black. It swaps the corridor for the yard: night look, own camera,
// other players and interface hidden, and walking doubles of the players instead. What it hides or
// creates is noted in members, from which _giris_bitir restores or removes it.
void ProjektorUI::_sinematik() {
  if (!w) return;
  _ortam_gece(true);
  for (auto& [id, r] : w->remotes)
    if (r.root) r.root->hide();
  if (_gardiyan) _gardiyan->hide();
  auto* cam = w->make_child<eng::Camera3D>("SineKam");
  cam->set_perspective(50.0f, 0.05f, 400.0f);
  cam->look_at_from_position(Vec3(29, 1.55f, 3.4f), Vec3(21.5f, 1.35f, -0.4f));
  cam->make_current();
  _sine_kam = cam;
  if (w->player) w->player->busy = true;
  // Every visible interface layer goes away for the cut-scene, except the fade's own.
  std::function<void(eng::Node*)> hide = [&](eng::Node* n) {
    if (auto* layer = dynamic_cast<eng::CanvasLayer*>(n)) {
      // The layer that carries the curtain cannot be hidden without losing the fade. It stays, and
      // the walk goes into it to hide the curtain's siblings one by one.
      const bool fade = _perde && _perde->is_inside_tree() && layer->is_ancestor_of(_perde.get());
      // Only what is visible now is hidden and remembered. Otherwise _giris_bitir would also show
      // panels that were closed before the cut-scene.
      if (layer->is_visible() && !fade) {
        layer->hide();
        _gizlenen.emplace_back(layer);
      }
      if (!fade) return;
    }
    if (auto* c = dynamic_cast<eng::Control*>(n); c && _perde && c != _perde.get() && c->get_parent() == _perde->get_parent() &&
                                                  c->is_visible() && !c->is_ancestor_of(_perde.get())) {
      c->hide();
      _gizlenen.emplace_back(c);
      return;
    }
    for (eng::Node* k : n->get_children()) hide(k);
  };
  if (eng::SceneTree* t = get_tree()) hide(t->get_root());
  if (ModelBody* yg = _avlu_gardiyani()) {
    // His target ends up as his own position, so _gardiyan_kare leaves him standing by the gate
    // instead of walking him back to his post.
    yg->set_position(Vec3(25.6f, 0, -2.6f));
    yg->set_rotation(Vec3(0, _yuz_yaw(Vec3(25.6f, 0, -2.6f), Vec3(23, 0, 0)), 0));
    _gardiyan_hedef = Vec3(23, 0, 0);
    _gardiyan_hedef = yg->get_position();
  }
  if (_kopek) {
    _kopek->set_position(Vec3(25.3f, 0, -1.7f));
    _kopek->set_rotation(Vec3(0, _yuz_yaw(Vec3(25.3f, 0, -1.7f), Vec3(23, 0, 0.5f)), 0));
    // With its own position as the target the dog has already arrived, so the sniffing starts on
    // the next frame.
    _kopek_git(_kopek->get_position(), "kokla");
  }
  _ses3d("projektor/avlu_kapi", Vec3(23, 2, 0), 4.0f, 12.0f);
  for (int k = 0; k < 2; ++k) {
    if (!_kapi_kanat[k]) continue;
    eng::Ref<eng::Node3D> kk = _kapi_kanat[k];
    // The wings turn in opposite directions, 100 degrees each, about the hinges set in step 3 of
    // the build.
    const float to = glm::radians(k == 0 ? 100.0f : -100.0f);
    auto tw = kk->create_tween();
    tw->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
    tw->tween_method<float>([kk, to](const float& v) { if (kk) kk->set_rotation(Vec3(0, to * v, 0)); }, 0.0f, 1.0f, 2.6);
  }
  eng::Ref<ProjektorUI> self = this;
  // Kept in a member so that _giris_bitir can stop it. A sweep still running would switch the two
  // lights on again after they were put out. The lights cross: halfway through, both point at (27,
  // 0).
  _supur = create_tween();
  _supur->tween_method<float>([self](const float& v) {
    ProjektorUI* m = self.get();
    if (!m) return;
    m->_isik_yerlestir(0, {25 + 4 * v, -4 + 8 * v}, true);
    m->_isik_yerlestir(1, {25 + 4 * v, 4 - 8 * v}, true);
  }, 0.0f, 1.0f, 5.5);
  const auto ps = _players();
  const int N = static_cast<int>(ps.size());
  for (int n = 0; n < N; ++n) {
    const Json e = w->_player_entry(ps[n]);
    auto b = std::make_unique<ModelBody>();
    b->set_name("Yuruyen");
    b->set_look(Catalog::sanitize(e.is_object() ? e.value("g", Json::object()) : Json::object()));
    const float z = n % 2 == 0 ? 0.45f : -0.45f;
    b->set_position(Vec3(20.0f - 1.3f * n, 0, z));
    b->set_rotation(Vec3(0, -eng::PI<float> / 2, 0));
    b->walk = 0.6f;
    ModelBody* body = w->add_child(std::move(b));
    _gecici.emplace_back(body);
    // Walkers start 1.3 m apart in two files. The first goes furthest, so nobody overtakes: of
    // four players, the first walks from 20 to 28.9, which takes about 5.9 s at 1.5 m/s.
    const float x0 = 20.0f - 1.3f * n, x1 = 26.5f + 0.6f * (N - n);
    eng::Ref<ModelBody> bref = body;
    auto tw = body->create_tween();
    tw->tween_interval(0.9);
    tw->tween_method<float>([bref, x0, z](const float& x) { if (bref) bref->set_position(Vec3(x, 0, z)); }, x0, x1,
                            std::max(0.01, (x1 - x0) / 1.5));
  }
  eng::Ref<eng::Camera3D> cref = cam;
  // The direction of view is kept while the camera drifts up and back, so the picture glides
  // without turning.
  const eng::Basis keep = cam->get_global_transform().basis;
  auto tw = cam->create_tween();
  tw->set_trans(eng::Trans::SINE);
  tw->tween_method<float>([cref, keep](const float& k) {
    if (cref) cref->set_global_transform(eng::Transform3D(keep, Vec3(29, 1.55f, 3.4f) + (Vec3(31.5f, 2.3f, 5.0f) - Vec3(29, 1.55f, 3.4f)) * k));
  }, 0.0f, 1.0f, 5.5);
}

void ProjektorUI::_giris_bitir() {
  // Returns when there is nothing of the intro to undo, so it may be called more than once.
  // Otherwise a late call would move lights, dog and camera in the middle of the game.
  if (!_intro_on && _gecici.empty() && !_sine_kam && _gizlenen.empty()) return;
  _intro_on = false;
  for (auto& b : _gecici)
    if (b) b->queue_free();
  _gecici.clear();
  for (auto& h : _hizalar)
    if (h) h->queue_free();
  _hizalar.clear();
  if (_sine_kam) _sine_kam->queue_free();
  _sine_kam = nullptr;
  if (_jop) _jop->queue_free();
  _jop = nullptr;
  if (_gardiyan) _gardiyan->queue_free();
  _gardiyan = nullptr;
  for (auto& n : _gizlenen) {
    // The list holds whole layers as well as single controls, and each type has its own show().
    if (auto* c = dynamic_cast<eng::CanvasLayer*>(n.get())) c->show();
    else if (auto* ct = dynamic_cast<eng::Control*>(n.get())) ct->show();
  }
  _gizlenen.clear();
  // Stopped before the lights are put out below, in that order, for the sweep would turn them on
  // again.
  if (_supur) _supur->kill();
  _supur = nullptr;
  for (int i = 0; i < static_cast<int>(_isik.size()); ++i) _isik_yerlestir(i, {40, 0}, false);
  _gardiyan_hedef.reset();
  _kopek_git(std::nullopt);
  if (w) {
    // Players who have been caught stay hidden.
    for (auto& [id, r] : w->remotes)
      if (r.root && !_yakalanan.count(id)) r.root->show();
    if (w->player && w->player->camera) w->player->camera->make_current();
  }
}

// --- the spectator view -----------------------------------------------------------------------------

std::vector<int> ProjektorUI::_izlenebilir() const {
  std::vector<int> out;
  if (!w) return out;
  for (int id : _players()) {
    // Leaves out the own player, those already caught, and anyone without a body in the world. The
    // order follows _players(), so stepping through the list is predictable.
    if (id == me() || _yakalanan.count(id)) continue;
    auto it = w->remotes.find(id);
    if (it != w->remotes.end() && it->second.root) out.push_back(id);
  }
  return out;
}

void ProjektorUI::_izle_baslat() {
  if (!w) return;
  // The camera and the bar are made once and reused by a later call.
  if (!_izle_kam) {
    auto* cam = w->make_child<eng::Camera3D>("IzleKam");
    cam->set_perspective(70.0f, 0.08f, 400.0f);
    // What the player's own eyes see, without its first-person pieces (they stay where it was
    // caught and would stand in the view).
    if (w->player && w->player->camera) cam->cull_mask = w->player->camera->cull_mask & ~Player::FP_LAYER;
    _izle_kam = cam;
  }
  _izle_kam->make_current();
  eng::Control* r = root();
  if (!_izle_bar && r) {
    auto bar = std::make_unique<eng::HBoxContainer>();
    bar->set_name("IzleBar");
    bar->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
    // Stretched across the full width, from 120 to 24 above the bottom edge, with its content
    // centred.
    bar->set_anchor(eng::SIDE_LEFT, 0.0f);
    bar->set_anchor(eng::SIDE_RIGHT, 1.0f);
    bar->set_offset(eng::SIDE_LEFT, 0.0f);
    bar->set_offset(eng::SIDE_RIGHT, 0.0f);
    bar->set_offset(eng::SIDE_TOP, -120.0f);
    bar->set_offset(eng::SIDE_BOTTOM, -24.0f);
    bar->set_alignment(eng::BoxAlignment::CENTER);
    bar->add_theme_constant_override("separation", 18);
    eng::Ref<ProjektorUI> self = this;
    auto geri = UI::icon_button("geri", "ikincil", 80);
    geri->set_name("IzleGeri");
    geri->pressed.connect(geri.get(), [self] { if (self) self->_izle_degistir(-1); });
    bar->add_child(std::move(geri));
    auto col = std::make_unique<eng::VBoxContainer>();
    col->set_alignment(eng::BoxAlignment::CENTER);
    auto title = UI::title("İZLİYORSUN", 22, Color(1, 0.82f, 0.8f));
    title->set_horizontal_alignment(eng::HAlign::CENTER);
    col->add_child(std::move(title));
    auto ad = UI::title("", UI::FS_ORTA + 4, GOLD);
    ad->set_name("IzleAd");
    ad->set_horizontal_alignment(eng::HAlign::CENTER);
    ad->set_custom_minimum_size(eng::Vec2(380, 0));
    _izle_ad = col->add_child(std::move(ad));
    bar->add_child(std::move(col));
    auto ileri = UI::icon_button("oyna", "ikincil", 80);
    ileri->set_name("IzleIleri");
    ileri->pressed.connect(ileri.get(), [self] { if (self) self->_izle_degistir(1); });
    bar->add_child(std::move(ileri));
    _izle_bar = r->add_child(std::move(bar));
  }
  if (_izle_bar) _izle_bar->show();
  // 0 means nobody is watched. It is not in the list, so the step below lands on the first player
  // there.
  _izlenen = 0;
  _izle_degistir(1);
}

void ProjektorUI::_izle_degistir(int yon) {
  _izle_bakis = eng::Vec2(0.0f);
  if (w && _izlenen) {
    // The player watched until now gets its body back before the next one loses it. The camera
    // sits at the watched player's eyes, where the model would block the view.
    auto it = w->remotes.find(_izlenen);
    if (it != w->remotes.end() && it->second.model) it->second.model->show();
  }
  const auto list = _izlenebilir();
  if (list.empty()) {
    _izlenen = 0;
    if (_izle_ad) _izle_ad->set_text(Dil::t("KULEDEN"));
    return;
  }
  auto it = std::find(list.begin(), list.end(), _izlenen);
  int idx = 0;
  if (it != list.end()) {
    const int n = static_cast<int>(list.size());
    // Wraps both ways, since % alone would give a negative index: with three players, stepping
    // back from 0 gives (-1 + 3) % 3 = 2. If the watched player has left the list, the first one
    // is taken.
    idx = ((static_cast<int>(it - list.begin()) + yon) % n + n) % n;
  }
  _izlenen = list[idx];
  if (_izle_ad) {
    _izle_ad->set_text(up(pname(_izlenen)));
  }
  if (w) {
    auto r = w->remotes.find(_izlenen);
    if (r != w->remotes.end() && r->second.model) r->second.model->hide();
  }
  play("tik_ui", -6.0f);
}

void ProjektorUI::_izle_kare() {
  if (!_izle_kam || !w) return;
  // Asked for on each frame, so controls shown again by something else are hidden once more.
  _kontroller(false);
  if (_izlenen) {
    auto it = w->remotes.find(_izlenen);
    if (it == w->remotes.end() || !it->second.root || _yakalanan.count(_izlenen)) _izle_degistir(1);
  }
  // With nobody left to watch, the view is a fixed one from high up over the yard, matching the
  // label "KULEDEN".
  if (!_izlenen) {
    _izle_kam->look_at_from_position(Vec3(25, 13, -15), Vec3(40, 0, 0));
    return;
  }
  // Looked up again, because the switch above may have changed who is watched.
  auto it = w->remotes.find(_izlenen);
  if (it == w->remotes.end() || !it->second.root) return;
  eng::Node3D* root_ = it->second.root.get();
  const bool crouch = it->second.model && it->second.model->crouched;
  const Vec3 eye = root_->get_global_position() + Vec3(0, crouch ? 1.05f : 1.6f, 0);
  // The view follows the watched player's own heading, and the dragged offset is added to it.
  // _izle_degistir sets the offset back to zero, so each new player is first seen looking ahead,
  // slightly downwards.
  const float yaw = root_->get_rotation().y - _izle_bakis.x;
  const float pitch = std::clamp(-0.06f + _izle_bakis.y, -1.2f, 1.1f);
  const Vec3 dir(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  Vec3 at = _izle_kam->get_global_position();
  // Closes 35 percent of the gap per frame, which smooths out uneven steps: 1 m becomes 0.65 m.
  // Above 3 m, as after a change of player, the camera jumps instead of flying across the yard.
  at = glm::length(eye - at) <= 3.0f ? at + (eye - at) * 0.35f : eye;
  _izle_kam->look_at_from_position(at, at + dir);
}

void ProjektorUI::_izle_surukle(eng::Vec2 motion, float viewport_h) {
  if (!_ben_yakalandim || !_izle_kam || !_izlenen) return;
  // Scaled by the viewport's height, so a drag over the same share of the screen turns the view
  // equally on any screen. At 720 one unit is 0.00625 rad. Heights below 400 count as 400, which
  // limits the speed.
  const float s = 0.0045f * 1000.0f / std::max(400.0f, viewport_h);
  _izle_bakis.x += motion.x * s;
  _izle_bakis.y = std::clamp(_izle_bakis.y - motion.y * s, -1.1f, 1.1f);
}

void ProjektorUI::_input(const eng::InputEvent& event) {
  if (!_ben_yakalandim || !_izle_kam || !_izlenen) return;
  eng::Vec2 motion(0.0f);
  // A finger drag counts directly; mouse movement counts only with the left button held. Other
  // events are ignored.
  if (auto* d = dynamic_cast<const eng::InputEventScreenDrag*>(&event)) motion = d->relative;
  else if (auto* m = dynamic_cast<const eng::InputEventMouseMotion*>(&event); m && (m->button_mask & 1)) motion = m->relative;
  else return;
  float h = 720.0f;
  if (eng::SceneTree* t = get_tree())
    if (auto* vp = dynamic_cast<eng::Viewport*>(t->get_root())) h = static_cast<float>(std::max(1, vp->size.y));
  _izle_surukle(motion, h);
}

void ProjektorUI::_kontroller(bool on) {
  if (!w || !w->hud) return;
  Hud* h = w->hud.get();
  // Values are written only when they differ, because _izle_kare calls this on every frame.
  if (h->izleyici != !on) h->izleyici = !on;
  for (eng::Control* c : {static_cast<eng::Control*>(h->joy.get()), static_cast<eng::Control*>(h->action_btn.get()),
                          h->dot.get()})
    if (c && c->is_visible() != on) c->set_visible(on);
}

void ProjektorUI::_izlemeyi_kapat() {
  // The controls are given back only if a spectator view was really open, so closing one that is
  // not open leaves the interface as it is.
  if (_izlenen || _izle_kam) _kontroller(true);
  if (w && _izlenen) {
    auto it = w->remotes.find(_izlenen);
    if (it != w->remotes.end() && it->second.model) it->second.model->show();
  }
  _izlenen = 0;
  if (_izle_bar) _izle_bar->queue_free();
  _izle_bar = nullptr;
  _izle_ad = nullptr;
  if (_izle_kam) _izle_kam->queue_free();
  _izle_kam = nullptr;
}
