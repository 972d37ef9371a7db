/*
 * Dresses the game world with glows, light shafts, wall lamps, decals, contact shading, pipes,
 * bars and signs, switches that dressing between quality tiers, and merges static meshes to cut
 * draws. The builders hang new nodes under a given parent and return plain pointers, since the
 * tree owns the nodes. Shared looks sit in a static cache keyed by strings, so equal requests get
 * the same object. Shafts and decals join a group through which apply_quality later finds them.
 * malzeme_ciftleri has to run before apply_quality can swap materials, and birlestir belongs after
 * a subtree is complete, because it replaces mesh nodes with merged ones.
 */
#include "scripts/world/dunya.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <typeinfo>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/math_constants.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/paths.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/image.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/multimesh.h"
#include "engine/render/portal_room.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "scripts/core/main.h"

namespace {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

// Shows or hides a high-tier node; particle emitters emit exactly while shown.
void show_high(eng::Node* n, bool on) {
  if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(on);
  if (auto* pe = dynamic_cast<eng::CPUParticles3D*>(n)) {
    pe->set_emitting(on);
    return;
  }
  // Hiding a parent hides what is below it but does not change the emitting flag of emitters
  // deeper down, so they are searched out here. Their own visible flag is left as it was.
  std::vector<eng::Node*> stack;
  for (eng::Node* c : n->get_children()) stack.push_back(c);
  while (!stack.empty()) {
    eng::Node* c = stack.back();
    stack.pop_back();
    if (auto* pe = dynamic_cast<eng::CPUParticles3D*>(c)) pe->set_emitting(on);
    for (eng::Node* g : c->get_children()) stack.push_back(g);
  }
}

// Every node under `root` (root included), depth first.
template <class F>
void walk(eng::Node* root, F&& f) {
  // The root must not be null. A node's children are read only after f has run on it, so children
  // that f adds to that node are visited too. f must not free nodes, because pointers to siblings
  // are still waiting on the stack. Siblings come out last first.
  std::vector<eng::Node*> stack{root};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    f(n);
    for (eng::Node* c : n->get_children()) stack.push_back(c);
  }
}

// Two decimals make cache keys tolerant of float noise: 0.699 and 0.701 both give "0.70". The
// price is that values this close share one cached object, built from whichever came first.
std::string n2(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::string colour_key(const Color& c) { return n2(c.r) + "," + n2(c.g) + "," + n2(c.b) + "," + n2(c.a); }

// The address names an object only while that object lives. A key made from it must therefore be
// kept together with an owner of the object, or a new object at the same address would match the
// old key.
std::string identity(const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, "%p", p);
  return b;
}

// Returns null when the key is unknown. The cast is unchecked, so a key has to be read back as the
// same type it was stored under, which is why the key prefixes keep textures, shaders and the
// kinds of material apart.
template <class T>
std::shared_ptr<T> cached(const std::string& key) {
  auto it = Dunya::_cache.find(key);
  return it == Dunya::_cache.end() ? nullptr : std::static_pointer_cast<T>(it->second.value);
}

// Overwrites an entry that has the same key. `source` is the object whose address went into the
// key, if there is one; holding it in the entry stops that address from being reused while the key
// exists.
template <class T>
std::shared_ptr<T> store(const std::string& key, std::shared_ptr<T> v, Dunya::MaterialPtr source = nullptr) {
  Dunya::_cache[key] = Dunya::CacheEntry{v, std::move(source)};
  return v;
}

// Gives a separate copy, so changing it leaves other users of the original alone. Null input and
// materials of another kind both give null.
std::shared_ptr<eng::StandardMaterial3D> copy_standard(const Dunya::MaterialPtr& m) {
  auto* sm = dynamic_cast<eng::StandardMaterial3D*>(m.get());
  return sm ? std::make_shared<eng::StandardMaterial3D>(*sm) : nullptr;
}

// A basis whose y axis is `up` (normalised), any stable turn about it.
eng::Basis frame_up(Vec3 up) {
  // `up` must have a length, since normalising a zero vector gives no direction; huzme and boru
  // replace such input beforehand. The helper changes when up is nearly along z, as the cross
  // product would otherwise shrink towards zero. For up = (0,1,0) the helper is (0,0,-1), side is
  // (-1,0,0) and third is (0,0,-1), a right-handed frame.
  up = glm::normalize(up);
  const Vec3 helper = std::fabs(up.z) >= 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, -1);
  Vec3 side = glm::normalize(glm::cross(up, helper));
  Vec3 third = glm::cross(side, up);
  return eng::Basis(side, up, third);
}

}  // namespace

// --- followers ----------------------------------------------------------------------------------

void Takip::_process(double) {
  // Once the light is gone the follower keeps its last look.
  eng::Light3D* l = light.get();
  if (!l) return;
  // ref follows the highest energy seen and does not come down again, so f is the share of the
  // light's own peak. With a peak of 2.0 and an energy of 0.5, f is 0.25: a shaft gets a quarter
  // of its base strength, a halo a transparency of 0.75. A light hidden in the tree counts as 0.
  if (l->light_energy > ref) ref = std::max(static_cast<double>(l->light_energy), 0.001);
  const double f = l->is_visible_in_tree() && ref > 0 ? l->light_energy / ref : 0.0;
  // The comparison is with the last value applied, not with the last frame, so a slow fade still
  // adds up until it passes 0.01 and is written.
  if (std::fabs(f - _last) <= 0.01) return;
  _last = f;
  // Shafts carry a shader material and take their strength as a per-instance parameter; halos have
  // a standard material and fade through the node's transparency. Either way the shared material
  // stays untouched, so other followers using it keep their own brightness.
  if (dynamic_cast<eng::ShaderMaterial*>(material_override.get()))
    set_instance_shader_parameter("guc", static_cast<float>(base * f));
  else
    transparency = static_cast<float>(1.0 - std::clamp(f, 0.0, 1.0));
}

// --- quality tier -------------------------------------------------------------------------------

void Dunya::apply_quality(Main* w, int level) {
  // The tier is stored before the null check, so it is remembered even when there is no world yet
  // to apply it to.
  seviye = std::clamp(level, 0, 2);
  const bool hi = level >= 1;
  if (!w) return;
  // Groups can be reached only through the scene tree. For a world outside the tree this part is
  // skipped, while materials, environment and viewport below are still set.
  if (eng::SceneTree* t = w->get_tree()) {
    for (eng::Node* n : t->get_nodes_in_group(YUKSEK)) show_high(n, hi);
    for (eng::Node* n : t->get_nodes_in_group(ULTRA))
      if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) n3->set_visible(level >= 2);
    // golge_kapali wins over the tier: while it is set, raising the quality does not bring these
    // shadows back.
    for (eng::Node* n : t->get_nodes_in_group(GOLGE))
      if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = hi && !golge_kapali;
  }
  _malzeme_kalitesi(w, level);
  if (w->env) {
    w->env->glow_enabled = hi;
    w->env->glow_bloom = level >= 2 ? 0.07f : 0.04f;
  }
  if (w->probe) w->probe->set_visible(hi);
  eng::Viewport& vp = eng::Viewport::main();
  vp.use_occlusion_culling = true;
  double taban = 1.0;
  if (eng::OS::singleton().is_mobile())
    taban = seviye == 0 ? 0.65 : seviye == 1 ? 0.8 : 1.0;
  else
    taban = hi ? 1.0 : 0.8;
  // The base is kept without the governor's factor, so the factor can be applied to it afresh
  // instead of piling up on an already lowered scale.
  olcek_taban = taban;
  vp.scaling_3d_scale = static_cast<float>(olcek(taban));
  vp.msaa_3d = level >= 2 ? eng::Viewport::Msaa::X2 : eng::Viewport::Msaa::DISABLED;
  if (eng::Renderer* r = eng::Renderer::instance()) r->settings.shadow_atlas_size = level >= 2 ? 4096 : 2048;
}

