// The world's props: seventeen small models built from boxes, cylinders and spheres and written
// as glTF 2.0 under models/<id>/<id>.gltf. Metres, y up, fronts facing +z. Every surface is
// subdivided until it is large enough for the importer to give it detail-level lists (the cells
// draw far props through the coarser lists).
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/shapes.h"

namespace assetgen {

namespace {

// The importer makes detail levels for surfaces of at least 1024 indices; a little above it.
constexpr std::size_t kMinIndices = 1200;

// Shorthands for placing parts: the first only moves a shape, and the second turns it about its
// own centre before moving it.
Transform3D at(Vec3 p) { return Transform3D(Basis(1.0f), p); }
Transform3D at(Vec3 p, const Basis& b) { return Transform3D(b, p); }
// Angles are radians by the right-hand rule, so a positive turn about x carries +y towards +z and
// +z towards -y. The axis may have any length but zero, which cannot be normalized.
Basis rot(Vec3 axis, float a) { return eng::basis_from_axis_angle(glm::normalize(axis), a); }
// Turns the y axis onto `dir`.
Basis y_to(Vec3 dir) {
  dir = glm::normalize(dir);
  const Vec3 y(0, 1, 0);
  const float c = glm::dot(y, dir);
  // When `dir` is almost parallel to y the cross product below shrinks to nothing and gives no
  // usable axis. The upward case therefore needs no turn, and the downward case takes a half turn
  // about x, where any horizontal axis would do.
  if (c > 0.9999f) return Basis(1.0f);
  if (c < -0.9999f) return rot(Vec3(1, 0, 0), kPi);
  return rot(glm::cross(y, dir), std::acos(c));
}
// The shape's top end, the one with `r_top`, ends up at the +z side, so a taper along z is read
// from back to front.
const Basis kAlongZ = rot(Vec3(1, 0, 0), kPi / 2);  // a y-axis shape turned to run along +z
const Basis kAlongX = rot(Vec3(0, 0, 1), -kPi / 2);

}  // namespace

// Position, normal and uv grow together, one entry each per vertex. The shape builders rely on
// this when they take pos.size() as the index of the next vertex.
void add_vertex(Surface& s, const Transform3D& t, Vec3 p, Vec3 n, Vec2 uv) {
  s.pos.push_back(t.xform(p));
  // The inverse transpose keeps a normal perpendicular to its surface under uneven scaling, and
  // for a pure rotation it equals the basis itself. A basis flattened to zero along some axis has
  // no inverse and must not be passed.
  const Basis nb = glm::transpose(glm::inverse(t.basis));
  s.nrm.push_back(glm::normalize(nb * n));
  s.uv.push_back(uv);
}

// The corners must run around the rim, in either direction. Each quad gets four vertices of its
// own, so faces that meet at an edge keep separate flat normals and the edge stays sharp. The uvs
// span the whole 0..1 square on each quad.
void add_quad(Surface& s, const Transform3D& t, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const auto base = static_cast<std::uint32_t>(s.pos.size());
  add_vertex(s, t, a, n, Vec2(0, 1));
  add_vertex(s, t, b, n, Vec2(1, 1));
  add_vertex(s, t, c, n, Vec2(1, 0));
  add_vertex(s, t, d, n, Vec2(0, 0));
  // Counter-clockwise seen from the side `n` points to.
  const Vec3 fn = glm::cross(b - a, c - a);
  // The winding is chosen from the corners before the transform is applied. A turn or a move
  // preserves it, but a mirroring transform would leave the faces inside out.
  if (glm::dot(fn, n) >= 0)
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) s.idx.push_back(base + i);
  else
    for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) s.idx.push_back(base + i);
}

// A box of `size` centred on the transform's origin.
void box(Surface& s, const Transform3D& t, Vec3 size) {
  const Vec3 h = size * 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {-1, 1}) {
      Vec3 n(0);
      n[axis] = static_cast<float>(sign);
      // The two remaining axes in cyclic order, so u cross v points along +axis. The corners thus
      // wind correctly for sign 1, and add_quad reverses them for sign -1.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      auto corner = [&](float cu, float cv) {
        Vec3 p(0);
        p[axis] = h[axis] * sign;
        p[u] = h[u] * cu;
        p[v] = h[v] * cv;
        return p;
      };
      add_quad(s, t, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), n);
    }
}

