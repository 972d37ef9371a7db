/*
 * Generates the vertex and index arrays of the parametric shapes. Each build() describes its shape
 * as a function over a (u, v) grid, adds flat discs where needed, and ends in Builder::finish,
 * which applies face flipping and then computes tangents. PrimitiveMesh::ensure runs build()
 * lazily, when a setter has marked the mesh dirty, and installs the result as the mesh's only
 * surface.
 */
#include "engine/render/primitive_meshes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/surface_tool.h"
#include "engine/core/math_constants.h"

namespace eng {

namespace {

struct Builder {
  SurfaceArrays a;
  std::uint32_t vert(const Vec3& p, const Vec3& n, const Vec2& uv) {
    a.positions.push_back(p);
    a.normals.push_back(n);
    a.uv.push_back(uv);
    return std::uint32_t(a.positions.size() - 1);
  }
  // Counter-clockwise seen from the side the normal points to.
  void tri(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
    a.indices.insert(a.indices.end(), {i0, i1, i2});
  }
  void quad(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, std::uint32_t i3) {
    tri(i0, i1, i2);
    tri(i0, i2, i3);
  }
  // A grid over (u, v) in [0,1]^2; f gives position and normal. Rows of v, columns of u; the
  // triangles face where cross(dP/du, dP/dv) points.
  template <class F>
  void grid(int nu, int nv, F f, Vec2 uv0 = Vec2(0), Vec2 uv1 = Vec2(1)) {
    // Indices are offset by the vertices already present, so several grids and discs can share one
    // builder, as the box's six faces do.
    std::uint32_t base = std::uint32_t(a.positions.size());
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        // The first and last columns are separate vertices even where a closed shape brings them
        // to the same place, because they need different texture coordinates.
        float u = float(i) / nu, v = float(j) / nv;
        auto [p, n] = f(u, v);
        vert(p, n, uv0 + (uv1 - uv0) * Vec2(u, v));
      }
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        // A row holds nu + 1 vertices. With nu = 2 and base 0, the cell j = 1, i = 0 starts at
        // vertex 3 and becomes quad(3, 4, 7, 6).
        std::uint32_t i0 = base + j * (nu + 1) + i;
        quad(i0, i0 + 1, i0 + 1 + (nu + 1), i0 + (nu + 1));
      }
  }
  void disc(const Vec3& center, float r, int seg, bool up, float uv_scale = 1.0f) {
    Vec3 n(0, up ? 1.f : -1.f, 0);
    std::uint32_t c = vert(center, n, Vec2(0.5f));
    std::uint32_t first = std::uint32_t(a.positions.size());
    // Runs to seg inclusive: the rim's start is repeated at the end, so the last triangle can use
    // first + i + 1 without wrapping round.
    for (int i = 0; i <= seg; ++i) {
      float t = 2 * eng::PI<float> * i / seg;
      Vec3 p = center + Vec3(std::sin(t) * r, 0, std::cos(t) * r);
      vert(p, n, Vec2(0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t)) * uv_scale);
    }
    for (int i = 0; i < seg; ++i) {
      // Points go counter-clockwise around +Y as i grows (seen from above).
      if (up)
        tri(c, first + i, first + i + 1);
      else
        tri(c, first + i + 1, first + i);
    }
  }
  // Flipping reverses the winding and negates the normals together, so the two keep agreeing.
  // Tangents come last because they must see the final arrays. The arrays are moved out, so the
  // builder is spent after this call.
  SurfaceArrays finish(bool flip) {
    if (flip) {
      for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) std::swap(a.indices[i + 1], a.indices[i + 2]);
      for (Vec3& n : a.normals) n = -n;
    }
    compute_tangents(a);
    return std::move(a);
  }
};
}  // namespace

void PrimitiveMesh::ensure() const {
  if (!dirty_) return;
  dirty_ = false;
  Surface s;
  s.arrays = build();
  s.aabb = s.arrays.compute_aabb();
  s.material = material_;
  // The counter lives in the mesh because each rebuild makes a new Surface, whose own version
  // would start again at 0 and hide the change from the renderer.
  s.version = ++surface_version_;
  // The old surface is destroyed here, so a reference to its arrays taken before a parameter
  // change does not survive the next rebuild.
  surfaces_.clear();
  surfaces_.push_back(std::move(s));
  aabb_dirty_ = true;
  mark_changed();
}

