/*
 * Builds a waiting room in code as children of one node: shell, chalkboard, tables, lamps, TV,
 * vending machine, windows, gate, decals and a reflection probe. The world object held in `w`
 * supplies the boxes, models and materials, and nothing is built without it. Tables add their
 * trays and cups to two shared surface tools, which are turned into meshes once the last table is
 * laid, so that step has to follow the tables. The board's code and player count are kept in
 * fields and copied to the labels, so they can be set before or after building. After that, a
 * per-frame step only recolours the TV and blinks the camera's light.
 */
#include "scripts/world/lobby3d.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/surface_tool.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/ui/dil.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = eng::PI<float>;
constexpr float DEG = PI / 180.0f;

Color hex(const char* h) { return Color::html(h); }

eng::Basis yaw_of(float a) { return eng::basis_from_euler(Vec3(0, a, 0)); }

// The offset is measured along the axes of `frame`, while the yaw turns the part about its own
// centre, so turning a part does not shift it from its place.
eng::Transform3D at(const eng::Transform3D& frame, const Vec3& off, float yaw = 0.0f) {
  return frame * eng::Transform3D(yaw_of(yaw), off);
}

// The colour comes from the vertices, so one material can serve many differently coloured parts in
// a single mesh. Both sides are drawn because _silindir leaves the bottom open; with culling, a
// tipped cup seen from that end would lose its inner wall.
std::shared_ptr<eng::StandardMaterial3D> vertex_colour_mat(float rough, float metal) {
  auto m = eng::StandardMaterial3D::create();
  m->vertex_color_use_as_albedo = true;
  m->vertex_color_is_srgb = true;
  m->roughness = rough;
  m->metallic = metal;
  m->cull_mode = eng::CullMode::DISABLED;
  return m;
}

// The picked one of three colours for an integer draw.
Color one_of(eng::RandomNumberGenerator& rng, const char* a, const char* b, const char* c) {
  const char* list[3] = {a, b, c};
  return hex(list[rng.randi() % 3u]);
}

}  // namespace

Lobby3d::Lobby3d() : eng::Node3D("Lobby3d") {}
Lobby3d::~Lobby3d() = default;

// --- mesh functions -------------------------------------------------------------------------------

void Lobby3d::_kutu(eng::SurfaceTool& st, const eng::Transform3D& xf, const Vec3& s, const Color& c) {
  // Half extents. Every corner is a point with coordinates of -1 or 1 scaled by them, then moved
  // by `xf`. With s = (0.44, 0.012, 0.31), the +x face's corner(1, 1) is (1, 1, -1) * h = (0.22,
  // 0.006, -0.155).
  const Vec3 h = s * 0.5f;
  // Each face: its normal and two in-plane axes with cross(u, v) == normal, so the triangles
  // wind counter-clockwise seen from outside.
  struct Face {
    Vec3 n, u, v;
  };
  static const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  st.set_color(c);
  for (const Face& f : faces) {
    // Directions take only the basis of `xf`, not its offset. This normal is right for rotations
    // and even scaling; a transform that scales the axes differently would tilt it.
    const Vec3 n = glm::normalize(xf.xform_dir(f.n));
    auto corner = [&](float a, float b) { return xf.xform((f.n + f.u * a + f.v * b) * h); };
    const Vec3 p00 = corner(-1, -1), p10 = corner(1, -1), p11 = corner(1, 1), p01 = corner(-1, 1);
    st.set_normal(n);
    // Corners are not shared between faces, so each face keeps its own flat normal. A box costs 36
    // vertices.
    for (const Vec3& p : {p00, p10, p11, p00, p11, p01}) st.add_vertex(p);
  }
}

void Lobby3d::_silindir(eng::SurfaceTool& st, const eng::Transform3D& xf, float r, float h, int seg, const Color& c) {
  // Fewer than three sides would enclose no volume, and zero would divide by zero in `ring`.
  seg = std::max(seg, 3);
  const float hh = h * 0.5f;
  auto ring = [&](int i) {
    // The wrap makes ring(seg) exactly equal to ring(0), so the last side meets the first with no
    // rounding gap. The angle starts at +z and turns towards +x: with 12 sides, i = 3 gives (1, 0,
    // 0).
    const float t = 2.0f * PI * static_cast<float>(i % seg) / static_cast<float>(seg);
    return Vec3(std::sin(t), 0.0f, std::cos(t));
  };
  st.set_color(c);
  for (int i = 0; i < seg; ++i) {
    const Vec3 d0 = ring(i), d1 = ring(i + 1);
    const Vec3 b0 = xf.xform(d0 * r + Vec3(0, -hh, 0)), b1 = xf.xform(d1 * r + Vec3(0, -hh, 0));
    const Vec3 t0 = xf.xform(d0 * r + Vec3(0, hh, 0)), t1 = xf.xform(d1 * r + Vec3(0, hh, 0));
    // Side normals point straight out from the axis at each edge and neighbouring quads share
    // them, so the wall shades as round even with 8 or 10 sides.
    const Vec3 n0 = glm::normalize(xf.xform_dir(d0)), n1 = glm::normalize(xf.xform_dir(d1));
    // Outward: (b0, b1, t1) and (b0, t1, t0) wind counter-clockwise seen from outside.
    const std::pair<Vec3, Vec3> quad[6] = {{b0, n0}, {b1, n1}, {t1, n1}, {b0, n0}, {t1, n1}, {t0, n0}};
    for (const auto& [p, n] : quad) {
      st.set_normal(n);
      st.add_vertex(p);
    }
  }
  // Only the top gets a cap, slightly lighter than the wall. Each triangle goes centre, ring(i),
  // ring(i + 1), which is counter-clockwise seen from above.
  const Vec3 up = glm::normalize(xf.xform_dir(Vec3(0, 1, 0)));
  const Vec3 top = xf.xform(Vec3(0, hh, 0));
  st.set_color(c.lightened(0.06f));
  st.set_normal(up);
  for (int i = 0; i < seg; ++i) {
    st.add_vertex(top);
    st.add_vertex(xf.xform(ring(i) * r + Vec3(0, hh, 0)));
    st.add_vertex(xf.xform(ring(i + 1) * r + Vec3(0, hh, 0)));
  }
}

