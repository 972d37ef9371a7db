/*
 * Builds the props the modes share, a revolver, a C4 charge and a scorch texture, and passes
 * explosions on to Efekt. The prop builders make a root node under the caller's parent, hang
 * meshes, labels and lights from it through the small builder helpers, and return a plain pointer
 * into that tree. The revolver comes from its model file when that exists and imports, otherwise
 * from primitives; both versions carry a node "tambur" whose z rotation turns the drum. On the
 * model, DrumSpin carries that rotation over to a skeleton bone. Between calls the class keeps its
 * textures in _cache.
 */
#include "scripts/modlar/props.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "engine/anim/model_import.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/render/generated_textures.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"

using eng::Vec3;

namespace {

constexpr float PI = eng::PI<float>;

// A name that merely begins with "357BulletFired" counts, so a numbered copy such as
// "357BulletFired3" is hidden too; the other names in the list must match in full.
bool gizli(std::string_view name) {
  if (name.rfind("357BulletFired", 0) == 0) return true;
  return std::find(Props::REVOLVER_GIZLI.begin(), Props::REVOLVER_GIZLI.end(), name) != Props::REVOLVER_GIZLI.end();
}

// Every mesh of the model casts no shadow; cartridges and the box are hidden.
void tame_meshes(eng::Node* n) {
  if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) {
    g->cast_shadow = eng::ShadowCasting::OFF;
    // This name test sits inside the geometry check, so a plain grouping node with a listed name
    // passes through here untouched; _revolver_model makes a second pass over the model's direct
    // children for those.
    if (gizli(n->get_name()))
      if (auto* v = dynamic_cast<eng::Node3D*>(n)) v->set_visible(false);
  }
  // The walk goes on below hidden nodes as well, so their descendants also stop casting shadows.
  for (eng::Node* c : n->get_children()) tame_meshes(c);
}

// A flat text label in the charge's frame.
eng::Label3D* label(eng::Node* parent, const std::string& name, const std::string& text, int size, float pixel,
                    const eng::Color& col, const Vec3& at, const Vec3& rot) {
  auto* l = parent->make_child<eng::Label3D>(name);
  l->text = text;
  l->font_size = size;
  l->pixel_size = pixel;
  l->modulate = col;
  l->outline_size = 0;
  l->set_position(at);
  l->set_rotation(rot);
  return l;
}

}  // namespace

// --- the drum modifier --------------------------------------------------------------------------

void Props::DrumSpin::_process_modification(eng::Skeleton3D& skel, double) {
  // The reference may be empty or name a node already waiting for deletion; the bone then keeps
  // the pose it has.
  eng::Node3D* d = drum.get();
  if (!d || d->is_queued_for_deletion()) return;
  // The search by name runs on the first pass only. A failed search is remembered as MISSING, so a
  // skeleton without the bone does not cost a search on each pass.
  if (lookup_ == Lookup::NOT_YET) {
    bone_ = skel.find_bone(DRUM_BONE);
    lookup_ = bone_ >= 0 ? Lookup::FOUND : Lookup::MISSING;
  }
  if (lookup_ != Lookup::FOUND || bone_ >= skel.get_bone_count()) return;
  // A quaternion holds rotation alone, so any scale in the rest basis is taken out before the
  // conversion.
  const eng::Quat rest = eng::basis_to_quat(eng::basis_orthonormalized(skel.get_bone_rest(bone_).basis));
  // The pose is built from the rest each pass, not from the current pose, so turns do not pile up:
  // a drum node at 1 radian gives rest plus 1 radian however many passes run. Multiplying on the
  // right makes the turn happen in the bone's own frame.
  skel.set_bone_pose_rotation(bone_, rest * glm::angleAxis(d->get_rotation().z, Vec3(0.0f, 1.0f, 0.0f)));
}

// --- operations ---------------------------------------------------------------------------------

void Props::hazirla() { scorch_texture(); }

eng::Node3D* Props::explosion(eng::Node* world, const Vec3& position, float floor) {
  return Efekt::patlama(world, position, floor);
}

// Tries the cache, then the prepared picture, then the generator, and stores the result under
// "scorch". An empty cache entry counts as a miss. The map has no lock, so calls belong on one
// thread.
std::shared_ptr<eng::Texture> Props::scorch_texture() {
  if (auto it = _cache.find("scorch"); it != _cache.end() && it->second) return it->second;
  std::shared_ptr<eng::Texture> made;
  // The prepared picture is optional: look before loading, so its absence is not a warning.
  if (auto file = eng::paths::resolve(SCORCH_PICTURE); file && eng::paths::file_exists(*file))
    made = Dunya::_tex(SCORCH_PICTURE);
  // made is still empty both when the file is absent and when loading gave nothing, so this one
  // fallback serves both cases.
  if (!made) made = eng::ImageTexture::create(scorch_uret());
  _cache["scorch"] = made;
  return made;
}