// The governor lowers the render scale by its factor, never below 0.5 (nor below a base that
// is itself under 0.5).
double Dunya::olcek(double taban) {
  // A factor this close to 1 counts as off. Otherwise a base of 0.8 with a factor of 0.5 would
  // give 0.4 and is held at 0.5, while a base of 0.4 stays at 0.4, because the floor is the
  // smaller of the base and 0.5.
  if (oto_carpan >= 0.999) return taban;
  return std::max(taban * oto_carpan, std::min(taban, 0.5));
}

// Unlike apply_quality, which goes through a group, this reaches every light under the world,
// grouped or not. It only switches shadows off and does nothing unless golge_kapali is set.
void Dunya::golge_kes(Main* w) {
  if (!golge_kapali || !w) return;
  walk(w, [](eng::Node* n) {
    if (auto* l = dynamic_cast<eng::Light3D*>(n)) l->shadow_enabled = false;
  });
}

// Pairs each listed material with a dirtied copy: slot 0 is the material found in w->mats, slot 1
// the twin. The map is then pointed at the slot for the tier, so nodes built afterwards pick up
// the right one. It expects the plain materials in w->mats, because whatever is there becomes slot
// 0 and the base of the copy.
void Dunya::malzeme_ciftleri(Main* w, int level) {
  _ciftler.clear();
  _kir_acik = -1;
  if (!w) return;
  TexturePtr kir = _tex(KIR_DOKU);
  static const std::set<std::string> metal = {"door", "green_metal", "metal_plate", "pipe"};
  for (const std::string& key : KIRLI) {
    auto it = w->mats.find(key);
    // Keys the world does not have, and materials that are not standard ones, simply get no pair
    // and look the same on every tier.
    if (it == w->mats.end() || !it->second) continue;
    auto twin = copy_standard(it->second);
    if (!twin) continue;
    // The dirt lies over the albedo in world space, so it runs on across neighbouring boxes.
    twin->detail_enabled = kir != nullptr;
    twin->detail_albedo = kir;
    const float s = metal.count(key) ? 0.45f : 0.14f;
    twin->uv2_scale = Vec3(s);
    twin->uv2_triplanar = true;
    twin->uv2_world_triplanar = true;
    if (key == "floor" || key == "corridor_floor") twin->roughness *= 0.82f;
    _ciftler[key] = {it->second, twin};
  }
  const int half = level >= 1 ? 1 : 0;
  for (auto& [key, pair] : _ciftler) w->mats[key] = pair[half];
  _kir_acik = half;
}

// Returns the half of each pair that is not in use now, or an empty list before malzeme_ciftleri
// has run.
std::vector<Dunya::MaterialPtr> Dunya::diger_kalite_malzemeleri() {
  std::vector<MaterialPtr> out;
  if (_kir_acik < 0) return out;
  for (const auto& [key, pair] : _ciftler) out.push_back(pair[1 - _kir_acik]);
  return out;
}

void Dunya::_malzeme_kalitesi(Main* w, int level) {
  const int want = level >= 1 ? 1 : 0;
  // The tree walk below is costly, so it is skipped when the wanted half is already in use. From
  // tier 1 to 2 nothing changes here, as both use slot 1.
  if (!w || _ciftler.empty() || _kir_acik < 0 || want == _kir_acik) return;
  _kir_acik = want;
  // Maps the outgoing material to its replacement by address. The addresses stay valid because
  // _ciftler owns both halves of each pair.
  std::map<const eng::Material*, MaterialPtr> swap;
  for (auto& [key, pair] : _ciftler) {
    swap[pair[1 - want].get()] = pair[want];
    w->mats[key] = pair[want];
  }
  // Only overrides are exchanged, on the whole node and per surface; a material set inside the
  // mesh itself is not looked at. Merged nodes from birlestir carry their material as an override,
  // so they change tier as well.
  walk(w, [&](eng::Node* n) {
    auto* g = dynamic_cast<eng::GeometryInstance3D*>(n);
    if (!g) return;
    if (g->material_override) {
      auto it = swap.find(g->material_override.get());
      if (it != swap.end()) g->material_override = it->second;
    }
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(g)) {
      for (int s = 0; s < mi->get_surface_override_material_count(); ++s) {
        auto m = mi->get_surface_override_material(s);
        if (!m) continue;
        auto it = swap.find(m.get());
        if (it != swap.end()) mi->set_surface_override_material(s, it->second);
      }
    }
  });
}

eng::Node* Dunya::_grp(eng::Node* n, const std::string& group) {
  if (n && !group.empty()) n->add_to_group(group);
  return n;
}

// --- glows and shafts ---------------------------------------------------------------------------

std::shared_ptr<eng::Texture> Dunya::_radial_tex() {
  if (auto t = cached<eng::Texture>("radial")) return t;
  auto g = eng::Gradient::create({0.0f, 0.18f, 0.5f, 1.0f}, {Color(1, 1, 1, 1), Color(1, 1, 1, 0.55f),
                                                            Color(1, 1, 1, 0.12f), Color(1, 1, 1, 0)});
  // Centred, reaching the rim at half the width.
  auto tex = eng::GradientTexture2D::create(g, 128, 128, eng::GradientTexture2D::Fill::RADIAL);
  return store<eng::Texture>("radial", tex);
}

// Size stays out of the key because it lives in the quad, which is made per halo; colour and
// strength live in the material and so have to be in it. With a light the node is a Takip, which
// dims the halo along with that light; without one the brightness is fixed. A null parent gives
// null.
eng::MeshInstance3D* Dunya::halo(eng::Node* parent, const Vec3& pos, const Color& color, float size, float strength,
                                 eng::Light3D* light) {
  if (!parent) return nullptr;
  const std::string key = "halo_" + colour_key(color) + "_" + n2(strength);
  auto mat = cached<eng::StandardMaterial3D>(key);
  if (!mat) {
    mat = eng::StandardMaterial3D::create();
    mat->unshaded = true;
    mat->transparency = eng::Transparency::ALPHA;
    mat->blend_mode = eng::BlendMode::ADD;
    // The quad turns to the camera, so one flat sheet reads as a round glow from all sides.
    mat->billboard_mode = eng::BillboardMode::ENABLED;
    mat->no_depth_write = true;
    mat->disable_fog = true;
    mat->albedo_color = Color(color.r, color.g, color.b, strength);
    mat->albedo_texture = _radial_tex();
    store(key, mat);
  }
  auto quad = std::make_shared<eng::QuadMesh>();
  quad->set_size(Vec2(size, size));
  eng::MeshInstance3D* mi = nullptr;
  if (light) {
    auto* t = parent->make_child<Takip>("Hale");
    t->light = light;
    mi = t;
  } else {
    mi = parent->make_child<eng::MeshInstance3D>("Hale");
  }
  mi->set_mesh(quad);
  mi->material_override = mat;
  mi->cast_shadow = eng::ShadowCasting::OFF;
  mi->set_position(pos);
  return mi;
}