std::int64_t Lobby3d::masa_tohumu(const Vec3& p) {
  // The centre is held in 32-bit floats; the products and the sum are taken in 64-bit, so 3.6
  // (3.5999999...) and 4.0 give 435.99..., not 436.
  const double v = static_cast<double>(p.x) * 10.0 + static_cast<double>(p.z) * 100.0;
  // The cast drops the fraction, so the table at (3.6, 4.0) gets 435 + 7 = 442 and the one at
  // (-3.6, 1.2) gets 84 + 7 = 91. Height plays no part. Rounding instead of truncating would
  // change the seed, and with it the table's whole layout.
  return static_cast<std::int64_t>(std::trunc(v)) + 7;
}

// --- build ----------------------------------------------------------------------------------------

void Lobby3d::build() {
  // Without the world object nothing is added and `built` is left as it was.
  Main* m = w.get();
  if (!m) return;
  _build_shell();
  _build_board();
  // The same five centres are written out again in _build_lights and for the floor blobs in
  // _build_details. Move a table in all three places, or its lamp and shading stay behind.
  for (const Vec3& p : {Vec3(-3.6f, 0, 1.2f), Vec3(0, 0, 1.2f), Vec3(3.6f, 0, 1.2f), Vec3(-3.6f, 0, 4.0f),
                        Vec3(3.6f, 0, 4.0f)})
    _table(p);
  // Has to come after the last _table call, since it closes the surface tools that the tables
  // fill.
  _tepsileri_kur();
  _build_lights();
  _build_tv();
  _build_vending();
  _build_windows();
  _build_gate();
  _build_details();
  _build_probe();
  built = true;
  // The labels start with placeholder text. These two calls write in whatever code and count were
  // stored before the board existed, and set_count also looks up the room's limit.
  set_code(code);
  set_count(count);
}

void Lobby3d::_build_shell() {
  Main* m = w.get();
  // `at` throws on a missing key, so the key is checked first and a missing material is passed on
  // as null.
  auto M = [m](const char* k) { return m->mats.count(k) ? m->mats.at(k) : nullptr; };
  // Boxes are placed by their centres. The floor's top lies at y = 0, the ceiling's underside at
  // 3.6, and the walls' inner faces at x = ±7 and z = ±6; the fixed coordinates in the other build
  // steps rely on these planes.
  m->box({14.4f, 0.2f, 12.4f}, {0, -0.1f, 0}, M("corridor_floor"), true, this);
  m->box({14.4f, 0.2f, 12.4f}, {0, 3.7f, 0}, M("ceiling"), true, this);
  for (float s : {-1.0f, 1.0f}) {
    m->box({14.4f, 3.6f, 0.2f}, {0, 1.8f, 6.1f * s}, M("wall"), true, this);
    m->box({0.2f, 3.6f, 12.4f}, {7.1f * s, 1.8f, 0}, M("wall"), true, this);
  }
  // Layers are stepped so that no two faces share a plane: the paint's face is at 5.98 from the
  // middle and the stripe's at 5.975, against the wall at 6.0. Equal depths would flicker.
  for (float s : {-1.0f, 1.0f}) {
    m->box({14.0f, 1.3f, 0.02f}, {0, 0.65f, 5.99f * s}, M("paint"), false, this);
    m->box({0.02f, 1.3f, 12.0f}, {6.99f * s, 0.65f, 0}, M("paint"), false, this);
    m->box({14.0f, 0.06f, 0.01f}, {0, 1.3f, 5.98f * s}, M("stripe"), false, this);
    m->box({0.01f, 0.06f, 12.0f}, {6.98f * s, 1.3f, 0}, M("stripe"), false, this);
  }
  // Each beam spans y = 3.28 to 3.6, so it meets the ceiling exactly.
  for (float x : {-4.6f, -1.55f, 1.55f, 4.6f}) m->box({0.35f, 0.32f, 12.0f}, {x, 3.44f, 0}, M("wall"), false, this);
  // The paint and stripe are sleeves slightly wider than the 0.45 pillar, 0.47 and 0.48, so they
  // show on all four sides.
  for (float s : {-1.0f, 1.0f}) {
    m->box({0.45f, 3.6f, 0.45f}, {4.6f * s, 1.8f, -2.6f}, M("wall"), true, this);
    m->box({0.47f, 1.3f, 0.47f}, {4.6f * s, 0.65f, -2.6f}, M("paint"), false, this);
    m->box({0.48f, 0.06f, 0.48f}, {4.6f * s, 1.3f, -2.6f}, M("stripe"), false, this);
  }
  // The four lines close into a rectangle. The side lines are 9.1 long around z = 0.65, which
  // takes them from -3.9 to 5.2, the z of the cross lines; those are 12.6 long and reach x = ±6.3.
  for (float z : {-3.9f, 5.2f}) m->box({12.6f, 0.004f, 0.07f}, {0, 0.002f, z}, M("yellow_line"), false, this);
  for (float s : {-1.0f, 1.0f})
    m->box({0.07f, 0.004f, 9.1f}, {6.3f * s, 0.002f, 0.65f}, M("yellow_line"), false, this);
}

