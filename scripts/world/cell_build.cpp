// A cell's construction: the room shell, its fixed furniture, the telephone, the lamp, the door,
// the locker and the mirror, then the seeded decoration (which also builds the toilet, the board,
// the computer and the fuse box), then the merge of the static meshes by material.
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/image.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/acilis.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/core/main.h"
#include "scripts/world/mirror.h"
#include "scripts/audio/sfx.h"
#include "scripts/world/telefon.h"

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = eng::PI<float>;

Color hex(const char* h) { return Color::html(h); }

// Narrows a material to the standard type. The result is null when the material is null or of
// another type, so test it before use. It is a borrowed pointer, good for as long as some
// shared_ptr still holds the material.
eng::StandardMaterial3D* std_mat(const std::shared_ptr<eng::Material>& m) {
  return dynamic_cast<eng::StandardMaterial3D*>(m.get());
}

// Adds a box occluder centred at `pos` in the parent's own frame. Given the room it stays put;
// given the door pivot it swings with the door, so what it hides follows the door's angle.
void add_occluder(eng::Node* parent, const Vec3& size, const Vec3& pos) {
  auto* o = parent->make_child<eng::OccluderInstance3D>("Perde");
  o->box_size = size;
  o->set_position(pos);
}

eng::Label3D* label(eng::Node* parent, const std::string& text, const std::string& font, int size, float pixel,
                    const Color& c, const Vec3& pos) {
  return Dunya::yazi(parent, text, font, size, pixel, c, pos);
}

// A cylinder of `sides` with different end radii, standing on its axis (y).
eng::MeshInstance3D* cylinder(eng::Node* parent, const Vec3& pos, float r_top, float r_bottom, float h, int sides,
                              std::shared_ptr<eng::Material> mat) {
  // The mesh call takes the bottom radius first, while this helper takes the top one first.
  // Swapping them back would turn the tapered caps of the mirror lamp upside down.
  auto mesh = eng::cylinder_mesh(r_bottom, r_top, h, sides);
  auto* mi = parent->make_child<eng::MeshInstance3D>("Silindir");
  mi->set_mesh(mesh);
  mi->material_override = std::move(mat);
  mi->set_position(pos);
  return mi;
}

}  // namespace

// True when the relative path both resolves and names an existing file. It lets _build_board
// choose between a picture and a drawn slate before trying to load a texture.
bool cell_picture_shipped(const std::string& rel) {
  auto f = eng::paths::resolve(rel);
  return f && eng::paths::file_exists(*f);
}

// Out of line, so the members' destruction is compiled here, with the engine headers included, and
// not in each file that includes cell.h, where those types are just forward declarations.
Cell::~Cell() = default;

// Returns a prop material from a cache shared by all cells. The key alone decides a hit: the first
// call for "celik" fixes its colour, roughness and metal, and a later call with other values gets
// that same object. Changing a returned material therefore changes the props of other cells too,
// so a different look needs a different key.
Cell::MaterialPtr Cell::_prop_mat(Main* w, const std::string& key, const Color& c, float rough, float metal) {
  auto it = _prop_mats.find(key);
  if (it != _prop_mats.end()) return it->second;
  MaterialPtr m = w ? w->_flat(c, rough, metal) : nullptr;
  // Reached with no Main, or when Main gave no material. A plain standard material with the same
  // three values takes its place, so the cache does not store a null.
  if (!m) {
    auto s = eng::StandardMaterial3D::create();
    s->albedo_color = c;
    s->roughness = rough;
    s->metallic = metal;
    m = s;
  }
  _prop_mats[key] = m;
  return m;
}

// Lists nodes the cell keeps references to because it moves, shows, hides or rewrites them after
// construction. The toilet parts, which cell.h says stay out of the merge, are handed out here, so
// a new part that must remain a separate node belongs in this list as well. The pointers are
// borrowed.
std::vector<eng::Node*> Cell::_tutulan() const {
  std::vector<eng::Node*> out;
  auto add = [&out](eng::Node* n) {
    // References not built yet are skipped, so a call during construction gives a shorter list and
    // no null entries.
    if (n) out.push_back(n);
  };
  add(door_pivot.get());
  add(phone_root.get());
  add(handset.get());
  add(lamp_light.get());
  add(lamp_fill.get());
  add(moon.get());
  add(emergency.get());
  add(mirror_light.get());
  add(locker_light.get());
  add(board_label.get());
  add(pc_label.get());
  add(door_label.get());
  add(locker_label.get());
  add(tally_label.get());
  add(locker_door.get());
  add(locker_item.get());
  add(mirror.get());
  add(fuse_box.get());
  add(fuse_door.get());
  add(fuse_sign.get());
  add(fuse_lamp.get());
  add(klozet.get());
  add(klozet_delik.get());
  add(blanket.get());
  for (const auto& v : klozet_vidalar) add(v.get());
  for (const auto& p : klozet_parca) add(p.get());
  for (const auto& d : klozet_dusen) add(d.get());
  return out;
}

// Runs the construction steps in order, pausing at the curtain between the heavy ones if there is
// one. `w`, `index` and `number` must be set beforehand: the steps read them once for models,
// paint and labels. Without Main it returns early, with `built` still false and the per-frame step
// off.
eng::Task<void> Cell::build(Acilis* perde) {
  // The coroutine can be suspended with half the nodes still null, so the per-frame step stays off
  // until the end.
  set_process(false);
  Main* W = w.get();
  if (!W) co_return;
  _build_room();
  // The armchair and its collider.
  W->model("modern_arm_chair_01", CHAIR_POS, CHAIR_YAW, 1.0f, NAN, this);
  // The collider's centre is raised by 0.45, half its 0.9 height, so it stands on the floor. It
  // takes the chair's yaw to stay aligned with the model.
  W->solid(Vec3(0.8f, 0.9f, 0.9f), CHAIR_POS + Vec3(0, 0.45f, 0), CHAIR_YAW, this);
  if (perde) co_await perde->nefes();
  _build_bed_and_shelf();
  _build_window();
  if (perde) co_await perde->nefes();
  _build_phone();
  if (perde) co_await perde->nefes();
  _build_lamp();
  _build_door();
  _build_locker();
  _build_mirror();
  _build_mirror_lamp();
  if (perde) co_await perde->nefes();
  // The toilet, board, computer and fuse box come from this step, so `klozet` and its screws exist
  // only after it. The merge below has to wait for it, or those pieces would be missed.
  co_await _decorate(perde);
  if (perde) co_await perde->nefes();
  // The static room and its props by material; what moves merges within what moves it: the
  // door and its pivot, the toilet as a whole but apart from its screws, each screw alone.
  Dunya::birlestir(this, {}, true);
  if (door_pivot) Dunya::birlestir(door_pivot.get(), {}, true);
  if (klozet) {
    std::vector<eng::Node*> screws;
    for (const auto& v : klozet_vidalar)
      if (v) screws.push_back(v.get());
    Dunya::birlestir(klozet.get(), screws);
    // A screw is four small pieces in two materials, the screw metal and the dark slot, gathered
    // under its own node so that it can be pulled out alone.
    for (eng::Node* v : screws) Dunya::birlestir(v);
  }
  // Set after the merge, so a caller that polls `built` does not see a cell whose meshes are still
  // being replaced.
  built = true;
  // A cell locked while it was being built must stay without its per-frame step, so this does not
  // switch it on unconditionally.
  set_process(!locked);
}

