// The corridor's larger pieces: the guard booth, the row of closed cell doors and the extras
// (skylights, vents with steam, the junction box, camera LEDs, the ambient-life node, motes).
#include <cmath>
#include <map>
#include <string>

#include "engine/core/math_constants.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"

using eng::Color;
using eng::Vec3;

namespace {
constexpr float kPi = eng::PI<float>;
}  // namespace

// Works only for a mesh of side 1 centred on its origin, such as `_birim_kutu()`: the scale is
// then the full size and `p` the centre. A box 1.16 long at x = 4 spans 3.42 to 4.58.
eng::Transform3D Dunya::_birim(const Vec3& size, const Vec3& p) {
  return eng::Transform3D(eng::basis_from_scale(size), p);
}

// The first call makes the box and later calls return that same object, so changing its size
// anywhere would resize every instanced piece built on it. The cache entry has no source material
// because the mesh is not made from one.
std::shared_ptr<eng::Mesh> Dunya::_birim_kutu() {
  auto it = _cache.find("birim_kutu");
  if (it != _cache.end()) return std::static_pointer_cast<eng::Mesh>(it->second.value);
  auto b = std::make_shared<eng::BoxMesh>();
  b->set_size(Vec3(1.0f));
  _cache["birim_kutu"] = {b, nullptr};
  return b;
}