void Lobby3d::_build_board() {
  Main* m = w.get();
  // The width test also guards the division below. The picture is always 5.2 wide and its height
  // follows its proportions, so a 1024 by 512 picture would be 2.6 high.
  if (auto pic = UI::texture("chalkboard"); pic && pic->get_width() > 0) {
    auto q = std::make_shared<eng::QuadMesh>();
    q->set_size({5.2f, 5.2f * static_cast<float>(pic->get_height()) / static_cast<float>(pic->get_width())});
    auto mat = eng::StandardMaterial3D::create();
    mat->albedo_texture = pic;
    // Scissoring keeps or drops whole pixels instead of blending them, so the board needs no depth
    // sorting against the chalk labels just in front of it.
    mat->transparency = eng::Transparency::ALPHA_SCISSOR;
    mat->roughness = 0.9f;
    auto* mi = make_child<eng::MeshInstance3D>("Tahta");
    mi->set_mesh(q);
    mi->material_override = mat;
    mi->set_position({0, 1.95f, -5.94f});
  } else {
    // Without a picture, a brown frame and a green panel stand in. The panel's front is at z =
    // -5.895 and the frame's at -5.91, both behind the chalk text at -5.88.
    m->box({4.8f, 2.5f, 0.06f}, {0, 1.95f, -5.94f}, m->_flat(hex("#5a3a20"), 0.8f), false, this);
    m->box({4.4f, 2.1f, 0.07f}, {0, 1.95f, -5.93f}, m->_flat(hex("#2e5a3c"), 0.95f), false, this);
  }
  _chalk_text("BEKLEME SALONU", 70, {0, 2.65f, -5.88f},
              Color(CHALK.r * 0.85f, CHALK.g * 0.85f, CHALK.b * 0.85f, 0.8f));
  _code = _chalk_text("----", 260, {0, 1.95f, -5.88f}, CHALK);
  _code->set_name("Kod");
  _code->auto_translate = false;  // a room code
  _count = _chalk_text("0/8 oyuncu", 70, {0, 1.2f, -5.88f}, CHALK.darkened(0.1f));
  _count->set_name("Sayi");
  _count->auto_translate = false;  // composed from the translated format
  _count->text = count_text();
}

eng::Label3D* Lobby3d::_chalk_text(const std::string& text, int size, const Vec3& pos, const Color& color) {
  auto* l = make_child<eng::Label3D>("Tebesir");
  l->text = text;
  l->font = UI::TITLE_FONT;
  // Letter size is the product of font size and pixel size: 260 * 0.0035 is about 0.91 for the
  // room code, and 70 gives about 0.25 for the other lines.
  l->font_size = size;
  l->pixel_size = 0.0035f;
  l->modulate = color;
  l->outline_size = 0;
  l->shaded = false;
  l->set_position(pos);
  return l;
}

// --- tables ---------------------------------------------------------------------------------------

void Lobby3d::_table(const Vec3& p) {
  Main* m = w.get();
  auto M = [m](const char* k) { return m->mats.count(k) ? m->mats.at(k) : nullptr; };
  // The top surface ends at 0.76 + 0.03 = 0.79 above `p`. _masa_ustu stands its trays and cups at
  // that height, so the two must change together.
  m->box({2.6f, 0.06f, 0.95f}, p + Vec3(0, 0.76f, 0), M("metal_plate"), true, this);
  m->box({2.62f, 0.04f, 0.97f}, p + Vec3(0, 0.72f, 0), M("metal_dark"), false, this);
  for (float s : {-1.0f, 1.0f}) {
    m->box({0.1f, 0.72f, 0.1f}, p + Vec3(1.0f * s, 0.36f, 0), M("metal_dark"), false, this);
    m->box({0.08f, 0.04f, 1.9f}, p + Vec3(1.0f * s, 0.06f, 0), M("metal_dark"), false, this);
  }
  for (float sz : {-1.0f, 1.0f}) {
    m->box({2.6f, 0.06f, 0.34f}, p + Vec3(0, 0.45f, 0.78f * sz), M("green_metal"), true, this);
    for (float sx : {-1.0f, 1.0f})
      m->box({0.06f, 0.42f, 0.06f}, p + Vec3(1.0f * sx, 0.21f, 0.78f * sz), M("metal_dark"), false, this);
  }
  _masa_ustu(p);
}