void Cell::_build_room() {
  Main* W = w.get();
  // Looks a shared material up with find, so an unknown key gives a null material and adds no
  // empty entry to Main's map, as operator[] would.
  auto M = [W](const char* k) -> MaterialPtr {
    auto it = W->mats.find(k);
    return it == W->mats.end() ? nullptr : it->second;
  };
  const float h = H;
  // From outside, the room shows only through its door opening in the corridor wall.
  outer = eng::AABB(Vec3(-2.2f, -0.2f, -3.2f), Vec3(4.4f, h + 0.4f, 6.4f));
  // An AABB takes its lowest corner and its size: this one spans x -2..2, z -3..3 and y
  // -0.01..3.21, a centimetre past the floor and ceiling faces. `outer` adds the 0.2 thick shell
  // around it and reaches y -0.2..3.4.
  inner = eng::AABB(Vec3(-2.0f, -0.01f, -3.0f), Vec3(4.0f, h + 0.02f, 6.0f));
  // The doorway through the wall, 0.2 deep: seen through its corridor face and its room face.
  auto doorway = [](float x) {
    // The corners go round the rectangle: along the floor from z 0 to 1, then back along the top
    // at 2.2. The window portal below lists its corners in the same order.
    return std::array<Vec3, 4>{Vec3(x, 0.0f, 0.0f), Vec3(x, 0.0f, 1.0f), Vec3(x, 2.2f, 1.0f), Vec3(x, 2.2f, 0.0f)};
  };
  portals = {{doorway(2.2f), {doorway(2.0f)}}};
  // The shut door's window (see _build_door), on the door's corridor face, a centimetre wider
  // all round than the hole its panels leave, at the bottom of the doorway.
  window_portals_ = {{{Vec3(2.145f, 1.43f, 0.28f), Vec3(2.145f, 1.43f, 0.72f), Vec3(2.145f, 1.81f, 0.72f),
                       Vec3(2.145f, 1.81f, 0.28f)},
                      {doorway(2.2f), doorway(2.0f)}}};
  W->box(Vec3(4.4f, 0.2f, 6.4f), Vec3(0, -0.1f, 0), M("floor"), true, this);
  W->box(Vec3(4.4f, 0.2f, 6.4f), Vec3(0, h + 0.1f, 0), M("ceiling"), true, this);
  struct Wall {
    Vec3 size, pos;
  };
  // Two end walls, the back wall, and the corridor wall in three pieces round the doorway: z
  // -3.2..0, z 1..3.2, and a lintel from y 2.2 to H. The gap left is z 0..1, y 0..2.2, the same
  // rectangle as the portals, so the two must change together.
  const Wall walls[] = {
      {{4.4f, h, 0.2f}, {0, h / 2, -3.1f}},
      {{4.4f, h, 0.2f}, {0, h / 2, 3.1f}},
      {{0.2f, h, 6.4f}, {-2.1f, h / 2, 0}},
      {{0.2f, h, 3.2f}, {2.1f, h / 2, -1.6f}},
      {{0.2f, h, 2.2f}, {2.1f, h / 2, 2.1f}},
      {{0.2f, h - 2.2f, 1.0f}, {2.1f, 2.2f + (h - 2.2f) / 2, 0.5f}},
  };
  for (const Wall& wl : walls) {
    W->box(wl.size, wl.pos, M("wall"), true, this);
    Vec3 s = wl.size;
    // The occluder is the wall piece at 0.1 thickness.
    if (s.x < s.z) s.x = 0.1f;
    else s.z = 0.1f;
    // At half the wall's thickness the occluder lies 5 cm inside both faces, so it hides what is
    // behind the wall but not the wall's own surface.
    add_occluder(this, s, wl.pos);
  }

  // The lower paint band with its stripe on the five inner faces.
  static const char* const PAINTS[] = {"paint", "paint_b", "paint_c"};
  // C++ keeps the sign in %, so adding 3 and reducing again keeps the subscript in 0..2. Index 4
  // gives 1 ("paint_b"), and -1 gives -1 + 3 = 2 ("paint_c") where a plain % would read before the
  // array.
  MaterialPtr paint = M(PAINTS[((index % 3) + 3) % 3]), stripe = M("stripe");
  struct Face {
    float length;
    bool along_x;
    Vec3 line;    // the face line on the floor
    float inward;  // +1 or -1: which way is into the room
  };
  // The corridor wall has two entries, z -3..0 and z 1..3, so that the paint stops at the doorway.
  // The lines stand 1 cm in front of the wall faces.
  const Face faces[] = {
      {4.0f, true, {0, 0, -2.99f}, +1}, {4.0f, true, {0, 0, 2.99f}, -1},   {6.0f, false, {-1.99f, 0, 0}, +1},
      {3.0f, false, {1.99f, 0, -1.5f}, -1}, {2.0f, false, {1.99f, 0, 2.0f}, -1},
  };
  for (const Face& f : faces) {
    const Vec3 in = f.along_x ? Vec3(0, 0, f.inward) : Vec3(f.inward, 0, 0);
    const Vec3 sheet = f.along_x ? Vec3(f.length, 1.25f, 0.006f) : Vec3(0.006f, 1.25f, f.length);
    const Vec3 band = f.along_x ? Vec3(f.length, 0.05f, 0.01f) : Vec3(0.01f, 0.05f, f.length);
    // Measured from the face line, the sheet covers 4 to 10 mm and the stripe 4 to 14 mm. The
    // stripe thus stands 4 mm proud where both cover y 1.225..1.25, and the two surfaces do not
    // flicker against each other.
    W->box(sheet, f.line + in * 0.007f + Vec3(0, 0.625f, 0), paint, false, this);
    W->box(band, f.line + in * 0.009f + Vec3(0, 1.25f, 0), stripe, false, this);
  }

  // Door frame, number plate and number.
  W->box(Vec3(0.24f, 2.25f, 0.07f), Vec3(2.1f, 1.12f, 0), M("metal_dark"), false, this);
  // The frame is 0.24 deep on a 0.2 wall, so it projects 2 cm on both sides and covers the cut
  // edges of the doorway.
  W->box(Vec3(0.24f, 2.25f, 0.07f), Vec3(2.1f, 1.12f, 1.0f), M("metal_dark"), false, this);
  W->box(Vec3(0.24f, 0.07f, 1.07f), Vec3(2.1f, 2.22f, 0.5f), M("metal_dark"), false, this);
  W->box(Vec3(0.02f, 0.22f, 0.4f), Vec3(2.212f, 2.66f, 0.5f), stripe, false, this);
  // `number` is copied into the text here and again in _build_locker; changing the field
  // afterwards does not by itself alter either label. The label sits 3 mm in front of the plate,
  // whose face is at x 2.222.
  door_label = label(this, std::to_string(number), Dunya::STENCIL_FONT, 96, 0.0016f, hex("#e6d8b4"),
                     Vec3(2.225f, 2.66f, 0.5f));
  door_label->set_rotation(Vec3(0, PI / 2, 0));

  // Fake ambient occlusion along the room's edges and under the furniture.
  auto edges = Dunya::oda_ao_kenarlari(Vec3(-1.98f, 0, -2.98f), Vec3(1.98f, h, 2.98f), 0.38f, 0.5f,
                                       {eng::Vec2(-0.05f, 1.05f)});
  // The shadow patches repeat the furniture's places. Those of the bed and the shelf are written
  // out here and in _build_bed_and_shelf, so moving either piece means changing both, or its
  // shadow stays behind.
  Dunya::ao_ag(this, edges, 0.55f,
               {{CHAIR_POS, 0.5f, 0.5f, CHAIR_YAW, 0.3f},
                {Vec3(-1.5f, 0, -1.95f), 0.5f, 1.1f, 0.0f, 0.4f},
                {LOCKER_POS, 0.3f, 0.42f, 0.0f, 0.3f},
                {PC_POS, 0.42f, 0.75f, 0.0f, 0.45f},
                {Vec3(-1.35f, 0, 2.85f), 0.52f, 0.2f, 0.0f, 0.35f}});

  // Pipes along the -z wall and down the corner, with three clamps (merged with the room's other
  // dark metal).
  Dunya::boru(this, Vec3(-2.0f, h - 0.2f, -2.86f), Vec3(2.0f, h - 0.2f, -2.86f), 0.055f, M("pipe"));
  // The corner pipe rises to H - 0.2, the height of the pipe along the wall, so the two meet.
  Dunya::boru(this, Vec3(1.9f, 0, -2.9f), Vec3(1.9f, h - 0.2f, -2.9f), 0.035f, M("pipe"));
  for (float x : {-1.3f, 0.0f, 1.3f}) W->box(Vec3(0.05f, 0.05f, 0.16f), Vec3(x, h - 0.2f, -2.93f), M("metal_dark"), false, this);
}