// Builds the booth into the corner between x1 and zmax: just the sides at `bx` and `bz` get
// panels, glass and solids. Without `w` or `root` the record comes back empty, which the
// corridor's ambient-life node tolerates. The corner at x = 3.8 is fixed, so x1 must lie well
// beyond it; with x1 = 5.6 the booth is 1.8 wide, centred on x = 4.7.
Dunya::Kulube Dunya::kulube(Main* w, eng::Node* root, float x1, float zmax) {
  Kulube rec;
  if (!w || !root) return rec;
  const float bx = 3.8f, bz = zmax - 2.3f;
  const float mx = (bx + x1) * 0.5f, mz = (bz + zmax) * 0.5f;
  const float wx = x1 - bx, wz = zmax - bz;
  // A key missing from `mats` yields a null material instead of the exception a bare `at` would
  // throw.
  auto m = [w](const char* k) { return w->mats.count(k) ? w->mats.at(k) : nullptr; };

  // Each centre height is half the panel's height, so the panels stand on the floor and end at
  // 1.05. The rails cover 1.05 to 1.11, and the glass starts at 1.1, its lower edge sunk into them
  // so that no slit shows.
  w->box({wx, 1.05f, 0.08f}, {mx, 0.525f, bz}, m("metal_plate"), false, root);
  w->box({0.08f, 1.05f, wz}, {bx, 0.525f, mz}, m("metal_plate"), false, root);
  w->box({wx, 0.06f, 0.12f}, {mx, 1.08f, bz}, m("metal_dark"), false, root);
  w->box({0.12f, 0.06f, wz}, {bx, 1.08f, mz}, m("metal_dark"), false, root);

  w->box({wx, 1.2f, 0.02f}, {mx, 1.7f, bz}, m("glass"), false, root);
  w->box({0.02f, 1.2f, wz - 0.9f}, {bx, 1.7f, mz + 0.45f}, m("glass"), false, root);

  for (const eng::Vec2& p : {eng::Vec2(bx, bz), eng::Vec2(x1 - 0.03f, bz), eng::Vec2(bx, zmax - 0.9f),
                             eng::Vec2(bx, zmax - 0.03f)})
    w->box({0.07f, 2.35f, 0.07f}, {p.x, 1.175f, p.y}, m("metal_dark"), false, root);
  // The roof spans 2.32 to 2.44 and so swallows the last 3 cm of the 2.35 high posts.
  w->box({wx + 0.1f, 0.12f, wz + 0.1f}, {mx, 2.38f, mz}, m("metal_dark"), false, root);

  w->box({0.05f, 2.25f, 0.86f}, {bx, 1.125f, zmax - 0.47f}, m("door"), false, root);

  // One solid per side covers its full length, the door's stretch included, from the floor to 2.4.
  w->solid({wx, 2.4f, 0.1f}, {mx, 1.2f, bz}, 0.0f, root);
  w->solid({0.1f, 2.4f, wz}, {bx, 1.2f, mz}, 0.0f, root);

  // The top's upper face is at 0.82 + 0.025 = 0.845, the height the television is placed at and
  // just under the lowest sheet of paper. Moving the desk means moving those too.
  w->box({wx - 0.15f, 0.05f, 0.62f}, {mx, 0.82f, zmax - 0.36f}, m("metal_plate"), false, root);
  w->box({wx - 0.15f, 0.78f, 0.04f}, {mx, 0.4f, zmax - 0.66f}, m("metal_dark"), false, root);
  eng::Node3D* tv = w->model("television_02", {mx + 0.2f, 0.845f, zmax - 0.32f}, kPi, 0.55f, NAN, root);
  w->model("metal_stool_01", {mx, 0.0f, zmax - 1.05f}, 0.0f, 1.0f, NAN, root);

  // The picture sits just in front of the set's screen side, towards the stool.
  auto* root3 = dynamic_cast<eng::Node3D*>(root);
  // The screen quad becomes a child of `root` and is placed straight from these bounds, so they
  // have to be in root's space.
  const eng::AABB tb = w->_bounds(tv, root3);
  // Nearly black albedo leaves the picture to the emission and its noise texture. `Canlilik`
  // animates this same object, shifting its UV offset and setting its emission to 1.1 times a
  // random factor, so the 1.1 here is matched there.
  auto screen = std::static_pointer_cast<eng::StandardMaterial3D>(w->_glow(Color::html("#9fc4ff"), 1.1f));
  screen->albedo_color = Color(0.02f, 0.02f, 0.03f);
  screen->emission_texture = w->_noise_tex(Color(0.45f, 0.5f, 0.5f), Color(1, 1, 1), 0.25f, 9);
  // The picture is centred 8 % of the set's height above the middle of its bounds and sized as a
  // share of them, so it follows the model's scale.
  const Vec3 c = tb.get_center() + Vec3(0, 0.08f * tb.size.y, 0);
  {
    auto q = std::make_shared<eng::QuadMesh>();
    q->set_size(eng::Vec2(0.74f * tb.size.x, 0.55f * tb.size.y));
    auto* mi = root->make_child<eng::MeshInstance3D>("Ekran");
    mi->set_mesh(q);
    mi->material_override = screen;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    // A quad faces +z; turned by pi it faces -z.
    mi->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0, kPi, 0)), Vec3(c.x, c.y, tb.position.z - 0.004f)));
  }
  rec.ekran = screen;

  auto paper = w->_flat(Color::html("#d8d0bc"), 0.9f);
  // Each sheet lies 2 mm higher than the one before and is turned by -0.2, 0 and 0.2 radians, so
  // the overlapping top faces are not in one plane and do not flicker against each other.
  for (int i = 0; i < 3; ++i) {
    auto* p = w->box({0.21f, 0.004f, 0.29f}, {mx - 0.45f + 0.07f * i, 0.848f + 0.002f * i, zmax - 0.4f}, paper, false,
                     root);
    p->set_rotation(Vec3(0, 0.2f * i - 0.2f, 0));
  }

  auto* lamp = root->make_child<eng::OmniLight3D>("KulubeLambasi");
  lamp->light_color = Color::html("#ffb867");
  lamp->light_energy = 1.4f;
  lamp->omni_range = 3.2f;
  lamp->set_position({mx, 2.1f, mz});
  // The same value as `light_energy` above, kept apart from it because the lamp can be picked for
  // a flicker; change both together.
  lamp->set_meta("taban", 1.4);
  auto* sl = root->make_child<eng::OmniLight3D>("EkranIsigi");
  sl->light_color = Color::html("#8fb6ff");
  // Just a starting value: the TV step in `Canlilik::_adim` overwrites it with 0.5 times the
  // picture's factor, so a lasting change has to be made there as well.
  sl->light_energy = 0.5f;
  sl->omni_range = 1.6f;
  sl->set_position({mx + 0.2f, 1.15f, zmax - 0.75f});
  {
    auto bulb = eng::sphere_mesh(0.05f, 0.1f);
    auto* b = root->make_child<eng::MeshInstance3D>("Ampul");
    b->set_mesh(bulb);
    b->material_override = w->_glow(Color::html("#ffd08a"), 5.0f);
    b->cast_shadow = eng::ShadowCasting::OFF;
    b->set_position({mx, 2.26f, mz});
  }
  halo(root, {mx, 2.22f, mz}, Color::html("#ffb867"), 0.7f, 0.45f);

  levha(root, "GARDİYAN", {mx, 2.62f, bz - 0.01f}, kPi, {1.2f, 0.26f}, m("stripe"), Color::html("#e9d9b0"), 100);
  // The panel behind is 0.08 thick, its face at bz - 0.04, so this sign hangs 1 cm in front of it.
  levha(root, "YAKLAŞMA", {mx, 0.6f, bz - 0.05f}, kPi, {1.0f, 0.4f}, w->_flat(Color::html("#c9a227"), 0.6f, 0.2f),
        Color::html("#141414"), 80, true);

  rec.isik = sl;
  rec.lamba = lamp;
  return rec;
}