void Lobby3d::_masa_ustu(const Vec3& p) {
  // The first table opens both tools and later tables append to them, so the tableware of all
  // tables becomes two meshes, one metal and one food, rather than dozens of nodes.
  if (!_st_metal) {
    _st_metal = std::make_unique<eng::SurfaceTool>();
    _st_yemek = std::make_unique<eng::SurfaceTool>();
    _st_metal->begin(eng::PrimitiveType::TRIANGLES);
    _st_yemek->begin(eng::PrimitiveType::TRIANGLES);
  }
  // Each table has its own generator, so its layout repeats on every build. An added or removed
  // draw shifts everything after it on that table, but leaves the other tables alone.
  eng::RandomNumberGenerator rng(static_cast<std::uint64_t>(masa_tohumu(p)));
  const float tray_y = p.y + 0.79f;
  std::vector<float> places = {-0.85f, -0.3f, 0.3f, 0.85f};
  // After the shuffle the first `trays` places get trays, so which places those are is random too.
  // Two or three trays leave two or one places that may hold a single cup.
  rng.shuffle(places);
  const int trays = static_cast<int>(rng.randi_range(2, 3));
  for (int i = 0; i < 4; ++i) {
    const float x = places[i] + static_cast<float>(rng.randf_range(-0.08, 0.08));
    const float side = rng.randf() < 0.5 ? -1.0f : 1.0f;
    const Vec3 c(p.x + x, tray_y, p.z + side * 0.2f);
    // `side` moves the item 0.2 towards one of the benches. On the -z side half a turn is added,
    // so the tray faces whoever sits there.
    const float yaw = static_cast<float>(rng.randf_range(-0.25, 0.25)) + (side < 0 ? PI : 0.0f);
    if (i < trays) {
      _tepsi(eng::Transform3D(yaw_of(yaw), c), rng);
    } else if (rng.randf() < 0.7) {
      const bool tipped = rng.randf() < 0.2;
      const float turn = static_cast<float>(rng.randf()) * 2.0f * PI;
      eng::Basis b = yaw_of(turn);
      // The tip is applied first, laying the cup's axis level, and the yaw then turns it on the
      // table. In the other order it would not lie flat for most turns.
      if (tipped) b = b * eng::basis_from_euler(Vec3(PI * 0.5f, 0, 0));
      // Lifts the cup's centre by its radius when lying and by half its height when standing, so
      // it rests on the table top either way.
      const Vec3 o = c + Vec3(0, tipped ? 0.035f : 0.045f, 0);
      _silindir(*_st_metal, eng::Transform3D(b, o), 0.035f, 0.09f, 10, Color(0.62f, 0.64f, 0.66f));
    }
  }
}

void Lobby3d::_tepsi(const eng::Transform3D& xf, eng::RandomNumberGenerator& rng) {
  eng::SurfaceTool& tin = *_st_metal;
  eng::SurfaceTool& food = *_st_yemek;
  const Color tc(0.66f, 0.68f, 0.7f);
  // Tray parts are placed in the tray's own space, with y = 0 at the table top. The base is 0.012
  // thick and the rims rise to 0.03.
  _kutu(tin, at(xf, {0, 0.006f, 0}), {0.44f, 0.012f, 0.31f}, tc);
  for (float s : {-1.0f, 1.0f}) {
    _kutu(tin, at(xf, {0, 0.018f, 0.15f * s}), {0.44f, 0.024f, 0.012f}, tc);
    _kutu(tin, at(xf, {0.215f * s, 0.018f, 0}), {0.012f, 0.024f, 0.31f}, tc);
  }
  const Vec3 bowl(-0.1f, 0.035f, 0.03f);
  _silindir(tin, at(xf, bowl), 0.075f, 0.045f, 12, Color(0.72f, 0.73f, 0.74f));
  // Each optional item takes one draw to decide and further draws only if it is present. Changing
  // a chance here can therefore alter the later items on this tray and everything after it on the
  // table.
  if (rng.randf() < 0.75) {
    const Color soup = one_of(rng, "#8a5a2a", "#a07a3a", "#6e7a3a");
    _silindir(food, at(xf, bowl + Vec3(0, 0.019f, 0)), 0.066f, 0.004f, 12, soup);
  }
  if (rng.randf() < 0.8) {
    const float turn = static_cast<float>(rng.randf_range(-0.4, 0.4));
    _kutu(food, at(xf, {0.09f, 0.028f, -0.05f}, turn), {0.1f, 0.03f, 0.075f}, hex("#c08d4e"));
  }
  if (rng.randf() < 0.6) {
    const Color fruit = one_of(rng, "#9c1f1a", "#6f9a2a", "#e07a1a");
    _silindir(food, at(xf, {0.12f, 0.045f, 0.07f}), 0.034f, 0.06f, 8, fruit);
  }
  _kutu(tin, at(xf, {0.0f, 0.015f, 0.1f}, 0.3f), {0.14f, 0.005f, 0.018f}, Color(0.8f, 0.81f, 0.82f));
  // At z = 0.2 this cup is beyond the rim, whose outer edge is at 0.156, so it stands on the table
  // beside the tray; its centre is at half its height.
  if (rng.randf() < 0.5) _silindir(tin, at(xf, {0.2f, 0.045f, 0.2f}), 0.034f, 0.09f, 10, Color(0.6f, 0.62f, 0.64f));
}

void Lobby3d::_tepsileri_kur() {
  // The tools exist only if a table was laid since the last commit, so there may be nothing to do.
  if (!_st_metal) return;
  auto commit = [this](eng::SurfaceTool& st, const char* name, std::shared_ptr<eng::StandardMaterial3D> mat) {
    auto* mi = make_child<eng::MeshInstance3D>(name);
    mi->set_mesh(st.commit());
    mi->material_override = std::move(mat);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->visibility_range_end = 16.0f;
    return mi;
  };
  _tepsi_metal = commit(*_st_metal, "TepsiMetal", vertex_colour_mat(0.38f, 0.8f));
  _tepsi_yemek = commit(*_st_yemek, "TepsiYemek", vertex_colour_mat(0.7f, 0.0f));
  // Dropping the tools frees their vertex data and makes a second call return at once instead of
  // adding the same meshes again.
  _st_metal.reset();
  _st_yemek.reset();
}

