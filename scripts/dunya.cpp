/*
 * Pushes a quality level into the running scene: nodes are found through tree groups, while the
 * environment, probe, viewport and renderer are set directly. The tier, the governor's factor and
 * its shadow switch are static, so they outlast any one scene. apply_quality reads the factor and
 * the switch as it goes, so a change to either shows only after another call. golge_kes covers the
 * lights that the group lookup would miss, by walking the whole subtree.
 */
#include "scripts/dunya.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/tree.h"
#include "engine/core/node3d.h"
#include "engine/os/os.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/light3d.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "scripts/main.h"

namespace {

// Shows or hides a high-tier node; particle emitters emit exactly while shown.
void show_high(eng::Node* n, bool on) {
  // Only the group member itself has its visible flag changed. For descendants just the emission
  // is switched, so a child hidden for another reason stays hidden.
  if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(on);
  if (auto* pe = dynamic_cast<eng::CPUParticles3D*>(n)) {
    pe->set_emitting(on);
    return;
  }
  std::vector<eng::Node*> stack;
  for (eng::Node* c : n->get_children()) stack.push_back(c);
  while (!stack.empty()) {
    eng::Node* c = stack.back();
    stack.pop_back();
    if (auto* pe = dynamic_cast<eng::CPUParticles3D*>(c)) pe->set_emitting(on);
    for (eng::Node* g : c->get_children()) stack.push_back(g);
  }
}

}  // namespace

// Stand-in for the material twins: the swap comes with the material set itself. The groups,
// shadows, glow, probe, render scale and anti-aliasing follow the tier already.
void Dunya::apply_quality(Main* w, int level) {
  // Stored ahead of the null checks, so a call without a world or tree still records the tier.
  // Out-of-range levels are pulled in: -3 becomes 0 and 7 becomes 2.
  seviye = std::clamp(level, 0, 2);
  const bool hi = level >= 1;
  if (!w || !w->get_tree()) return;
  eng::SceneTree* t = w->get_tree();
  for (eng::Node* n : t->get_nodes_in_group("kalite_yuksek")) show_high(n, hi);
  for (eng::Node* n : t->get_nodes_in_group("kalite_ultra"))
    if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(level >= 2);
  // The governor's switch outranks the tier: while golge_kapali is set, these lights stay
  // shadowless even at level 2.
  for (eng::Node* n : t->get_nodes_in_group("golge_isik"))
    if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = hi && !golge_kapali;
  if (w->env) {
    w->env->glow_enabled = hi;
    w->env->glow_bloom = level >= 2 ? 0.07f : 0.04f;
  }
  if (w->probe) w->probe->set_visible(hi);
  double taban = 1.0;
  if (eng::OS::singleton().is_mobile())
    taban = seviye == 0 ? 0.65 : seviye == 1 ? 0.8 : 1.0;
  else
    taban = hi ? 1.0 : 0.8;
  // Kept without the governor's factor, so the scale can be worked out again from the base without
  // compounding earlier reductions.
  olcek_taban = taban;
  eng::Viewport& vp = eng::Viewport::main();
  vp.scaling_3d_scale = static_cast<float>(olcek(taban));
  vp.msaa_3d = level >= 2 ? eng::Viewport::Msaa::X2 : eng::Viewport::Msaa::DISABLED;
  if (eng::Renderer* r = eng::Renderer::instance()) r->settings.shadow_atlas_size = level >= 2 ? 4096 : 2048;
}

// The governor lowers the render scale by its factor, never below 0.5 (nor below a base that
// is itself under 0.5).
double Dunya::olcek(double taban) {
  if (oto_carpan >= 0.999) return taban;
  // Base 1.0 with factor 0.4 gives max(0.4, 0.5) = 0.5; base 0.4 with factor 0.5 gives max(0.2,
  // 0.4) = 0.4, so the floor can't raise the scale above its base.
  return std::max(taban * oto_carpan, std::min(taban, 0.5));
}

void Dunya::golge_kes(Main* w) {
  // Works in one direction: with the switch clear it returns without turning shadows back on.
  // apply_quality does that, and only for lights in its group.
  if (!golge_kapali || !w) return;
  std::vector<eng::Node*> stack{w};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = false;
    for (eng::Node* c : n->get_children()) stack.push_back(c);
  }
}

void Dunya::malzeme_ciftleri(Main*, int) { diger_.clear(); }

std::vector<Dunya::MaterialPtr> Dunya::diger_kalite_malzemeleri() { return diger_; }

// Hands the node back so that the call can wrap an expression; a null node passes through and an
// empty group name adds nothing.
eng::Node* Dunya::_grp(eng::Node* n, const std::string& group) {
  if (n && !group.empty()) n->add_to_group(group);
  return n;
}

std::shared_ptr<eng::Texture> Dunya::_radial_tex() {
  // Built on the first call and then shared, so a change made to the texture through one holder
  // shows for every other.
  static std::shared_ptr<eng::Texture> tex = [] {
    auto g = eng::Gradient::create({0.0f, 0.18f, 0.5f, 1.0f}, {eng::Color(1, 1, 1, 1), eng::Color(1, 1, 1, 0.55f),
                                                              eng::Color(1, 1, 1, 0.12f), eng::Color(1, 1, 1, 0)});
    return std::static_pointer_cast<eng::Texture>(
        eng::GradientTexture2D::create(g, 128, 128, eng::GradientTexture2D::Fill::RADIAL));
  }();
  return tex;
}