void Cell::_build_bed_and_shelf() {
  Main* W = w.get();
  auto M = [W](const char* k) -> MaterialPtr {
    auto it = W->mats.find(k);
    return it == W->mats.end() ? nullptr : it->second;
  };
  W->model("old_bed_frame", Vec3(-1.5f, 0, -1.95f), 0.0f, 1.0f, NAN, this);
  W->solid(Vec3(0.9f, 0.55f, 2.0f), Vec3(-1.5f, 0.27f, -1.95f), 0.0f, this);
  // BED_TOP is the centre of the mattress, not its surface: 0.12 thick, it spans y 0.44..0.56. The
  // blanket and pillow both start at y 0.55, sunk 1 cm into it, so no gap shows.
  W->box(Vec3(0.8f, 0.12f, 1.85f), Vec3(-1.5f, BED_TOP, -1.95f), M("mattress"), false, this);
  MaterialPtr bl;
  // The same non-negative remainder as for the paint, over four blankets: index 5 gives 1,
  // "#5a5a3c", and -1 gives 3. Remainder 0 takes the shared "blanket" material, so slot 0 of COLS
  // is not read.
  const int k = ((index % 4) + 4) % 4;
  if (k == 0) {
    bl = M("blanket");
  } else {
    static const char* const COLS[] = {"", "#5a5a3c", "#2f3a4e", "#5a3f2e"};
    bl = W->_surface(hex(COLS[k]), 1.0f, 1.5f, 10 + index);
  }
  blanket = W->box(Vec3(0.84f, 0.05f, 1.2f), Vec3(-1.5f, BED_TOP + 0.075f, -1.55f), bl, false, this);
  auto* pillow = W->box(Vec3(0.55f, 0.1f, 0.35f), Vec3(-1.5f, BED_TOP + 0.1f, -2.6f), M("mattress"), false, this);
  pillow->set_rotation(Vec3(0, 4.0f * PI / 180.0f, 0));
  W->model("Shelf_01", Vec3(-1.35f, 0, 2.85f), PI, 0.85f, NAN, this);
  W->solid(Vec3(0.9f, 1.8f, 0.25f), Vec3(-1.35f, 0.9f, 2.85f), 0.0f, this);
}

void Cell::_build_window() {
  Main* W = w.get();
  const Vec3 p(-1.99f, 2.45f, 0.9f);
  // No hole is cut in the wall. The window is a thin glowing sheet set into its inner face, with
  // bars 3 cm in front, and the light it seems to give comes from the `moon` lamp below.
  W->box(Vec3(0.03f, 0.55f, 0.8f), p, W->glow_window, false, this);
  auto md = W->mats.count("metal_dark") ? W->mats.at("metal_dark") : nullptr;
  for (int i = 0; i < 5; ++i) W->box(Vec3(0.05f, 0.6f, 0.03f), p + Vec3(0.03f, 0, -0.32f + 0.16f * i), md, false, this);
  moon = make_child<eng::OmniLight3D>("Ay");
  moon->light_color = hex("#7f9fd0");
  moon->light_energy = 0.75f;
  moon->omni_range = 3.6f;
  moon->light_specular = 0.3f;
  moon->set_position(p + Vec3(0.5f, -0.3f, 0));
  moon->set_visible(detailed);
  if (auto* shaft = Dunya::huzme(this, p + Vec3(0.05f, 0, 0), 2.6f, 0.3f, 0.75f, hex("#6f8fc4"), 0.12f, nullptr,
                                 Vec3(1.0f, -0.75f, 0.15f))) {
    // The shaft becomes a child of the moon light so that hiding the light hides it too. Its
    // global transform is saved and put back, so the change of parent does not move it.
    const eng::Transform3D g = shaft->get_global_transform();
    shaft->reparent(moon.get());
    shaft->set_global_transform(g);
  }
}