// --- lights, TV, machine, windows, gate -----------------------------------------------------------

void Lobby3d::_build_lights() {
  Main* m = w.get();
  const Vec3 tables[5] = {{-3.6f, 0, 1.2f}, {0, 0, 1.2f}, {3.6f, 0, 1.2f}, {-3.6f, 0, 4.0f}, {3.6f, 0, 4.0f}};
  for (int i = 0; i < 5; ++i) {
    const float x = tables[i].x, z = tables[i].z;
    eng::Node3D* lamp = m->model("hanging_industrial_lamp", {x, 0, z}, 0.0f, 0.7f, H, this);
    // The lamp's lower edge, taking its top to be at ceiling height. Bulb, spot, halo and beam are
    // all placed from it, so they follow if the model's size changes.
    const float bottom = H - m->_bounds(lamp, this).size.y;
    auto bulb = eng::sphere_mesh(0.055f, 0.11f);
    auto* b = make_child<eng::MeshInstance3D>("Ampul");
    b->set_mesh(bulb);
    b->material_override = m->_glow(hex("#ffd27a"), 6.0f);
    b->cast_shadow = eng::ShadowCasting::OFF;
    b->set_position({x, bottom + 0.09f, z});

    auto* spot = make_child<eng::SpotLight3D>("MasaLambasi");
    spot->light_color = hex("#ffbd6a");
    spot->light_energy = i < 3 ? 6.5f : 5.0f;
    spot->spot_range = 6.5f;
    spot->spot_angle = 64.0f;
    spot->spot_attenuation = 0.8f;
    spot->set_position({x, bottom - 0.05f, z});
    spot->set_rotation({-PI / 2, 0, 0});  // -z points down
    // Only the lamp over the middle table, at (0, 1.2), joins the shadow group; the other four are
    // left without a shadow setting here. Its shadow starts on at tier 1 and above unless shadows
    // are switched off.
    if (i == 1) {
      spot->add_to_group(Dunya::GOLGE);
      spot->shadow_enabled = Dunya::seviye >= 1 && !Dunya::golge_kapali;
    }
    Dunya::halo(this, {x, bottom + 0.05f, z}, hex("#ffc070"), 0.8f, 0.4f);
    Dunya::huzme(this, {x, bottom, z}, H - 0.8f, 0.14f, 1.4f, hex("#ffb45c"), 0.1f);
  }

  auto* board = make_child<eng::SpotLight3D>("TahtaIsigi");
  board->light_color = hex("#ffcf8a");
  board->light_energy = 7.0f;
  board->spot_range = 8.0f;
  board->spot_angle = 30.0f;
  board->spot_attenuation = 0.7f;
  board->set_position({0, 3.3f, -2.6f});
  // Tilted 24 degrees down from y = 3.3, the beam drops about 1.49 over the 3.34 to the board and
  // lands near y = 1.81, close to the board's centre at 1.95.
  board->set_rotation({-24.0f * DEG, 0, 0});

  for (float x : {-3.4f, 3.4f}) Dunya::duvar_lambasi(m, this, {x, 2.7f, -6.0f}, {0, 0, 1}, true, 2.0f, 5.0f);
  Dunya::duvar_lambasi(m, this, {-7.0f, 2.6f, -3.5f}, {1, 0, 0}, false);
  Dunya::duvar_lambasi(m, this, {-7.0f, 2.6f, 2.6f}, {1, 0, 0}, true, 1.6f, 5.5f);
  Dunya::duvar_lambasi(m, this, {7.0f, 2.6f, -3.5f}, {-1, 0, 0}, true, 1.4f, 5.0f);
  Dunya::duvar_lambasi(m, this, {7.0f, 2.6f, 2.6f}, {-1, 0, 0}, false);
}