SurfaceArrays BoxMesh::build() const {
  Builder b;
  Vec3 h = size_ * 0.5f;
  // Each face: normal, and two in-plane axes u, v with cross(u, v) == normal.
  struct Face {
    Vec3 n, u, v;
  } faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (int f = 0; f < 6; ++f) {
    const Face& F = faces[f];
    // UVs: three faces per row of a 3x2 atlas, as box textures are usually laid out.
    Vec2 uv0(float(f % 3) / 3.0f, float(f / 3) / 2.0f), uv1 = uv0 + Vec2(1.0f / 3.0f, 0.5f);
    b.grid(
        1, 1,
        [&](float u, float v) {
          // Corners are placed in a cube from -1 to 1, then scaled per axis. For size (2, 4, 6),
          // the +X face at u = v = 0 gives (1, -1, 1) * (1, 2, 3) = (1, -2, 3). Faces share no
          // vertices, which keeps the edges sharp.
          Vec3 p = (F.n + F.u * (u * 2 - 1) + F.v * (v * 2 - 1)) * h;
          return std::pair{p, F.n};
        },
        Vec2(uv0.x, uv1.y), Vec2(uv1.x, uv0.y));
  }
  return b.finish(flip_);
}

SurfaceArrays CylinderMesh::build() const {
  Builder b;
  int seg = std::max(3, radial_), rings = std::max(0, rings_);
  float hh = height_ * 0.5f;
  // The normal's vertical part for a unit horizontal part. A cone with bottom 1, top 0 and height
  // 2 has slope 0.5, and (1, 0.5) is perpendicular to its side (-1, 2). The lower limit on height
  // avoids dividing by zero.
  float slope = (bottom_ - top_) / std::max(1e-6f, height_);
  b.grid(seg, rings + 1, [&](float u, float v) {
    float t = 2 * eng::PI<float> * u;
    float r = bottom_ + (top_ - bottom_) * v;
    Vec3 dir(std::sin(t), 0, std::cos(t));
    Vec3 p = dir * r + Vec3(0, -hh + height_ * v, 0);
    Vec3 n = glm::normalize(Vec3(dir.x, slope, dir.z));
    return std::pair{p, n};
  }, Vec2(0, 1), Vec2(1, 0));
  // Caps bring their own vertices with vertical normals, so the rim shades as a hard edge. A cap
  // of zero radius is left out, as its triangles would have no area.
  if (cap_top_ && top_ > 0) b.disc(Vec3(0, hh, 0), top_, seg, true);
  if (cap_bottom_ && bottom_ > 0) b.disc(Vec3(0, -hh, 0), bottom_, seg, false);
  return b.finish(flip_);
}

SurfaceArrays SphereMesh::build() const {
  Builder b;
  int seg = std::max(3, radial_), rings = std::max(2, rings_);
  // Vertical stretch against a round sphere: radius 0.5 with height 1 gives 1, and with height 2
  // it gives 2.
  float sy = height_ / (2 * radius_);
  float vmax = hemi_ ? 0.5f : 1.0f;
  b.grid(seg, rings, [&](float u, float v) {
    float phi = eng::PI<float> * (1 - v * vmax);  // from the bottom pole up
    float t = 2 * eng::PI<float> * u;
    Vec3 n(std::sin(phi) * std::sin(t), std::cos(phi), std::sin(phi) * std::cos(t));
    Vec3 p = Vec3(n.x * radius_, n.y * radius_ * sy, n.z * radius_);
    if (hemi_) p.y += 0;
    return std::pair{p, n};
  }, Vec2(0, 1), Vec2(1, 0));
  if (hemi_) b.disc(Vec3(0), radius_, seg, false);
  return b.finish(flip_);
}

SurfaceArrays CapsuleMesh::build() const {
  Builder b;
  int seg = std::max(3, radial_), rings = std::max(1, rings_);
  // The caps can't be taller than half the height. Radius 1 with height 1 is cut to r = 0.5 and
  // mid = 0, a plain sphere; radius 0.5 with height 2 leaves mid = 0.5.
  float r = std::min(radius_, height_ * 0.5f);
  float mid = height_ * 0.5f - r;
  // Bottom cap, body, top cap as one grid over the profile (v from bottom to top).
  int rows = rings * 2 + 1;
  std::vector<std::pair<float, float>> prof;  // (ring radius, y) and normal y
  std::vector<Vec2> nprof;
  for (int i = 0; i <= rings; ++i) {
    float phi = eng::PI<float> * 0.5f * (1 - float(i) / rings);  // from bottom pole (pi/2 below) to the equator
    prof.push_back({r * std::cos(phi), -mid - r * std::sin(phi)});
    nprof.push_back({std::cos(phi), -std::sin(phi)});
  }
  for (int i = 0; i <= rings; ++i) {
    float phi = eng::PI<float> * 0.5f * float(i) / rings;
    prof.push_back({r * std::cos(phi), mid + r * std::sin(phi)});
    nprof.push_back({std::cos(phi), std::sin(phi)});
  }
  (void)rows;
  // Each cap adds rings + 1 profile points and both include their equator, so the row between the
  // two equators is the straight body. With 8 rings there are 18 points and 17 rows.
  int nv = int(prof.size()) - 1;
  b.grid(seg, nv, [&](float u, float v) {
    // The grid passes v = j / nv; rounding recovers j exactly, where truncating could land one row
    // lower through float error.
    int j = std::clamp(int(std::lround(v * nv)), 0, nv);
    float t = 2 * eng::PI<float> * u;
    Vec3 dir(std::sin(t), 0, std::cos(t));
    Vec3 p = dir * prof[j].first + Vec3(0, prof[j].second, 0);
    Vec3 n = glm::normalize(dir * nprof[j].x + Vec3(0, nprof[j].y, 0));
    return std::pair{p, n};
  }, Vec2(0, 1), Vec2(1, 0));
  return b.finish(flip_);
}