// Places the telephone's parts, which may be null and are checked, then adds its cord, light and
// two sound players. The -90 degree turn points the telephone's front along -x, into the room.
void Cell::_build_phone() {
  Main* W = w.get();
  Telefon::Set set = Telefon::build(this);
  phone_root = set.root;
  handset = set.handset;
  phone_jack = set.jack;
  if (set.root) {
    set.root->set_position(PHONE_POS);
    set.root->set_rotation(Vec3(0, -PI / 2, 0));
  }
  if (set.handset) {
    // The hook is whatever node the handset is built under, so it must be noted now, while the
    // handset still hangs there. Both casts give null if the node is absent or not a Node3D.
    hook_ = dynamic_cast<eng::Node3D*>(set.handset->get_parent());
    cord_end = dynamic_cast<eng::Node3D*>(set.handset->find_child("kablo_ucu", false));
  }
  cord = make_child<Cord>();
  phone_light = make_child<eng::OmniLight3D>("TelefonIsigi");
  phone_light->light_color = hex("#ff5a2a");
  // The light exists from the start but gives nothing at zero energy. It stands 0.6 m out from the
  // telephone, so its glow would fall on the wall as well as the room.
  phone_light->light_energy = 0.0f;
  phone_light->omni_range = 2.2f;
  phone_light->set_position(PHONE_POS + Vec3(-0.6f, 0.15f, 0));
  ring_player = make_child<eng::AudioStreamPlayer3D>("Zil");
  ring_player->set_stream(W->ring_stream);
  ring_player->set_unit_size(4.0f);
  ring_player->set_position(PHONE_POS);
  Sfx::yonlendir(ring_player.get());
  phone_speaker = make_child<eng::AudioStreamPlayer3D>("TelefonHoparlor");
  phone_speaker->set_unit_size(3.0f);
  phone_speaker->set_position(PHONE_POS);
  Sfx::yonlendir(phone_speaker.get());
  // The first cord update is deferred until this build step has returned. The callback holds a Ref
  // and tests it, because the cell may be freed before the call runs; a captured `this` would then
  // dangle.
  eng::Ref<Cell> self = this;
  call_deferred([self] {
    if (Cell* c = self.get()) c->_update_cord();
  });
}

void Cell::_build_lamp() {
  Main* W = w.get();
  const Vec3 p(0, H, CHAIR_POS.z + 0.2f);
  eng::Node3D* lamp = W->model("hanging_industrial_lamp", Vec3(p.x, 0, p.z), 0.0f, LAMP_SCALE, H, this);
  const eng::AABB lb = W->_bounds(lamp, this);
  // `b` is the lowest point of the hung lamp, and the bulb, lights and glow are placed from it, so
  // they follow a change of model or LAMP_SCALE. With empty bounds it falls back to H - 0.4, which
  // is 2.8.
  const float b = lb.size.y > 0 ? lb.position.y : H - 0.4f;
  auto bulb = eng::sphere_mesh(0.06f, 0.12f, 16, 8);
  auto bm = std::static_pointer_cast<eng::StandardMaterial3D>(W->_glow(hex("#ffd27a"), 6.0f));
  bulb_mat = bm;
  auto* bulb_mi = make_child<eng::MeshInstance3D>("Ampul");
  bulb_mi->set_mesh(bulb);
  bulb_mi->material_override = bm;
  bulb_mi->set_position(Vec3(p.x, b + 0.1f, p.z));
  bulb_mi->cast_shadow = eng::ShadowCasting::OFF;

  lamp_light = make_child<eng::SpotLight3D>("Lamba");
  lamp_light->light_color = hex("#ffc46b");
  lamp_light->light_energy = 5.5f;
  lamp_light->spot_range = 7.0f;
  lamp_light->spot_angle = 62.0f;
  lamp_light->spot_attenuation = 0.8f;
  // The spot sits 4 cm below the shade's lowest point; higher up, the shade would block the cone
  // once shadows are on.
  lamp_light->set_position(Vec3(p.x, b - 0.04f, p.z));
  lamp_light->set_rotation(Vec3(-PI / 2, 0, 0));  // -z points down
  // Shadows start on only in the detailed cell, which spares the others the cost of a shadow map.
  lamp_light->shadow_enabled = detailed;
  lamp_fill = make_child<eng::OmniLight3D>("LambaDolgu");
  lamp_fill->light_color = hex("#ffb860");
  lamp_fill->light_energy = 0.45f;
  lamp_fill->omni_range = 7.5f;
  lamp_fill->omni_attenuation = 0.55f;
  lamp_fill->set_position(Vec3(p.x, b - 0.28f, p.z));
  Dunya::halo(this, Vec3(p.x, b + 0.06f, p.z), hex("#ffc070"), 0.8f, 0.4f, lamp_light.get());
  Dunya::huzme(this, Vec3(p.x, b + 0.02f, p.z), 2.7f, 0.16f, 1.35f, hex("#ffb45c"), 0.11f, lamp_light.get());

  dust = make_child<eng::CPUParticles3D>("Toz");
  dust->set_amount(40);
  dust->lifetime = 10.0f;
  // Simulates one full lifetime beforehand, so the dust is already spread through the air when
  // first seen instead of gathering over ten seconds.
  dust->preprocess = 10.0f;
  dust->emission_shape = eng::CPUParticles3D::EmissionShape::BOX;
  dust->emission_box_extents = Vec3(1.1f, 1.2f, 1.1f);
  dust->set_position(Vec3(0, 1.4f, CHAIR_POS.z + 0.2f));
  dust->direction = Vec3(0, 1, 0);
  dust->spread = 180.0f;
  dust->initial_velocity_min = 0.01f;
  dust->initial_velocity_max = 0.05f;
  dust->gravity = Vec3(0, -0.01f, 0);
  auto q = std::make_shared<eng::QuadMesh>();
  q->set_size(eng::Vec2(0.007f, 0.007f));
  auto dm = eng::StandardMaterial3D::create();
  dm->unshaded = true;
  dm->billboard_mode = eng::BillboardMode::PARTICLES;
  dm->transparency = eng::Transparency::ALPHA;
  dm->albedo_color = Color(1.0f, 0.86f, 0.6f, 0.35f);
  q->set_material(dm);
  dust->mesh = q;
  dust->cast_shadow = eng::ShadowCasting::OFF;
  dust->set_visible(detailed);
  dust->set_emitting(detailed);
}