void Lobby3d::_build_tv() {
  Main* m = w.get();
  auto dark = m->mats.count("metal_dark") ? m->mats.at("metal_dark") : nullptr;
  eng::Node3D* tv = m->model("television_02", {6.6f, 0, -1.5f}, -90.0f * DEG, 2.3f, NAN, this);
  eng::AABB b = m->_bounds(tv, this);
  // Placed by its measured box: the vertical centre at 2.3, the back against the wall.
  tv->set_position(tv->get_position() + Vec3(6.88f - b.end().x, 2.3f - b.get_center().y, 0));
  // Measured again because the set has just moved; the shelf, bracket and screen below are all
  // placed from this box.
  b = m->_bounds(tv, this);
  const Vec3 c = b.get_center();

  m->box({b.size.x + 0.15f, 0.05f, b.size.z + 0.15f}, {c.x, b.position.y - 0.025f, c.z}, dark, false, this);
  m->box({0.05f, 0.4f, 0.05f}, {6.95f, b.position.y - 0.2f, c.z}, dark, false, this);

  // The cast is not checked at run time, so it holds only while _glow makes a StandardMaterial3D.
  // The pointer is kept because _adim writes a new emission colour each step.
  _tv_mat = std::static_pointer_cast<eng::StandardMaterial3D>(m->_glow(hex("#4a7fc0"), 0.7f));
  // With an almost black surface the screen's look comes from its emission, which the noise
  // texture breaks up.
  _tv_mat->albedo_color = Color(0.02f, 0.02f, 0.03f);
  _tv_mat->emission_texture = m->_noise_tex(Color(0.55f, 0.55f, 0.55f), Color(1, 1, 1), 0.2f, 5);

  // The set is turned sideways, so its width runs along z. Screen size and centre are fractions of
  // the measured box, and the quad sits 0.004 in front of it on the room side so the case does not
  // hide it.
  const float sw = 0.78f * b.size.z, sh = 0.56f * b.size.y;
  const Vec3 sp(b.position.x - 0.004f, c.y + 0.1f * b.size.y, c.z);
  auto q = std::make_shared<eng::QuadMesh>();
  q->set_size({sw, sh});
  auto* screen = make_child<eng::MeshInstance3D>("Ekran");
  screen->set_mesh(q);
  screen->material_override = _tv_mat;
  screen->cast_shadow = eng::ShadowCasting::OFF;
  // A quad faces +z; turned by -90 degrees it faces -x, into the room.
  screen->set_transform(eng::Transform3D(yaw_of(-PI / 2), sp));

  auto* cap = make_child<eng::Label3D>("TvYazi");
  cap->text = "VOLKARO TV";
  cap->auto_translate = false;  // the channel's name, the same in every language
  cap->font = UI::TITLE_FONT;
  cap->font_size = 32;
  cap->pixel_size = 0.0022f;
  cap->modulate = Color(1, 1, 1, 0.85f);
  cap->outline_size = 0;
  // Another 0.006 in front of the screen, and 0.36 of its height below the middle; the lower edge
  // is at 0.5, so the caption stays inside.
  cap->set_transform(eng::Transform3D(yaw_of(-PI / 2), sp + Vec3(-0.006f, -0.36f * sh, 0)));

  auto* light = make_child<eng::OmniLight3D>("TvIsigi");
  light->light_color = hex("#4a7fc0");
  light->light_energy = 0.8f;
  light->omni_range = 3.5f;
  light->set_position(sp + Vec3(-0.8f, 0, 0));
  // _adim overwrites both colour and energy, so the values set above last only until the first
  // step.
  _tv_light = light;
}

void Lobby3d::_build_vending() {
  Main* m = w.get();
  auto dark = m->mats.count("metal_dark") ? m->mats.at("metal_dark") : nullptr;
  const Vec3 p(-6.5f, 1.0f, -3.8f);
  m->box({0.9f, 2.0f, 1.1f}, p, m->_flat(hex("#7d1a1a"), 0.35f, 0.3f), true, this);
  // Offsets are from the cabinet's centre, whose front is at 0.45. A panel 0.02 thick at 0.46
  // therefore sits flush against it and sticks out by its own thickness.
  m->box({0.02f, 1.2f, 0.8f}, p + Vec3(0.46f, 0.25f, 0), m->_glow(hex("#ffd98a"), 1.4f), false, this);
  m->box({0.04f, 0.5f, 0.16f}, p + Vec3(0.47f, -0.25f, 0.3f), dark, false, this);
  m->box({0.05f, 0.12f, 0.6f}, p + Vec3(0.47f, -0.8f, -0.1f), dark, false, this);
  auto* l = make_child<eng::Label3D>("SodaYazi");
  l->text = "SODA";
  l->font = UI::TITLE_FONT;
  l->font_size = 90;
  l->pixel_size = 0.004f;
  l->modulate = Color(1, 1, 1, 1);
  l->outline_size = 0;
  // A quarter turn takes the label's front from +z to +x, into the room.
  l->set_transform(eng::Transform3D(yaw_of(PI / 2), p + Vec3(0.48f, 0.85f, 0)));
  auto* o = make_child<eng::OmniLight3D>("SodaIsigi");
  o->light_color = hex("#ffd9a0");
  o->light_energy = 0.7f;
  o->omni_range = 2.4f;
  o->set_position(p + Vec3(0.9f, 0.2f, 0));
  Dunya::leke_zemin(this, "su", {-5.7f, 0, -3.6f}, {1.0f, 0.8f}, 0.6f);
}

void Lobby3d::_build_windows() {
  Main* m = w.get();
  auto M = [m](const char* k) { return m->mats.count(k) ? m->mats.at(k) : nullptr; };
  for (float x : {-4.5f, 4.5f}) {
    const Vec3 q(x, 2.65f, 5.98f);
    m->box({1.4f, 0.8f, 0.03f}, q, m->_glow(hex("#5d7fa8"), 1.3f), false, this);
    m->box({1.5f, 0.06f, 0.12f}, q + Vec3(0, -0.43f, -0.05f), M("wall"), false, this);
    // Seven bars 0.2 apart cover 1.2, from -0.6 to 0.6 around the window's centre.
    Dunya::parmaklik(this, q + Vec3(-0.6f, -0.42f, -0.04f), {1, 0, 0}, 7, 0.2f, 0.85f, 0.018f, M("metal_dark"), 1);
    Dunya::huzme(this, q + Vec3(0, 0, -0.05f), 4.2f, 0.55f, 1.2f, hex("#6f8fc4"), 0.13f, nullptr,
                 Vec3(0, -0.65f, -1.0f));
  }
}