SurfaceArrays TorusMesh::build() const {
  Builder b;
  int rings = std::max(3, rings_), seg = std::max(3, segments_);
  // The tube's centre line lies midway between the two radii: 0.5 and 1 give R = 0.75 and r =
  // 0.25. The absolute difference lets the radii come in either order.
  float R = (inner_ + outer_) * 0.5f, r = std::fabs(outer_ - inner_) * 0.5f;
  // u around the main ring, v around the tube.
  b.grid(rings, seg, [&](float u, float v) {
    float a = 2 * eng::PI<float> * u, t = 2 * eng::PI<float> * v;
    Vec3 dir(std::sin(a), 0, std::cos(a));
    Vec3 n = dir * -std::cos(t) + Vec3(0, std::sin(t), 0);
    n = -n;
    Vec3 p = dir * R + n * r;
    return std::pair{p, n};
  });
  // Orientation of this grid: check the first triangle and flip the whole list if it faces inward.
  SurfaceArrays& a = b.a;
  if (a.indices.size() >= 3) {
    Vec3 p0 = a.positions[a.indices[0]], p1 = a.positions[a.indices[1]], p2 = a.positions[a.indices[2]];
    // One triangle decides for all, since the grid winds every cell alike. This has to precede
    // finish(), which may reverse both winding and normals on purpose.
    if (glm::dot(glm::cross(p1 - p0, p2 - p0), a.normals[a.indices[0]]) < 0)
      for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) std::swap(a.indices[i + 1], a.indices[i + 2]);
  }
  return b.finish(flip_);
}

SurfaceArrays QuadMesh::build() const {
  Builder b;
  Vec2 h = size_ * 0.5f;
  b.grid(1, 1, [&](float u, float v) {
    // Texture V runs against v here, so the quad's top edge (v = 1) gets V = 0.
    return std::pair{Vec3(-h.x + size_.x * u, -h.y + size_.y * v, 0) + offset_, Vec3(0, 0, 1)};
  }, Vec2(0, 1), Vec2(1, 0));
  return b.finish(flip_);
}

SurfaceArrays PlaneMesh::build() const {
  Builder b;
  Vec2 h = size_ * 0.5f;
  // u along +X, v along -Z so cross(dP/du, dP/dv) is +Y.
  b.grid(std::max(0, sub_w_) + 1, std::max(0, sub_d_) + 1, [&](float u, float v) {
    return std::pair{Vec3(-h.x + size_.x * u, 0, h.y - size_.y * v) + offset_, Vec3(0, 1, 0)};
  }, Vec2(0, 1), Vec2(1, 0));
  return b.finish(flip_);
}

SurfaceArrays DiscMesh::build() const {
  Builder b;
  b.disc(Vec3(0), radius_, std::max(3, segments_), true);
  return b.finish(flip_);
}

std::shared_ptr<CylinderMesh> cylinder_mesh(float bottom_radius, float top_radius, float height, int radial_segments,
                                            int rings) {
  // The setters only mark the mesh dirty, so setting five parameters costs a single build, on
  // first use.
  auto m = std::make_shared<CylinderMesh>();
  m->set_bottom_radius(bottom_radius);
  m->set_top_radius(top_radius);
  m->set_height(height);
  m->set_radial_segments(radial_segments);
  m->set_rings(rings);
  return m;
}

std::shared_ptr<SphereMesh> sphere_mesh(float radius, float height, int radial_segments, int rings) {
  auto m = std::make_shared<SphereMesh>();
  m->set_radius(radius);
  m->set_height(height);
  m->set_radial_segments(radial_segments);
  m->set_rings(rings);
  return m;
}

std::shared_ptr<TorusMesh> torus_mesh(float inner_radius, float outer_radius, int rings, int ring_segments) {
  auto m = std::make_shared<TorusMesh>();
  m->set_inner_radius(inner_radius);
  m->set_outer_radius(outer_radius);
  m->set_rings(rings);
  m->set_ring_segments(ring_segments);
  return m;
}

}  // namespace eng