// A cylinder (or cone) along y, centred, radii at the bottom and the top.
void cyl(Surface& s, const Transform3D& t, float r_bottom, float r_top, float height, int segs, bool caps) {
  const float h = height * 0.5f;
  // How far the side normal tips upwards: a wall that narrows towards the top faces partly up.
  // Radii 0.22 and 0.05 over a height of 0.18 give about 0.94, and equal radii give 0. The height
  // must not be zero.
  const float slope = (r_bottom - r_top) / height;
  for (int i = 0; i < segs; ++i) {
    const float a0 = kPi * 2 * i / segs, a1 = kPi * 2 * (i + 1) / segs;
    const Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    // Each segment has its own four vertices, but both neighbours compute the same radial normal
    // at the shared edge, so the wall still shades smoothly. It also lets u end at 1 on the last
    // segment while the first starts at 0.
    const auto base = static_cast<std::uint32_t>(s.pos.size());
    add_vertex(s, t, d0 * r_bottom + Vec3(0, -h, 0), glm::normalize(d0 + Vec3(0, slope, 0)), Vec2(float(i) / segs, 1));
    add_vertex(s, t, d1 * r_bottom + Vec3(0, -h, 0), glm::normalize(d1 + Vec3(0, slope, 0)), Vec2(float(i + 1) / segs, 1));
    add_vertex(s, t, d1 * r_top + Vec3(0, h, 0), glm::normalize(d1 + Vec3(0, slope, 0)), Vec2(float(i + 1) / segs, 0));
    add_vertex(s, t, d0 * r_top + Vec3(0, h, 0), glm::normalize(d0 + Vec3(0, slope, 0)), Vec2(float(i) / segs, 0));
    for (std::uint32_t k : {0u, 2u, 1u, 0u, 3u, 2u}) s.idx.push_back(base + k);
  }
  if (!caps) return;
  for (int end : {-1, 1}) {
    const float r = end > 0 ? r_top : r_bottom;
    // A cone's tip has no cap; its triangles would have no area.
    if (r <= 0) continue;
    // The cap repeats the rim positions because its normals point straight along y while the
    // wall's point outwards. Sharing the vertices would smear the shading over the edge.
    const auto c = static_cast<std::uint32_t>(s.pos.size());
    add_vertex(s, t, Vec3(0, h * end, 0), Vec3(0, float(end), 0), Vec2(0.5f, 0.5f));
    for (int i = 0; i <= segs; ++i) {
      const float a = kPi * 2 * i / segs;
      add_vertex(s, t, Vec3(std::cos(a) * r, h * end, std::sin(a) * r), Vec3(0, float(end), 0),
                 Vec2(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    for (int i = 0; i < segs; ++i) {
      // Ring vertices follow the centre `c`, and the ring holds segs + 1 of them, so `b` stays in
      // range for the last segment without wrapping. The two ends wind in opposite directions to
      // face outwards.
      const std::uint32_t a = c + 1 + i, b = c + 2 + i;
      if (end > 0) s.idx.insert(s.idx.end(), {c, b, a});
      else s.idx.insert(s.idx.end(), {c, a, b});
    }
  }
}

// A sphere scaled by `radii`, or its upper part down to the latitude `v_end` (0 top .. 1 bottom).
void sphere(Surface& s, const Transform3D& t, Vec3 radii, int segs, int rings, float v_end) {
  const auto base = static_cast<std::uint32_t>(s.pos.size());
  for (int r = 0; r <= rings; ++r) {
    const float v = v_end * r / rings;
    const float phi = kPi * v;
    // The first and last column lie on the same meridian but carry u 0 and u 1, so the texture
    // does not run backwards across the seam.
    for (int i = 0; i <= segs; ++i) {
      const float a = kPi * 2 * i / segs;
      const Vec3 d(std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a));
      // Dividing by the radii gives the true normal of a stretched sphere, since that is the
      // direction of the ellipsoid's gradient. No radius may be zero. A flat leaf with radii 0.045
      // and 0.01 gets normals that lean strongly to its thin side.
      add_vertex(s, t, d * radii, glm::normalize(d / radii), Vec2(float(i) / segs, v));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int i = 0; i < segs; ++i) {
      // Each row holds segs + 1 vertices, so `c` lies directly below `a`; with 10 segments it is
      // 11 further on. In the top row `a` and `b` both sit on the pole, and the first triangle
      // there has no area.
      const std::uint32_t a = base + r * (segs + 1) + i, b = a + 1, c = a + segs + 1, d = c + 1;
      s.idx.insert(s.idx.end(), {a, b, c, b, d, c});
    }
}

// Splits every triangle into four (shared edge midpoints) until the surface is large enough.
void subdivide(Surface& s) {
  // Each pass multiplies the index count by four: a single box goes 36, 144, 576, 2304, and two
  // boxes need a fourth pass because 1152 falls just short. An empty surface would stay at zero
  // and loop forever, hence the second test.
  while (s.idx.size() < kMinIndices && !s.idx.empty()) {
    // Built afresh for each pass, since every old edge has been cut in two by then. Midpoints sit
    // on the straight edge, so the shape and its flat facets do not change.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
      // Ordering the pair makes both triangles at an edge find the same entry, whichever way they
      // walk along it. The result refers to the parameters `a` and `b`, while the map keeps its
      // own copies.
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      const auto m = static_cast<std::uint32_t>(s.pos.size());
      s.pos.push_back((s.pos[a] + s.pos[b]) * 0.5f);
      // The small offset keeps the sum from being zero when two opposite normals cancel out, which
      // could not be normalized.
      s.nrm.push_back(glm::normalize(s.nrm[a] + s.nrm[b] + Vec3(1e-6f)));
      s.uv.push_back((s.uv[a] + s.uv[b]) * 0.5f);
      mid.emplace(key, m);
      return m;
    };
    std::vector<std::uint32_t> out;
    out.reserve(s.idx.size() * 4);
    for (std::size_t f = 0; f + 2 < s.idx.size(); f += 3) {
      const std::uint32_t a = s.idx[f], b = s.idx[f + 1], c = s.idx[f + 2];
      const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      // Three corner triangles and the middle one, each wound like the triangle it replaces.
      out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    s.idx = std::move(out);
  }
}

namespace {

// One prop under construction: mesh nodes with one surface per material.
struct Prop {
  SceneDesc scene;
  // Maps a node's name to its index in scene.meshes. An index stays valid when the vector grows,
  // which a pointer to the node would not.
  std::map<std::string, int> node_of;
  explicit Prop(const std::string& id) { scene.root_name = id; }
  void material(const std::string& name, Color base, float rough, float metal = 0.0f, Color emissive = Color(0, 0, 0, 1),
                const std::string& texture = "", bool two_sided = false) {
    MaterialDesc m;
    m.name = name;
    m.base = base;
    m.roughness = rough;
    m.metallic = metal;
    m.emissive = emissive;
    m.texture = texture;
    m.double_sided = two_sided;
    scene.materials.push_back(m);
  }
  // Finds or creates the surface for a material within a node, so shapes of one material merge
  // into one surface. `node_xf` counts only on the call that creates the node. The returned
  // reference can dangle once a later call adds a surface or node, so the models use it within a
  // single expression and fetch it again for the next shape.
  Surface& surf(const std::string& mat, const std::string& node = "", const Transform3D& node_xf = Transform3D()) {
    const std::string n = node.empty() ? scene.root_name + "_body" : node;
    auto it = node_of.find(n);
    if (it == node_of.end()) {
      MeshNode mn;
      mn.name = n;
      mn.transform = node_xf;
      scene.meshes.push_back(mn);
      it = node_of.emplace(n, static_cast<int>(scene.meshes.size()) - 1).first;
    }
    auto& surfaces = scene.meshes[it->second].surfaces;
    for (auto& s : surfaces)
      if (s.material == mat) return s;
    surfaces.emplace_back();
    surfaces.back().material = mat;
    return surfaces.back();
  }
  bool write(Ctx& ctx) {
    // Runs after all shapes are in, because the size that matters is that of the whole merged
    // surface and not of each shape.
    for (auto& m : scene.meshes)
      for (auto& s : m.surfaces) subdivide(s);
    const std::string id = scene.root_name;
    if (!export_scene(scene, ctx.path("models/" + id + "/" + id + ".gltf"), "gltf2")) {
      ctx.ok = false;
      return false;
    }
    return true;
  }
};

const Color kSteel(0.42f, 0.43f, 0.44f, 1), kDarkSteel(0.12f, 0.12f, 0.13f, 1), kBlack(0.03f, 0.03f, 0.03f, 1);

bool wall_lamp(Ctx& ctx) {
  Prop p("industrial_wall_lamp");
  p.material("metal", Color(0.16f, 0.17f, 0.16f, 1), 0.5f, 0.8f);
  // The glass glows on its own; the kit raises its emission to the lamp's colour.
  p.material("glass", Color(1.0f, 0.86f, 0.62f, 1), 0.1f, 0.0f, Color(1.0f, 0.78f, 0.45f, 1));
  box(p.surf("metal"), at(Vec3(0, 0.11f, 0.01f)), Vec3(0.12f, 0.22f, 0.02f));
  // Flares from 0.035 at the back plate's front (z 0.02) to 0.05 at z 0.07, where the collar on
  // the next line takes over.
  cyl(p.surf("metal"), at(Vec3(0, 0.11f, 0.045f), kAlongZ), 0.035f, 0.05f, 0.05f, 20);
  cyl(p.surf("metal"), at(Vec3(0, 0.11f, 0.075f), kAlongZ), 0.062f, 0.062f, 0.012f, 24);
  // With `v_end` at 0.5 only the upper half is built, and the turn points that dome along +z. Its
  // tip reaches z 0.08 + 0.075 = 0.155, exactly the back of the small end disc.
  sphere(p.surf("glass"), at(Vec3(0, 0.11f, 0.08f), rot(Vec3(1, 0, 0), kPi / 2)), Vec3(0.055f, 0.075f, 0.055f), 20, 10, 0.5f);
  // The cage: four bent bars over the glass and a ring.
  for (int k = 0; k < 4; ++k) {
    const float a = kPi / 4 + k * kPi / 2;
    const Vec3 d(std::cos(a), std::sin(a), 0);
    // The bars lean inwards as they go forwards: each runs from about 0.065 off the axis at z 0.08
    // to 0.025 at z 0.16.
    cyl(p.surf("metal"), at(Vec3(0, 0.11f, 0.12f) + d * 0.045f, y_to(Vec3(-d.x * 0.5f, -d.y * 0.5f, 1))), 0.004f, 0.004f, 0.09f, 6);
  }
  cyl(p.surf("metal"), at(Vec3(0, 0.11f, 0.16f), kAlongZ), 0.012f, 0.012f, 0.01f, 10);
  return p.write(ctx);
}

bool security_camera(Ctx& ctx) {
  Prop p("security_camera_02");
  p.material("housing", Color(0.82f, 0.82f, 0.80f, 1), 0.4f, 0.1f);
  p.material("dark", kDarkSteel, 0.5f, 0.5f);
  p.material("lens", Color(0.02f, 0.03f, 0.05f, 1), 0.05f, 0.3f);
  box(p.surf("dark"), at(Vec3(0, 0.01f, 0)), Vec3(0.09f, 0.02f, 0.09f));
  cyl(p.surf("dark"), at(Vec3(0, 0.07f, 0)), 0.012f, 0.012f, 0.1f, 12);
  // The positive turn tips the +z end down by about 14 degrees, so the camera looks down from its
  // mount. The hood below takes the same angle to stay parallel.
  box(p.surf("housing"), at(Vec3(0, 0.15f, 0.04f), rot(Vec3(1, 0, 0), 0.25f)), Vec3(0.09f, 0.08f, 0.24f));
  box(p.surf("housing"), at(Vec3(0, 0.198f, 0.06f), rot(Vec3(1, 0, 0), 0.25f)), Vec3(0.11f, 0.008f, 0.28f));
  // A quarter turn lays the cylinder along z and the extra 0.25 follows the housing's tilt. The
  // housing's front face has its middle near y 0.12, z 0.156, so the lens sits just on it.
  cyl(p.surf("lens"), at(Vec3(0, 0.12f, 0.16f), rot(Vec3(1, 0, 0), kPi / 2 + 0.25f)), 0.03f, 0.03f, 0.01f, 20);
  return p.write(ctx);
}

bool utility_box(Ctx& ctx) {
  Prop p("utility_box_01");
  p.material("paint", Color(0.48f, 0.52f, 0.48f, 1), 0.6f, 0.4f);
  p.material("dark", kDarkSteel, 0.6f, 0.6f);
  box(p.surf("dark"), at(Vec3(0, 0.04f, 0)), Vec3(0.86f, 0.08f, 0.52f));
  box(p.surf("paint"), at(Vec3(0, 0.89f, 0)), Vec3(0.9f, 1.62f, 0.55f));
  box(p.surf("paint"), at(Vec3(0, 1.71f, 0)), Vec3(0.94f, 0.03f, 0.6f));
  // Two doors: a seam down the middle, handles and vent slots.
  box(p.surf("dark"), at(Vec3(0, 0.89f, 0.276f)), Vec3(0.008f, 1.5f, 0.004f));
  // The cabinet's front is at z 0.275, and the handles start there and stand 3 cm out.
  for (float x : {-0.06f, 0.06f}) box(p.surf("dark"), at(Vec3(x, 0.95f, 0.29f)), Vec3(0.02f, 0.14f, 0.03f));
  for (int i = 0; i < 6; ++i)
    for (float x : {-0.25f, 0.25f}) box(p.surf("dark"), at(Vec3(x, 0.3f + i * 0.04f, 0.277f)), Vec3(0.22f, 0.012f, 0.004f));
  return p.write(ctx);
}

bool wet_floor_sign(Ctx& ctx) {
  Prop p("WetFloorSign_01");
  p.material("yellow", Color(0.95f, 0.75f, 0.05f, 1), 0.45f);
  p.material("print", kBlack, 0.5f);
  for (int side : {-1, 1}) {
    const Basis lean = rot(Vec3(1, 0, 0), 0.22f * side);
    const Transform3D t = at(Vec3(0, 0.31f, 0.07f * side), lean);
    box(p.surf("yellow"), t, Vec3(0.3f, 0.62f, 0.012f));
    // A slipping figure reduced to a band and a triangle's worth of bars.
    box(p.surf("print"), t * at(Vec3(0, 0.12f, 0.007f * side)), Vec3(0.24f, 0.035f, 0.002f));
    // Multiplying by `t` places the print in the panel's own frame, so it follows the lean. The
    // panel is 0.006 thick to either side of its middle, and the print fills 0.006 to 0.008, lying
    // on the surface.
    box(p.surf("print"), t * at(Vec3(0, -0.05f, 0.007f * side), rot(Vec3(0, 0, 1), 0.6f)), Vec3(0.03f, 0.16f, 0.002f));
    box(p.surf("print"), t * at(Vec3(0, -0.15f, 0.007f * side)), Vec3(0.2f, 0.02f, 0.002f));
  }
  box(p.surf("yellow"), at(Vec3(0, 0.635f, 0)), Vec3(0.1f, 0.03f, 0.05f));
  return p.write(ctx);
}

bool television(Ctx& ctx) {
  Prop p("television_02");
  p.material("case", Color(0.42f, 0.3f, 0.2f, 1), 0.55f);
  p.material("screen", Color(0.08f, 0.11f, 0.1f, 1), 0.08f, 0.1f, Color(0.02f, 0.035f, 0.03f, 1));
  p.material("knob", Color(0.65f, 0.62f, 0.55f, 1), 0.4f, 0.6f);
  box(p.surf("case"), at(Vec3(0, 0.24f, 0.05f)), Vec3(0.56f, 0.42f, 0.3f));
  box(p.surf("case"), at(Vec3(0, 0.23f, -0.16f)), Vec3(0.38f, 0.3f, 0.14f));
  box(p.surf("case"), at(Vec3(0, 0.015f, 0.05f)), Vec3(0.4f, 0.03f, 0.22f));
  // The screen in its frame, left of the control strip.
  box(p.surf("screen"), at(Vec3(-0.06f, 0.245f, 0.203f)), Vec3(0.36f, 0.28f, 0.008f));
  // The frame ends at z 0.203 and the screen at 0.207, so the larger frame shows only as a border
  // 15 mm wide around the glass.
  box(p.surf("knob"), at(Vec3(-0.06f, 0.245f, 0.201f)), Vec3(0.39f, 0.31f, 0.004f));
  for (int i = 0; i < 2; ++i)
    cyl(p.surf("knob"), at(Vec3(0.2f, 0.32f - i * 0.09f, 0.205f), kAlongZ), 0.018f, 0.016f, 0.02f, 14);
  for (int i = 0; i < 5; ++i) box(p.surf("knob"), at(Vec3(0.2f, 0.12f + i * 0.015f, 0.201f)), Vec3(0.07f, 0.004f, 0.004f));
  return p.write(ctx);
}

bool metal_stool(Ctx& ctx) {
  Prop p("metal_stool_01");
  p.material("seat", Color(0.3f, 0.32f, 0.3f, 1), 0.5f, 0.7f);
  p.material("legs", kSteel, 0.45f, 0.9f);
  cyl(p.surf("seat"), at(Vec3(0, 0.455f, 0)), 0.17f, 0.17f, 0.03f, 28);
  for (int k = 0; k < 4; ++k) {
    const float a = kPi / 4 + k * kPi / 2;
    const Vec3 top(std::cos(a) * 0.12f, 0.44f, std::sin(a) * 0.12f), foot(std::cos(a) * 0.16f, 0.0f, std::sin(a) * 0.16f);
    // Centring the cylinder between two points, turning y onto their difference and using the
    // distance as height makes a rod from one point to the other. The braces and the table's
    // struts are built the same way.
    cyl(p.surf("legs"), at((top + foot) * 0.5f, y_to(top - foot)), 0.012f, 0.012f, glm::length(top - foot), 10);
    const float b = a + kPi / 2;
    // At this height the leg's centre line is about 0.145 from the middle, so an end at 0.148 lies
    // inside the leg, whose radius is 0.012. Each pass joins its leg to the next, and the fourth
    // closes the ring.
    const Vec3 r0(std::cos(a) * 0.148f, 0.17f, std::sin(a) * 0.148f), r1(std::cos(b) * 0.148f, 0.17f, std::sin(b) * 0.148f);
    cyl(p.surf("legs"), at((r0 + r1) * 0.5f, y_to(r1 - r0)), 0.008f, 0.008f, glm::length(r1 - r0), 8);
  }
  return p.write(ctx);
}

bool round_table(Ctx& ctx) {
  Prop p("round_wooden_table_01");
  p.material("wood", Color(0.42f, 0.27f, 0.16f, 1), 0.7f);
  p.material("dark", Color(0.25f, 0.16f, 0.1f, 1), 0.75f);
  // 1.2 m across, the top at 0.76 m, standing on its origin.
  cyl(p.surf("wood"), at(Vec3(0, 0.74f, 0)), 0.6f, 0.6f, 0.04f, 48);
  cyl(p.surf("dark"), at(Vec3(0, 0.71f, 0)), 0.56f, 0.56f, 0.03f, 40);
  cyl(p.surf("dark"), at(Vec3(0, 0.36f, 0)), 0.06f, 0.05f, 0.66f, 20);
  cyl(p.surf("dark"), at(Vec3(0, 0.02f, 0)), 0.3f, 0.32f, 0.04f, 32);
  for (int k = 0; k < 4; ++k) {
    const float a = kPi / 4 + k * kPi / 2;
    // The struts start inside the column's wall and end on the top of the foot plate, at y 0.04.
    const Vec3 top(std::cos(a) * 0.05f, 0.16f, std::sin(a) * 0.05f), foot(std::cos(a) * 0.28f, 0.04f, std::sin(a) * 0.28f);
    cyl(p.surf("dark"), at((top + foot) * 0.5f, y_to(top - foot)), 0.02f, 0.02f, glm::length(top - foot), 8);
  }
  return p.write(ctx);
}

bool arm_chair(Ctx& ctx) {
  Prop p("modern_arm_chair_01");
  p.material("fabric", Color(0.36f, 0.24f, 0.18f, 1), 0.95f);
  p.material("legs", kDarkSteel, 0.4f, 0.8f);
  // 0.8 wide, 0.9 tall, 0.9 deep; the seat faces +z.
  box(p.surf("fabric"), at(Vec3(0, 0.3f, 0.03f)), Vec3(0.6f, 0.2f, 0.78f));
  box(p.surf("fabric"), at(Vec3(0, 0.445f, 0.06f)), Vec3(0.58f, 0.09f, 0.7f));
  // The negative turn leans the back's top towards -z, away from the sitter.
  box(p.surf("fabric"), at(Vec3(0, 0.61f, -0.36f), rot(Vec3(1, 0, 0), -0.12f)), Vec3(0.62f, 0.56f, 0.16f));
  // The arms reach in to x 0.28 while the seat block ends at 0.3, so they overlap by 2 cm and
  // leave no gap.
  for (float x : {-0.34f, 0.34f}) box(p.surf("fabric"), at(Vec3(x, 0.4f, 0.0f)), Vec3(0.12f, 0.4f, 0.86f));
  for (float x : {-0.32f, 0.32f})
    for (float z : {-0.38f, 0.38f}) cyl(p.surf("legs"), at(Vec3(x, 0.1f, z)), 0.016f, 0.022f, 0.2f, 10);
  return p.write(ctx);
}

bool bed_frame(Ctx& ctx) {
  Prop p("old_bed_frame");
  p.material("iron", Color(0.2f, 0.21f, 0.22f, 1), 0.6f, 0.8f);
  // 0.9 wide, 0.55 tall, 2.0 long; the mattress lies on the slats at 0.5 m.
  for (float x : {-0.43f, 0.43f})
    for (float z : {-0.97f, 0.97f}) cyl(p.surf("iron"), at(Vec3(x, 0.275f, z)), 0.025f, 0.025f, 0.55f, 12);
  for (float x : {-0.43f, 0.43f}) box(p.surf("iron"), at(Vec3(x, 0.42f, 0)), Vec3(0.04f, 0.06f, 1.94f));
  for (float z : {-0.97f, 0.97f}) {
    box(p.surf("iron"), at(Vec3(0, 0.53f, z)), Vec3(0.86f, 0.03f, 0.03f));
    box(p.surf("iron"), at(Vec3(0, 0.2f, z)), Vec3(0.86f, 0.03f, 0.03f));
    // These bars run from y 0.2 to 0.53, the middles of the two cross rails, so their ends are
    // hidden inside the rails.
    for (int i = 0; i < 7; ++i) cyl(p.surf("iron"), at(Vec3(-0.33f + i * 0.11f, 0.365f, z)), 0.008f, 0.008f, 0.33f, 8);
  }
  // The slats' undersides lie at 0.45, right on top of the side rails. Nine at a spacing of 0.22
  // run from z -0.88 to 0.88.
  for (int i = 0; i < 9; ++i) box(p.surf("iron"), at(Vec3(0, 0.455f, -0.88f + i * 0.22f)), Vec3(0.82f, 0.01f, 0.05f));
  return p.write(ctx);
}

// One chain-link fence panel, 2.2 m along x, standing on its origin: two posts, top and bottom
// rails, and the mesh as crossing diagonal wires with barbed strands on angled arms above.
bool chainlink_fence(Ctx& ctx) {
  Prop p("modular_chainlink_fence");
  p.material("steel", Color(0.52f, 0.54f, 0.55f, 1), 0.45f, 0.8f);
  p.material("wire", Color(0.62f, 0.64f, 0.65f, 1), 0.5f, 0.8f, Color(0, 0, 0, 1), "", true);
  const float half = 1.1f, high = 2.4f;
  for (float x : {-half, half}) {
    cyl(p.surf("steel"), at(Vec3(x, 0, 0)), 0.035f, 0.035f, high + 0.3f, 10, true);
    box(p.surf("steel"), at(Vec3(x, high + 0.35f, 0.15f), rot(Vec3(1, 0, 0), -0.6f)),
        Vec3(0.03f, 0.5f, 0.03f));
  }
  // The rails run from the middle of one post to the middle of the other, so panels set 2.2 m
  // apart meet end to end.
  for (float y : {0.05f, high}) box(p.surf("steel"), at(Vec3(0, y, 0)), Vec3(2 * half, 0.04f, 0.04f));
  const float len = (high - 0.05f) / std::sin(kPi / 4.0f);
  // Thirteen centres from x -1.08 to 1.08 each carry two bars at plus and minus 45 degrees, which
  // cross there.
  for (int i = -6; i <= 6; ++i)
    for (float a : {kPi / 4.0f, -kPi / 4.0f})
      box(p.surf("wire"), at(Vec3(i * 0.18f, 0.05f + (high - 0.05f) * 0.5f, 0.0f), rot(Vec3(0, 0, 1), a)),
          Vec3(0.006f, std::min(len, 1.2f), 0.006f));
  for (int k = 0; k < 3; ++k)
    box(p.surf("wire"), at(Vec3(0, high + 0.15f + 0.13f * k, 0.06f + 0.1f * k)), Vec3(2 * half, 0.008f, 0.008f));
  return p.write(ctx);
}

bool wall_shelf(Ctx& ctx) {
  Prop p("Shelf_01");
  p.material("wood", Color(0.45f, 0.32f, 0.2f, 1), 0.8f);
  p.material("bracket", kDarkSteel, 0.5f, 0.8f);
  for (float y : {0.02f, 0.32f}) box(p.surf("wood"), at(Vec3(0, y, 0.13f)), Vec3(0.8f, 0.025f, 0.26f));
  for (float x : {-0.3f, 0.3f}) {
    box(p.surf("bracket"), at(Vec3(x, 0.17f, 0.006f)), Vec3(0.03f, 0.34f, 0.012f));
    // The arms begin at z 0.01, inside the 12 mm wall plate, and lie just below the boards.
    for (float y : {0.0f, 0.3f}) box(p.surf("bracket"), at(Vec3(x, y, 0.12f)), Vec3(0.02f, 0.012f, 0.22f));
  }
  return p.write(ctx);
}

bool hanging_lamp(Ctx& ctx) {
  Prop p("hanging_industrial_lamp");
  p.material("shade", Color(0.2f, 0.3f, 0.24f, 1), 0.5f, 0.6f, Color(0, 0, 0, 1), "", true);
  p.material("metal", kDarkSteel, 0.5f, 0.8f);
  cyl(p.surf("metal"), at(Vec3(0, 0.78f, 0)), 0.03f, 0.03f, 0.02f, 12);
  cyl(p.surf("metal"), at(Vec3(0, 0.52f, 0)), 0.006f, 0.006f, 0.5f, 8);
  cyl(p.surf("metal"), at(Vec3(0, 0.24f, 0)), 0.035f, 0.03f, 0.08f, 14);
  // The shade is open at both ends, so its inside can be seen from below; the material is
  // two-sided for that reason.
  cyl(p.surf("shade"), at(Vec3(0, 0.12f, 0)), 0.22f, 0.05f, 0.18f, 32, false);
  cyl(p.surf("shade"), at(Vec3(0, 0.2f, 0)), 0.05f, 0.05f, 0.02f, 16);
  cyl(p.surf("metal"), at(Vec3(0, 0.025f, 0)), 0.225f, 0.225f, 0.014f, 32, false);
  return p.write(ctx);
}

bool office_desk(Ctx& ctx) {
  Prop p("metal_office_desk");
  p.material("top", Color(0.36f, 0.38f, 0.36f, 1), 0.5f, 0.3f);
  p.material("body", Color(0.5f, 0.53f, 0.5f, 1), 0.55f, 0.6f);
  p.material("handle", kSteel, 0.3f, 0.9f);
  // 1.2 wide, 0.75 tall, 0.6 deep; the drawers face the sitter at +z.
  box(p.surf("top"), at(Vec3(0, 0.735f, 0)), Vec3(1.2f, 0.03f, 0.6f));
  box(p.surf("body"), at(Vec3(0.38f, 0.36f, 0)), Vec3(0.42f, 0.72f, 0.56f));
  box(p.surf("body"), at(Vec3(-0.57f, 0.36f, 0)), Vec3(0.04f, 0.72f, 0.56f));
  box(p.surf("body"), at(Vec3(-0.1f, 0.47f, -0.27f)), Vec3(0.92f, 0.5f, 0.02f));
  for (int i = 0; i < 3; ++i) {
    // Drawer fronts 0.2 high at a pitch of 0.22 leave 2 cm gaps. The middles fall at 0.6, 0.38 and
    // 0.16.
    const float y = 0.6f - i * 0.22f;
    box(p.surf("body"), at(Vec3(0.38f, y, 0.283f)), Vec3(0.4f, 0.2f, 0.006f));
    box(p.surf("handle"), at(Vec3(0.38f, y + 0.05f, 0.295f)), Vec3(0.12f, 0.015f, 0.018f));
  }
  return p.write(ctx);
}

bool laptop(Ctx& ctx) {
  Prop p("classic_laptop");
  p.material("case", Color(0.55f, 0.56f, 0.58f, 1), 0.4f, 0.5f);
  p.material("keys", Color(0.05f, 0.05f, 0.05f, 1), 0.7f);
  p.material("screen", Color(0.03f, 0.05f, 0.08f, 1), 0.1f, 0.0f, Color(0.05f, 0.1f, 0.16f, 1));
  box(p.surf("case"), at(Vec3(0, 0.0125f, 0)), Vec3(0.34f, 0.025f, 0.24f));
  box(p.surf("keys"), at(Vec3(0, 0.026f, -0.02f)), Vec3(0.3f, 0.003f, 0.12f));
  box(p.surf("keys"), at(Vec3(0, 0.026f, 0.085f)), Vec3(0.1f, 0.003f, 0.05f));
  // The lid stands at the back edge, opened 105 degrees; its screen faces +z.
  const Transform3D lid = at(Vec3(0, 0.025f, -0.115f)) * at(Vec3(0), rot(Vec3(1, 0, 0), -0.26f));
  // Placed in the lid's frame, whose origin is the hinge line: the box starts at y 0 there, so a
  // change of the lid's angle swings it about the hinge. The lid's front lies at z 0 and the
  // screen stands slightly proud of it.
  box(p.surf("case"), lid * at(Vec3(0, 0.115f, -0.006f)), Vec3(0.34f, 0.23f, 0.012f));
  box(p.surf("screen"), lid * at(Vec3(0, 0.12f, 0.001f)), Vec3(0.3f, 0.19f, 0.003f));
  return p.write(ctx);
}

bool power_box(Ctx& ctx) {
  Prop p("power_box_01");
  p.material("body", Color(0.52f, 0.55f, 0.5f, 1), 0.55f, 0.5f);
  p.material("dark", kDarkSteel, 0.5f, 0.7f);
  // The white base leaves the picture's colours unchanged. The path is relative to the model's
  // folder and must match the file that write_world_models puts there.
  p.material("door", Color(1, 1, 1, 1), 0.55f, 0.4f, Color(0, 0, 0, 1), "textures/power_box_01_diff.jpg");
  // The box hangs on a conduit from the floor, its middle at 1.5 m.
  box(p.surf("body"), at(Vec3(0, 1.5f, 0.09f)), Vec3(0.44f, 0.6f, 0.18f));
  cyl(p.surf("dark"), at(Vec3(0.12f, 0.6f, 0.06f)), 0.025f, 0.025f, 1.2f, 12);
  box(p.surf("dark"), at(Vec3(0.12f, 0.02f, 0.06f)), Vec3(0.08f, 0.04f, 0.08f));
  // The door: its own mesh node, hinged at its origin on the left edge of the front.
  const Transform3D hinge = at(Vec3(-0.21f, 1.5f, 0.185f));
  box(p.surf("door", "power_box_01_door", hinge), at(Vec3(0.21f, 0, 0.008f)), Vec3(0.42f, 0.58f, 0.016f));
  box(p.surf("dark", "power_box_01_door", hinge), at(Vec3(0.38f, 0, 0.022f)), Vec3(0.02f, 0.08f, 0.014f));
  return p.write(ctx);
}

bool boombox(Ctx& ctx) {
  Prop p("boombox");
  p.material("case", Color(0.45f, 0.46f, 0.48f, 1), 0.4f, 0.5f);
  p.material("grille", Color(0.05f, 0.05f, 0.05f, 1), 0.8f, 0.2f);
  p.material("chrome", Color(0.7f, 0.71f, 0.72f, 1), 0.2f, 1.0f);
  box(p.surf("case"), at(Vec3(0, 0.11f, 0)), Vec3(0.46f, 0.22f, 0.13f));
  for (float x : {-0.14f, 0.14f}) {
    cyl(p.surf("chrome"), at(Vec3(x, 0.1f, 0.066f), kAlongZ), 0.075f, 0.075f, 0.004f, 28);
    // The grille is smaller than the chrome disc and lies in front of it, leaving a chrome ring 9
    // mm wide.
    cyl(p.surf("grille"), at(Vec3(x, 0.1f, 0.07f), kAlongZ), 0.066f, 0.066f, 0.004f, 28);
  }
  box(p.surf("grille"), at(Vec3(0, 0.09f, 0.066f)), Vec3(0.1f, 0.07f, 0.004f));
  box(p.surf("chrome"), at(Vec3(0, 0.185f, 0.066f)), Vec3(0.36f, 0.02f, 0.004f));
  for (float x : {-0.18f, 0.18f}) cyl(p.surf("chrome"), at(Vec3(x, 0.25f, 0)), 0.008f, 0.008f, 0.06f, 8);
  cyl(p.surf("chrome"), at(Vec3(0, 0.28f, 0), kAlongX), 0.01f, 0.01f, 0.37f, 10);
  return p.write(ctx);
}

bool potted_plant(Ctx& ctx) {
  Prop p("potted_plant_04");
  p.material("pot", Color(0.6f, 0.32f, 0.2f, 1), 0.85f);
  p.material("soil", Color(0.12f, 0.08f, 0.05f, 1), 1.0f);
  p.material("leaf", Color(0.16f, 0.38f, 0.14f, 1), 0.6f, 0.0f, Color(0, 0, 0, 1), "", true);
  cyl(p.surf("pot"), at(Vec3(0, 0.1f, 0)), 0.08f, 0.11f, 0.2f, 24);
  cyl(p.surf("pot"), at(Vec3(0, 0.2f, 0)), 0.118f, 0.118f, 0.025f, 24);
  // The soil's top at 0.215 stands a little above the rim's at 0.2125, so the rim does not bury
  // it.
  cyl(p.surf("soil"), at(Vec3(0, 0.205f, 0)), 0.1f, 0.1f, 0.02f, 20);
  // The fixed seed gives the same plant on each run. The draws are taken in the order angle, tilt,
  // length, and adding or reordering one changes the leaves that follow.
  Rand r(404);
  for (int i = 0; i < 9; ++i) {
    const float a = kPi * 2 * i / 9 + r.range(-0.2f, 0.2f);
    const float tilt = r.range(0.35f, 0.9f), len = r.range(0.18f, 0.3f);
    // The right factor acts first: it leans the stalk from y towards +x by `tilt`, and the left
    // one then turns that lean to the compass angle `a`.
    const Basis b = rot(Vec3(0, 1, 0), -a) * rot(Vec3(0, 0, 1), -tilt);
    const Vec3 dir = b * Vec3(0, 1, 0);
    cyl(p.surf("leaf"), at(Vec3(0, 0.21f, 0) + dir * len * 0.3f, b), 0.004f, 0.003f, len * 0.6f, 6);
    // The stalk covers 0 to 0.6 of `len`, and the leaf is centred at 0.75 with a half-length of
    // 0.3, so it begins at 0.45 and overlaps the stalk.
    sphere(p.surf("leaf"), at(Vec3(0, 0.21f, 0) + dir * len * 0.75f, b), Vec3(0.045f, len * 0.3f, 0.01f), 10, 6);
  }
  return p.write(ctx);
}

bool wall_clock(Ctx& ctx) {
  Prop p("wall_clock");
  p.material("rim", Color(0.08f, 0.08f, 0.08f, 1), 0.4f, 0.3f);
  p.material("face", Color(0.93f, 0.91f, 0.85f, 1), 0.6f);
  p.material("marks", kBlack, 0.5f);
  // Its back on the wall at z 0, the face at +z.
  cyl(p.surf("rim"), at(Vec3(0, 0.16f, 0.02f), kAlongZ), 0.16f, 0.16f, 0.04f, 40);
  cyl(p.surf("face"), at(Vec3(0, 0.16f, 0.041f), kAlongZ), 0.145f, 0.145f, 0.002f, 40);
  for (int h = 0; h < 12; ++h) {
    // Angles start at twelve o'clock and run clockwise as seen from +z, hence sine for x, cosine
    // for y and the negative turn, which keeps each mark pointing at the centre. Every third mark
    // is twice as long.
    const float a = kPi * 2 * h / 12;
    const float len = h % 3 == 0 ? 0.03f : 0.015f;
    box(p.surf("marks"), at(Vec3(std::sin(a) * 0.12f, 0.16f + std::cos(a) * 0.12f, 0.043f), rot(Vec3(0, 0, 1), -a)),
        Vec3(0.006f, len, 0.002f));
  }
  // Each hand is centred about half its length from the dial's middle, so its inner end meets the
  // hub. Marks and hands occupy successive 2 mm layers in z, which keeps overlapping faces from
  // sharing a plane.
  box(p.surf("marks"), at(Vec3(0.03f, 0.18f, 0.045f), rot(Vec3(0, 0, 1), -1.1f)), Vec3(0.008f, 0.07f, 0.002f));
  box(p.surf("marks"), at(Vec3(-0.02f, 0.205f, 0.047f), rot(Vec3(0, 0, 1), 0.4f)), Vec3(0.005f, 0.1f, 0.002f));
  cyl(p.surf("marks"), at(Vec3(0, 0.16f, 0.048f), kAlongZ), 0.008f, 0.008f, 0.004f, 12);
  return p.write(ctx);
}

bool bookshelf(Ctx& ctx) {
  Prop p("wooden_bookshelf_worn");
  p.material("wood", Color(0.38f, 0.26f, 0.16f, 1), 0.85f);
  p.material("back", Color(0.28f, 0.2f, 0.13f, 1), 0.9f);
  // 2.063 m tall, 0.86 wide, 0.38 deep; books stand on boards whose tops lie at these
  // fractions of the height.
  constexpr float H = 2.063f, W = 0.86f, D = 0.38f, T = 0.022f;
  for (float x : {-W / 2 + T / 2, W / 2 - T / 2}) box(p.surf("wood"), at(Vec3(x, H / 2, 0)), Vec3(T, H, D));
  box(p.surf("back"), at(Vec3(0, H / 2, -D / 2 + 0.005f)), Vec3(W - 2 * T, H - 0.02f, 0.01f));
  // Half the thickness is taken off so that the board's top, not its middle, lies at the fraction:
  // 0.2 gives a top at 0.4126 m. Changing a fraction moves the surface the books stand on.
  for (float f : {0.08f, 0.2f, 0.325f, 0.44f, 0.57f, 0.71f}) box(p.surf("wood"), at(Vec3(0, f * H - T / 2, 0)), Vec3(W - 2 * T, T, D - 0.01f));
  box(p.surf("wood"), at(Vec3(0, H - T / 2, 0)), Vec3(W + 0.02f, T, D + 0.02f));
  box(p.surf("wood"), at(Vec3(0, 0.03f, D / 2 - 0.01f)), Vec3(W - 2 * T, 0.06f, 0.02f));
  return p.write(ctx);
}

// The door's painted face: a warning label and wear, and its clean twin without the wear.
Image door_picture(int n, bool clean) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Samples at pixel centres; row 0 is the top of the picture, matching the uvs that add_quad
      // gives the box's +z face.
      const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      Color c(0.5f, 0.54f, 0.49f, 1);
      // A yellow warning triangle with a black bolt in the upper middle.
      const float tx = (u - 0.5f) / 0.22f, ty = (v - 0.18f) / 0.3f;
      if (ty >= 0 && ty <= 1 && std::fabs(tx) <= ty) {
        c = std::fabs(tx) > ty - 0.15f || ty > 0.88f ? Color(0.05f, 0.05f, 0.05f, 1) : Color(0.92f, 0.74f, 0.1f, 1);
        // Distance from a slanted line that crosses the middle at ty 0.55. At u 0.5, v 0.33 we
        // have tx 0 and ty 0.5, so the distance is 0.04 and the pixel is black.
        const float bolt = std::fabs(tx + (ty - 0.55f) * 0.8f);
        if (ty > 0.3f && ty < 0.8f && bolt < 0.08f) c = Color(0.05f, 0.05f, 0.05f, 1);
      }
      if (!clean) {
        // The noise has a fixed seed, so the wear falls in the same places each time. Values above
        // 0.62 blend towards rust, and all pixels are then darkened by up to 15 percent, less
        // where the noise is high.
        const float wear = fbm2(u * 12, v * 12, 505, 4);
        if (wear > 0.62f) c = mix(c, Color(0.35f, 0.2f, 0.1f, 1), smooth(0.62f, 0.72f, wear));
        c = c * Color(0.85f + 0.15f * wear, 0.85f + 0.15f * wear, 0.85f + 0.15f * wear, 1);
      }
      img.set_pixel(x, y, c);
    }
  return img;
}

}  // namespace

bool write_world_models(Ctx& ctx) {
  bool ok = true;
  // Each builder must have the signature bool(Ctx&) for this list to compile. `&=` does not
  // short-circuit, so one failed prop does not stop the others from being written.
  for (auto* f : {wall_lamp, security_camera, utility_box, wet_floor_sign, television, metal_stool, round_table, arm_chair,
                  bed_frame, wall_shelf, hanging_lamp, office_desk, laptop, power_box, boombox, potted_plant, wall_clock,
                  bookshelf, chainlink_fence})
    ok &= f(ctx);
  const int n = ctx.tex(256);
  ok &= write_jpg(ctx, "models/power_box_01/textures/power_box_01_diff.jpg", door_picture(n, false));
  // Same size and same label as the worn picture, so swapping one for the other on the door leaves
  // the triangle in place.
  ok &= write_jpg(ctx, "models/power_box_01/textures/power_box_01_diff_temiz.jpg", door_picture(n, true));
  return ok;
}

}  // namespace assetgen