// Builds the door round its hinge. The pivot stands at z 0 of the doorway, and the panels,
// collider and occluders are its children with z measured from there, so turning the pivot about y
// swings them together.
void Cell::_build_door() {
  Main* W = w.get();
  auto M = [W](const char* k) -> MaterialPtr {
    auto it = W->mats.find(k);
    return it == W->mats.end() ? nullptr : it->second;
  };
  auto* pivot = make_child<eng::AnimatableBody3D>();
  pivot->set_name("Kapi");
  pivot->set_sync_to_physics(false);
  pivot->set_position(Vec3(2.1f, 0, 0));
  // The collider is one solid slab, window included, 0.98 wide in the 1.0 doorway: a centimetre
  // free at either side.
  auto* shape = pivot->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(Vec3(0.08f, 2.2f, 0.98f)));
  shape->set_position(Vec3(0, 1.1f, 0.5f));
  door_pivot = pivot;
  MaterialPtr door = M("door"), dark = M("metal_dark");
  struct Piece {
    Vec3 size, pos;
    MaterialPtr mat;
  };
  // The four door panels leave a hole at y 1.44..1.80, z 0.29..0.71, filled by the window piece.
  // window_portals_ in _build_room is that hole plus a centimetre all round, so a change to these
  // sizes has to be carried over there.
  std::vector<Piece> pieces = {
      {{0.08f, 1.43f, 0.98f}, {0, 0.725f, 0.5f}, door},  {{0.08f, 0.38f, 0.98f}, {0, 1.99f, 0.5f}, door},
      {{0.08f, 0.36f, 0.28f}, {0, 1.62f, 0.15f}, door},  {{0.08f, 0.36f, 0.28f}, {0, 1.62f, 0.85f}, door},
      {{0.1f, 0.36f, 0.42f}, {0, 1.62f, 0.5f}, M("door_window")},
      {{0.1f, 0.07f, 0.36f}, {0, 1.0f, 0.5f}, dark},     {{0.14f, 0.05f, 0.12f}, {0, 1.1f, 0.9f}, M("dial")},
  };
  for (float y : {0.25f, 1.1f, 1.95f}) pieces.push_back({{0.1f, 0.05f, 0.98f}, {0, y, 0.5f}, dark});
  for (int i = 0; i < 4; ++i) pieces.push_back({{0.12f, 0.36f, 0.025f}, {0, 1.62f, 0.34f + 0.105f * i}, dark});
  for (const Piece& p : pieces) W->box(p.size, p.pos, p.mat, false, pivot);
  // The occluders are 2 cm smaller than their panels in each dimension, so they stay inside them.
  // The window gets none: one there would hide what should be seen through it.
  add_occluder(pivot, Vec3(0.06f, 1.41f, 0.96f), Vec3(0, 0.725f, 0.5f));
  add_occluder(pivot, Vec3(0.06f, 0.36f, 0.96f), Vec3(0, 1.99f, 0.5f));
  add_occluder(pivot, Vec3(0.06f, 0.34f, 0.26f), Vec3(0, 1.62f, 0.15f));
  add_occluder(pivot, Vec3(0.06f, 0.34f, 0.26f), Vec3(0, 1.62f, 0.85f));
  for (int i = 0; i < 2; ++i) {
    // With two players a second door sound can start without cutting off the first. They belong to
    // the cell, not the pivot, so the sound stays at the doorway's centre while the door swings.
    door_sfx[i] = make_child<eng::AudioStreamPlayer3D>(i == 0 ? "KapiSes1" : "KapiSes2");
    door_sfx[i]->set_position(DOOR_CENTER);
    door_sfx[i]->set_unit_size(4.0f);
    Sfx::yonlendir(door_sfx[i].get());
  }
}

void Cell::_build_locker() {
  Main* W = w.get();
  MaterialPtr paint = W->mats.count("green_metal") ? W->mats.at("green_metal") : nullptr;
  MaterialPtr dark = W->_flat(hex("#1b2220"), 0.8f, 0.3f);
  MaterialPtr md = W->mats.count("metal_dark") ? W->mats.at("metal_dark") : nullptr;
  auto* root = make_child<eng::Node3D>("Dolap");
  root->set_position(LOCKER_POS);
  W->box(Vec3(0.03f, 1.86f, 0.62f), Vec3(-0.24f, 0.93f, 0), paint, false, root);
  W->box(Vec3(0.48f, 1.86f, 0.03f), Vec3(0, 0.93f, 0.31f), paint, false, root);
  W->box(Vec3(0.48f, 1.86f, 0.03f), Vec3(0, 0.93f, -0.31f), paint, false, root);
  W->box(Vec3(0.48f, 0.03f, 0.62f), Vec3(0, 1.86f, 0), paint, false, root);
  W->box(Vec3(0.48f, 0.08f, 0.62f), Vec3(0, 0.04f, 0), paint, false, root);
  W->box(Vec3(0.44f, 0.01f, 0.58f), Vec3(0, 1.84f, 0), dark, false, root);
  W->box(Vec3(0.01f, 1.76f, 0.57f), Vec3(-0.21f, 0.93f, 0), dark, false, root);
  W->box(Vec3(0.43f, 0.025f, 0.57f), Vec3(0, 1.0f, 0), paint, false, root);
  // One box for the whole closed locker. The door below gets no collider of its own, so swinging
  // it does not change what blocks the player.
  W->solid(Vec3(0.48f, 1.86f, 0.62f), Vec3(0, 0.93f, 0), 0.0f, root);
  auto* door = root->make_child<eng::Node3D>("DolapKapi");
  // The door's origin is its hinge, at the front edge on the +z side. The panel is shifted by
  // -0.31 to reach across to the other side, and the handle at -0.54 is near the free edge.
  door->set_position(Vec3(0.255f, 0, 0.31f));
  locker_door = door;
  W->box(Vec3(0.025f, 1.82f, 0.62f), Vec3(0, 0.93f, -0.31f), paint, false, door);
  for (int i = 0; i < 5; ++i)
    W->box(Vec3(0.03f, 0.018f, 0.341f), Vec3(0.006f, 1.55f + 0.045f * i, -0.31f), dark, false, door);
  W->box(Vec3(0.05f, 0.16f, 0.035f), Vec3(0.03f, 1.05f, -0.54f), md, false, door);
  locker_label = label(door, std::to_string(number), Dunya::STENCIL_FONT, 22, 0.004f, Color(0.9f, 0.9f, 0.85f),
                       Vec3(0.02f, 1.4f, -0.31f));
  locker_label->set_rotation(Vec3(0, PI / 2, 0));
  locker_light = root->make_child<eng::OmniLight3D>("DolapIsigi");
  locker_light->light_color = Color(1.0f, 0.92f, 0.75f);
  locker_light->omni_range = 0.9f;
  locker_light->light_energy = 0.0f;
  locker_light->set_position(Vec3(0.05f, 1.45f, 0));
  locker_light->set_visible(false);
  locker_sfx = root->make_child<eng::AudioStreamPlayer3D>("DolapSes");
  locker_sfx->set_position(Vec3(0.2f, 1.2f, 0));
  locker_sfx->set_unit_size(4.0f);
  // If the sound file is absent the player is still created, just without a stream, so
  // `locker_sfx` can be used without a null check.
  if (auto f = eng::paths::resolve("assets/ses/dolap.ogg"); f && eng::paths::file_exists(*f))
    locker_sfx->set_stream(eng::AudioStreamOggVorbis::load_from_file(*f));
  Sfx::yonlendir(locker_sfx.get());
  // The door's pieces move with it, so they merge among themselves only.
  Dunya::birlestir(door);
}

