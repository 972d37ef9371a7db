/*
 * Builds a hat from simple meshes sized to the wearer's head and hair. build hangs one tilted root
 * node under the parent and takes from _fit the numbers the styles share: centre, radii, rim
 * height and height above the rim. The branch for the style then adds its parts through _add,
 * pairing a material from _mat with a primitive or with a mesh from the dome, cone and brim
 * builders. Many meshes have unit size, so the scale given to _add carries their real dimensions.
 * The front is towards -z, where the cap's peak and the pirate's badge go.
 */
#include "scripts/avatar/hats.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/node3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"

namespace {
constexpr float kPi = eng::PI<float>;

bool in(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

eng::Color hex(const char* h) { return eng::Color::html(std::string(h)); }
// Scales the colour but keeps its alpha, so k below 1 gives a darker shade of the same cloth.
eng::Color times(const eng::Color& c, float k) { return eng::Color(c.r * k, c.g * k, c.b * k, c.a); }

// The propeller of the propeller beanie: a whole turn every 0.45 s. Its own node type keeps the
// head's merge pass from flattening its blades into the still parts.
class Pervane : public eng::Node3D {
 public:
  using eng::Node3D::Node3D;

 protected:
  void _process(double delta) override {
    // Wrapping at a full turn keeps the angle small, so a float does not lose precision over a
    // long run. At 60 frames per second each step is 1/27 of a turn, about 13.3 degrees.
    angle_ = std::fmod(angle_ + static_cast<float>(delta) * 2.0f * kPi / 0.45f, 2.0f * kPi);
    set_rotation(eng::Vec3(0, angle_, 0));
  }

 private:
  float angle_ = 0.0f;
};

std::shared_ptr<eng::Mesh> box(const eng::Vec3& size) {
  auto m = std::make_shared<eng::BoxMesh>();
  m->set_size(size);
  return m;
}
// Hats keep their own default detail for round parts.
std::shared_ptr<eng::Mesh> cyl(float bottom, float top, float height, int segments = 24) {
  return eng::cylinder_mesh(bottom, top, height, segments);
}
std::shared_ptr<eng::Mesh> sphere(float r, float height, int segments = 16, int rings = 8) {
  return eng::sphere_mesh(r, height, segments, rings);
}
// A four-sided pyramid whose faces line up with x and z.
std::shared_ptr<eng::Mesh> pyramid() {
  eng::CylinderMesh c;
  c.set_bottom_radius(1);
  c.set_top_radius(0);
  c.set_height(1);
  c.set_radial_segments(4);
  c.set_rings(1);
  eng::SurfaceTool st;
  // Radius 1 reaches the corners, so after the 45 degree turn the square base is about 1.41 on a
  // side, not 2. An x scale of 0.042 therefore makes an ear about 0.059 wide.
  st.append_from(c.get_arrays(), eng::Transform3D(eng::basis_from_axis_angle(eng::Vec3(0, 1, 0), kPi / 4), eng::Vec3(0)));
  return st.commit();
}

// Boxes along the upper half of an ellipse in the x-y plane, each turned onto the arc's tangent.
void arc(eng::Node* parent, const Hats::MaterialPtr& mat, const eng::Vec3& centre, float ax, float ay, int n,
         float radial, float depth) {
  for (int i = 0; i < n; ++i) {
    // The half step puts each box in the middle of its share of the arc, so none sits right at an
    // end: n = 2 gives 45 and 135 degrees.
    const float a = kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    const eng::Vec2 t(-std::sin(a) * ax, std::cos(a) * ay);
    // The tangent's length times the angle step approximates the arc length of one share; the
    // extra 15 percent makes neighbours overlap, so no gaps open on the outside of the curve.
    const float len = glm::length(t) * kPi / static_cast<float>(n) * 1.15f;
    // A box is long in y, and a turn about z by this angle carries +y onto the tangent. At the top
    // of the arc it is 90 degrees, which lays the box along x.
    const float turn = std::atan2(std::sin(a) * ax, std::cos(a) * ay);
    Hats::_add(parent, box(eng::Vec3(radial, len, depth)), mat,
               centre + eng::Vec3(std::cos(a) * ax, std::sin(a) * ay, 0), eng::Vec3(0, 0, turn));
  }
}

}  // namespace

const std::vector<std::string> Hats::HIDDEN_HAIR = {"kisa",     "asker", "dalgali", "yandan", "mohawk",
                                                    "kivircik", "kel",   "kazi",    "kazi_k", "ayrik"};
const std::vector<std::string> Hats::OPEN = {"tilki", "hale", "parti", "koni", "ordek"};

// Works from the head bounds held in Hair and lets the hair only enlarge the result. With a head
// half width of 0.08, rx starts at 0.0856; hair 0.2 wide raises it to 0.104, while hair 0.16 wide
// leaves it alone.
Hats::Fit Hats::_fit(const eng::AABB& hair) {
  const eng::Vec3 mn = Hair::_head_min, mx = Hair::_head_max;
  Fit f;
  f.cx = (mn.x + mx.x) / 2;
  f.cz = (mn.z + mx.z) / 2 + 0.006f;
  f.rx = (mx.x - mn.x) / 2 * 1.07f;
  f.rz = (mx.z - mn.z) / 2 * 1.07f;
  f.top = mx.y + 0.012f;
  // A box of zero size stands for no hair. Its end must not be read as a height, so the head's own
  // numbers are kept.
  if (hair.size != eng::Vec3(0.0f)) {
    f.rx = std::max(f.rx, hair.size.x / 2 * 1.04f);
    f.rz = std::max(f.rz, hair.size.z / 2 * 1.02f);
    f.top = std::max(f.top, hair.end().y + 0.008f);
  }
  // The rim depends on the head alone, 42 percent of the way up, so thicker hair makes a hat
  // taller without moving its lower edge. h must be taken after top has its final value.
  f.rim = mn.y + 0.42f * (mx.y - mn.y);
  f.h = f.top - f.rim;
  f.at = eng::Vec3(f.cx, f.rim, f.cz);
  return f;
}

// A style that changes the returned material, for instance to add a glow, changes it for every
// part that was given the same pointer.
Hats::MaterialPtr Hats::_mat(const eng::Color& c, float roughness, float metallic) {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = c;
  m->roughness = roughness;
  m->metallic = metallic;
  return m;
}

// Both pointers are taken by value, so the moves below empty only local copies and a caller can go
// on using one material for several parts.
eng::MeshInstance3D* Hats::_add(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                const eng::Vec3& pos, const eng::Vec3& turn, const eng::Vec3& scale) {
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(mat);
  // Scale is applied first, along the mesh's own axes, then the turn, then the position. With
  // scale and turn swapped, uneven scales would skew any tilted part.
  mi->set_transform(eng::Transform3D(eng::basis_from_euler(turn) * eng::basis_from_scale(scale), pos));
  return mi;
}

// Makes a closed half ball of radius 1 and leaves its size to the scale: a, b and c become the x
// radius, the height and the z radius. pos is the centre of the flat base, not of the whole shape.
eng::MeshInstance3D* Hats::_dome(eng::Node* parent, MaterialPtr mat, const eng::Vec3& pos, float a, float b, float c) {
  constexpr int kSeg = 32, kRings = 12;
  eng::SurfaceTool st;
  st.begin();
  auto point = [](int i, int j) {
    const float t = 2 * kPi * static_cast<float>(i) / kSeg;
    const float phi = kPi / 2 * static_cast<float>(j) / kRings;  // 0 at the base, pi/2 at the top
    return eng::Vec3(std::cos(phi) * std::sin(t), std::sin(phi), std::cos(phi) * std::cos(t));
  };
  for (int j = 0; j < kRings; ++j)
    for (int i = 0; i < kSeg; ++i) {
      const eng::Vec3 p00 = point(i, j), p10 = point(i + 1, j), p01 = point(i, j + 1), p11 = point(i + 1, j + 1);
      // Both triangles run counter-clockwise seen from outside. In the last ring p01 and p11 meet
      // at the pole, so the second triangle shrinks to almost nothing there. On a unit ball the
      // point is also its normal.
      for (const eng::Vec3& p : {p00, p10, p11, p00, p11, p01}) {
        st.set_normal(p);
        st.add_vertex(p);
      }
    }
  for (int i = 0; i < kSeg; ++i) {  // the flat base
    const eng::Vec3 p0 = point(i, 0), p1 = point(i + 1, 0);
    // p1 comes before p0 so that the base faces down. It has its own downward normals, which keeps
    // a hard edge where it meets the curved side.
    for (const eng::Vec3& p : {eng::Vec3(0.0f), p1, p0}) {
      st.set_normal(eng::Vec3(0, -1, 0));
      st.add_vertex(p);
    }
  }
  st.index();
  return _add(parent, st.commit(), std::move(mat), pos, eng::Vec3(0.0f), eng::Vec3(a, b, c));
}

// A tube of unit radius and height, scaled to a by height by c. k is the top radius as a share of
// the bottom one, so values under 1 taper it.
eng::MeshInstance3D* Hats::_ring(eng::Node* parent, MaterialPtr mat, const eng::Vec3& pos, float a, float c,
                                 float height, float k) {
  return _add(parent, cyl(1.0f, k, 1.0f, 32), std::move(mat), pos, eng::Vec3(0.0f), eng::Vec3(a, height, c));
}

// The base lies at y = 0 and the tip at height, with the colours going up in equal bands. For r =
// 0.06, height = 0.17 and four colours, each band is 0.0425 tall and the radius drops by 0.015 per
// band. height must not be 0, and an empty colour list adds no triangles.
std::shared_ptr<eng::ArrayMesh> Hats::_striped_cone(float r, float height, const std::vector<eng::Color>& colours) {
  eng::SurfaceTool st;
  st.begin();
  const int bands = static_cast<int>(colours.size());
  auto point = [&](int i, float y) {
    const float a = 2 * kPi * static_cast<float>(i) / 20.0f, rr = r * (1.0f - y / height);
    return eng::Vec3(std::cos(a) * rr, y, std::sin(a) * rr);
  };
  for (int b = 0; b < bands; ++b) {
    const float y0 = height * static_cast<float>(b) / bands, y1 = height * static_cast<float>(b + 1) / bands;
    // The colour holds for the vertices added after it. Each band adds its own corners, even where
    // two bands touch, so the colours change sharply instead of blending.
    st.set_color(colours[b]);
    for (int i = 0; i < 20; ++i) {
      const eng::Vec3 q[4] = {point(i, y0), point(i + 1, y0), point(i + 1, y1), point(i, y1)};
      // Outward: counter-clockwise seen from outside.
      for (int k : {0, 2, 1, 0, 3, 2}) {
        const eng::Vec3& p = q[k];
        // At the base this is the slope's own normal; it leans further upward as the radius
        // shrinks. At the tip x and z are 0, and the y part alone gives normalize something to
        // work with.
        st.set_normal(glm::normalize(eng::Vec3(p.x, r * r / height, p.z) + eng::Vec3(0, 1e-6f, 0)));
        st.add_vertex(p);
      }
    }
  }
  return st.commit();
}

// Height of a brim at angle a and at f from 0 by the crown to 1 at the outer edge. Both terms
// vanish at f = 0, so the inner edge stays level and meets the crown. _brim_mesh and _brim_edge
// both call it, which keeps the trim on the brim.
float Hats::_brim_y(float a, float f, float up3, float up_side) {
  float y = 0.0f;
  // The bracket runs from 0.1 to 1 three times round. It is lowest at the front (a = -90 degrees)
  // and highest at the back, so up3 = 0.075 gives an outer edge between 0.0075 and 0.075.
  if (up3 > 0) y += up3 * std::pow(f, 1.4f) * (0.55f - 0.45f * std::cos(3 * (a + kPi / 2)));
  // Lifts the sides and dips the front and back a little: with up_side = 0.06 the outer edge is at
  // 0.06 by the ears and at -0.012 in front.
  if (up_side > 0) y += up_side * f * f * std::pow(std::fabs(std::cos(a)), 1.5f) - 0.012f * f * std::fabs(std::sin(a));
  return y;
}

std::shared_ptr<eng::ArrayMesh> Hats::_brim_mesh(float rx0, float rz0, float rx1, float rz1, float up3, float up_side) {
  auto point = [&](int i, int j) {
    const float a = 2 * kPi * static_cast<float>(i) / 48.0f, f = static_cast<float>(j) / 5.0f;
    return eng::Vec3(std::cos(a) * (rx0 + (rx1 - rx0) * f), _brim_y(a, f, up3, up_side),
                     std::sin(a) * (rz0 + (rz1 - rz0) * f));
  };
  eng::SurfaceTool st;
  st.begin();
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 48; ++i) {
      const eng::Vec3 q[4] = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
      eng::Vec3 n = glm::cross(q[1] - q[0], q[3] - q[0]);
      const float l = glm::length(n);
      // A quad without area has no direction of its own, so it gets the up vector instead of a
      // division by zero.
      n = l > 0 ? n / l : eng::Vec3(0, 1, 0);
      if (n.y < 0) n = -n;
      // The brim is drawn as two skins, 0.003 above and below the computed surface, so it can be
      // seen from both sides and the skins do not flicker through each other. n must point up by
      // now, or the two would trade places.
      for (float side : {1.0f, -1.0f}) {
        const eng::Vec3 nn = n * side, lift = n * (0.003f * side);
        int order[6] = {0, 1, 2, 0, 2, 3};
        // Wind each face so it faces its own normal.
        if (glm::dot(glm::cross(q[1] - q[0], q[2] - q[0]), nn) < 0) {
          // Swapping the last two corners of each triangle reverses both: 0 1 2, 0 2 3 becomes 0 2
          // 1, 0 3 2. Testing the first triangle is enough, as the two run the same way round.
          std::swap(order[1], order[2]);
          std::swap(order[4], order[5]);
        }
        for (int k : order) {
          st.set_normal(nn);
          st.add_vertex(q[k] + lift);
        }
      }
    }
  return st.commit();
}