// Collects the box pieces of all doors as transforms first and then makes one instanced node per
// group, so more doors add instances, not nodes; only the number label is a node per door. An
// empty list builds nothing.
void Dunya::sahte_kapilar(Main* w, const std::vector<SahteKapi>& list, eng::Node* parent) {
  if (!w || !parent) return;
  auto dark = w->mats.count("metal_dark") ? w->mats.at("metal_dark") : nullptr;
  auto door = w->mats.count("door") ? w->mats.at("door") : nullptr;
  auto plate = w->mats.count("stripe") ? w->mats.at("stripe") : nullptr;
  const Color amber = Color::html("#ffb45a");
  auto dim = w->_glow(amber, 0.35f), lit = w->_glow(amber, 1.6f), crack = w->_glow(amber, 3.0f);

  // Sizes and offsets are in the door's own frame, with x pointing out of the wall. An offset of
  // half the depth makes a piece touch the wall: the frame posts, 0.14 deep at 0.07, run from 0 to
  // 0.14.
  struct Piece {
    int kind;  // 0 frame or dark, 1 door, 2 plate
    Vec3 size;  // depth, height, width
    std::vector<Vec3> at;  // out of the wall, up, along the wall
  };
  // The leaf ends at 0.5 to either side and the posts begin at 0.56 - 0.05 = 0.51, which leaves a
  // 1 cm gap. The lintel's 1.22 reaches exactly to the posts' outer faces at 0.61.
  static const Piece pieces[] = {
      {0, {0.14f, 2.32f, 0.1f}, {{0.07f, 1.16f, -0.56f}, {0.07f, 1.16f, 0.56f}}},
      {0, {0.14f, 0.1f, 1.22f}, {{0.07f, 2.32f, 0.0f}}},
      {1, {0.08f, 2.2f, 1.0f}, {{0.05f, 1.1f, 0.0f}}},
      {0, {0.1f, 0.05f, 1.0f}, {{0.06f, 0.25f, 0.0f}, {0.06f, 1.25f, 0.0f}}},
      {0, {0.1f, 0.32f, 0.03f}, {{0.06f, 1.66f, -0.22f}, {0.06f, 1.66f, 0.22f}}},
      {0, {0.1f, 0.03f, 0.47f}, {{0.06f, 1.835f, 0.0f}, {0.06f, 1.485f, 0.0f}}},
      {0, {0.12f, 0.32f, 0.022f}, {{0.07f, 1.66f, -0.1f}, {0.07f, 1.66f, 0.0f}, {0.07f, 1.66f, 0.1f}}},
      {0, {0.04f, 0.09f, 0.36f}, {{0.1f, 1.0f, 0.0f}}},
      {0, {0.06f, 0.05f, 0.14f}, {{0.12f, 1.1f, 0.38f}}},
      {0, {0.05f, 0.16f, 0.05f}, {{0.09f, 0.45f, -0.48f}, {0.09f, 1.8f, -0.48f}}},
      {2, {0.02f, 0.22f, 0.4f}, {{0.012f, 2.66f, 0.0f}}},
  };
  // Gathered by kind and size; the map's order keeps the draws the same from run to run.
  std::map<std::string, std::pair<std::shared_ptr<eng::Material>, std::vector<eng::Transform3D>>> groups;
  // The last material given for a key wins for the whole group, so a key must stand for a single
  // material.
  auto add = [&](const std::string& key, const std::shared_ptr<eng::Material>& mat, const eng::Transform3D& xf) {
    auto& g = groups[key];
    g.first = mat;
    g.second.push_back(xf);
  };
  for (const SahteKapi& r : list) {
    // Side -1 is a half turn, not a mirror, so it flips the direction along the wall too. For a
    // door at x = 5.6, z = 10 the handle's offset (0.12, 1.1, 0.38) lands at (5.48, 1.1, 9.62).
    const eng::Basis frame = eng::basis_from_euler(Vec3(0, r.side > 0 ? 0.0f : kPi, 0));
    const Vec3 origin(r.x, 0, r.z);
    // The scale acts before the turn, so depth, height and width stay on the door's own axes; the
    // offset is turned but not scaled.
    auto place = [&](const Vec3& size, const Vec3& off) {
      return eng::Transform3D(frame * eng::basis_from_scale(size), origin + frame * Vec3(off.x, off.y, off.z));
    };
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
      const Piece& p = pieces[i];
      const auto mat = p.kind == 1 ? door : p.kind == 2 ? plate : dark;
      // Adding 10 keeps the number at two digits, p10 to p20 for the eleven pieces, so the map's
      // text order equals the table's order.
      for (const Vec3& off : p.at) add("p" + std::to_string(10 + i), mat, place(p.size, off));
    }
    add(r.leak ? "w_lit" : "w_dim", r.leak ? lit : dim, place({0.02f, 0.32f, 0.42f}, {0.03f, 1.66f, 0.0f}));
    // The strip covers 0.4875 to 0.5125 along the wall, so it fills the gap between leaf and post
    // on the handle's side and hides its edges inside both.
    if (r.leak) add("x_crack", crack, place({0.02f, 2.1f, 0.025f}, {0.05f, 1.05f, 0.5f}));

    auto* l = parent->make_child<eng::Label3D>("KapiNo");
    l->text = std::to_string(r.number);
    l->font = STENCIL_FONT;
    l->font_size = 96;
    l->pixel_size = 0.0016f;
    l->modulate = Color::html("#e6d8b4");
    l->outline_size = 0;
    // Text faces +z, and a quarter turn times the side brings it to +x or -x. `side` therefore has
    // to be exactly 1 or -1, though the door's frame looks at its sign alone. The label floats 3
    // mm in front of the plate, whose face is at 0.022.
    l->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0, kPi * 0.5f * static_cast<float>(r.side), 0)),
                                      origin + frame * Vec3(0.025f, 2.66f, 0.0f)));
  }
  for (auto& [key, g] : groups) {
    auto* mm = coklu(parent, _birim_kutu(), g.first, g.second);
    mm->set_name("Kapilar_" + key);
    // The first letter of the key marks the glowing groups, which must not cast shadows; a new
    // glowing piece needs a key starting with w or x.
    if (key[0] == 'w' || key[0] == 'x') mm->cast_shadow = eng::ShadowCasting::OFF;
  }
}