// The noise seed is fixed, so each call draws the same picture. Noise is added to the distance
// from the centre before the fade is worked out, which is what makes the rim ragged.
eng::Image Props::scorch_uret() {
  constexpr int kSize = 128;
  eng::FastNoiseLite noise;
  noise.seed = 77;
  noise.frequency = 0.08f;
  noise.fractal_octaves = 2;
  eng::Image img(kSize, kSize, eng::Color(0, 0, 0, 0));
  auto smoothstep = [](float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Distance in units of 64 pixels: 0 at the centre, 1 at the middle of an edge and about 1.41
      // in the corner at (0, 0).
      const float d = std::hypot(x - 64.0f, y - 64.0f) / 64.0f;
      const float e = d + noise.get_noise_2d(static_cast<float>(x), static_cast<float>(y)) * 0.35f;
      // Opacity is 0.92 up to a bent distance of 0.35 and 0 from 0.95 on. Halfway, at 0.65, the
      // smoothstep gives 0.5 and the pixel gets 0.46.
      const float a = std::clamp(1.0f - smoothstep(0.35f, 0.95f, e), 0.0f, 1.0f) * 0.92f;
      img.set_pixel(x, y, eng::Color(0.03f, 0.025f, 0.02f, a));
    }
  return img;
}

// A null parent gives null. A model file that exists but fails to import still ends in the
// primitive revolver, so callers get a gun either way.
eng::Node3D* Props::revolver(eng::Node* parent) {
  if (!parent) return nullptr;
  if (auto file = eng::paths::resolve(REVOLVER_MODEL); file && eng::paths::file_exists(*file))
    if (eng::Node3D* r = _revolver_model(parent)) return r;
  return _revolver_kutu(parent);
}

// Dereferences the resolved model path without testing it, so the caller must have checked that it
// resolves, as revolver() does.
eng::Node3D* Props::_revolver_model(eng::Node* parent) {
  eng::ModelImportOptions opt;
  opt.generate_lods = false;
  std::unique_ptr<eng::Node3D> model = eng::instantiate_model(*eng::paths::resolve(REVOLVER_MODEL), opt);
  // Leaving before the root is made means that a failed import adds nothing to the parent, and the
  // primitive version can then create its own "Altipatar".
  if (!model) return nullptr;
  auto* root = parent->make_child<eng::Node3D>("Altipatar");
  // A quarter turn about y carries the model's +x onto the root's -z, the direction in which the
  // barrel has to point.
  model->set_rotation(Vec3(0.0f, PI / 2.0f, 0.0f));
  model->set_scale(Vec3(REVOLVER_SCALE));
  tame_meshes(model.get());
  // Catches listed direct children that are not geometry themselves, such as group nodes. Hiding
  // the group hides what hangs below it.
  for (eng::Node* c : model->get_children())
    if (std::find(REVOLVER_GIZLI.begin(), REVOLVER_GIZLI.end(), std::string_view(c->get_name())) != REVOLVER_GIZLI.end())
      if (auto* v = dynamic_cast<eng::Node3D*>(c)) v->set_visible(false);
  eng::Node3D* m = root->add_child(std::move(model));
  // An empty node with nothing to draw. It gives callers the same "tambur" handle as the primitive
  // gun, and it exists even when the model has no skeleton to follow it.
  auto* tambur = root->make_child<eng::Node3D>("tambur");
  if (auto* skel = m->find_child_of_type<eng::Skeleton3D>()) {
    auto* spin = skel->make_child<DrumSpin>();
    spin->drum = tambur;
  }
  root->make_child<eng::Node3D>("namlu_agzi")->set_position(MUZZLE);
  return root;
}

