/*
 * Reduces a head's meshes to a yaw by pitch grid of radii, a box around the upper head and a list
 * of lower-face triangles, stored by key. use copies one stored profile into the static current
 * fields, which radius_at, scalp and _box_map read, so a profile has to be selected before
 * positions are asked for; until then the constant radius and default box apply. _tube depends on
 * none of that state and only sweeps a path into triangles.
 */
#include "scripts/hair.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/render/mesh.h"
#include "engine/render/surface_tool.h"

namespace {
constexpr float kPi = eng::PI<float>;
}

// Yaw 0 and pitch 0 give (0, 0, -1), the face's direction, and yaw of a quarter turn gives +x.
// _bin inverts this mapping, so the two must change together.
eng::Vec3 Hair::dir(float yaw, float pitch) {
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

int Hair::_bin(const eng::Vec3& p) {
  const float yaw = std::atan2(p.x, -p.z);
  // The length floor avoids dividing by zero at the origin, and the clamp keeps rounding error
  // from pushing asin out of its domain.
  const float pitch = std::asin(std::clamp(p.y / std::max(glm::length(p), 0.0001f), -1.0f, 1.0f));
  // Straight ahead falls in column 24 and row 12, cell 12 * 48 + 24 = 600. A yaw of exactly pi
  // would give column 48, which the clamp brings back to 47.
  const int col = std::clamp(static_cast<int>(std::floor((yaw + kPi) / (2 * kPi) * YB)), 0, YB - 1);
  const int row = std::clamp(static_cast<int>(std::floor((pitch + kPi / 2) / kPi * PB)), 0, PB - 1);
  return row * YB + col;
}

void Hair::fit_head(const std::vector<Item>& items, const std::string& key, const eng::Transform3D& frame_model,
                    bool select) {
  // A known key skips the measuring altogether, so different items passed under the same key are
  // ignored.
  if (!_profiles.count(key)) {
    HeadProfile prof;
    prof.rmap.assign(YB * PB, 0.0f);
    prof.frame = frame_model;
    bool started = false;
    for (const auto& [mesh, xf] : items) {
      if (!mesh) continue;
      // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
      // but not at unit length, hence the division further down.
      const eng::Basis nb = glm::transpose(glm::inverse(xf.basis));
      for (int s = 0; s < mesh->get_surface_count(); ++s) {
        const eng::SurfaceArrays& a = mesh->surface_get_arrays(s);
        const bool has_n = a.normals.size() == a.positions.size();
        for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) {
          eng::Vec3 p[3];
          for (int k = 0; k < 3; ++k) p[k] = xf.xform(a.positions[a.indices[i + k]]);
          const eng::Vec3 c = (p[0] + p[1] + p[2]) / 3.0f;
          // The centroid decides for the whole triangle, so single corners may lie outside these
          // limits.
          if (!(c.y > -0.15f && c.y < 0.0f && c.z < 0.02f && glm::length(c) < 0.2f)) continue;
          for (int k = 0; k < 3; ++k) {
            eng::Vec3 n = has_n ? nb * a.normals[a.indices[i + k]] : eng::Vec3(0, 0, -1);
            const float l = glm::length(n);
            prof.face.push_back(p[k]);
            prof.face.push_back(l > 0 ? n / l : n);
          }
        }
        for (const eng::Vec3& v : a.positions) {
          const eng::Vec3 q = xf.xform(v);
          const float r = glm::length(q);
          if (q.y < -0.16f || r > 0.22f) continue;
          float& cell = prof.rmap[_bin(q)];
          // The outermost vertex wins, so inner surfaces in the same direction don't shrink the
          // radius.
          cell = std::max(cell, r);
          // Only vertices above this height shape the box, which keeps the jaw and neck out of its
          // width. If there are none, the struct's default box remains.
          if (q.y > -0.03f) {
            if (!started) {
              prof.min = prof.max = q;
              started = true;
            } else {
              prof.min = glm::min(prof.min, q);
              prof.max = glm::max(prof.max, q);
            }
          }
        }
      }
    }
    // Holes: four passes, lowest pitch row first, in place (a cell filled earlier in a pass counts).
    for (int pass = 0; pass < 4; ++pass)
      for (int row = 0; row < PB; ++row)
        for (int col = 0; col < YB; ++col) {
          float& cell = prof.rmap[row * YB + col];
          if (cell != 0.0f) continue;
          // Columns wrap around the head, while rows stop at the poles, where the neighbour is the
          // empty cell itself and adds nothing. Neighbours 0.11, 0, 0.12 and 0 give 0.115.
          const float n[4] = {prof.rmap[row * YB + (col + YB - 1) % YB], prof.rmap[row * YB + (col + 1) % YB],
                              prof.rmap[std::max(row - 1, 0) * YB + col], prof.rmap[std::min(row + 1, PB - 1) * YB + col]};
          float sum = 0;
          int cnt = 0;
          for (float v : n)
            if (v > 0) sum += v, ++cnt;
          if (cnt) cell = sum / cnt;
        }
    _profiles.emplace(key, std::move(prof));
  }
  if (select) use(key);
}