void Cell::_build_mirror() {
  auto m = std::make_unique<Mirror>();
  m->w = w;
  m->set_position(Vec3(-1.985f, 1.78f, 1.05f));
  // Ownership passes to the tree here and `m` is left empty, so the build call must go through
  // `mirror`. The mirror's `w` is set before that call.
  mirror = add_child(std::move(m));
  mirror->build();
}

void Cell::_build_mirror_lamp() {
  Main* W = w.get();
  MaterialPtr md = W->mats.count("metal_dark") ? W->mats.at("metal_dark") : nullptr;
  const Vec3 p = MIRROR_LAMP_POS;
  W->box(Vec3(0.016f, 0.16f, 0.075f), p + Vec3(0.008f, 0, 0), md, false, this);
  W->box(Vec3(0.06f, 0.014f, 0.014f), p + Vec3(0.045f, 0, 0), md, false, this);
  auto gm = std::static_pointer_cast<eng::StandardMaterial3D>(W->_glow(Color(0.86f, 0.92f, 1.0f), 1.5f));
  mirror_bulb_mat = gm;
  cylinder(this, p + Vec3(0.08f, 0, 0), 0.032f, 0.032f, 0.11f, 14, gm)->cast_shadow = eng::ShadowCasting::OFF;
  // The caps fit the tube exactly: it ends 0.055 from its centre, and a 0.016 thick cap centred at
  // 0.063 starts there. Their wide ends, radius 0.036, face the tube, so the two caps have
  // mirrored radii.
  cylinder(this, p + Vec3(0.08f, 0.063f, 0), 0.026f, 0.036f, 0.016f, 14, md)->cast_shadow = eng::ShadowCasting::OFF;
  cylinder(this, p + Vec3(0.08f, -0.063f, 0), 0.036f, 0.026f, 0.016f, 14, md)->cast_shadow = eng::ShadowCasting::OFF;
  mirror_light = make_child<eng::OmniLight3D>("AynaIsigi");
  mirror_light->light_color = MIRROR_LAMP_RENK;
  mirror_light->light_energy = 0.55f;
  mirror_light->omni_range = 1.9f;
  mirror_light->omni_attenuation = 1.3f;
  mirror_light->light_specular = 0.25f;
  mirror_light->shadow_enabled = false;
  mirror_light->set_position(p + Vec3(0.2f, -0.02f, -0.12f));
  Dunya::halo(this, p + Vec3(0.09f, 0, 0), MIRROR_LAMP_RENK, 0.3f, 0.3f, mirror_light.get());
}