eng::Node3D* Props::c4(eng::Node* parent) {
  if (!parent) return nullptr;
  auto* root = parent->make_child<eng::Node3D>("C4");
  auto olive = _mat("#5d5f3c", 0.85f), clay = _mat("#d9d2b8", 0.9f), tape = _mat("#121212", 0.7f);
  const eng::Color ink(0.95f, 0.9f, 0.6f);
  for (float z : {-0.029f, 0.029f}) {
    _box(root, Vec3(0.2f, 0.05f, 0.055f), olive, Vec3(0.0f, 0.0f, z));
    _box(root, Vec3(0.19f, 0.002f, 0.045f), clay, Vec3(0.0f, 0.026f, z));
    // The stencil on the block's outer long face, facing away from the other block.
    const float face = z + (z > 0 ? 1.0f : -1.0f) * 0.0281f;
    // The text floats just off the block: for z = 0.029 it lies at 0.0571, while the block's face
    // is at 0.029 + 0.0275 = 0.0565. The 0.6 mm gap keeps the two from flickering, and the rear
    // label is turned by half a circle to face outward.
    label(root, z > 0 ? "Yazi_on" : "Yazi_arka", "CHARGE DEMOLITION M112\nC-4  1-1/4 LB", 22, 0.0004f, ink,
          Vec3(0.0f, 0.0f, face), Vec3(0.0f, z > 0 ? 0.0f : PI, 0.0f));
  }
  // The bands are larger than what they wrap: 0.122 deep against 0.113 for both blocks together,
  // and 0.028 up from the middle against 0.027 for the top of the clay.
  for (float x : {-0.07f, 0.07f}) _box(root, Vec3(0.022f, 0.056f, 0.122f), tape, Vec3(x, 0.0f, 0.0f));
  // Detonator box, its screen and buttons.
  _box(root, Vec3(0.075f, 0.022f, 0.06f), _mat("#1d1f22", 0.5f, 0.3f), Vec3(-0.01f, 0.036f, 0.0f));
  _box(root, Vec3(0.036f, 0.001f, 0.02f), _mat("#160404", 0.3f), Vec3(-0.016f, 0.0475f, -0.006f));
  // The stack rises in small steps: the box ends at y = 0.047, the screen at 0.048 and the digits
  // lie at 0.049. The turn about x lays the label flat, facing up.
  auto* ekran = label(root, "Ekran", "??:??", 64, 0.00028f, eng::Color(1.0f, 0.18f, 0.1f),
                      Vec3(-0.016f, 0.049f, -0.006f), Vec3(-PI / 2.0f, 0.0f, 0.0f));
  auto grey = _mat("#8a8d92", 0.5f, 0.4f);
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_shared<eng::SphereMesh>();
    s->set_radius(0.0035f);
    s->set_height(0.007f);
    s->set_radial_segments(10);
    s->set_rings(5);
    _mesh(root, s, grey, Vec3(-0.034f + 0.009f * i, 0.048f, 0.016f));
  }
  // The LED: a material of this charge's own, so that blinking one charge leaves the others alone.
  auto led_mat = _mat("#ff2010", 0.4f);
  led_mat->emission_enabled = true;
  led_mat->emission = eng::Color::html("#ff2010");
  led_mat->emission_energy_multiplier = 0.2f;
  auto led_mesh = std::make_shared<eng::SphereMesh>();
  led_mesh->set_radius(0.0045f);
  led_mesh->set_height(0.009f);
  led_mesh->set_radial_segments(12);
  led_mesh->set_rings(6);
  auto* led = _mesh(root, led_mesh, led_mat, Vec3(0.018f, 0.049f, -0.014f));
  led->set_name("Led");
  // Detonator caps and wires.
  auto silver = _mat("#b8bcc2", 0.3f, 0.9f);
  // The turn about z lays the cylinders along x. They reach from 0.0925 to 0.1275, so their inner
  // ends are sunk into the blocks, which end at 0.1.
  for (float z : {-0.029f, 0.029f}) _cyl(root, 0.0035f, 0.035f, silver, Vec3(0.11f, 0.0f, z), Vec3(0.0f, 0.0f, PI / 2.0f), 10);
  const char* wires[] = {"#c81e1e", "#1e4ec8", "#e0c020", "#20a040"};
  // Start points step by 12 mm, end points alternate between the two caps, and the arch grows from
  // 0.025 to 0.043, so the four wires stay apart where they cross.
  for (int i = 0; i < 4; ++i)
    _wire(root, Vec3(0.02f, 0.04f, -0.02f + 0.012f * i), Vec3(0.125f, 0.0f, i % 2 == 0 ? -0.03f : 0.03f),
          0.025f + 0.006f * i, _mat(wires[i], 0.6f));
  auto* light = root->make_child<eng::OmniLight3D>("Isik");
  light->light_color = eng::Color::html("#ff2a10");
  light->omni_range = 1.0f;
  // A gentle fall-off: the light sits a few centimetres over the charge, where the inverse square
  // would burn its own surfaces out to no colour at all.
  light->omni_attenuation = 0.5f;
  // Starts dark; whoever blinks the charge raises the energy through the "light" metadata set
  // below.
  light->light_energy = 0.0f;
  light->set_position(Vec3(0.02f, 0.07f, 0.0f));
  root->set_meta("led", eng::NodeRef(led));
  root->set_meta("light", eng::NodeRef(light));
  root->set_meta("ekran", eng::NodeRef(ekran));
  return root;
}