bool Hair::use(const std::string& key) {
  auto it = _profiles.find(key);
  if (it == _profiles.end()) return false;
  // These are copies: altering a stored profile has no effect on the current one until use runs
  // again.
  _rmap = it->second.rmap;
  _head_min = it->second.min;
  _head_max = it->second.max;
  _face_tris = it->second.face;
  return true;
}

float Hair::radius_at(const eng::Vec3& d) {
  if (_rmap.size() != static_cast<std::size_t>(YB * PB)) return R;
  const float v = _rmap[_bin(d)];
  return v > 0 ? v : R;
}

eng::Vec3 Hair::scalp(float yaw, float pitch, float off) {
  const eng::Vec3 d = dir(yaw, pitch);
  return d * (radius_at(d) + off);
}

eng::Transform3D Hair::_box_map(const eng::Vec3& amin, const eng::Vec3& amax) {
  const eng::Vec3 cs = _head_max - _head_min, as = amax - amin;
  // One uniform scale, the mean of the width and depth ratios; height is left out. Ratios 0.8 and
  // 1.0 give 0.9, and a zero extent counts as 1. The translation then puts the source box's top
  // centre on the current one's.
  const float s = ((as.x != 0 ? cs.x / as.x : 1.0f) + (as.z != 0 ? cs.z / as.z : 1.0f)) / 2.0f;
  auto anchor = [](const eng::Vec3& mn, const eng::Vec3& mx) {
    return eng::Vec3((mn.x + mx.x) / 2, mx.y, (mn.z + mx.z) / 2);
  };
  return eng::Transform3D(eng::Basis(s), anchor(_head_min, _head_max) - s * anchor(amin, amax));
}

void Hair::_tube(eng::SurfaceTool& st, const std::vector<eng::Vec3>& path, const std::vector<float>& radii, int sides,
                 float twist) {
  const std::size_t n = path.size();
  if (n < 2 || sides < 1) return;
  struct Ring {
    std::vector<eng::Vec3> pos, nrm;
    std::vector<eng::Vec2> uv;
  };
  std::vector<Ring> rings(n);
  eng::Vec3 side(0);
  bool have_side = false;
  float v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const eng::Vec3 a = path[i == 0 ? 0 : i - 1], b = path[i + 1 < n ? i + 1 : n - 1];
    eng::Vec3 t = b - a;
    t = glm::length(t) > 1e-9f ? glm::normalize(t) : eng::Vec3(0, 1, 0);
    // The side vector is carried from ring to ring so the tube doesn't spin between points. It is
    // rebuilt only when almost parallel to the tangent, where the projection below would leave too
    // little to normalise.
    if (!have_side || std::abs(glm::dot(side, t)) > 0.95f) {
      side = glm::cross(t, std::abs(t.y) < 0.9f ? eng::Vec3(0, 1, 0) : eng::Vec3(1, 0, 0));
      side = glm::normalize(side);
      have_side = true;
    }
    side = glm::normalize(side - t * glm::dot(side, t));
    const eng::Vec3 up = glm::normalize(glm::cross(t, side));
    if (i > 0) v += glm::length(path[i] - path[i - 1]);
    // A short radius list repeats its last value; an empty one collapses the tube to a line.
    const float r = i < radii.size() ? radii[i] : (radii.empty() ? 0.0f : radii.back());
    Ring& ring = rings[i];
    // Runs one step past the last side, so the seam has two vertices at one place and u can reach
    // 2 instead of jumping back to 0.
    for (int k = 0; k <= sides; ++k) {
      const float ang = 2 * kPi * k / sides + twist * static_cast<float>(i);
      const eng::Vec3 rd = side * std::cos(ang) + up * std::sin(ang);
      ring.pos.push_back(path[i] + rd * r);
      ring.nrm.push_back(rd);
      ring.uv.push_back({2.0f * k / sides, 14.0f * v});
    }
  }
  auto put = [&](const Ring& r, int k) {
    st.set_normal(r.nrm[k]);
    st.set_uv(r.uv[k]);
    st.add_vertex(r.pos[k]);
  };
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (int k = 0; k < sides; ++k) {
      const Ring &A = rings[i], &B = rings[i + 1];
      put(A, k), put(A, k + 1), put(B, k + 1);
      put(A, k), put(B, k + 1), put(B, k);
    }
}