// `kul` should come from `kulube`, so that the TV and booth lamp are animated as well. The
// returned node belongs to `root`, and the pointer is good only as long as it lives there.
Dunya::Canlilik* Dunya::koridor_ekleri(Main* w, eng::Node* root, float x0, float x1, float h,
                                       const std::vector<eng::Light3D*>& lambalar, const Kulube& kul,
                                       const std::vector<eng::Node3D*>& kameralar,
                                       const std::vector<Vec3>& birikintiler) {
  if (!w || !root) return nullptr;
  const float cx = (x0 + x1) * 0.5f;
  auto dark = w->mats.count("metal_dark") ? w->mats.at("metal_dark") : nullptr;
  // Gathers the dark boxes of skylights, vents and junction box for a single instanced node;
  // whatever is pushed after that node is made does not appear.
  std::vector<eng::Transform3D> koyu;

  // 1. Skylights with their moonlight.
  std::vector<eng::Transform3D> panes;
  for (float z : {-16.6f, -3.3f, 9.9f}) {
    panes.push_back(_birim({1.0f, 0.02f, 0.62f}, {cx, h - 0.012f, z}));
    for (float s : {-1.0f, 1.0f}) {
      koyu.push_back(_birim({1.16f, 0.06f, 0.08f}, {cx, h - 0.032f, z + 0.35f * s}));
      koyu.push_back(_birim({0.08f, 0.06f, 0.78f}, {cx + 0.54f * s, h - 0.032f, z}));
    }
    for (int i = 0; i < 6; ++i) koyu.push_back(_birim({0.025f, 0.035f, 0.66f}, {cx - 0.4f + 0.16f * i, h - 0.047f, z}));
    // No light is passed, so the shaft keeps its strength on its own. The moonlight below is
    // shifted towards +x and +z, the way the shaft slants.
    huzme(root, {cx, h - 0.05f, z}, 3.4f, 0.42f, 0.95f, Color::html("#6f8fc4"), 0.12f, nullptr, Vec3(0.22f, -1.0f, 0.12f));
    auto* moon = root->make_child<eng::OmniLight3D>("AyIsigi");
    moon->light_color = Color::html("#7d9cd4");
    moon->light_energy = 0.9f;
    moon->omni_range = 3.6f;
    moon->omni_attenuation = 1.4f;
    moon->light_specular = 0.25f;
    moon->set_position({cx + 0.2f, h - 0.7f, z + 0.1f});
    // The group puts this light under the quality tier; the panes and the shaft are not added to
    // it here.
    moon->add_to_group(YUKSEK);
  }
  auto* sky = coklu(root, _birim_kutu(), w->_glow(Color::html("#4a6c9e"), 1.8f), panes);
  sky->set_name("Tavanpenceresi");
  sky->cast_shadow = eng::ShadowCasting::OFF;

  // 2. Ceiling vents breathing steam.
  for (float z : {-11.2f, 17.6f}) {
    const Vec3 p(x0 + 0.75f, h - 0.01f, z);
    koyu.push_back(_birim({0.56f, 0.03f, 0.4f}, p));
    for (int i = 0; i < 5; ++i) koyu.push_back(_birim({0.5f, 0.05f, 0.03f}, p + Vec3(0, -0.03f, -0.14f + 0.07f * i)));
    // The slats reach down to 0.055 below `p`, so the steam starts 5 mm beneath them instead of
    // inside the metal.
    Efekt::buhar(root, p - Vec3(0, 0.06f, 0), Vec3(0, -1, 0), 0.22f);
  }

  // 3. The junction box and its loose cable.
  const float kz = -5.2f;
  koyu.push_back(_birim({0.12f, 0.3f, 0.26f}, {x0 + 0.06f, h - 0.42f, kz}));
  koyu.push_back(_birim({0.02f, 0.06f, 0.2f}, {x0 + 0.125f, h - 0.3f, kz}));
  const Vec3 c0(x0 + 0.1f, h - 0.56f, kz + 0.05f), c1(x0 + 0.24f, h - 0.82f, kz + 0.12f);
  // The cable's free end is also where `Canlilik` throws its sparks and looks for the nearest lamp
  // to flicker, so moving it moves both. With x0 = 2.2 and h = 3.2 it hangs at (2.52, 2.18,
  // -5.04).
  const Vec3 kablo(x0 + 0.32f, h - 1.02f, kz + 0.16f);
  boru(root, c0, c1, 0.012f, dark, 6);
  boru(root, c1, kablo, 0.012f, dark, 6);
  coklu(root, _birim_kutu(), dark, koyu)->set_name("KoyuParcalar");

  // 4. The cameras' red LEDs.
  auto led = w->_glow(Color::html("#ff2a1a"), 6.0f);
  auto dot = eng::sphere_mesh(0.012f, 0.024f, 6, 3);
  std::vector<eng::Ref<eng::Node3D>> ledler;
  auto* root3 = dynamic_cast<eng::Node3D*>(root);
  for (eng::Node3D* cam : kameralar) {
    if (!cam) continue;
    const eng::AABB b = w->_bounds(cam, root3);
    const Vec3 p(b.get_center().x, b.position.y + 0.02f, b.get_center().z);
    auto* s = root->make_child<eng::MeshInstance3D>("Led");
    s->set_mesh(dot);
    s->material_override = led;
    s->cast_shadow = eng::ShadowCasting::OFF;
    s->set_position(p);
    // Just the halo goes into the list that is shown and hidden; the dot stays visible and merely
    // dims through the shared material.
    ledler.emplace_back(halo(root, p - Vec3(0, 0.01f, 0), Color::html("#ff3020"), 0.22f, 0.7f));
  }

  // 5. The ambient-life node.
  auto life = std::make_unique<Canlilik>();
  life->w = w;
  life->x0 = x0, life->x1 = x1, life->h = h;
  for (eng::Light3D* l : lambalar)
    if (l) life->lambalar.emplace_back(l);
  // The booth lamp joins the corridor lamps, so it can be chosen for flickers too.
  if (kul.lamba) life->lambalar.emplace_back(kul.lamba.get());
  life->ekran_mat = kul.ekran;
  life->ekran_isik = kul.isik;
  life->led_mat = led;
  life->ledler = ledler;
  life->kablo_ucu = kablo;
  // Only x and z are taken from a puddle; the drip starts 2 cm below the height `h`, straight
  // above it.
  for (const Vec3& p : birikintiler) life->damlalar.emplace_back(p.x, h - 0.02f, p.z);
  Canlilik* node = root->add_child(std::move(life));

  // 6. Dust motes in the corridor's air.
  if (auto* e = Efekt::zerreler(root, eng::AABB({x0, 0.0f, -29.0f}, {x1 - x0, h, 58.0f})))
    if (auto* t = dynamic_cast<Efekt::Takipci*>(e->get_parent())) t->ust_y = h;
  return node;
}