// --- builders -----------------------------------------------------------------------------------

std::shared_ptr<eng::StandardMaterial3D> Props::_mat(const std::string& html, float roughness, float metallic) {
  // Makes a new material on each call. The charge's LED relies on this: a shared material would
  // make all charges blink together.
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = eng::Color::html(html);
  m->roughness = roughness;
  m->metallic = metallic;
  return m;
}

// The material is set on the instance and not on the mesh, so one mesh can serve several
// instances, as the charge's buttons could, each with its own look.
eng::MeshInstance3D* Props::_mesh(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh,
                                  std::shared_ptr<eng::Material> material, const Vec3& position, const Vec3& rotation) {
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(material);
  mi->set_position(position);
  mi->set_rotation(rotation);
  return mi;
}

eng::MeshInstance3D* Props::_box(eng::Node* parent, const Vec3& size, std::shared_ptr<eng::Material> material,
                                 const Vec3& position, const Vec3& rotation) {
  auto b = std::make_shared<eng::BoxMesh>();
  b->set_size(size);
  return _mesh(parent, b, std::move(material), position, rotation);
}

eng::MeshInstance3D* Props::_cyl(eng::Node* parent, float radius, float height,
                                 std::shared_ptr<eng::Material> material, const Vec3& position, const Vec3& rotation,
                                 int segments) {
  auto c = std::make_shared<eng::CylinderMesh>();
  c->set_top_radius(radius);
  c->set_bottom_radius(radius);
  c->set_height(height);
  c->set_radial_segments(segments);
  c->set_rings(1);
  return _mesh(parent, c, std::move(material), position, rotation);
}

// Lays seven short cylinders along the straight line from a to b, raised by a half sine wave that
// is zero at both ends. The highest joints are the third and fourth: at t = 3/7 the sine is about
// 0.975, so a lift of 0.025 gives roughly 0.024.
void Props::_wire(eng::Node* parent, const Vec3& a, const Vec3& b, float lift, std::shared_ptr<eng::Material> material) {
  constexpr int kSegments = 7;
  Vec3 prev = a;
  for (int s = 1; s <= kSegments; ++s) {
    const float t = static_cast<float>(s) / kSegments;
    const Vec3 p = a + (b - a) * t + Vec3(0.0f, std::sin(t * PI) * lift, 0.0f);
    const Vec3 seg = p - prev;
    const float len = glm::length(seg);
    // A segment without length has no direction and would divide by zero, so it is passed over.
    if (len > 1e-6f) {
      const Vec3 dir = seg / len;
      // The up vector must not run parallel to the direction, so a nearly vertical segment takes x
      // instead of y.
      const Vec3 up = std::abs(dir.y) > 0.95f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
      const Vec3 mid = (prev + p) * 0.5f;
      // The cylinder's axis (its y) along the segment.
      eng::Transform3D xf = eng::Transform3D::looking_at(mid, mid + dir, up);
      // looking_at points -z along the segment; turning by -90 degrees about x brings the
      // cylinder's own y axis onto that -z.
      xf.basis = xf.basis * eng::basis_from_euler(Vec3(-PI / 2.0f, 0.0f, 0.0f));
      // One extra millimetre of length closes the gaps where neighbouring segments meet at an
      // angle. The zero rotation given here is replaced by the full transform on the next line.
      auto* mi = _cyl(parent, 0.0016f, len + 0.001f, material, mid, Vec3(0.0f), 6);
      mi->set_transform(xf);
    }
    prev = p;
  }
}