void Cell::_build_toilet_sink() {
  Main* W = w.get();
  const Vec3 p = KLOZET_POS;
  // The three metals come from the shared cache under fixed keys, so all cells' toilets use the
  // same material objects.
  MaterialPtr steel = _prop_mat(W, "celik", hex("#b7bbc0"), 0.32f, 0.9f);
  MaterialPtr dark = _prop_mat(W, "celik_koyu", hex("#3c4044"), 0.5f, 0.6f);
  MaterialPtr screw = _prop_mat(W, "vida", hex("#c9ccd0"), 0.3f, 0.95f);
  W->solid(Vec3(0.6f, 1.05f, 0.22f), p + Vec3(0, 0.52f, -0.08f), 0.0f, this);
  W->box(Vec3(0.56f, 1.0f, 0.2f), p + Vec3(0, 0.5f, -0.07f), steel, false, this);
  W->box(Vec3(0.6f, 0.06f, 0.34f), p + Vec3(0, 1.0f, 0.04f), steel, false, this);
  W->box(Vec3(0.36f, 0.012f, 0.2f), p + Vec3(0, 1.027f, 0.06f), dark, false, this);
  cylinder(this, p + Vec3(0, 1.07f, -0.06f), 0.02f, 0.02f, 0.07f, 12, steel);
  W->box(Vec3(0.025f, 0.02f, 0.07f), p + Vec3(0, 1.09f, -0.02f), steel, false, this)->set_rotation(Vec3(0.1f, 0, 0));

  // The bowl has its own node, 0.2 in front of the sink block, so it can move while the sink, a
  // child of the cell, stays on the wall. The positions below are relative to this node.
  auto* k = make_child<eng::Node3D>("Klozet");
  k->set_position(p + Vec3(0, 0, 0.2f));
  klozet = k;
  klozet_parca.clear();
  // Records a piece in `klozet_parca` and hands it back, so that it can still be adjusted in the
  // same expression. The list was cleared just before, so pieces are not listed twice.
  auto keep = [this](eng::Node3D* n) {
    klozet_parca.push_back(n);
    return n;
  };
  keep(W->box(Vec3(0.42f, 0.36f, 0.36f), Vec3(0, 0.18f, 0), steel, false, k));
  keep(cylinder(k, Vec3(0, 0.38f, 0.02f), 0.2f, 0.2f, 0.05f, 24, steel));
  keep(cylinder(k, Vec3(0, 0.403f, 0.02f), 0.14f, 0.14f, 0.006f, 24, dark));
  keep(W->box(Vec3(0.54f, 0.016f, 0.34f), Vec3(0, 0.008f, 0), steel, false, k));
  auto* body = k->make_child<eng::StaticBody3D>();
  auto* cs = body->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(KLOZET_KUTU_KAPALI));
  cs->set_position(Vec3(0, 0.21f, 0));
  // Kept because the toilet has a second, smaller collision size, KLOZET_KUTU_ACIK; the shape
  // starts at the closed one.
  klozet_kutu = cs;
  klozet_vidalar.clear();
  klozet_vida_rest.clear();
  // The x and z of the screws, inside the corners of the 0.54 by 0.34 base plate. This order fixes
  // the screw numbers: the nodes, rest positions, tweens and flags share the same index 0..3.
  const eng::Vec2 at[4] = {{-0.235f, -0.12f}, {-0.235f, 0.12f}, {0.235f, -0.12f}, {0.235f, 0.12f}};
  for (const auto& a : at) {
    auto* s = k->make_child<eng::Node3D>("Vida");
    // 0.016 is the top of the base plate, so the head rests on it. The 6 cm shank runs down from
    // there through the plate and into the floor, out of sight until the screw is lifted.
    s->set_position(Vec3(a.x, 0.016f, a.y));
    keep(cylinder(s, Vec3(0, 0.006f, 0), 0.021f, 0.021f, 0.012f, 12, screw));
    keep(W->box(Vec3(0.03f, 0.004f, 0.005f), Vec3(0, 0.0125f, 0), dark, false, s));
    keep(W->box(Vec3(0.03f, 0.004f, 0.005f), Vec3(0, 0.0125f, 0), dark, false, s))->set_rotation(Vec3(0, PI / 2, 0));
    keep(cylinder(s, Vec3(0, -0.03f, 0), 0.006f, 0.006f, 0.06f, 8, screw));
    klozet_vidalar.push_back(s);
    klozet_vida_rest.push_back(s->get_position());
  }
  vida_tw_.assign(4, nullptr);
  vida_sokuluyor_.assign(4, false);
  // The hole is a sibling of the toilet at the same spot, not its child, so it stays in place when
  // the toilet moves. It starts hidden.
  auto* hole = make_child<eng::Node3D>("Delik");
  hole->set_position(k->get_position());
  hole->set_visible(false);
  klozet_delik = hole;
  auto pit = eng::StandardMaterial3D::create();
  pit->unshaded = true;
  pit->albedo_color = Color(0.025f, 0.018f, 0.012f);
  // Unshaded, so the pit stays dark whatever light falls on it. Its top is at 7 mm, above the
  // rim's 4 mm, so the wider rim disc shows as a ring around it.
  keep(cylinder(hole, Vec3(0, 0.004f, 0), 0.24f, 0.24f, 0.006f, 24, pit));
  keep(cylinder(hole, Vec3(0, 0.002f, 0), 0.31f, 0.31f, 0.004f, 24, W->_flat(hex("#4a463f"), 0.95f)));
}

void Cell::_build_board() {
  Main* W = w.get();
  // No board picture ships; the drawn slate is the usual case, not a fault worth a warning.
  std::shared_ptr<eng::Texture> pic = cell_picture_shipped("assets/ui/chalkboard.png") ? Dunya::_tex("assets/ui/chalkboard.png") : nullptr;
  if (pic && pic->get_width() > 0) {
    // The width is fixed and the height follows the picture's proportions: 1024 by 512 pixels
    // would give 1.55 * 512 / 1024 = 0.775.
    const float wd = 1.55f, ht = wd * pic->get_height() / std::max(1, pic->get_width());
    auto q = std::make_shared<eng::QuadMesh>();
    q->set_size(eng::Vec2(wd, ht));
    auto m = eng::StandardMaterial3D::create();
    m->albedo_texture = pic;
    m->transparency = eng::Transparency::ALPHA_SCISSOR;
    m->roughness = 0.9f;
    auto* mi = make_child<eng::MeshInstance3D>("Tahta");
    mi->set_mesh(q);
    mi->material_override = m;
    mi->set_position(BOARD_POS);
  } else {
    W->box(Vec3(1.55f, 1.0f, 0.04f), BOARD_POS, W->_flat(hex("#5a3a20"), 0.8f), false, this);
    // The slate stands 5 mm proud of the frame and 5 mm behind the chalk label.
    W->box(Vec3(1.43f, 0.88f, 0.05f), BOARD_POS, W->_flat(hex("#2e5a3c"), 0.95f), false, this);
  }
  board_label = label(this, "", CHALK_FONT, 150, BOARD_PIXEL, Color(0.95f, 0.96f, 0.9f, 0.92f),
                      BOARD_POS + Vec3(0, 0.02f, 0.03f));
  board_label->shaded = false;
  board_label->auto_translate = false;  // what players write and the schematics, never a key
  board_label->autowrap = true;
  // The wrap width is in font pixels: 700 * BOARD_PIXEL is 1.26, which stays within the 1.43 wide
  // slate.
  board_label->width = 700.0f;
}

void Cell::_build_computer() {
  Main* W = w.get();
  eng::Node3D* desk = W->model("metal_office_desk", PC_POS, PI / 2, 1.0f, NAN, this);
  const eng::AABB db = W->_bounds(desk, this);
  // The bounds are measured in the cell's frame with the desk already turned, so the collider
  // takes no yaw; turning it again would misplace it. Empty bounds give no collider, and the desk
  // top is then taken as 0.75.
  if (db.size.y > 0) W->solid(db.size, db.get_center(), 0.0f, this);
  const float top = db.size.y > 0 ? db.end().y : 0.75f;
  eng::Node3D* laptop = W->model("classic_laptop", Vec3(PC_POS.x + 0.05f, top, PC_POS.z), PI / 2, 1.0f, NAN, this);
  const eng::AABB lb = W->_bounds(laptop, this);
  if (lb.size.y > 0)
    pc_screen_pos = Vec3(lb.position.x + 0.3f * lb.size.x, lb.position.y + 0.62f * lb.size.y, lb.get_center().z);
  else
    pc_screen_pos = Vec3(PC_POS.x + 0.05f, top + 0.12f, PC_POS.z);
  pc_label = label(this, Dil::t("NASIL\nOYNANIR?"), CHALK_FONT, 48, 0.0009f, hex("#7dff9f"),
                   pc_screen_pos + Vec3(0.02f, 0, 0));
  pc_label->set_rotation(Vec3(0, PI / 2, 0));
  pc_label->shaded = false;
  eng::Ref<eng::Label3D> lr = pc_label;
  auto tw = pc_label->create_tween();
  tw->set_loops(0);
  // Two steps in sequence, 1 to 0.35 and back at 0.7 s each, make a 1.4 s pulse that repeats
  // without end. The callbacks hold a Ref and test it, so a freed label is not written to.
  tw->tween_method<float>([lr](const float& a) {
    if (auto* l = lr.get()) l->modulate.a = a;
  }, 1.0f, 0.35f, 0.7);
  tw->tween_method<float>([lr](const float& a) {
    if (auto* l = lr.get()) l->modulate.a = a;
  }, 0.35f, 1.0f, 0.7);
  screen_glow = make_child<eng::OmniLight3D>("EkranIsigi");
  screen_glow->light_color = hex("#3cff7a");
  screen_glow->light_energy = 0.15f;
  screen_glow->omni_range = 1.0f;
  screen_glow->light_cull_mask = 1u;
  screen_glow->set_position(pc_screen_pos + Vec3(0.25f, 0, 0));
}