// `boy` must equal the cone's height: with boy 2, y from -1 to 1 becomes h from 0 to 1, and h
// squared makes the shaft fade out towards its far end, to a quarter at the middle. The squared
// facing term softens the outline, where the surface turns edge-on. The near term fades the shaft
// between 1.6 and 0.25 units from the camera, so walking into it shows no hard sheet.
const char* const Dunya::HUZME_SHADER = R"(
render_mode unshaded, blend_add, cull_disabled, depth_draw_never, shadows_disabled;
uniform vec4 renk : source_color = vec4(1.0, 0.7, 0.35, 1.0);
uniform float boy = 2.0;
instance uniform float guc = 0.18;
void vertex() {
  // 0 at the far end, 1 at the top; carried to the pixels in the spare custom channel.
  CUSTOM0 = vec3(clamp(VERTEX.y / boy + 0.5, 0.0, 1.0), 0.0, 0.0);
}
void fragment() {
  float facing = abs(dot(normalize(NORMAL), normalize(VIEW)));
  facing *= facing;
  float near = smoothstep(0.25, 1.6, -VERTEX.z);
  float h = CUSTOM0.x;
  ALBEDO = renk.rgb;
  ALPHA = clamp(facing * h * h * guc * near, 0.0, 1.0);
}
)";

eng::MeshInstance3D* Dunya::huzme(eng::Node* parent, const Vec3& top, float length, float r_top, float r_bottom,
                                  const Color& color, float strength, eng::Light3D* light, Vec3 dir) {
  if (!parent || length <= 0) return nullptr;
  auto shader = cached<eng::Shader>("huzme_shader");
  if (!shader) shader = store("huzme_shader", eng::Shader::create(HUZME_SHADER));
  // Length is part of the key because the shader needs it as a uniform. Strength is not, since
  // each shaft sets it on its own instance and shafts of unequal strength can share the material.
  const std::string key = "huzme_" + colour_key(color) + "_" + n2(length);
  auto mat = cached<eng::ShaderMaterial>(key);
  if (!mat) {
    mat = eng::ShaderMaterial::create(shader);
    mat->set_shader_parameter("renk", color);
    mat->set_shader_parameter("boy", length);
    store(key, mat);
  }
  if (glm::length(dir) < 1e-6f) dir = Vec3(0, -1, 0);
  dir = glm::normalize(dir);
  auto cone = eng::cylinder_mesh(r_bottom, r_top, length, 16);
  // Open ends leave only the side wall to glow; caps would show as bright discs.
  cone->set_cap_top(false);
  cone->set_cap_bottom(false);
  eng::MeshInstance3D* mi = nullptr;
  if (light) {
    auto* t = parent->make_child<Takip>("Huzme");
    t->light = light;
    t->base = strength;
    mi = t;
  } else {
    mi = parent->make_child<eng::MeshInstance3D>("Huzme");
  }
  mi->set_mesh(cone);
  mi->material_override = mat;
  mi->cast_shadow = eng::ShadowCasting::OFF;
  mi->set_instance_shader_parameter("guc", strength);
  // The cone's y axis points back along the beam, which puts the end with h = 1 at `top`. The mesh
  // is centred on its origin, so it is moved half its length down the beam: top at y 3, length 2
  // and dir straight down put the centre at y 2.
  mi->set_transform(eng::Transform3D(frame_up(-dir), top + dir * (length * 0.5f)));
  _grp(mi, YUKSEK);
  return mi;
}

// --- wall lamps ---------------------------------------------------------------------------------

LambaIsigi* Dunya::duvar_lambasi(Main* w, eng::Node* parent, const Vec3& pos, const Vec3& normal, bool with_light,
                                 float energy, float rng_, Color color) {
  if (!w) return nullptr;
  if (!parent) parent = w;
  const Vec3 n = glm::length(normal) > 1e-6f ? glm::normalize(normal) : Vec3(0, 0, 1);
  // This yaw turns the model's +z to the wall's normal, for example a normal of (1,0,0) gives a
  // quarter turn. A zero normal was replaced by +z above, which gives yaw 0.
  const float yaw = std::atan2(n.x, n.z);
  eng::Node3D* holder = w->model("industrial_wall_lamp", pos, yaw, 1.0f, NAN, parent);
  // The bounds are measured in the holder's own frame before the prop is shifted. The shift then
  // brings the rear of the model to z = 0, the wall plane, and lowers it by half its height.
  const eng::AABB b = w->_bounds(holder, holder);
  if (holder->get_child_count() > 0)
    if (auto* prop = dynamic_cast<eng::Node3D*>(holder->get_child(0)))
      prop->set_position(prop->get_position() + Vec3(0, -b.size.y * 0.5f, -b.position.z));
  std::vector<LambaIsigi::Yuzey> yuzeyler;
  walk(holder, [&](eng::Node* node) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(node);
    if (!mi) return;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    // Boosting has to come before the surfaces are collected: the entries must hold the boosted
    // materials, since these are what lamba_parlakligi puts back when the lamp is lit again.
    _boost_emission(mi, color);
    for (int s = 0; s < mi->get_surface_override_material_count(); ++s) {
      auto m = mi->get_surface_override_material(s);
      auto* sm = dynamic_cast<eng::StandardMaterial3D*>(m.get());
      if (sm && sm->emission_enabled) yuzeyler.push_back({mi, s, m});
    }
  });
  // Places the glow just in front of the lamp body: a model 0.2 deep gives 0.6 * 0.2 + 0.04 = 0.16
  // from the wall.
  const Vec3 glow = pos + n * (0.6f * b.size.z + 0.04f);
  // Without a light the lamp and a steady halo are still built, so a null result here does not
  // mean that nothing was made.
  if (!with_light) {
    halo(parent, glow, color, 0.9f, 0.5f);
    return nullptr;
  }
  auto* l = parent->make_child<LambaIsigi>("Lamba");
  l->light_color = color;
  l->light_energy = energy;
  l->omni_range = rng_;
  l->omni_attenuation = 1.0f;
  l->light_specular = 0.7f;
  l->shadow_enabled = false;
  l->set_position(pos + n * 0.35f);
  // The full energy is kept beside the light, because lamba_parlakligi overwrites light_energy and
  // needs the unscaled value each time.
  l->set_meta("taban", energy);
  l->yuzeyler = std::move(yuzeyler);
  halo(parent, glow, color, 0.9f, 0.5f, l);
  return l;
}