// Uses the same root name and the same "tambur" child as the model version, so code that looks the
// drum up by name works with both. It has no muzzle marker, and callers must allow for that.
eng::Node3D* Props::_revolver_kutu(eng::Node* parent) {
  auto* root = parent->make_child<eng::Node3D>("Altipatar");
  auto steel = _mat("#2b2e34", 0.28f, 0.92f), dark = _mat("#17191c", 0.35f, 0.85f),
       bright = _mat("#8d939c", 0.2f, 1.0f), wood = _mat("#5a2f1a", 0.55f), brass = _mat("#c9a24a", 0.3f, 1.0f);
  const Vec3 along_z(PI / 2.0f, 0.0f, 0.0f);
  // Frame, barrel and sights.
  _box(root, Vec3(0.03f, 0.05f, 0.075f), steel, Vec3(0.0f, 0.012f, 0.0f));
  _box(root, Vec3(0.03f, 0.016f, 0.06f), steel, Vec3(0.0f, 0.041f, -0.01f));
  _box(root, Vec3(0.028f, 0.03f, 0.02f), steel, Vec3(0.0f, 0.03f, 0.04f), Vec3(-0.2f, 0.0f, 0.0f));
  _cyl(root, 0.0085f, 0.15f, steel, Vec3(0.0f, 0.03f, -0.11f), along_z);
  _box(root, Vec3(0.016f, 0.014f, 0.14f), steel, Vec3(0.0f, 0.018f, -0.105f));
  // The barrel ends at z = -0.185 and this disc reaches -0.188, so the dark bore shows in front of
  // the steel.
  _cyl(root, 0.0045f, 0.004f, dark, Vec3(0.0f, 0.03f, -0.186f), along_z, 12);
  _box(root, Vec3(0.003f, 0.007f, 0.008f), steel, Vec3(0.0f, 0.041f, -0.178f));
  _box(root, Vec3(0.01f, 0.004f, 0.006f), dark, Vec3(0.0f, 0.05f, 0.02f));
  // The drum turns about its own z axis with its chambers, case heads and flutes.
  auto* drum = root->make_child<eng::Node3D>("tambur");
  drum->set_position(Vec3(0.0f, 0.018f, -0.008f));
  _cyl(drum, 0.022f, 0.044f, steel, Vec3(0.0f), along_z, 24);
  // Six chambers 60 degrees apart. They are 2 mm longer than the drum, so they show at both ends,
  // and the brass heads sit at the rear, on the grip side.
  for (int i = 0; i < 6; ++i) {
    const float a = i * 2.0f * PI / 6.0f;
    const Vec3 at(std::cos(a) * 0.013f, std::sin(a) * 0.013f, 0.0f);
    _cyl(drum, 0.0055f, 0.046f, dark, at, along_z, 10);
    _cyl(drum, 0.0045f, 0.002f, brass, at + Vec3(0.0f, 0.0f, 0.023f), along_z, 10);
    // Half a step past the chamber puts each flute between two chambers: the first chamber is at 0
    // degrees, the first flute at 30.
    const float f = a + PI / 6.0f;
    _box(drum, Vec3(0.004f, 0.004f, 0.03f), dark, Vec3(std::cos(f) * 0.021f, std::sin(f) * 0.021f, 0.0f),
         Vec3(0.0f, 0.0f, f));
  }
  _cyl(drum, 0.004f, 0.06f, bright, Vec3(0.0f), along_z, 10);
  // Hammer, trigger guard and trigger.
  auto* horoz = root->make_child<eng::Node3D>("horoz");
  horoz->set_position(Vec3(0.0f, 0.04f, 0.045f));
  _box(horoz, Vec3(0.008f, 0.02f, 0.01f), steel, Vec3(0.0f, 0.006f, 0.0f), Vec3(-0.5f, 0.0f, 0.0f));
  _box(horoz, Vec3(0.012f, 0.004f, 0.01f), dark, Vec3(0.0f, 0.016f, 0.006f), Vec3(-0.5f, 0.0f, 0.0f));
  auto ring = std::make_shared<eng::TorusMesh>();
  ring->set_inner_radius(0.013f);
  ring->set_outer_radius(0.0165f);
  ring->set_rings(24);
  ring->set_ring_segments(8);
  // A torus lies flat by default; the turn about z stands it up in the plane of barrel and grip,
  // and the scale below stretches it along the gun.
  auto* guard = _mesh(root, ring, steel, Vec3(0.0f, -0.022f, 0.006f), Vec3(0.0f, 0.0f, PI / 2.0f));
  guard->set_scale(Vec3(1.0f, 1.0f, 1.15f));
  _box(root, Vec3(0.004f, 0.018f, 0.005f), bright, Vec3(0.0f, -0.018f, 0.004f), Vec3(0.35f, 0.0f, 0.0f));
  // Grip.
  auto* grip = root->make_child<eng::Node3D>("kabza");
  grip->set_position(Vec3(0.0f, -0.012f, 0.058f));
  grip->set_rotation(Vec3(-0.42f, 0.0f, 0.0f));
  _box(grip, Vec3(0.029f, 0.072f, 0.034f), wood, Vec3(0.0f, -0.03f, 0.0f));
  _box(grip, Vec3(0.031f, 0.006f, 0.036f), steel, Vec3(0.0f, -0.068f, 0.0f));
  for (float x : {-0.0152f, 0.0152f}) _cyl(grip, 0.003f, 0.002f, brass, Vec3(x, -0.03f, 0.0f), Vec3(0.0f, 0.0f, PI / 2.0f), 10);
  return root;
}