void Cell::_build_fusebox() {
  Main* W = w.get();
  eng::Node3D* box = W->model("power_box_01", Vec3(FUSE_POS.x, 0, FUSE_POS.z), -PI / 2, 1.0f, NAN, this);
  fuse_box = box;
  auto* door = dynamic_cast<eng::Node3D*>(box->find_child("power_box_01_door", true));
  if (door) {
    // The door is shut before the box is measured, since an open door would enlarge the bounds
    // that place the box, sign and lamp.
    door->set_rotation(Vec3(0));
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(door); mi && mi->get_mesh() && mi->get_mesh()->get_surface_count() > 0) {
      fuse_door_own = mi->get_active_material(0);
      if (auto* sm = std_mat(fuse_door_own)) {
        // The clean look is a copy, so the model's own material stays unchanged and can be put
        // back from `fuse_door_own`. If the clean picture does not load, the copy keeps the
        // original texture.
        auto clean = std::make_shared<eng::StandardMaterial3D>(*sm);
        if (auto t = Dunya::_tex("assets/models/power_box_01/textures/power_box_01_diff_temiz.jpg"))
          clean->albedo_texture = t;
        fuse_door_clean = clean;
        mi->material_override = clean;
      }
    }
  }
  // Flush with the wall face x = 2.0, centred at the nominal height, whatever the model's origin.
  eng::AABB b = W->_bounds(box, this);
  if (b.size.y > 0) {
    // Shifts by measured error: if the box ended at x 1.9 with its centre at y 0.4, it would move
    // by +0.1 and +1.1. The bounds are then taken again, because what follows is placed from them.
    box->set_position(box->get_position() + Vec3(2.0f - b.end().x, FUSE_POS.y - b.get_center().y, 0));
    b = W->_bounds(box, this);
  } else {
    b = eng::AABB(FUSE_POS - Vec3(0.1f, 0.2f, 0.15f), Vec3(0.1f, 0.4f, 0.3f));
  }
  // A model without a door part gets an empty node instead, so `fuse_door` can be turned without a
  // null check, though nothing visible moves.
  if (!door) door = box->make_child<eng::Node3D>("power_box_01_door");
  fuse_door = door;

  const Vec3 c = b.get_center();
  auto* sign = label(this, Dil::t("YÜKSEK GERİLİM"), "", 40, 0.0012f, hex("#ffcf3a"),
                     Vec3(b.position.x - 0.005f, b.end().y + 0.06f, c.z));
  sign->outline_size = 6;
  sign->set_rotation(Vec3(0, -PI / 2, 0));
  sign->set_visible(false);
  fuse_sign = sign;

  // The middle of the box's room-side face, which is its lowest x because the box hangs on the +x
  // wall. The lamp, sparks and sound are placed from here.
  const Vec3 f(b.position.x, c.y, c.z);
  auto lamp_mesh = eng::sphere_mesh(0.025f, 0.05f, 12, 6);
  // Made anew for this cell, not taken from a shared cache, so recolouring the lamp does not
  // affect other cells. It starts green and hidden.
  auto lm = eng::StandardMaterial3D::create();
  lm->albedo_color = hex("#2a9d4b");
  lm->emission_enabled = true;
  lm->emission = hex("#3cff7a");
  lm->emission_energy_multiplier = 1.5f;
  fuse_lamp_mat = lm;
  auto* lamp = make_child<eng::MeshInstance3D>("SigortaLamba");
  lamp->set_mesh(lamp_mesh);
  lamp->material_override = lm;
  lamp->set_position(f + Vec3(-0.02f, 0.27f, 0.15f));
  lamp->set_visible(false);
  fuse_lamp = lamp;

  auto* sp = make_child<eng::CPUParticles3D>("Kivilcim");
  sp->set_amount(40);
  sp->lifetime = 0.6f;
  sp->explosiveness = 0.6f;
  sp->direction = Vec3(-1, 0.5f, 0);
  sp->spread = 50.0f;
  sp->initial_velocity_min = 0.8f;
  sp->initial_velocity_max = 1.4f;
  sp->gravity = Vec3(0, -6.0f, 0);
  auto q = std::make_shared<eng::QuadMesh>();
  q->set_size(eng::Vec2(0.006f, 0.006f));
  auto qm = eng::StandardMaterial3D::create();
  qm->unshaded = true;
  qm->billboard_mode = eng::BillboardMode::PARTICLES;
  qm->albedo_color = Color(1.0f, 0.85f, 0.4f);
  q->set_material(qm);
  sp->mesh = q;
  sp->cast_shadow = eng::ShadowCasting::OFF;
  sp->set_position(f + Vec3(-0.04f, 0, 0));
  // The sparks are fully set up but idle, aimed along -x into the room, so starting them later
  // takes no more than switching emission on.
  sp->set_emitting(false);
  fuse_sparks = sp;
  fuse_sfx = make_child<eng::AudioStreamPlayer3D>("SigortaSes");
  fuse_sfx->set_position(f);
  fuse_sfx->set_unit_size(2.5f);
  Sfx::yonlendir(fuse_sfx.get());

  emergency = make_child<eng::OmniLight3D>("Acil");
  emergency->light_color = hex("#ff2a1a");
  emergency->omni_range = 6.5f;
  emergency->light_energy = 1.1f;
  emergency->set_position(Vec3(0, H - 0.3f, 0));
  // Hidden to match the initial state, in which `power` is true; its energy is already set, so
  // showing it is enough to light the room red.
  emergency->set_visible(false);
}