// Sets a light to k times its stored base, so repeated calls do not compound. The glowing surfaces
// change only when k crosses 0.5: going from 1 to 0.6 changes energy alone, going on to 0.4 also
// swaps in the dim materials. A light that is not a LambaIsigi gets the energy and the flag but
// has no surfaces to swap.
void Dunya::lamba_parlakligi(eng::Light3D* l, double k) {
  if (!l) return;
  const double taban = l->get_meta("taban", 1.0).get<double>();
  l->light_energy = static_cast<float>(taban * k);
  const bool lit = k > 0.5;
  // The default is true because a lamp is built lit; the first call with a high k therefore swaps
  // nothing.
  const bool was = l->get_meta("acik", true).get<bool>();
  if (lit == was) return;
  l->set_meta("acik", lit);
  auto* lamp = dynamic_cast<LambaIsigi*>(l);
  if (!lamp) return;
  for (auto& y : lamp->yuzeyler) {
    // The mesh may have been removed since the lamp was built, and is then passed over.
    eng::MeshInstance3D* mi = y.mesh.get();
    if (!mi) continue;
    mi->set_surface_override_material(y.surface, lit ? y.lit : sonuk(y.lit));
  }
}

// Gives the faintly glowing copy of a lit material, made once per material and then shared.
// Material m goes into the cache entry as the source, because the key is its address. Null or a
// non-standard material comes back unchanged.
Dunya::MaterialPtr Dunya::sonuk(const MaterialPtr& m) {
  if (!m) return m;
  const std::string key = "sonuk_" + identity(m.get());
  if (auto c = cached<eng::Material>(key)) return c;
  auto dim = copy_standard(m);
  if (!dim) return m;
  dim->emission_energy_multiplier = 0.15f;
  return store<eng::Material>(key, dim, m);
}

// Makes the lamp's glowing parts shine in the given colour. Surfaces that already emit or are
// see-through are taken, the opaque housing is left alone. The result is set as an override on
// this node, so other users of the same mesh keep their materials.
void Dunya::_boost_emission(eng::MeshInstance3D* mi, const Color& color) {
  if (!mi || !mi->get_mesh()) return;
  for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
    MaterialPtr src = mi->get_active_material(s);
    auto* sm = dynamic_cast<eng::StandardMaterial3D*>(src.get());
    if (!sm || !(sm->emission_enabled || sm->transparency != eng::Transparency::DISABLED)) continue;
    const std::string key = "lamba_" + identity(src.get()) + "_" + colour_key(color);
    auto boosted = cached<eng::Material>(key);
    if (!boosted) {
      auto c = copy_standard(src);
      c->emission_enabled = true;
      c->emission = color;
      c->emission_energy_multiplier = 3.0f;
      boosted = store<eng::Material>(key, c, src);
    }
    mi->set_surface_override_material(s, boosted);
  }
}

// --- decals -------------------------------------------------------------------------------------

Dunya::TexturePtr Dunya::_tex(const std::string& path) {
  const std::string key = "tex_" + path;
  auto it = _cache.find(key);
  if (it != _cache.end()) return std::static_pointer_cast<eng::Texture>(it->second.value);
  TexturePtr tex;
  auto file = eng::paths::resolve(path);
  if (file && eng::paths::file_exists(*file)) {
    if (auto img = eng::Image::load(*file)) tex = eng::ImageTexture::create(std::move(*img));
  }
  if (!tex) {
    // Without it the map stays off; the next call tries again (the file may be written later).
    ENG_WARN("world kit: picture {} is missing or unreadable", path);
    return nullptr;
  }
  return store(key, tex);
}

// Builds a decal without placing it; leke_zemin and leke_duvar hand it to a parent and set its
// transform. The box is thin along y, the axis of projection, and `size` gives x and z the extent
// of the stain.
std::unique_ptr<eng::Decal> Dunya::_decal(const std::string& kind, const Vec3& size, const Color& mod) {
  auto d = std::make_unique<eng::Decal>("Leke");
  d->size = size;
  d->texture_albedo = _tex(std::string(LEKE) + kind + ".png");
  d->modulate = mod;
  // Only the world's layer: the characters draw on a layer of their own and never get stained.
  d->cull_mask = 1;
  d->upper_fade = 0.2f;
  d->lower_fade = 0.2f;
  d->normal_fade = 0.4f;
  // Fading starts at 14 units and takes 4 more, so a stain does not vanish at a sharp distance.
  d->distance_fade_enabled = true;
  d->distance_fade_begin = 14.0f;
  d->distance_fade_length = 4.0f;
  // This kind also changes how the surface reflects, through its own map, and therefore covers the
  // colour beneath only weakly: an incoming alpha of 1 becomes 0.8 with an albedo mix of 0.3.
  if (kind == "su") {
    d->texture_orm = _tex(std::string(LEKE) + "islak_orm.png");
    d->albedo_mix = 0.3f;
    d->modulate.a = mod.a * 0.8f;
  }
  d->add_to_group(YUKSEK);
  return d;
}

eng::Decal* Dunya::leke_zemin(eng::Node* parent, const std::string& kind, const Vec3& pos, Vec2 size, float yaw,
                              Color mod) {
  if (!parent) return nullptr;
  // The box is 0.4 high and its centre is raised by 0.1, so it reaches from 0.1 below pos to 0.3
  // above it.
  auto* d = parent->add_child(_decal(kind, Vec3(size.x, 0.4f, size.y), mod));
  d->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0, yaw, 0)), pos + Vec3(0, 0.1f, 0)));
  return d;
}

eng::Decal* Dunya::leke_duvar(eng::Node* parent, const std::string& kind, const Vec3& pos, const Vec3& normal,
                              Vec2 size, Color mod) {
  if (!parent) return nullptr;
  Vec3 n = glm::length(normal) > 1e-6f ? glm::normalize(normal) : Vec3(0, 0, 1);
  // Down the wall: the world's down with its part along the normal removed.
  Vec3 down = Vec3(0, -1, 0) - n * glm::dot(Vec3(0, -1, 0), n);
  // On a floor or ceiling nothing is left of the downward direction, so +z stands in for it and
  // the basis stays valid.
  down = glm::length(down) > 1e-4f ? glm::normalize(down) : Vec3(0, 0, 1);
  // Across, normal and down form a right-handed basis with the projection along the normal, so the
  // picture's second axis runs down the wall. For a normal of (0,0,1), down is (0,-1,0) and across
  // is (1,0,0).
  const Vec3 across = glm::cross(n, down);
  auto* d = parent->add_child(_decal(kind, Vec3(size.x, 0.3f, size.y), mod));
  d->set_transform(eng::Transform3D(eng::Basis(across, n, down), pos));
  return d;
}

// --- fake ambient occlusion ---------------------------------------------------------------------