void Lobby3d::_build_gate() {
  Main* m = w.get();
  auto M = [m](const char* k) { return m->mats.count(k) ? m->mats.at(k) : nullptr; };
  m->box({0.04f, 2.5f, 1.8f}, {-7.0f, 1.25f, 2.5f}, m->_glow(hex("#ffcf8a"), 0.6f), false, this);
  // Twelve bars 0.153 apart starting at z = 1.66 end at 3.343, which keeps them between the posts
  // at 1.56 and 3.44.
  Dunya::parmaklik(this, {-6.92f, 0, 1.66f}, {0, 0, 1}, 12, 0.153f, 2.45f, 0.02f, M("door"), 3);
  m->box({0.16f, 0.14f, 2.0f}, {-6.92f, 2.5f, 2.5f}, M("door"), false, this);
  for (float z : {1.56f, 3.44f}) m->box({0.16f, 2.55f, 0.1f}, {-6.92f, 1.27f, z}, M("door"), false, this);
  Dunya::levha(this, "ÇIKIŞ", {-6.95f, 2.85f, 2.5f}, PI / 2, {0.8f, 0.26f}, M("stripe"), hex("#e9d9b0"), 100);
  auto q = std::make_shared<eng::QuadMesh>();
  q->set_size({1.8f, 0.3f});
  auto* strip = make_child<eng::MeshInstance3D>("Tehlike");
  strip->set_mesh(q);
  strip->material_override = Dunya::hazard_mat();
  strip->cast_shadow = eng::ShadowCasting::OFF;
  // Face up, then the long side turned from x to z.
  strip->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(-PI / 2, PI / 2, 0)), {-6.63f, 0.004f, 2.5f}));
}

// --- details and probe ----------------------------------------------------------------------------

void Lobby3d::_build_details() {
  Main* m = w.get();
  auto M = [m](const char* k) { return m->mats.count(k) ? m->mats.at(k) : nullptr; };
  Dunya::boru(this, {-7, 3.35f, -5.82f}, {7, 3.35f, -5.82f}, 0.08f, M("pipe"));
  Dunya::boru(this, {-7, 3.48f, -5.62f}, {7, 3.48f, -5.62f}, 0.05f, M("pipe"));
  Dunya::boru(this, {6.85f, 0, 5.8f}, {6.85f, 3.6f, 5.8f}, 0.06f, M("pipe"));

  auto plate = m->_flat(hex("#c9a227"), 0.6f, 0.2f);
  Dunya::levha(this, "SIRA\nBEKLE", {-6.985f, 1.9f, -1.0f}, PI / 2, {0.55f, 0.42f}, plate, hex("#141414"), 70);
  Dunya::levha(this, "B BLOK\nORTAK ALAN", {3.6f, 2.3f, -5.985f}, 0.0f, {0.9f, 0.42f}, M("stripe"), hex("#e9d9b0"), 60);
  Dunya::levha(this, "SİGARA\nİÇİLMEZ", {6.985f, 1.9f, 2.4f}, -PI / 2, {0.55f, 0.42f}, plate, hex("#141414"), 60);

  eng::Node3D* cam = m->model("security_camera_02", {-6.6f, 3.1f, -5.6f}, 135.0f * DEG, 0.75f, NAN, this);
  const eng::AABB cb = m->_bounds(cam, this);
  // Set just above the bottom of the camera's measured box. The handle is kept so that _adim can
  // blink it.
  _led = Dunya::halo(this, {cb.get_center().x, cb.position.y + 0.01f, cb.get_center().z}, hex("#ff3020"), 0.22f, 0.75f);

  // The emitter's parent is the node that follows the camera. Its upper limit defaults to 3.2 and
  // is raised here to this room's ceiling.
  if (auto* e = Efekt::zerreler(this, eng::AABB({-7.0f, 0.0f, -6.0f}, {14.0f, 3.6f, 12.0f}), Vec3(3.0f, 1.4f, 3.0f)))
    if (auto* t = dynamic_cast<Efekt::Takipci*>(e->get_parent())) t->ust_y = 3.6f;

  // The decals, from one seeded generator in a fixed order of draws.
  eng::RandomNumberGenerator rng(919);
  auto r = [&rng](double a, double b) { return static_cast<float>(rng.randf_range(a, b)); };
  for (int i = 0; i < 10; ++i) {
    // Declarations in one statement run from left to right, so x, z and k are drawn in that order.
    // Drawn inside a call's argument list, their order would be up to the compiler and the stains
    // could move.
    const float x = r(-6, 6), z = r(-5, 5), k = r(0.8, 1.4);
    const float yaw = static_cast<float>(rng.randf()) * 2.0f * PI;
    Dunya::leke_zemin(this, "kir", {x, 0, z}, eng::Vec2(1.6f, 1.2f) * k, yaw, Color(1, 1, 1, 0.7f));
  }
  for (const Vec3& p : {Vec3(-1.8f, 0, -2.4f), Vec3(2.4f, 0, 2.7f), Vec3(5.6f, 0, -4.6f)})
    Dunya::leke_zemin(this, "su", p, {1.6f, 1.1f}, static_cast<float>(rng.randf()) * 2.0f * PI);
  for (int i = 0; i < 4; ++i) {
    const float x = r(-5, 5), z = r(-4, 4.5);
    Dunya::leke_zemin(this, "catlak", {x, 0, z}, {1.4f, 1.4f}, static_cast<float>(rng.randf()) * 2.0f * PI);
  }
  for (float x : {-5.6f, -0.6f, 4.8f}) Dunya::leke_duvar(this, "pas", {x, 3.25f, -5.985f}, {0, 0, 1}, {0.7f, 2.0f});

  std::vector<Dunya::Leke> blobs;
  // Blobs go under the five tables, then the two pillars and the vending machine. Their positions
  // are copies, not read from the objects.
  for (const Vec3& p : {Vec3(-3.6f, 0, 1.2f), Vec3(0, 0, 1.2f), Vec3(3.6f, 0, 1.2f), Vec3(-3.6f, 0, 4.0f),
                        Vec3(3.6f, 0, 4.0f)})
    blobs.push_back({p, 1.55f, 1.0f, 0.0f, 0.45f});
  for (float s : {-1.0f, 1.0f}) blobs.push_back({{4.6f * s, 0, -2.6f}, 0.5f, 0.5f, 0.0f, 0.3f});
  blobs.push_back({{-6.45f, 0, -3.8f}, 0.55f, 0.7f, 0.0f, 0.25f});
  // The bounds stop at 6.976 and 5.976, 0.004 in front of the painted faces at 6.98 and 5.98, so
  // the shading does not share a plane with the paint.
  if (auto* ao = Dunya::ao_ag(this, Dunya::oda_ao_kenarlari({-6.976f, 0, -5.976f}, {6.976f, 3.6f, 5.976f}, 0.45f, 0.6f),
                              0.55f, blobs))
    ao->set_name("SalonAO");
}