// Lies on a brim's outer edge only when rx, rz and up3 equal the outer radii and up3 given to
// _brim_mesh, and when that brim has no up_side.
std::shared_ptr<eng::ArrayMesh> Hats::_brim_edge(float rx, float rz, float up3) {
  std::vector<eng::Vec3> path;
  // The <= adds a 49th point back at the start, which closes the loop.
  for (int i = 0; i <= 48; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / 48.0f;
    path.emplace_back(std::cos(a) * rx, _brim_y(a, 1.0f, up3, 0.0f), std::sin(a) * rz);
  }
  eng::SurfaceTool st;
  st.begin();
  Hair::_tube(st, path, std::vector<float>(path.size(), 0.0035f), 5);
  return st.commit();
}

// Adds nothing for a null parent, an empty style or "yok". Each call makes a new root and does not
// look for one from an earlier call, so removing an old hat is left to the caller.
void Hats::build(eng::Node3D* parent, const std::string& style, const eng::AABB& hair_box) {
  if (!parent || style.empty() || style == "yok") return;
  auto* root = parent->make_child<eng::Node3D>("Sapka");
  // About 11.5 degrees: the front rises and the back drops. The root has no offset, so the turn is
  // about the parent's origin and shifts the parts as well as tilting them.
  root->set_rotation(eng::Vec3(0.2f, 0, 0));
  const Fit f = _fit(hair_box);
  const float cx = f.cx, cz = f.cz, rx = f.rx, rz = f.rz, top = f.top, rim = f.rim, h = f.h;
  const eng::Vec3 at = f.at;
  // Offsets from the centre of the rim; positions written with cx, top and cz are in the root's
  // frame directly.
  auto off = [&](float x, float y, float z) { return at + eng::Vec3(x, y, z); };
  const eng::Vec3 O(0.0f);

  if (style == "bere" || style == "ponpon") {
    const eng::Color knit = hex(style == "bere" ? "#1d1f24" : "#a8262a");
    _dome(root, _mat(knit, 0.98f), at, 1.02f * rx, 1.12f * h, 1.02f * rz);
    _ring(root, _mat(times(knit, 0.85f), 1.0f), off(0, 0.012f, 0), 1.07f * rx, 1.07f * rz, 0.04f);
    // The knit dome peaks at top + 0.12 * h. The ball's centre is 0.02 above that and its radius
    // is 0.035, so it sinks 0.015 into the dome and does not float.
    if (style == "ponpon")
      _add(root, sphere(0.035f, 0.07f), _mat(hex("#f2efe6"), 1.0f), eng::Vec3(cx, top + 0.12f * h + 0.02f, cz));
  } else if (style == "kep" || style == "ters_kep") {
    // The sign moves the peak to the front or the back and flips its tilt with it, so the outer
    // edge is raised a little in both styles.
    const float s = style == "kep" ? 1.0f : -1.0f;
    auto cloth = _mat(hex("#1f3e78"), 0.9f);
    _dome(root, cloth, at, 1.01f * rx, 0.98f * h, 1.01f * rz);
    // In z the disc reaches from 0.3 to 1.54 times rz away from the centre; the dome, at 1.01
    // times rz, hides the inner part.
    _add(root, cyl(1, 1, 1, 24), _mat(hex("#14294f"), 0.85f), eng::Vec3(cx, rim + 0.008f, cz - s * 0.92f * rz),
         eng::Vec3(s * 0.12f, 0, 0), eng::Vec3(0.8f * rx, 0.008f, 0.62f * rz));
    _add(root, sphere(0.012f, 0.012f), cloth, eng::Vec3(cx, top - 0.002f, cz));
  } else if (style == "bandana") {
    auto red = _mat(hex("#b3202a"), 0.95f);
    _dome(root, red, off(0, -0.004f, 0), rx, 0.97f * h, rz);
    _ring(root, _mat(hex("#8f1820"), 0.95f), off(0, 0.006f, 0), 1.02f * rx, 1.02f * rz, 0.03f);
    for (float s : {-1.0f, 1.0f})
      _add(root, box(eng::Vec3(0.025f, 0.08f, 0.006f)), red, eng::Vec3(cx + 0.018f * s, rim - 0.035f, cz + rz),
           eng::Vec3(0.35f, 0, 0.25f * s));
  } else if (style == "fotr") {
    auto felt = _mat(hex("#2a2622"), 0.9f);
    _ring(root, felt, off(0, 0.05f, 0), 0.98f * rx, 0.98f * rz, 0.1f + std::max(0.0f, h - 0.09f), 0.86f);
    _ring(root, _mat(hex("#121212"), 0.7f), off(0, 0.022f, 0), rx, rz, 0.024f);
    _ring(root, felt, off(0, 0.004f, 0), 1.7f * rx, 1.6f * rz, 0.008f);
  } else if (style == "baret") {
    auto yellow = _mat(hex("#f2b81c"), 0.35f);
    _dome(root, yellow, off(0, -0.004f, 0), 1.08f * rx, 1.15f * h, 1.08f * rz);
    _ring(root, yellow, off(0, -0.002f, -0.012f), 1.32f * rx, 1.32f * rz, 0.008f);
  } else if (style == "kulaklik") {
    // The centre is 0.07 under the rim and the arc is h + 0.08 tall, so the band passes 0.01 above
    // top. The ear cups use the same centre height, which puts them at the band's ends.
    arc(root, _mat(hex("#141418"), 0.4f, 0.2f), eng::Vec3(cx, rim - 0.07f, cz), rx + 0.014f, h + 0.08f, 24, 0.012f,
        0.03f);
    for (float s : {-1.0f, 1.0f})
      _add(root, cyl(0.046f, 0.042f, 0.03f), _mat(hex("#d0263a"), 0.4f),
           eng::Vec3(cx + s * (rx + 0.012f), rim - 0.07f, cz), eng::Vec3(0, 0, kPi / 2));
  } else if (style == "tac") {
    const float y = top - 0.02f;
    auto gold = _mat(hex("#e8b33a"), 0.25f, 0.9f);
    _ring(root, gold, eng::Vec3(cx, y, cz), 0.78f * rx, 0.78f * rz, 0.04f);
    for (int i = 0; i < 8; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / 8;
      _add(root, cyl(0.016f, 0.0f, 0.045f, 12), gold,
           eng::Vec3(cx + 0.76f * rx * std::cos(a), y + 0.04f, cz + 0.76f * rz * std::sin(a)));
      // The stones sit at 0.79 of the radii against 0.78 for the band, so about half of each one
      // shows. Even and odd ones alternate in colour.
      _add(root, sphere(0.008f, 0.016f, 10, 5), _mat(hex(i % 2 == 0 ? "#c0182a" : "#1e5ad8"), 0.1f, 0.3f),
           eng::Vec3(cx + 0.79f * rx * std::cos(a), y, cz + 0.79f * rz * std::sin(a)));
    }
  } else if (style == "asci") {
    auto white = _mat(hex("#f4f2ec"), 0.95f);
    _ring(root, white, off(0, 0.03f, 0), 1.02f * rx, 1.02f * rz, 0.06f);
    _add(root, cyl(1, 1.22f, 1, 24), white, off(0, 0.13f, 0), O, eng::Vec3(rx, 0.14f, rz));
    for (int i = 0; i < 10; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / 10;
      // The ball has radius 1, so the scale gives its real radii.
      _add(root, sphere(1, 2, 12, 6), white, off(0.88f * rx * std::cos(a), 0.215f, 0.88f * rz * std::sin(a)), O,
           eng::Vec3(0.046f, 0.04f, 0.046f));
    }
    _dome(root, white, off(0, 0.2f, 0), 1.12f * rx, 0.07f, 1.12f * rz);
  } else if (style == "parti") {
    auto* sub = root->make_child<eng::Node3D>();
    // The cone and its pompom are built upright in this node, which leans them together towards
    // +x.
    sub->set_transform(eng::Transform3D(eng::basis_from_euler(eng::Vec3(0, 0, -0.28f)),
                                        eng::Vec3(cx + 0.18f * rx, top - 0.012f, cz)));
    // White leaves the band colours unchanged when they are multiplied in. _striped_cone stores
    // its colours only in the vertices, so without the flag below the cone would be plain white.
    auto cone = _mat(eng::Color(1, 1, 1), 0.6f);
    cone->vertex_color_use_as_albedo = true;
    cone->vertex_color_is_srgb = true;
    _add(sub, _striped_cone(0.06f, 0.17f, {hex("#e83a6a"), hex("#f5d03b"), hex("#3aa0e8"), hex("#f5d03b")}), cone, O);
    _add(sub, sphere(0.022f, 0.044f), _mat(hex("#f2efe6"), 1.0f), eng::Vec3(0, 0.182f, 0));
  } else if (style == "tilki") {
    // The centre is 0.035 under the rim and ay is h + 0.035, so the band's highest point is
    // exactly at top.
    const float bz = cz - 0.08f * rz, ax = rx + 0.008f, ay = h + 0.035f;
    const eng::Vec3 c(cx, rim - 0.035f, bz);
    arc(root, _mat(hex("#1d1b1a"), 0.5f), c, ax, ay, 22, 0.008f, 0.014f);
    auto fur = _mat(hex("#d9692a"), 0.95f), inner = _mat(hex("#f3dcc0"), 0.95f), tip = _mat(hex("#2a1d17"), 0.95f);
    for (float s : {-1.0f, 1.0f}) {
      // Places the ears about 35.5 degrees either side of the highest point. The same ax and ay as
      // the band keep them on it, and the lean below follows s so that both tip outward.
      const float a = kPi / 2 - 0.62f * s;
      auto* ear = root->make_child<eng::Node3D>();
      ear->set_transform(eng::Transform3D(eng::basis_from_euler(eng::Vec3(-0.15f, 0, -0.42f * s)),
                                          c + eng::Vec3(std::cos(a) * ax, std::sin(a) * ay - 0.004f, 0)));
      _add(ear, pyramid(), fur, eng::Vec3(0, 0.045f, 0), O, eng::Vec3(0.042f, 0.09f, 0.012f));
      _add(ear, pyramid(), inner, eng::Vec3(0, 0.04f, -0.008f), O, eng::Vec3(0.026f, 0.065f, 0.006f));
      // Its width to height ratio of 0.0125 / 0.026 = 0.48 is close to the ear's 0.042 / 0.09 =
      // 0.47, so the dark tip follows the ear's slope. Changing one size means changing the
      // others.
      _add(ear, pyramid(), tip, eng::Vec3(0, 0.077f, 0), O, eng::Vec3(0.0125f, 0.026f, 0.0136f));
    }
  } else if (style == "kask") {
    auto olive = _mat(hex("#4b5232"), 0.82f);
    _dome(root, olive, off(0, -0.012f, 0.004f), 1.14f * rx, 1.22f * h, 1.15f * rz);
    _ring(root, olive, off(0, -0.014f, 0.004f), 1.2f * rx, 1.21f * rz, 0.012f);
    auto strap = _mat(hex("#2c2a22"), 0.7f);
    for (float s : {-1.0f, 1.0f})
      _add(root, box(eng::Vec3(0.006f, 0.07f, 0.016f)), strap, eng::Vec3(cx + 1.13f * rx * s, rim - 0.04f, cz + 0.004f),
           eng::Vec3(0, 0, 0.08f * s));
  } else if (style == "kovboy") {
    // The same as the larger of 0.1 and h + 0.015, so the crown clears tall hair: h = 0.12 gives
    // 0.135. The parts on top of the crown are placed from ch, not from top.
    const float ch = 0.1f + std::max(0.0f, h - 0.085f);
    auto felt = _mat(hex("#8a5a32"), 0.88f);
    _add(root, cyl(1, 0.86f, 1, 24), felt, off(0, ch / 2, 0), O, eng::Vec3(0.98f * rx, ch, 1.02f * rz));
    _dome(root, felt, off(0, ch - 0.004f, 0), 0.84f * rx, 0.025f, 0.86f * rz);
    _add(root, box(eng::Vec3(0.012f, 0.012f, 1.3f * rz)), _mat(hex("#5e3b1f"), 0.9f), off(0, ch + 0.012f, 0));
    _ring(root, _mat(hex("#3a2414"), 0.6f), off(0, 0.02f, 0), rx, 1.04f * rz, 0.022f);
    // The inner radii match the hat band, so no gap shows between brim and crown.
    _add(root, _brim_mesh(rx, 1.04f * rz, 1.95f * rx, 1.8f * rz, 0.0f, 0.06f), felt, off(0, 0.002f, 0));
  } else if (style == "korsan") {
    auto black = _mat(hex("#18171a"), 0.85f), bone = _mat(hex("#efeae0"), 0.6f);
    _dome(root, black, off(0, -0.006f, 0), 1.06f * rx, 1.18f * h, 1.06f * rz);
    _add(root, _brim_mesh(1.04f * rx, 1.04f * rz, 1.75f * rx, 1.75f * rz, 0.075f, 0.0f), black, at);
    // Repeats the brim's outer radii and its 0.075 lift; change them together or the gold trim
    // leaves the edge.
    _add(root, _brim_edge(1.75f * rx, 1.75f * rz, 0.075f), _mat(hex("#d9b25a"), 0.3f, 0.9f), at);
    _add(root, sphere(0.016f, 0.03f), bone, off(0, 0.07f, -1.2f * rz), O, eng::Vec3(1, 1, 0.4f));
    for (float s : {-1.0f, 1.0f})
      _add(root, box(eng::Vec3(0.042f, 0.006f, 0.004f)), bone, off(0, 0.046f, -1.22f * rz), eng::Vec3(0, 0, 0.6f * s));
  } else if (style == "pervane") {
    _dome(root, _mat(hex("#2f6fe0"), 0.75f), at, 1.03f * rx, 1.1f * h, 1.03f * rz);
    _ring(root, _mat(hex("#f5c531"), 0.8f), off(0, 0.012f, 0), 1.07f * rx, 1.07f * rz, 0.03f);
    const eng::Vec3 t = at + eng::Vec3(0, 1.08f * h + 0.012f, 0);
    _add(root, cyl(0.006f, 0.004f, 0.035f, 10), _mat(hex("#2b2b2e"), 0.4f, 0.6f), t);
    auto* prop = root->make_child<Pervane>("Pervane");
    prop->set_position(t + eng::Vec3(0, 0.02f, 0));
    // The blades are children of prop, so its spin carries them while the stem stays still. Their
    // pitches are opposite because they lie on opposite sides of the axis.
    _add(prop, box(eng::Vec3(0.11f, 0.004f, 0.03f)), _mat(hex("#e8402f"), 0.5f), eng::Vec3(0.058f, 0, 0),
         eng::Vec3(0.25f, 0, 0));
    _add(prop, box(eng::Vec3(0.11f, 0.004f, 0.03f)), _mat(hex("#f5c531"), 0.5f), eng::Vec3(-0.058f, 0, 0),
         eng::Vec3(-0.25f, 0, 0));
  } else if (style == "koni") {
    auto* sub = root->make_child<eng::Node3D>();
    sub->set_transform(eng::Transform3D(eng::basis_from_euler(eng::Vec3(0, 0, 0.12f)), eng::Vec3(cx, top - 0.025f, cz)));
    _add(sub, box(eng::Vec3(2.5f * rx, 0.02f, 2.5f * rz)), _mat(hex("#d9480f"), 0.6f), eng::Vec3(0, 0.01f, 0));
    const float r0 = 0.95f * rx, r1 = 0.012f;
    _add(sub, cyl(r0, r1, 0.28f, 20), _mat(hex("#ff5a14"), 0.55f), eng::Vec3(0, 0.16f, 0));
    auto stripe = _mat(hex("#f2f2ee"), 0.35f);
    // k is how far up the cone a stripe starts and 0.06 is its share of the height, hence 0.28 *
    // 0.06 = 0.0168. Its two radii follow the cone's taper, plus 0.002 to lift it off the surface,
    // and k + 0.03 is its middle.
    for (float k : {0.36f, 0.62f})
      _add(sub, cyl(r0 + (r1 - r0) * k + 0.002f, r0 + (r1 - r0) * (k + 0.06f) + 0.002f, 0.0168f, 20), stripe,
           eng::Vec3(0, 0.02f + 0.28f * (k + 0.03f), 0));
  } else if (style == "ordek") {
    auto* sub = root->make_child<eng::Node3D>();
    sub->set_transform(
        eng::Transform3D(eng::basis_from_euler(eng::Vec3(0, 0.35f, 0)), eng::Vec3(cx, top - 0.01f, cz + 0.01f)));
    auto yellow = _mat(hex("#ffd21f"), 0.35f);
    // Radius 1 and height 2 make a true ball, so the scales below read directly as radii.
    auto unit = [] { return sphere(1, 2, 16, 8); };
    _add(sub, unit(), yellow, eng::Vec3(0, 0.045f, 0.01f), O, eng::Vec3(0.075f, 0.055f, 0.095f));
    _add(sub, unit(), yellow, eng::Vec3(0, 0.115f, -0.05f), O, eng::Vec3(0.045f));
    _add(sub, unit(), yellow, eng::Vec3(0, 0.07f, 0.09f), eng::Vec3(-0.6f, 0, 0), eng::Vec3(0.03f, 0.02f, 0.035f));
    _add(sub, box(eng::Vec3(0.045f, 0.012f, 0.04f)), _mat(hex("#ff7b14"), 0.4f), eng::Vec3(0, 0.108f, -0.1f),
         eng::Vec3(0.15f, 0, 0));
    // The eye centres lie about 0.043 from the head's centre, just inside its radius of 0.045, so
    // each eye shows as a small bump.
    for (float s : {-1.0f, 1.0f})
      _add(sub, unit(), _mat(hex("#121212"), 0.2f), eng::Vec3(0.025f * s, 0.128f, -0.083f), O, eng::Vec3(0.007f));
  } else if (style == "kova") {
    // The meshes below are round with radii based on rx; scaling z by this ratio turns them into
    // ovals that follow rz.
    const float zr = rz / rx;
    _add(root, cyl(1.12f * rx, 0.82f * rx, 1.6f * h, 24), _mat(hex("#9aa0a6"), 0.45f, 0.85f), off(0, 0.62f * h, 0), O,
         eng::Vec3(1, 1, zr));
    _ring(root, _mat(hex("#7d838a"), 0.4f, 0.9f), off(0, 0.004f - 0.14f * h, 0), 1.15f * rx, 1.15f * rz, 0.014f);
    _add(root, eng::torus_mesh(1.12f * rx, 1.16f * rx, 24, 4), _mat(hex("#5d6268"), 0.4f, 0.9f), off(0, 0.3f * h, 0),
         eng::Vec3(0, 0, kPi / 2 - 0.5f), eng::Vec3(1, 1, zr));
  } else if (style == "viking") {
    auto metal = _mat(hex("#8c8f94"), 0.4f, 0.85f), horn = _mat(hex("#efe4c8"), 0.55f);
    _dome(root, metal, off(0, -0.01f, 0), 1.12f * rx, 1.2f * h, 1.12f * rz);
    _ring(root, _mat(hex("#5a3a22"), 0.8f), off(0, -0.008f, 0), 1.16f * rx, 1.16f * rz, 0.028f);
    _add(root, box(eng::Vec3(0.016f, 0.06f, 0.008f)), metal, off(0, -0.03f, -1.14f * rz), eng::Vec3(-0.15f, 0, 0));
    for (float s : {-1.0f, 1.0f}) {
      const eng::Vec3 p0 = at + eng::Vec3(1.02f * rx * s, 0.5f * h, 0);
      // Each horn is two pieces, the first leaning well outward and the second closer to upright.
      // d1 and d2 are +y turned about z by those angles, the directions in which the pieces run.
      const float a1 = -0.95f * s, a2 = -0.3f * s;
      const eng::Vec3 d1(-std::sin(a1), std::cos(a1), 0), d2(-std::sin(a2), std::cos(a2), 0);
      _add(root, cyl(0.024f, 0.014f, 0.085f, 12), horn, p0 + 0.0425f * d1, eng::Vec3(0, 0, a1));
      // Starts where the first piece ends. The 0.035 is slightly less than half its length of
      // 0.075, so the two overlap by 0.0025 and the bend stays closed.
      _add(root, cyl(0.0145f, 0.002f, 0.075f, 12), horn, p0 + 0.085f * d1 + 0.035f * d2, eng::Vec3(0, 0, a2));
    }
  } else if (style == "buyucu") {
    auto purple = _mat(hex("#2b2464"), 0.8f);
    _add(root, cyl(1, 1, 0.01f, 28), purple, off(0, 0.004f, 0), O, eng::Vec3(1.75f * rx, 1, 1.75f * rz));
    _add(root, cyl(rx, 0.55f * rx, 0.16f, 24), purple, off(0, 0.085f, 0), O, eng::Vec3(1, 1, rz / rx));
    _add(root, cyl(0.55f * rx, 0.004f, 0.14f, 24), purple, off(0.018f, 0.225f, 0.01f), eng::Vec3(0.12f, 0, -0.25f));
    auto star = _mat(hex("#ffd447"), 0.3f, 0.3f);
    star->emission_enabled = true;
    star->emission = hex("#ffcc33");
    star->emission_energy_multiplier = 1.2f;
    for (int i = 0; i < 6; ++i) {
      // Heights cycle through 0.05, 0.09 and 0.13, so the stars wind up the cone twice and
      // opposite ones share a height.
      const float a = 2 * kPi * static_cast<float>(i) / 6 + 0.4f, y = 0.05f + 0.04f * static_cast<float>(i % 3);
      const float r = rx + (0.6f * rx - rx) * (y / 0.16f);
      _add(root, sphere(0.009f, 0.018f, 5, 2), star, off(1.01f * r * std::cos(a), y, 1.01f * r * std::sin(a)), O,
           eng::Vec3(1, 1, 0.5f));
    }
  } else if (style == "hale") {
    auto glow = _mat(hex("#ffd75e"), 0.3f, 0.6f);
    glow->emission_enabled = true;
    glow->emission = hex("#ffcf4a");
    glow->emission_energy_multiplier = 2.2f;
    const float mx = Hair::_head_max.y;
    // Hair can raise the halo, but only within limits: it stays between 0.075 and 0.105 above the
    // top of the head, however tall the hair is.
    _add(root, eng::torus_mesh(0.085f, 0.1f, 40, 8), glow,
         eng::Vec3(cx, std::clamp(top, mx + 0.03f, mx + 0.06f) + 0.045f, cz + 0.02f), eng::Vec3(-0.2f, 0, 0));
  }
  // "kapuson" is a mesh of the body model; it and unknown ids keep the empty root.
}