eng::MeshInstance3D* Dunya::ao_ag(eng::Node* parent, const std::vector<Kenar>& edges, float darkness,
                                  const std::vector<Leke>& bloblar) {
  if (!parent) return nullptr;
  // All strips and blobs go into one mesh with one material, hence one draw. The v coordinate
  // carries the shading: 0 is darkest and 1 is white, which leaves the surface as it is when
  // multiplied.
  eng::SurfaceArrays a;
  auto vert = [&](const Vec3& p, float v) {
    a.positions.push_back(p);
    a.uv.push_back(Vec2(0.5f, v));
    return static_cast<std::uint32_t>(a.positions.size() - 1);
  };
  for (const Leke& b : bloblar) {
    const Vec3 c = b.centre + Vec3(0, 0.005f, 0);
    // A blob is a fan of 14 triangles round a middle vertex. The middle takes the blob's own shade
    // as v and the rim takes 1, so it fades out to nothing. The small lift keeps it from fighting
    // with the floor for depth.
    const std::uint32_t mid = vert(c, b.shade);
    const float cs = std::cos(b.turn), sn = std::sin(b.turn);
    std::uint32_t first = 0, prev = 0;
    for (int k = 0; k < 14; ++k) {
      const float ang = 2 * eng::PI<float> * k / 14.0f;
      const float x = std::cos(ang) * b.rx, z = std::sin(ang) * b.rz;
      const std::uint32_t v = vert(c + Vec3(x * cs + z * sn, 0, -x * sn + z * cs), 1.0f);
      if (k == 0) first = v;
      else a.indices.insert(a.indices.end(), {mid, prev, v});
      prev = v;
    }
    // Closes the fan from the last rim point back to the first; the loop itself makes only 13
    // triangles, as its first step has no previous point.
    a.indices.insert(a.indices.end(), {mid, prev, first});
  }
  for (const Kenar& e : edges) {
    // A strip is dark along the edge a to b and fades out over `width` in the given direction. A
    // zero direction gives a strip without area.
    const Vec3 d = glm::length(e.dir) > 1e-6f ? glm::normalize(e.dir) * e.width : Vec3(0);
    const std::uint32_t i0 = vert(e.a, 0), i1 = vert(e.b, 0), i2 = vert(e.b + d, 1), i3 = vert(e.a + d, 1);
    a.indices.insert(a.indices.end(), {i0, i1, i2, i0, i2, i3});
  }
  const std::string key = "ao_" + n2(darkness);
  auto mat = cached<eng::StandardMaterial3D>(key);
  if (!mat) {
    const float dk = darkness;
    // With darkness 0.5 the edge is multiplied by 0.5, a point 35 percent of the way out by about
    // 0.78, and the outer rim by 1. Blue is darkened a little less in the middle, which gives the
    // shade a cool tint.
    auto g = eng::Gradient::create(
        {0.0f, 0.35f, 1.0f}, {Color(1 - dk, 1 - dk, 1 - dk, 1), Color(1 - 0.45f * dk, 1 - 0.45f * dk, 1 - 0.42f * dk, 1),
                              Color(1, 1, 1, 1)});
    auto tex = eng::GradientTexture2D::create(g, 4, 64, eng::GradientTexture2D::Fill::LINEAR);
    tex->fill_from = Vec2(0, 0);
    tex->fill_to = Vec2(0, 1);
    tex->generate();
    mat = eng::StandardMaterial3D::create();
    mat->unshaded = true;
    mat->blend_mode = eng::BlendMode::MUL;
    mat->cull_mode = eng::CullMode::DISABLED;
    mat->disable_fog = true;
    // With repeat on, sampling at v = 1 could blend in the dark end at v = 0 and draw a line along
    // the outer rim.
    mat->texture_repeat = false;
    mat->disable_receive_shadows = true;
    mat->no_depth_write = true;
    mat->albedo_texture = tex;
    store(key, mat);
  }
  auto mesh = eng::ArrayMesh::create();
  // With no edges and no blobs the node is still made and returned, holding a mesh without
  // surfaces.
  if (!a.positions.empty()) mesh->add_surface(std::move(a), nullptr, false);
  auto* mi = parent->make_child<eng::MeshInstance3D>("AO");
  mi->set_mesh(mesh);
  mi->material_override = mat;
  mi->cast_shadow = eng::ShadowCasting::OFF;
  return mi;
}

// Lists the shading strips of a box room for ao_ag. Gaps are z ranges in the wall at hi.x; they
// must come sorted by start and lie within the wall. Everything is drawn in by 0.004 so that the
// strips do not share a plane with floor, walls or ceiling.
std::vector<Dunya::Kenar> Dunya::oda_ao_kenarlari(const Vec3& lo, const Vec3& hi, float floor_w, float ceil_w,
                                                  const std::vector<Vec2>& gaps_x1) {
  constexpr float o = 0.004f;
  const float yf = lo.y + o, yc = hi.y - o;
  std::vector<Kenar> out;
  auto piece = [&](Vec3 p0, Vec3 p1, Vec3 inward) {
    // p0, p1 carry only x and z; the heights come from the floor and ceiling lines.
    const Vec3 f0(p0.x, yf, p0.z), f1(p1.x, yf, p1.z), c0(p0.x, yc, p0.z), c1(p1.x, yc, p1.z);
    // Each stretch of wall gives four strips: out over the floor, up the wall from it, down the
    // wall from the ceiling, and out over the ceiling. Those at the ceiling are cut by the gaps
    // just as those at the floor are.
    out.push_back({f0, f1, inward, floor_w});
    out.push_back({f0, f1, Vec3(0, 1, 0), 0.8f * floor_w});
    out.push_back({c0, c1, Vec3(0, -1, 0), ceil_w});
    out.push_back({c0, c1, inward, 0.8f * ceil_w});
  };
  piece(Vec3(lo.x + o, 0, lo.z), Vec3(lo.x + o, 0, hi.z), Vec3(1, 0, 0));
  {
    // The door wall, cut by its gaps.
    float z = lo.z;
    const float x = hi.x - o;
    for (const Vec2& g : gaps_x1) {
      if (g.x > z) piece(Vec3(x, 0, z), Vec3(x, 0, g.x), Vec3(-1, 0, 0));
      // Taking the larger value handles overlapping gaps. On a wall from 0 to 10, gaps (2,3) and
      // (6,7) leave 0 to 2, 3 to 6 and 7 to 10; with (2,5) and (3,4), z stays at 5 after the
      // second.
      z = std::max(z, g.y);
    }
    if (hi.z > z) piece(Vec3(x, 0, z), Vec3(x, 0, hi.z), Vec3(-1, 0, 0));
  }
  piece(Vec3(lo.x, 0, lo.z + o), Vec3(hi.x, 0, lo.z + o), Vec3(0, 0, 1));
  piece(Vec3(lo.x, 0, hi.z - o), Vec3(hi.x, 0, hi.z - o), Vec3(0, 0, -1));
  for (float cx : {lo.x + o, hi.x - o})
    for (float cz : {lo.z + o, hi.z - o}) {
      const Vec3 a(cx, yf, cz), b(cx, yc, cz);
      // Each upright corner gets two strips 0.3 wide, one along either wall; the comparison with
      // the room's middle picks the sign that points into the room.
      out.push_back({a, b, Vec3(cx < (lo.x + hi.x) * 0.5f ? 1.0f : -1.0f, 0, 0), 0.3f});
      out.push_back({a, b, Vec3(0, 0, cz < (lo.z + hi.z) * 0.5f ? 1.0f : -1.0f), 0.3f});
    }
  return out;
}