void Lobby3d::_build_probe() {
  auto* pr = make_child<eng::ReflectionProbe>("SalonProbu");
  pr->size = Vec3(W, H, D);
  // Centred at half height, the box reaches from floor to ceiling.
  pr->set_position({0, H * 0.5f, 0});
  // Captured once, so reflections do not follow the TV's changing colour or the blinking light.
  pr->update_mode = eng::ReflectionProbe::UpdateMode::ONCE;
  pr->box_projection = true;
  pr->interior = true;
  pr->intensity = 0.85f;
  pr->add_to_group(Dunya::YUKSEK);
  // Visibility is read from the tier at build time; nothing else here updates it.
  pr->set_visible(Dunya::seviye >= 1);
}

// --- board lines ----------------------------------------------------------------------------------

void Lobby3d::set_code(const std::string& c) {
  // Stored first, so a code that arrives before the board is built is not lost.
  code = c;
  if (_code) _code->text = c;
}

void Lobby3d::set_count(int n) {
  count = n;
  // Falls back to 8 on each call: outside the tree, with no room client, or with no numeric "max"
  // in the settings. The limit is looked up only here, so changed settings show at the next call.
  limit = 8;
  // The room client of the current scene knows the room's limit once its settings arrived. The
  // record comes from the server: a number counts by its whole part, anything else as missing.
  if (eng::SceneTree* t = get_tree())
    if (auto* m = dynamic_cast<Main*>(t->get_current_scene()); m && m->net) {
      const auto& ayar = m->net->oda_ayar;
      if (ayar.is_object() && !ayar.empty()) {
        auto it = ayar.find("max");
        if (it != ayar.end() && it->is_number()) {
          // A cast from a double outside int's range is undefined, hence the clamp first: 6.9
          // becomes 6 and 1e12 becomes 2147483647.
          const double v = std::trunc(it->get<double>());
          limit = static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
        }
      }
    }
  if (_count) _count->text = count_text();
}

std::string Lobby3d::count_text() const {
  // Placeholders are replaced by search, not by using the translation as a format string, so a
  // translation lacking one just leaves that number out. The first becomes the count and the
  // second the limit: 3 and 8 give "3/8 oyuncu" when the text is unchanged.
  std::string text = Dil::t("%d/%d oyuncu");
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%d", count);
  std::snprintf(b, sizeof b, "%d", limit);
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, a);
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, b);
  return text;
}

eng::Vec3 Lobby3d::spawn_point(int i) const {
  // Whole-number division and a remainder that stays positive for negative slots.
  const int col = ((i % 4) + 4) % 4;
  // Taking `col` off first makes the division exact for negative slots too. Slot 5 is column 1,
  // row 1, at (-0.7, 0, 4); slot -1 is column 3, row -1, at (1.9, 0, 2). These are room
  // coordinates, converted to world space on return.
  const int row = (i - col) / 4;
  return to_global({-2.0f + 1.3f * col, 0.0f, 3.0f + 1.0f * row});
}

// --- per-frame step -------------------------------------------------------------------------------

void Lobby3d::_process(double delta) { _adim(delta); }

void Lobby3d::_adim(double delta) {
  _tv_t += static_cast<float>(delta);
  // The hue goes once round the colour wheel in 20 seconds, since 0.05 * 20 = 1.
  const float hue = std::fmod(0.05f * _tv_t, 1.0f);
  const Color c = Color::from_hsv(hue, 0.5f, 0.6f);
  if (_tv_mat) _tv_mat->emission = c;
  // The light and the LED are looked up on each step and skipped when absent, so stepping before
  // the room is built only advances the clock.
  if (auto* l = _tv_light.get()) {
    l->light_color = c;
    // Two sine waves of unrelated speed make an uneven flicker that stays between 0.56 and 0.84.
    l->light_energy = 0.7f + 0.06f * std::sin(7.0f * _tv_t) + 0.08f * std::sin(2.3f * _tv_t);
  }
  // Lit for the first 0.18 seconds of every 1.4.
  if (auto* led = _led.get()) led->set_visible(std::fmod(_tv_t, 1.4f) < 0.18f);
}