// --- pipes, repeats, bars, signs ----------------------------------------------------------------

eng::MeshInstance3D* Dunya::boru(eng::Node* parent, const Vec3& a, const Vec3& b, float r, MaterialPtr mat, int segs) {
  if (!parent) return nullptr;
  const Vec3 d = b - a;
  const float len = glm::length(d);
  // Two equal points still give a valid, tiny cylinder standing upright, because both the length
  // and the direction have a fallback.
  auto cyl = eng::cylinder_mesh(r, r, std::max(len, 1e-4f), segs);
  auto* mi = parent->make_child<eng::MeshInstance3D>("Boru");
  mi->set_mesh(cyl);
  mi->material_override = std::move(mat);
  mi->set_transform(eng::Transform3D(frame_up(len > 1e-6f ? d : Vec3(0, 1, 0)), (a + b) * 0.5f));
  return mi;
}

// Draws many copies of one mesh through a single node. The node stays at the parent's origin, so
// the transforms are in the parent's space. An empty list gives a node with no instances.
eng::MultiMeshInstance3D* Dunya::coklu(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                       const std::vector<eng::Transform3D>& xforms) {
  if (!parent) return nullptr;
  auto mm = eng::MultiMesh::create();
  mm->mesh = std::move(mesh);
  mm->set_instance_count(static_cast<int>(xforms.size()));
  for (std::size_t i = 0; i < xforms.size(); ++i) mm->set_instance_transform(static_cast<int>(i), xforms[i]);
  auto* mi = parent->make_child<eng::MultiMeshInstance3D>("Coklu");
  mi->multimesh = mm;
  mi->material_override = std::move(mat);
  return mi;
}

// Sets upright bars in a row with flat cross bars over them. `start` is the foot of the first bar,
// and since cylinders are centred, each is raised by half its height. `along` should follow x or
// z: the cross bars are stretched along one of those axes and not turned.
void Dunya::parmaklik(eng::Node* parent, const Vec3& start, const Vec3& along, int count, float spacing, float height,
                      float r, MaterialPtr mat, int cross_bars) {
  if (!parent || count <= 0) return;
  const Vec3 dir = glm::length(along) > 1e-6f ? glm::normalize(along) : Vec3(1, 0, 0);
  auto bar = eng::cylinder_mesh(r, r, height, 8);
  std::vector<eng::Transform3D> xf;
  for (int i = 0; i < count; ++i)
    xf.emplace_back(eng::Basis(1.0f), start + dir * (spacing * i) + Vec3(0, height * 0.5f, 0));
  coklu(parent, bar, mat, xf);
  // The cross bars reach 2r past the outer bars' axes at both ends: 5 bars 0.15 apart with r 0.01
  // give 0.6 + 0.04 = 0.64.
  const float len = spacing * (count - 1) + 4 * r;
  const Vec3 centre = start + dir * (spacing * (count - 1) * 0.5f);
  const bool on_z = std::fabs(dir.z) > 0.5f;
  auto flat = std::make_shared<eng::BoxMesh>();
  flat->set_size(on_z ? Vec3(0.05f, 0.05f, len) : Vec3(len, 0.05f, 0.05f));
  for (int k = 0; k < cross_bars; ++k) {
    // Spreads the cross bars between 12 and 88 percent of the height: two give 0.12 and 0.88,
    // three add 0.5 between them. The max avoids dividing by zero for a single one, which sits at
    // 0.12.
    const float f = 0.12f + 0.76f * k / std::max(1, cross_bars - 1);
    auto* mi = parent->make_child<eng::MeshInstance3D>("Kusak");
    mi->set_mesh(flat);
    mi->material_override = mat;
    mi->set_position(centre + Vec3(0, height * f, 0));
  }
}

Dunya::MaterialPtr Dunya::hazard_mat() {
  if (auto m = cached<eng::Material>("hazard")) return m;
  auto m = eng::StandardMaterial3D::create();
  m->albedo_texture = _tex(std::string(LEKE) + "tehlike.png");
  m->uv1_scale = Vec3(2, 1, 1);
  m->roughness = 0.75f;
  return store<eng::Material>("hazard", m);
}

eng::Node3D* Dunya::levha(eng::Node* parent, const std::string& text, const Vec3& pos, float yaw, Vec2 size,
                          MaterialPtr bg, const Color& fg, int font_size, bool stripes) {
  if (!parent) return nullptr;
  auto* root = parent->make_child<eng::Node3D>("Levha");
  root->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0, yaw, 0)), pos));
  auto plate = std::make_shared<eng::BoxMesh>();
  // The plate's front face lies at z = 0.01; the stripes at 0.0115 and the text at 0.012 stand
  // just before it, in that order, so they do not flicker against each other.
  plate->set_size(Vec3(size.x, size.y, 0.02f));
  auto* p = root->make_child<eng::MeshInstance3D>("Plaka");
  p->set_mesh(plate);
  p->material_override = std::move(bg);
  if (stripes) {
    auto band = std::make_shared<eng::QuadMesh>();
    band->set_size(Vec2(size.x, 0.18f * size.y));
    for (float s : {1.0f, -1.0f}) {
      auto* b = root->make_child<eng::MeshInstance3D>("Serit");
      b->set_mesh(band);
      b->material_override = hazard_mat();
      // A band is 0.18 of the height and centred at 0.41 of it, so it covers 0.32 to 0.50 and ends
      // flush with the plate's edge.
      b->set_position(Vec3(0, s * 0.41f * size.y, 0.0115f));
    }
  }
  constexpr float kPixel = 0.0018f;
  auto* l = yazi(root, text, STENCIL_FONT, font_size, kPixel, fg, Vec3(0, 0, 0.012f));
  l->autowrap = true;
  // The wrapping width is counted in font pixels: a plate 0.9 wide gives 0.828 / 0.0018 = 460
  // pixels, leaving a margin of 4 percent on either side.
  l->width = 0.92f * size.x / kPixel;
  l->horizontal_alignment = eng::HorizontalAlignment::CENTER;
  return root;
}

// The parent must not be null, as it is used without a check.
eng::Label3D* Dunya::yazi(eng::Node* parent, const std::string& text, const std::string& font, int font_size,
                          float pixel, const eng::Color& color, const Vec3& pos) {
  auto* l = parent->make_child<eng::Label3D>("Yazi");
  l->text = text;
  l->font = font;
  l->font_size = font_size;
  l->pixel_size = pixel;
  l->modulate = color;
  l->outline_size = 0;
  l->set_position(pos);
  return l;
}

// --- merging and hiding -------------------------------------------------------------------------

bool Dunya::_transparent(const MaterialPtr& m) {
  if (!m) return false;
  if (dynamic_cast<eng::ShaderMaterial*>(m.get())) return true;
  if (auto* sm = dynamic_cast<eng::StandardMaterial3D*>(m.get())) return sm->transparency != eng::Transparency::DISABLED;
  return false;
}

namespace {

// FNV-1a over a stream's bytes.
template <class T>
std::uint64_t mix(std::uint64_t h, const std::vector<T>& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  for (std::size_t i = 0, n = v.size() * sizeof(T); i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  // The length goes in last, so moving elements from one stream to the next changes the hash even
  // when the bytes in a row are the same.
  return (h ^ v.size()) * 1099511628211ull;
}

// Settles whether a hash match is a real one. Bones and custom channels are not compared, because
// birlestir takes no surface that has them.
bool same_arrays(const eng::SurfaceArrays& a, const eng::SurfaceArrays& b) {
  return a.primitive == b.primitive && a.positions == b.positions && a.normals == b.normals &&
         a.tangents == b.tangents && a.colors == b.colors && a.uv == b.uv && a.uv2 == b.uv2 && a.indices == b.indices;
}

}  // namespace

// Returns an existing mesh with the same content, or makes one, so rooms merged from identical
// parts share geometry. Only weak references are kept, so a mesh is freed with its last user. Null
// means the surface could not be added.
std::shared_ptr<eng::Mesh> Dunya::_ortak_mesh(eng::SurfaceArrays arrays, bool lods) {
  // The detail-level flag is not compared by same_arrays, so it has to be in the seed. Equal
  // streams hashed from different seeds end in different values, which keeps the two variants in
  // separate lists.
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(lods);
  h = mix(h, arrays.positions);
  h = mix(h, arrays.normals);
  h = mix(h, arrays.tangents);
  h = mix(h, arrays.colors);
  h = mix(h, arrays.uv);
  h = mix(h, arrays.uv2);
  h = mix(h, arrays.indices);
  auto& list = _ortak_meshler[h];
  std::erase_if(list, [](const std::weak_ptr<eng::Mesh>& w) { return w.expired(); });
  for (const auto& w : list)
    if (auto m = w.lock(); m && same_arrays(m->surface_get_arrays(0), arrays)) return m;
  auto mesh = eng::ArrayMesh::create();
  if (mesh->add_surface(std::move(arrays), nullptr, lods) < 0) return nullptr;
  list.push_back(mesh);
  return mesh;
}

// Replaces static meshes under root that agree in material and drawing settings by one merged node
// per group. It gathers surfaces into groups, drops groups not worth merging, builds the merged
// nodes, and removes the old ones last. Without `whole`, only childless one-surface nodes with a
// material override are taken; with it, loaded models and nodes carrying plain colliders are too.
// Nodes in `skip`, and what lies under them, stay untouched.
void Dunya::birlestir(eng::Node* root, const std::vector<eng::Node*>& skip, bool whole, float span) {
  if (!root || !birlestirme) return;
  std::set<const eng::Node*> held(skip.begin(), skip.end());
  // A root can name nodes it still needs to reach by pointer; these are kept as if they were in
  // `skip`.
  if (auto* t = dynamic_cast<const Tutan*>(root))
    for (eng::Node* n : t->_tutulan()) held.insert(n);
  auto is_held = [&](const eng::Node* n) { return held.count(n) > 0; };
  // In a room seen through its openings, what lies wholly inside stays apart from the shell, so
  // the room can still be left out when its openings do not show it.
  const auto* room = dynamic_cast<const eng::PortalRoom*>(root);

  // A prop loaded from a model file is a plain grouping of mesh nodes of its own kind; one with
  // a skin is posed by bones and stays as it is.
  auto static_mesh = [whole](const eng::Node* n) -> const eng::MeshInstance3D* {
    // The exact type is asked for, not a base class: a derived node such as Takip has behaviour of
    // its own that would be lost in a merged mesh.
    if (typeid(*n) == typeid(eng::MeshInstance3D)) return static_cast<const eng::MeshInstance3D*>(n);
    if (whole && typeid(*n) == typeid(eng::ImportedMeshInstance3D)) {
      const auto* im = static_cast<const eng::ImportedMeshInstance3D*>(n);
      if (!im->get_skin()) return im;
    }
    return nullptr;
  };
  // A collider under a mesh node is a body with shapes only; it needs no visual of its own, so
  // it moves up to the root where it stands and the mesh is free to merge.
  auto plain_collider = [](const eng::Node* n) {
    // A body in a group may be looked up through it, so its mesh is left alone.
    if (typeid(*n) != typeid(eng::StaticBody3D) || !n->get_groups().empty()) return false;
    for (const eng::Node* c : n->get_children())
      if (typeid(*c) != typeid(eng::CollisionShape3D)) return false;
    return true;
  };

  struct Member {
    eng::MeshInstance3D* node;
    int surface;
    eng::Transform3D xf;  // relative to root
  };
  struct Group {
    std::vector<Member> members;
    MaterialPtr material;
    bool lods = false;
  };
  std::map<std::string, Group> groups;
  // The map sorts by keys that begin with an address, which differs from run to run, so its order
  // cannot be used for building.
  std::vector<std::string> order;  // groups in the order met, so the result is stable
  std::map<eng::MeshInstance3D*, int> surfaces_left;  // a node goes once all its surfaces merged
  std::vector<eng::Node*> stack;
  for (eng::Node* c : root->get_children()) stack.push_back(c);
  // A held node, or any node that is not a plain grouping node, closes its branch: nothing
  // below it is merged. So does a grouping node holding a node that is not in space (an
  // animation player may move what is under it).
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (is_held(n)) continue;
    if (typeid(*n) == typeid(eng::Node3D)) {
      auto* n3 = static_cast<eng::Node3D*>(n);
      // A hidden node may be shown later, and a grouped one may be switched by apply_quality; once
      // merged, neither could be handled on its own.
      if (!n3->is_visible() || !n->get_groups().empty()) continue;
      const auto& kids = n->get_children();
      if (whole && std::any_of(kids.begin(), kids.end(), [](eng::Node* c) { return !dynamic_cast<eng::Node3D*>(c); }))
        continue;
      for (eng::Node* c : kids) stack.push_back(c);
      continue;
    }
    const eng::MeshInstance3D* cmi = static_mesh(n);
    if (!cmi) continue;
    auto* mi = const_cast<eng::MeshInstance3D*>(cmi);
    const auto& mesh = mi->get_mesh();
    // These settings belong to the single node and are not carried over to the merged one, so a
    // node using them is left out.
    if (!mesh || !mi->is_visible() || !n->get_groups().empty() || mi->material_overlay || mi->transparency > 0 ||
        mi->extra_cull_margin > 0)
      continue;
    if (!whole && !mi->material_override) continue;
    const auto& kids = n->get_children();
    if (whole ? !std::all_of(kids.begin(), kids.end(), plain_collider) : !kids.empty()) continue;
    const int count = mesh->get_surface_count();
    if (count < 1 || (!whole && count != 1)) continue;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
      // One unsuitable surface rules out the whole node. Transparent surfaces need sorting by
      // distance node by node, and bones or custom channels are not part of the comparison in
      // _ortak_mesh.
      const eng::SurfaceArrays& a = mesh->surface_get_arrays(i);
      const MaterialPtr m = mi->get_active_material(i);
      ok = m && !_transparent(m) && a.primitive == eng::PrimitiveType::TRIANGLES && a.bones.empty() &&
           a.custom0.empty() && a.custom1.empty() && !a.positions.empty();
    }
    if (!ok) continue;
    // The placement relative to root through plain grouping nodes only.
    eng::Transform3D xf = mi->get_transform();
    // The cast holds because the search went down only through plain Node3D nodes. Root's own
    // transform is left out, as the merged node becomes its child and inherits it.
    for (eng::Node* p = n->get_parent(); p != root; p = p->get_parent()) xf = static_cast<eng::Node3D*>(p)->get_transform() * xf;
    for (int i = 0; i < count; ++i) {
      const eng::Surface& s = mesh->surface(i);
      const eng::SurfaceArrays& a = s.arrays;
      const MaterialPtr m = mi->get_active_material(i);
      const eng::AABB box = s.aabb.transformed(xf);
      const bool inside = room && room->inner.has_point(box.position) && room->inner.has_point(box.end());
      const bool lods = !s.lods.empty();
      // Long rooms merge square by square: a draw takes only so many lights and decals, and a
      // mesh the length of the corridor would be reached by more than it can take.
      std::string area;
      if (span > 0) {
        const Vec3 c = box.get_center();
        // floor keeps squares equal on both sides of zero: with a span of 8, a centre at x = -1
        // falls in square -1 and one at 9 in square 1. Plain truncation would put -1 and 1 in the
        // same square. A surface goes by its centre, so it may reach over the border.
        area = "@" + std::to_string(static_cast<int>(std::floor(c.x / span))) + "," +
               std::to_string(static_cast<int>(std::floor(c.z / span)));
      }
      // Only surfaces with the same set of streams may meet, since a merged stream must have one
      // entry for each vertex.
      const std::string mask = std::string(a.normals.empty() ? "0" : "1") + (a.tangents.empty() ? "0" : "1") +
                               (a.colors.empty() ? "0" : "1") + (a.uv.empty() ? "0" : "1") + (a.uv2.empty() ? "0" : "1") +
                               (a.indices.empty() ? "0" : "1") + (inside ? "i" : "o") + (lods ? "l" : "-");
      // Holds everything the merged node can have only one value of. The material's address is
      // reliable here because the group keeps the material alive.
      const std::string key = identity(m.get()) + "/" + std::to_string(static_cast<int>(mi->cast_shadow)) + "/" +
                              std::to_string(mi->get_layer_mask()) + "/" + mask + "/" + n2(mi->visibility_range_end) +
                              "/" + n2(mi->visibility_range_end_margin) + "/" + n2(mi->lod_bias) + area;
      if (!groups.count(key)) order.push_back(key);
      Group& g = groups[key];
      g.members.push_back({mi, i, xf});
      g.material = m;
      g.lods = lods;
    }
    // Counts the surfaces still to be merged; -1 marks a node that has to stay.
    surfaces_left[mi] = count;
  }
  // A group of one surface of a one-surface node is that node already.
  auto worth = [&](const Group& g) {
    return g.members.size() >= 2 || g.members.front().node->get_mesh()->get_surface_count() > 1;
  };
  // A node with several surfaces merges only when every one of them can go.
  for (const std::string& key : order) {
    const Group& g = groups[key];
    if (!worth(g))
      for (const Member& m : g.members) surfaces_left[m.node] = -1;
  }
  std::vector<eng::MeshInstance3D*> done;
  for (const std::string& key : order) {
    Group& g = groups[key];
    std::erase_if(g.members, [&](const Member& m) { return surfaces_left[m.node] < 0; });
    if (g.members.empty() || !worth(g)) continue;
    std::vector<eng::MeshPart> parts;
    for (const Member& m : g.members) parts.push_back({&m.node->get_mesh()->surface_get_arrays(m.surface), m.xf});
    eng::SurfaceArrays merged = eng::merge_surfaces(parts);
    merged.primitive = eng::PrimitiveType::TRIANGLES;
    const std::size_t nv = merged.positions.size();
    // A stream that does not match the vertex count is dropped whole, because the mesh could not
    // be indexed with it.
    if (merged.normals.size() != nv) merged.normals.clear();
    if (merged.tangents.size() != nv) merged.tangents.clear();
    if (merged.colors.size() != nv) merged.colors.clear();
    if (merged.uv.size() != nv) merged.uv.clear();
    if (merged.uv2.size() != nv) merged.uv2.clear();
    // Detailed model surfaces keep detail levels of their own, made for the merged whole.
    std::shared_ptr<eng::Mesh> mesh = _ortak_mesh(std::move(merged), g.lods);
    if (!mesh) {
      for (const Member& m : g.members) surfaces_left[m.node] = -1;
      continue;
    }
    // The first member can speak for all, because these settings are part of the group key.
    const eng::MeshInstance3D* first = g.members.front().node;
    auto out = std::make_unique<eng::MeshInstance3D>("Birlesik");
    out->set_mesh(mesh);
    out->material_override = g.material;
    out->cast_shadow = first->cast_shadow;
    out->set_layer_mask(first->get_layer_mask());
    out->visibility_range_end = first->visibility_range_end;
    out->visibility_range_end_margin = first->visibility_range_end_margin;
    out->lod_bias = first->lod_bias;
    root->add_child(std::move(out));
    for (const Member& m : g.members)
      if (--surfaces_left[m.node] == 0) done.push_back(m.node);
  }
  for (eng::MeshInstance3D* mi : done) {
    // Its colliders stay where they stood, under the root.
    eng::Transform3D xf = mi->get_transform();
    for (eng::Node* p = mi->get_parent(); p != root; p = p->get_parent()) xf = static_cast<eng::Node3D*>(p)->get_transform() * xf;
    // Works on a copy of the list, since reparenting takes children out of the original while it
    // is being gone through.
    std::vector<eng::Node*> kids = mi->get_children();
    for (eng::Node* c : kids) {
      auto* body = static_cast<eng::Node3D*>(c);
      // The body's place relative to root, worked out before the move, so the collider stays where
      // it was although its parent changes.
      const eng::Transform3D local = xf * body->get_transform();
      body->reparent(root);
      body->set_transform(local);
    }
    if (eng::Node* parent = mi->get_parent()) parent->remove_child(mi);  // the returned owner frees it here
  }
}

// Gives drawable nodes under root a viewing distance with a margin of 1. A node that already has a
// range above zero keeps it, so finer limits set beforehand survive and a second call changes
// nothing. birlestir has the range in its group key and copies it, so nodes limited before merging
// stay limited afterwards.
void Dunya::uzakta_gizle(eng::Node* root, float dist) {
  if (!root) return;
  walk(root, [dist](eng::Node* n) {
    auto* g = dynamic_cast<eng::GeometryInstance3D*>(n);
    if (!g || g->visibility_range_end > 0) return;
    g->visibility_range_end = dist;
    g->visibility_range_end_margin = 1.0f;
  });
}
