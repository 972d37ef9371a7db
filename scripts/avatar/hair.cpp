/*
 * Dresses an avatar head in hair, either from imported models or from strips and tubes generated
 * on the spot. Measured head shapes are stored as profiles under a key, and selecting one copies
 * it into shared state that scalp, radius_at, push_out and both placement functions read, so a
 * head should be fitted and selected before hair is built. Generated styles pick roots on the
 * scalp, grow point paths from them and sweep those paths into a mesh. Materials, textures and
 * extra meshes are cached by string key, so later avatars reuse them.
 */
#include "scripts/avatar/hair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/anim/model_import.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/rng.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "common/catalog.h"

namespace {
constexpr float kPi = eng::PI<float>;
}

// Yaw 0 with pitch 0 gives (0, 0, -1), so a head faces -z; yaw pi/2 points to +x and yaw pi to the
// back of the head. _bin undoes this mapping and must be changed together with it.
eng::Vec3 Hair::dir(float yaw, float pitch) {
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

int Hair::_bin(const eng::Vec3& p) {
  const float yaw = std::atan2(p.x, -p.z);
  // The floor on the length prevents a division by zero for a point at the origin, and the clamp
  // keeps rounding errors from pushing asin out of its domain.
  const float pitch = std::asin(std::clamp(p.y / std::max(glm::length(p), 0.0001f), -1.0f, 1.0f));
  // A yaw of exactly pi would give column YB, one past the end, so it is clamped into the last
  // column.
  const int col = std::clamp(static_cast<int>(std::floor((yaw + kPi) / (2 * kPi) * YB)), 0, YB - 1);
  const int row = std::clamp(static_cast<int>(std::floor((pitch + kPi / 2) / kPi * PB)), 0, PB - 1);
  return row * YB + col;
}

// Measures a head once per key. A later call with a known key ignores items and frame_model and at
// most selects the stored profile. With select false the head in use stays current, which suits
// heads that merely serve as a reference for build_ubc.
void Hair::fit_head(const std::vector<Item>& items, const std::string& key, const eng::Transform3D& frame_model,
                    bool select) {
  if (!_profiles.count(key)) {
    HeadProfile prof;
    prof.rmap.assign(YB * PB, 0.0f);
    prof.frame = frame_model;
    bool started = false;
    for (const auto& [mesh, xf] : items) {
      if (!mesh) continue;
      // Normals need the inverse transpose; under uneven scaling the plain basis would tilt them
      // off the surface.
      const eng::Basis nb = glm::transpose(glm::inverse(xf.basis));
      for (int s = 0; s < mesh->get_surface_count(); ++s) {
        const eng::SurfaceArrays& a = mesh->surface_get_arrays(s);
        const bool has_n = a.normals.size() == a.positions.size();
        for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) {
          eng::Vec3 p[3];
          for (int k = 0; k < 3; ++k) p[k] = xf.xform(a.positions[a.indices[i + k]]);
          const eng::Vec3 c = (p[0] + p[1] + p[2]) / 3.0f;
          // Keeps triangles whose centre lies in the front lower part of the head: below the
          // origin but above -0.15, and not further back than z = 0.02.
          if (!(c.y > -0.15f && c.y < 0.0f && c.z < 0.02f && glm::length(c) < 0.2f)) continue;
          for (int k = 0; k < 3; ++k) {
            eng::Vec3 n = has_n ? nb * a.normals[a.indices[i + k]] : eng::Vec3(0, 0, -1);
            const float l = glm::length(n);
            // Positions and normals alternate in the list, so one triangle takes six entries. Code
            // that reads the list relies on that stride.
            prof.face.push_back(p[k]);
            prof.face.push_back(l > 0 ? n / l : n);
          }
        }
        for (const eng::Vec3& v : a.positions) {
          const eng::Vec3 q = xf.xform(v);
          const float r = glm::length(q);
          // Vertices below the chin area or far from the origin would inflate the radii, so neck
          // and body geometry is left out.
          if (q.y < -0.16f || r > 0.22f) continue;
          float& cell = prof.rmap[_bin(q)];
          // The largest radius in a cell wins, so hair placed at that radius clears the outermost
          // vertex that fell into the cell.
          cell = std::max(cell, r);
          // The box covers just the part of the head above y = -0.03. Its top centre is the anchor
          // for placing imported hair, so changing this limit moves and rescales those models.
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
          // Yaw neighbours wrap round the head while pitch neighbours stop at the poles. In the
          // lowest and highest row one neighbour is the cell itself, which is still zero and so is
          // not counted.
          const float n[4] = {prof.rmap[row * YB + (col + YB - 1) % YB], prof.rmap[row * YB + (col + 1) % YB],
                              prof.rmap[std::max(row - 1, 0) * YB + col], prof.rmap[std::min(row + 1, PB - 1) * YB + col]};
          float sum = 0;
          int cnt = 0;
          for (float v : n)
            if (v > 0) sum += v, ++cnt;
          // Averages the filled neighbours alone: 0.10, 0.12 and two empty cells give 0.11, not
          // 0.055. A cell with no filled neighbour stays zero, and radius_at then answers with R.
          if (cnt) cell = sum / cnt;
        }
    _profiles.emplace(key, std::move(prof));
  }
  if (select) use(key);
}

// Copies the profile into the shared state, so everything built afterwards follows this head. An
// unknown key returns false and leaves the previous head selected.
bool Hair::use(const std::string& key) {
  auto it = _profiles.find(key);
  if (it == _profiles.end()) return false;
  _rmap = it->second.rmap;
  _head_min = it->second.min;
  _head_max = it->second.max;
  _face_tris = it->second.face;
  return true;
}

// Takes a point of any length, since _bin looks at direction alone. R is the answer before a
// profile has been selected and for cells that remained empty.
float Hair::radius_at(const eng::Vec3& d) {
  if (_rmap.size() != static_cast<std::size_t>(YB * PB)) return R;
  const float v = _rmap[_bin(d)];
  return v > 0 ? v : R;
}

// The offset is added along the ray from the head's origin, not along the surface normal, so on
// slanted areas the real gap to the skin is a little smaller than off.
eng::Vec3 Hair::scalp(float yaw, float pitch, float off) {
  const eng::Vec3 d = dir(yaw, pitch);
  return d * (radius_at(d) + off);
}

// Fits one head box onto the current one with a single scale, the mean of the width and depth
// ratios; height plays no part. Ratios of 1.1 and 1.0 give 1.05. The translation then makes the
// top centres of both boxes meet, so identical boxes yield the identity.
eng::Transform3D Hair::_box_map(const eng::Vec3& amin, const eng::Vec3& amax) {
  const eng::Vec3 cs = _head_max - _head_min, as = amax - amin;
  // A box with no extent along an axis counts as ratio 1 there, which avoids dividing by zero.
  const float s = ((as.x != 0 ? cs.x / as.x : 1.0f) + (as.z != 0 ? cs.z / as.z : 1.0f)) / 2.0f;
  auto anchor = [](const eng::Vec3& mn, const eng::Vec3& mx) {
    return eng::Vec3((mn.x + mx.x) / 2, mx.y, (mn.z + mx.z) / 2);
  };
  return eng::Transform3D(eng::Basis(s), anchor(_head_min, _head_max) - s * anchor(amin, amax));
}

// Sweeps a ring of vertices along the path and joins neighbouring rings with two triangles per
// side. The ends stay open, so callers taper the tip or hide it. Fewer than two points add
// nothing.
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
    // The direction at an inner point runs from its predecessor to its successor, which smooths
    // bends; the end points use their one neighbour.
    const eng::Vec3 a = path[i == 0 ? 0 : i - 1], b = path[i + 1 < n ? i + 1 : n - 1];
    eng::Vec3 t = b - a;
    t = glm::length(t) > 1e-9f ? glm::normalize(t) : eng::Vec3(0, 1, 0);
    // The side vector is carried from ring to ring so the tube doesn't spin about its own axis. It
    // is picked anew when it comes within about 18 degrees of the path direction, where projecting
    // it would be unstable.
    if (!have_side || std::abs(glm::dot(side, t)) > 0.95f) {
      side = glm::cross(t, std::abs(t.y) < 0.9f ? eng::Vec3(0, 1, 0) : eng::Vec3(1, 0, 0));
      side = glm::normalize(side);
      have_side = true;
    }
    // Removing the part along the path keeps the ring square to it after each bend.
    side = glm::normalize(side - t * glm::dot(side, t));
    const eng::Vec3 up = glm::normalize(glm::cross(t, side));
    if (i > 0) v += glm::length(path[i] - path[i - 1]);
    // A radius list shorter than the path repeats its last value, and an empty one collapses the
    // tube to a line.
    const float r = i < radii.size() ? radii[i] : (radii.empty() ? 0.0f : radii.back());
    Ring& ring = rings[i];
    // Running to k == sides stores the first vertex twice with a different u. Without that copy
    // the last side would squeeze the whole texture backwards.
    for (int k = 0; k <= sides; ++k) {
      const float ang = 2 * kPi * k / sides + twist * static_cast<float>(i);
      const eng::Vec3 rd = side * std::cos(ang) + up * std::sin(ang);
      ring.pos.push_back(path[i] + rd * r);
      ring.nrm.push_back(rd);
      // The texture goes round twice, and v follows the travelled length rather than the point
      // index, so unevenly spaced points don't stretch the strands.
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

// --- hair styles ------------------------------------------------------------------------------

namespace {

const eng::Vec3 kDown(0, -1, 0), kUpV(0, 1, 0);

// Yields a path only when the file is there, so callers can fall back or give up without
// attempting a load.
std::optional<std::string> asset_file(const std::string& rel) {
  auto p = eng::paths::asset_path(rel);
  if (p && eng::paths::file_exists(*p)) return p;
  return std::nullopt;
}

// Colours that agree to four decimals share one cached material. Alpha is left out because the
// tinted materials set it to 1.
std::string colour_key(const eng::Color& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f", c.r, c.g, c.b);
  return buf;
}

// Channel formulas of the hair materials: a × c + b, never clamped.
eng::Color scaled(const eng::Color& c, float a, float b) { return eng::Color(a * c.r + b, a * c.g + b, a * c.b + b, 1.0f); }

// Vectors too short to have a direction return the fallback, which keeps NaN from spreading into
// the mesh.
eng::Vec3 safe_normalize(const eng::Vec3& v, const eng::Vec3& fallback = eng::Vec3(0, 1, 0)) {
  const float l = glm::length(v);
  return l > 1e-9f ? v / l : fallback;
}

// The +z axis made perpendicular to a root's direction: the way hair combs back.
eng::Vec3 back_tangent(const eng::Vec3& n) {
  // A root pointing straight along z has no backward tangent, so its hair goes down instead.
  return safe_normalize(eng::Vec3(0, 0, 1) - n * glm::dot(n, eng::Vec3(0, 0, 1)), eng::Vec3(0, -1, 0));
}

// Each call advances the generator, so adding, removing or reordering draws changes the later
// hairs of that style too.
float rnd(eng::RandomNumberGenerator& r, float a, float b) { return static_cast<float>(r.randf_range(a, b)); }

// Moves a point outward along its ray until it clears the scalp by offset; points already far
// enough stay put. At or below above_y nothing happens, so hair can hang freely past the head.
void push_out(eng::Vec3& p, float above_y, float offset) {
  if (p.y <= above_y) return;
  const float want = Hair::radius_at(p) + offset;
  const float l = glm::length(p);
  if (l < want && l > 1e-9f) p = p / l * want;
}

Hair::TexturePtr cached_texture(std::map<std::string, Hair::TexturePtr>& cache, const std::string& rel) {
  if (auto it = cache.find(rel); it != cache.end()) return it->second;
  Hair::TexturePtr tex;
  if (auto f = asset_file(rel))
    if (auto img = eng::Image::load(*f)) tex = eng::ImageTexture::create(std::move(*img));
  // A failed load is stored as null too, so a missing file isn't searched for again while the
  // cache lives.
  cache[rel] = tex;
  return tex;
}

}  // namespace

// The material is set as an override on the node, so one cached mesh can be shown in several
// colours at once. The parent must not be null.
eng::MeshInstance3D* Hair::_mesh_node(eng::Node* parent, const char* name, std::shared_ptr<eng::Mesh> mesh,
                                      std::shared_ptr<eng::Material> mat, const eng::Transform3D& xf) {
  auto* mi = parent->make_child<eng::MeshInstance3D>(name);
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(mat);
  mi->set_transform(xf);
  return mi;
}

const std::map<std::string, std::string> Hair::REAL_STYLES = {
    {"kisa", "short02"},      {"asker", "short04"},   {"uzun", "long01"},     {"atkuyrugu", "ponytail01"},
    {"kivircik", "afro01"},   {"dalgali", "short01"}, {"yandan", "short03"}, {"kut", "bob02"},
};
// The second value is the key of the head profile the model was made on. That profile has to be
// fitted before the style can be built.
const std::map<std::string, Hair::UbcRow> Hair::UBC_STYLES = {
    {"uzun_duz", {"Hair_Long", "kadin"}},  {"topuz", {"Hair_Buns", "kadin"}},
    {"ayrik", {"Hair_SimpleParted", "erkek"}}, {"kazi", {"Hair_Buzzed", "erkek"}},
    {"kazi_k", {"Hair_BuzzedFemale", "kadin"}},
};
// Pairs a base style, looked up through build_real, with a kind understood by _extra. No base may
// itself lead back to its own entry, or the recursion would not end.
const std::map<std::string, Hair::ComboRow> Hair::COMBO_STYLES = {
    {"ikiz_orgu", {"kazi_k", "ikiz_orgu"}},   {"yuksek_kuyruk", {"kazi_k", "yuksek_kuyruk"}},
    {"rasta", {"kazi", "rasta"}},             {"cift_topuz", {"kazi_k", "cift_topuz"}},
    {"yan_orgu", {"kazi_k", "yan_orgu"}},     {"mohawk", {"kazi", "mohawk"}},
    {"orgu", {"kazi_k", "orgu_tek"}},
};
const std::vector<std::string> Hair::IKI_YUZLU = {"afro01"};

// The result names the texture files and is part of the material key, so models with the same set
// share a material per colour.
std::string Hair::UBC_TEX(const std::string& model) {
  return model == "Hair_Long" || model == "Hair_Buns" ? "T_Hair_2" : "T_Hair_1";
}

// Tries combined styles first, then models tied to a reference head, then plain models. False
// means no node was added, so the caller can choose another way. A combined style reports true
// whatever became of its two parts.
bool Hair::build_real(eng::Node* parent, const std::string& style, const eng::Color& c) {
  if (!parent) return false;
  if (auto it = COMBO_STYLES.find(style); it != COMBO_STYLES.end()) {
    build_real(parent, it->second.base, c);  // a missing base still gets its extra
    build_extra(parent, it->second.extra, c);
    return true;
  }
  if (auto it = UBC_STYLES.find(style); it != UBC_STYLES.end())
    return build_ubc(parent, it->second.model, it->second.author, c);
  auto it = REAL_STYLES.find(style);
  if (it == REAL_STYLES.end()) return false;
  const std::string& file = it->second;
  auto path = asset_file("sac/" + file + ".obj");
  if (!path) return false;
  eng::ModelImportOptions opt;
  // The importer's textures are skipped because real_material supplies a grey one that takes the
  // hair colour.
  opt.load_textures = false;
  auto model = eng::load_model(*path, opt);
  if (!model || model->meshes.empty() || !model->meshes[0].mesh) return false;
  _mesh_node(parent, "Sac", model->meshes[0].mesh, real_material(file, c), _mh_placement());
  return true;
}

// Unlike _box_map, this stretches each axis separately. The half turn about y makes a model facing
// +z look along -z, as the head does.
eng::Transform3D Hair::_mh_placement() {
  const eng::Vec3 s = _head_max - _head_min;
  // The divisors act as reference head sizes: a head 0.168 wide and 0.156 high gets scales of 1.04
  // and 1.12, slightly oversized so the hair sits outside the skin.
  const eng::Vec3 k(s.x / 0.168f * 1.04f, 1.12f * s.y / 0.156f, s.z / 0.192f * 1.04f);
  const eng::Basis b = eng::basis_from_axis_angle(kUpV, kPi) * eng::basis_from_scale(k);
  const eng::Vec3 mh_anchor((MH_HEAD_MIN.x + MH_HEAD_MAX.x) / 2, MH_HEAD_MAX.y, (MH_HEAD_MIN.z + MH_HEAD_MAX.z) / 2);
  const eng::Vec3 head_anchor((_head_min.x + _head_max.x) / 2, _head_max.y + 0.004f, (_head_min.z + _head_max.z) / 2);
  // Subtracting the transformed anchor makes the model's top centre land on the head's top centre,
  // raised by 0.004.
  return eng::Transform3D(b, head_anchor - b * mh_anchor);
}

bool Hair::build_ubc(eng::Node* parent, const std::string& model_name, const std::string& author, const eng::Color& c) {
  if (!parent) return false;
  // Fails when the reference head was not fitted, since its box and frame are both needed for
  // placement.
  auto prof = _profiles.find(author);
  if (prof == _profiles.end()) return false;
  auto path = asset_file(std::string(UBC_DIR) + model_name + ".gltf");
  if (!path) return false;
  eng::ModelImportOptions opt;
  opt.load_textures = false;
  opt.generate_lods = false;
  auto model = eng::load_model(*path, opt);
  if (!model) return false;
  int found = -1;
  for (std::size_t i = 0; i < model->nodes.size(); ++i)
    if (model->nodes[i].kind == eng::ImportedNode::Kind::MESH && model->nodes[i].mesh >= 0) {
      found = static_cast<int>(i);
      break;
    }
  if (found < 0 || !model->meshes[model->nodes[found].mesh].mesh) return false;
  eng::Transform3D placement;
  // Climbs from the mesh node towards the root, putting each parent on the left so it applies
  // after its child. The loop stops before node 0, whose own transform is not included.
  for (int n = found; n > 0; n = model->nodes[n].parent) placement = model->nodes[n].transform * placement;
  const HeadProfile& a = prof->second;
  // Undoing the reference head's frame brings the model into the space where that head's box was
  // measured. If the current head has the same box, the mapping that follows changes nothing.
  const eng::Transform3D in_frame = a.frame.affine_inverse() * placement;
  _mesh_node(parent, "Sac", model->meshes[model->nodes[found].mesh].mesh, ubc_material(model_name, c),
                _box_map(a.min, a.max) * in_frame);
  return true;
}

// Returns steps + 1 points, the root included. With hug above zero, points over y = -0.03 are
// snapped to exactly that height above the scalp; other points are just pushed clear when
// clearance is positive. A length of 0.08 in 4 steps advances 0.02 each time before such
// corrections.
std::vector<eng::Vec3> Hair::_grow(eng::Vec3 p, eng::Vec3 d, float length, int steps, float droop, float clearance,
                                   float hug) {
  std::vector<eng::Vec3> pts{p};
  for (int i = 0; i < steps; ++i) {
    d = safe_normalize(d + droop * kDown, d);
    p += d * (length / static_cast<float>(steps));
    if (hug > 0 && p.y > -0.03f) {
      const eng::Vec3 n = safe_normalize(p);
      p = n * (radius_at(p) + hug);
      // Dropping the radial part turns the direction along the scalp, so the next step doesn't
      // dive into the head or lift off it.
      d = safe_normalize(d - n * glm::dot(d, n), d);
    } else if (clearance > 0) {
      push_out(p, -0.12f, clearance);
    }
    pts.push_back(p);
  }
  return pts;
}

// Lays a flat ribbon along the path, where w is half the width at the root. It narrows to 40
// percent at the tip: with five points the middle one gets 0.7 of w.
void Hair::_strip(eng::SurfaceTool& st, const std::vector<eng::Vec3>& path, float w, eng::RandomNumberGenerator& rng) {
  const std::size_t n = path.size();
  if (n < 2) return;
  // Picks a random slice 0.3 wide from the strand texture; starting at 0.7 or below keeps it
  // inside the picture.
  const float u0 = rnd(rng, 0.0f, 0.7f), u1 = u0 + 0.3f;
  auto half = [&](std::size_t j) { return w * (1.0f - 0.6f * static_cast<float>(j) / static_cast<float>(n - 1)); };
  auto v_at = [&](std::size_t j) { return static_cast<float>(j) / static_cast<float>(n - 1); };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const eng::Vec3 a = path[i], b = path[i + 1];
    const eng::Vec3 along = safe_normalize(b - a);
    // The normal points away from the head's centre rather than out of the ribbon, so many
    // crossing ribbons are lit like one rounded surface.
    const eng::Vec3 out = safe_normalize((a + b) * 0.5f);
    const eng::Vec3 side = safe_normalize(glm::cross(along, out), eng::Vec3(1, 0, 0));
    const float wa = half(i), wb = half(i + 1), va = v_at(i), vb = v_at(i + 1);
    const eng::Vec3 q[4] = {a - side * wa, a + side * wa, b + side * wb, b - side * wb};
    const eng::Vec2 uv[4] = {{u0, va}, {u1, va}, {u1, vb}, {u0, vb}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
      st.set_normal(out);
      st.set_uv(uv[k]);
      st.add_vertex(q[k]);
    }
  }
}

// Generates a whole style from ribbons. Unknown styles and a null parent add nothing.
void Hair::build_hair(eng::Node* parent, const std::string& style, const eng::Color& c) {
  static const std::map<std::string, int> kLayers = {{"kisa", 3}, {"uzun", 3}, {"atkuyrugu", 3}, {"kivircik", 4}};
  auto layers = kLayers.find(style);
  if (!parent || layers == kLayers.end()) return;
  // Seeding from the style name makes a style grow the same random hairs each time it is built.
  eng::RandomNumberGenerator rng(Catalog::string_hash(style));
  eng::SurfaceTool st;
  st.begin();
  const eng::Vec3 knot(0, 0.02f, 0.1239f);
  for (int L = 0; L < layers->second; ++L) {
    // Layers start at heights 0.004, 0.009, 0.014 and, with a fourth, 0.019, which gives the hair
    // volume.
    const float r = 0.004f + 0.005f * static_cast<float>(L);
    for (int k = 0; k < 300; ++k) {
      const float yaw = rnd(rng, -kPi, kPi), pitch = rnd(rng, 0.15f, 1.45f);
      // Sets the hairline as a lowest pitch. Straight ahead it is 0.62, leaving the forehead bare;
      // towards the back it falls to 0.1, below the smallest pitch drawn, so nothing is cut there.
      float lowest = 0.1f + 0.52f * std::clamp(std::cos(yaw), 0.0f, 1.0f);
      // Near the sides the limit rises to at least 0.32, which keeps roots off the area around the
      // ears.
      if (std::abs(std::sin(yaw)) > 0.8f) lowest = std::max(lowest, 0.32f);
      if (pitch < lowest) continue;
      const eng::Vec3 root = scalp(yaw, pitch, r);
      const eng::Vec3 n = safe_normalize(root), b = back_tangent(n);
      const eng::Vec3 sway(std::sin(yaw), 0, 0);
      std::vector<eng::Vec3> path;
      if (style == "kisa") {
        path = _grow(root, safe_normalize(0.8f * b + 0.3f * kDown + 0.2f * sway), rnd(rng, 0.05f, 0.08f), 4, 0.05f, r, r);
      } else if (style == "uzun") {
        path = _grow(root, safe_normalize(0.6f * b + 0.5f * sway + 0.3f * kDown), rnd(rng, 0.2f, 0.3f), 8, 0.25f,
                     r + 0.006f, r);
      } else if (style == "atkuyrugu") {
        // Each strand aims at the knot and is as long as the straight distance, with no droop, so
        // hair gathers there while hugging the scalp.
        path = _grow(root, safe_normalize(knot - root), glm::length(knot - root), 5, 0.0f, r, r);
      } else {
        const eng::Vec3 d = safe_normalize(0.6f * n + 0.4f * b);
        eng::Vec3 p = root;
        path.push_back(p);
        for (int i = 0; i < 5; ++i) {
          const float fi = static_cast<float>(i), fk = static_cast<float>(k);
          // The strand number shifts the phase of the waves, so neighbouring curls don't bend in
          // step.
          p += 0.016f * d + 0.007f * eng::Vec3(std::sin(2.1f * fi + fk), std::cos(1.7f * fi + fk), 0);
          path.push_back(p);
        }
      }
      const float w = style == "kivircik" ? 0.016f : rnd(rng, 0.018f, 0.028f);
      _strip(st, path, w, rng);
    }
  }
  if (style == "atkuyrugu")
    for (int t = 0; t < 40; ++t) {
      const eng::Vec3 start(rnd(rng, -0.015f, 0.015f), 0.02f + rnd(rng, -0.01f, 0.01f), 0.1239f);
      const eng::Vec3 d = safe_normalize(eng::Vec3(rnd(rng, -0.1f, 0.1f), -1.0f, rnd(rng, 0.2f, 0.5f)));
      // The tail gets neither hug nor clearance, so it falls from the knot without being drawn
      // back to the head.
      _strip(st, _grow(start, d, rnd(rng, 0.16f, 0.22f), 6, 0.2f, 0.0f, 0.0f), 0.016f, rng);
    }
  st.generate_tangents();
  _mesh_node(parent, "Sac", st.commit(), material(c));
}

// --- extras -----------------------------------------------------------------------------------

std::vector<eng::Vec3> Hair::_hang(eng::Vec3 p, eng::Vec3 d, float length, int steps, float offset) {
  // The result has steps + 1 points. Callers that build a radius list must match that count.
  std::vector<eng::Vec3> pts{p};
  for (int i = 0; i < steps; ++i) {
    d = safe_normalize(d + 0.35f * kDown, d);
    p += d * (length / static_cast<float>(steps));
    // Unlike the hugging mode of _grow, this moves points outward but doesn't pull them in, so
    // locks may stand away from the head.
    push_out(p, -0.2f, offset);
    pts.push_back(p);
  }
  return pts;
}

// Weaves three tubes around the centre line and returns its last point, where the caller puts the
// tie. A single point is returned without geometry, an empty line gives the origin.
eng::Vec3 Hair::_braid(eng::SurfaceTool& st, const std::vector<eng::Vec3>& centre, float w) {
  if (centre.empty()) return eng::Vec3(0.0f);
  std::vector<eng::Vec3> c;
  // Each segment is split in four so the weave bends smoothly; ten points become 37, counting the
  // last one added after the loop.
  for (std::size_t i = 0; i + 1 < centre.size(); ++i)
    for (int s = 0; s < 4; ++s) c.push_back(glm::mix(centre[i], centre[i + 1], static_cast<float>(s) / 4.0f));
  c.push_back(centre.back());
  const std::size_t n = c.size();
  if (n < 2) return centre.back();
  for (int k = 0; k < 3; ++k) {
    std::vector<eng::Vec3> path;
    std::vector<float> radii;
    eng::Vec3 prev_side(0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const eng::Vec3 t = safe_normalize(c[std::min(i + 1, n - 1)] - c[i == 0 ? 0 : i - 1], kDown);
      // Near the z axis the cross product with z would vanish, so x serves as the reference there.
      const eng::Vec3 ref = std::abs(t.z) >= 0.9f ? eng::Vec3(1, 0, 0) : eng::Vec3(0, 0, 1);
      eng::Vec3 side = safe_normalize(glm::cross(t, ref), eng::Vec3(1, 0, 0));
      // A sudden sign change of the side vector would swap left and right and make the strands
      // jump across the braid.
      if (i > 0 && glm::dot(side, prev_side) < 0) side = -side;
      prev_side = side;
      const eng::Vec3 nrm = safe_normalize(glm::cross(t, side));
      const float f = static_cast<float>(i) / static_cast<float>(n - 1);
      const float taper = 1.0f - 0.45f * f;
      // The three strands run a third of a turn apart, and a full weave takes about 11 samples.
      const float phase = 0.55f * static_cast<float>(i) + 2.0f * kPi * static_cast<float>(k) / 3.0f;
      // Depth swings twice as fast as the sideways motion, tracing a figure eight. At the
      // outermost point the depth offset is zero, and strands pass in front of or behind each
      // other on the way between.
      path.push_back(c[i] + side * (0.55f * w * std::sin(phase) * taper) + nrm * (0.18f * w * std::sin(2 * phase) * taper));
      radii.push_back(0.42f * w * taper);
    }
    _tube(st, path, radii, 7);
  }
  return centre.back();
}

// Builds the mesh and ties for a kind once per head box. The box is in the key because roots come
// from scalp and depend on the selected head. An unknown kind is stored as a null mesh with no
// ties.
const std::pair<std::shared_ptr<eng::Mesh>, std::vector<Hair::Tie>>& Hair::_extra(const std::string& kind) {
  char box[160];
  std::snprintf(box, sizeof box, "|%.5f,%.5f,%.5f|%.5f,%.5f,%.5f", _head_min.x, _head_min.y, _head_min.z, _head_max.x,
                _head_max.y, _head_max.z);
  const std::string key = kind + box;
  if (auto it = _extras.find(key); it != _extras.end()) return it->second;
  // Counts real builds; cache hits return before reaching it.
  ++_extra_builds;
  eng::RandomNumberGenerator rng(Catalog::string_hash(kind));
  eng::SurfaceTool st;
  st.begin();
  std::vector<Tie> ties;
  auto radii_from = [](float a, float b, int n) {
    std::vector<float> r;
    // The lower bound of 1 on the divisor lets a one-entry list return its start value instead of
    // dividing by zero.
    for (int i = 0; i < n; ++i) r.push_back(a + (b - a) * static_cast<float>(i) / static_cast<float>(std::max(n - 1, 1)));
    return r;
  };

  if (kind == "ikiz_orgu" || kind == "yan_orgu" || kind == "orgu_tek") {
    const std::vector<float> sides = kind == "ikiz_orgu" ? std::vector<float>{-1.0f, 1.0f} : std::vector<float>{1.0f};
    for (float s : sides) {
      const float yaw = kind == "orgu_tek" ? kPi : s * glm::radians(108.0f);
      // This lean is added to the downward direction: the pair and the single braid tend
      // backwards, while yan_orgu comes forward over the shoulder.
      const eng::Vec3 o = kind == "ikiz_orgu"  ? eng::Vec3(0.25f * s, 0, 0.35f)
                          : kind == "yan_orgu" ? eng::Vec3(0.25f * s, 0, -0.25f)
                                               : eng::Vec3(0, 0, 0.5f);
      std::vector<eng::Vec3> centre{scalp(yaw, glm::radians(-8.0f), 0.012f)};
      for (int i = 0; i < 9; ++i) {
        // The first three steps lean more, 0.6 against 0.15, so the braid leaves the head and then
        // hangs nearly straight. Nine steps of 0.034 make about 0.31 in length.
        eng::Vec3 p = centre.back() + safe_normalize(kDown + o * (i < 3 ? 0.6f : 0.15f)) * 0.034f;
        push_out(p, -0.25f, 0.016f);
        centre.push_back(p);
      }
      const eng::Vec3 end = _braid(st, centre, 0.034f);
      ties.push_back({end, kDown, 0.012f});
      // Seven thin tubes spread from the end of the braid as a small tassel below the tie.
      for (int k = 0; k < 7; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / 7.0f;
        const eng::Vec3 ok = 0.006f * eng::Vec3(std::cos(a), 0, std::sin(a));
        _tube(st, {end + ok, end + 2.2f * ok + 0.035f * kDown}, {0.005f, 0.0015f}, 5);
      }
    }
  } else if (kind == "yuksek_kuyruk") {
    const eng::Vec3 knot = scalp(kPi, glm::radians(48.0f), 0.012f);
    const eng::Vec3 n = safe_normalize(knot);
    ties.push_back({knot + 0.006f * n, n, 0.024f});
    std::vector<eng::Vec3> centre{knot};
    eng::Vec3 d = safe_normalize(n + 0.5f * kUpV);
    // Twelve steps leave 13 points, with indices 0 to 12. The strands below index this list with
    // up to 12, so the count and their random range belong together.
    for (int i = 0; i < 12; ++i) {
      d = safe_normalize(d + 0.28f * kDown + 0.04f * eng::Vec3(0, 0, 1));
      eng::Vec3 p = centre.back() + 0.03f * d;
      push_out(p, -0.3f, 0.03f);
      centre.push_back(p);
    }
    for (int k = 0; k < 26; ++k) {
      const float a = 2.0f * kPi * static_cast<float>(k) / 26.0f, fk = static_cast<float>(k);
      // One thick core strand runs down the middle, with 8 strands at the inner distance and 17 at
      // the outer.
      const float ring = k == 0 ? 0.0f : k <= 8 ? 0.008f : 0.016f;
      const eng::Vec3 off = ring * eng::Vec3(std::cos(a), 0.7f * std::sin(a), 0);
      const int c = static_cast<int>(rng.randi_range(9, 12));
      const float r0 = k == 0 ? 0.022f : 0.012f;
      std::vector<eng::Vec3> path;
      std::vector<float> radii;
      for (int i = 0; i <= c; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(c), fi = static_cast<float>(i);
        path.push_back(centre[i] + off * (1.0f + 0.8f * f) +
                       eng::Vec3(0.004f * std::sin(0.9f * fi + fk), 0, 0.004f * std::cos(0.7f * fi + fk)));
        // The exponent above 1 keeps the strand thick for longer and moves most of the thinning
        // towards the tip.
        radii.push_back(r0 + (0.002f - r0) * std::pow(f, 1.4f));
      }
      _tube(st, path, radii, 7, 0.2f);
    }
  } else if (kind == "cift_topuz") {
    for (float s : {-1.0f, 1.0f}) {
      const eng::Vec3 base = scalp(glm::radians(118.0f) * s, glm::radians(56.0f), 0.0f);
      const eng::Vec3 axis = safe_normalize(base);
      const eng::Vec3 side = safe_normalize(glm::cross(axis, eng::Vec3(0, 0, -1)), eng::Vec3(1, 0, 0));
      const eng::Vec3 up = safe_normalize(glm::cross(axis, side));
      std::vector<eng::Vec3> path;
      std::vector<float> radii;
      for (int i = 0; i < 60; ++i) {
        const float f = static_cast<float>(i) / 59.0f;
        // Winds 3.6 turns while the radius goes from about 0.005 up to 0.046 and back to about
        // 0.004, so the coil closes at both ends and looks like a ball.
        const float ang = 3.6f * 2.0f * kPi * f, cr = 0.046f * std::sin(0.94f * kPi * f + 0.1f);
        path.push_back(base + axis * (0.008f + 0.07f * f) + (side * std::cos(ang) + up * std::sin(ang)) * cr);
        radii.push_back(0.022f + (0.012f - 0.022f) * f);
      }
      _tube(st, path, radii, 8, 0.3f);
      ties.push_back({base + 0.01f * axis, axis, 0.034f});
    }
  } else if (kind == "rasta") {
    for (int k = 0; k < 95; ++k) {
      const float yaw = rnd(rng, -kPi, kPi), pitch = rnd(rng, 0.0f, 1.45f);
      // Within 60 degrees of straight ahead, low roots are dropped so locks don't start on the
      // forehead.
      if (std::cos(yaw) > 0.5f && pitch < 0.8f) continue;
      const eng::Vec3 root = scalp(yaw, pitch, 0.01f);
      const eng::Vec3 b = back_tangent(safe_normalize(root));
      const eng::Vec3 d = safe_normalize(0.45f * b + 0.5f * eng::Vec3(std::sin(yaw), 0, 0) + 0.2f * kDown);
      // Eleven steps give 12 points, one for each radius made below.
      const std::vector<eng::Vec3> path = _hang(root, d, rnd(rng, 0.22f, 0.34f), 11, 0.02f);
      std::vector<float> radii;
      for (int i = 0; i < 12; ++i) {
        const float f = static_cast<float>(i) / 11.0f;
        // The sine varies thickness between 0.6 and 1.1 of the tapered size, and the lock number
        // shifts it so the lumps don't line up.
        radii.push_back(0.0125f * (1 - 0.3f * f) * (0.85f + 0.25f * std::sin(2.3f * static_cast<float>(i) + static_cast<float>(k))));
      }
      _tube(st, path, radii, 6, 0.5f);
    }
  } else if (kind == "mohawk") {
    for (float row : {-1.0f, 1.0f})
      for (int k = 0; k <= 12; ++k) {
        const float f = static_cast<float>(k) / 12.0f;
        const float yaw = f < 0.5f ? 0.0f : kPi;
        // Climbs from pitch 0.75 at the front to the crown, then goes down the back to 0.35. At f
        // = 0.5 both halves meet at pitch pi/2, where yaw no longer matters.
        const float pitch = f < 0.5f ? 0.75f + (kPi / 2 - 0.75f) * (f / 0.5f) : kPi / 2 + (0.35f - kPi / 2) * ((f - 0.5f) / 0.5f);
        const eng::Vec3 root = scalp(yaw, pitch, 0.004f) + eng::Vec3(0.008f * row, 0, 0);
        const eng::Vec3 n = safe_normalize(root), tilt(0.12f * row, 0, 0.35f);
        const float len = 0.07f + 0.03f * std::sin(kPi * f);
        std::vector<eng::Vec3> path;
        for (int i = 0; i < 6; ++i) {
          const float t = static_cast<float>(i) / 5.0f;
          // The tilt grows along the spike, so it starts straight off the scalp and curves
          // backwards and to its row's side. At t = 0 the point is the root itself.
          path.push_back(root + safe_normalize(n + tilt * t) * len * t);
        }
        _tube(st, path, radii_from(0.016f, 0.0015f, 6), 6);
      }
  }

  std::shared_ptr<eng::Mesh> mesh;
  if (!st.arrays().positions.empty()) {
    st.index();
    auto m = eng::ArrayMesh::create();
    // Added without detail levels; _with_lods decides afterwards whether the mesh is large enough
    // to need them.
    m->add_surface(st.commit_to_arrays(), nullptr, false);
    mesh = _with_lods(m);
  }
  return _extras[key] = {mesh, std::move(ties)};
}

// Adds the lock mesh, if there is one, and a ring for each tie. The cached mesh is shared, so the
// colour comes from the material alone.
void Hair::build_extra(eng::Node* parent, const std::string& kind, const eng::Color& c) {
  if (!parent) return;
  const auto& [mesh, ties] = _extra(kind);
  if (mesh) _mesh_node(parent, "SacEk", mesh, lock_material(c));
  for (const Tie& t : ties) {
    auto torus = eng::torus_mesh(0.7f * t.size, t.size, 12, 8);
    const eng::Vec3 y = safe_normalize(t.dir, kDown);
    const eng::Vec3 ref = std::abs(y.z) >= 0.9f ? eng::Vec3(1, 0, 0) : eng::Vec3(0, 0, -1);
    const eng::Vec3 x = safe_normalize(glm::cross(y, ref), eng::Vec3(1, 0, 0));
    // The three axes form a right-handed frame whose y follows the tie's direction; the reference
    // switches to x when y is nearly along z.
    const eng::Vec3 z = glm::cross(x, y);
    _mesh_node(parent, "Toka", torus, _tie_material(), eng::Transform3D(eng::Basis(x, y, z), t.pos));
  }
}

// Meshes under 9000 indices, or 3000 triangles, come back unchanged, as do those that already have
// detail levels or gain none. Otherwise a new mesh is returned and the argument is left as it was.
std::shared_ptr<eng::Mesh> Hair::_with_lods(std::shared_ptr<eng::Mesh> mesh) {
  auto* am = dynamic_cast<eng::ArrayMesh*>(mesh.get());
  if (!am || am->get_surface_count() != 1 || am->surface_get_arrays(0).indices.size() < 9000) return mesh;
  if (!am->surface_get_lods(0).empty()) return mesh;
  auto out = eng::ArrayMesh::create();
  out->add_surface(am->surface_get_arrays(0), am->surface_get_material(0), true);
  if (out->surface_get_lods(0).empty()) return mesh;
  return out;
}

// --- materials and textures -------------------------------------------------------------------

Hair::MaterialPtr Hair::material(const eng::Color& c) {
  // Indexing creates an empty slot on first use, and the reference lets the new material be stored
  // straight into the cache.
  MaterialPtr& m = _mats["kart|" + colour_key(c)];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = strand_texture();
  // Lifts each channel 8 percent of the way to white, so black becomes 0.08 and 0.5 becomes 0.54
  // and strands stay visible in very dark hair.
  m->albedo_color = eng::Color(c.r + (1 - c.r) * 0.08f, c.g + (1 - c.g) * 0.08f, c.b + (1 - c.b) * 0.08f, 1.0f);
  // Cutting pixels off at a threshold needs no depth sorting, which suits hundreds of overlapping
  // ribbons.
  m->transparency = eng::Transparency::ALPHA_SCISSOR;
  m->alpha_scissor_threshold = 0.3f;
  m->alpha_antialiasing = true;
  m->cull_mode = eng::CullMode::DISABLED;
  m->roughness = 0.55f;
  m->metallic_specular = 0.6f;
  return m;
}

Hair::MaterialPtr Hair::real_material(const std::string& file, const eng::Color& c) {
  MaterialPtr& m = _mats["mh|" + file + "|" + colour_key(c)];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  const std::string pre = "sac/gri/" + file + ".png";
  // A ready-made grey picture is preferred; otherwise one is computed from the coloured texture at
  // run time.
  m->albedo_texture = asset_file(pre) ? cached_texture(_textures, pre) : _gray("sac/" + file + ".webp");
  // The multiplier makes up for the grey texture darkening the tint: a channel of 0.4 becomes 0.62
  // before the two are multiplied.
  m->albedo_color = scaled(c, 1.5f, 0.02f);
  m->transparency = eng::Transparency::ALPHA_DEPTH_PRE_PASS;
  const bool both = std::find(IKI_YUZLU.begin(), IKI_YUZLU.end(), file) != IKI_YUZLU.end();
  m->cull_mode = both ? eng::CullMode::DISABLED : eng::CullMode::BACK;
  m->roughness = 0.6f;
  m->metallic_specular = 0.55f;
  return m;
}

Hair::MaterialPtr Hair::ubc_material(const std::string& model, const eng::Color& c) {
  const std::string set = UBC_TEX(model);
  MaterialPtr& m = _mats["ubc|" + set + "|" + colour_key(c)];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = cached_texture(_textures, std::string(UBC_DIR) + set + "_BaseColor.png");
  m->normal_texture = cached_texture(_textures, std::string(UBC_DIR) + set + "_Normal.png");
  // Normal mapping is turned on only if the picture loaded, so a missing file leaves plain
  // shading.
  m->normal_enabled = m->normal_texture != nullptr;
  m->albedo_color = scaled(c, 1.5f, 0.02f);
  m->cull_mode = eng::CullMode::DISABLED;
  m->roughness = 0.5f;
  m->metallic_specular = 0.6f;
  return m;
}

// Used for tubes, whose closed sides need neither transparency nor drawing from both sides, unlike
// the ribbons.
Hair::MaterialPtr Hair::lock_material(const eng::Color& c) {
  MaterialPtr& m = _mats["lock|" + colour_key(c)];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = lock_texture();
  m->albedo_color = scaled(c, 1.15f, 0.02f);
  m->roughness = 0.55f;
  m->metallic_specular = 0.6f;
  return m;
}

// One material serves all ties, whatever the hair colour.
Hair::MaterialPtr Hair::_tie_material() {
  MaterialPtr& m = _mats["tie"];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_color = eng::Color::html("#c2185b");
  m->roughness = 0.45f;
  return m;
}

Hair::MaterialPtr Hair::brow_material(const std::string& texture_path, const eng::Color& c) {
  MaterialPtr& m = _mats["brow|" + texture_path + "|" + colour_key(c)];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = cached_texture(_textures, texture_path);
  m->albedo_color = scaled(c, 1.4f, 0.03f);
  m->roughness = 0.7f;
  return m;
}

eng::Image Hair::_strand_image() {
  constexpr int W = 256, H = 512;
  std::vector<float> px(static_cast<std::size_t>(W) * H * 4, 0.0f);
  // The fixed seed makes the picture the same on each run.
  eng::RandomNumberGenerator rng(7);
  for (int s = 0; s < 1500; ++s) {
    const float x0 = rnd(rng, 0, 256), bright = rnd(rng, 0.55f, 1.0f), lf = rnd(rng, 0.6f, 1.0f);
    const float phase = rnd(rng, 0, 3), thick = rnd(rng, 0.9f, 2.2f);
    const float len = 512.0f * lf;
    for (int y = 0; y < static_cast<int>(len); ++y) {
      const float t = static_cast<float>(y) / len;
      const float x = x0 + 2.0f * std::sin(6.0f * t + phase);
      // Opacity fades with the cube of the distance, so strands stay dense for most of their
      // length: 0.875 halfway, before the random grain, and zero at the end.
      const float a = (1 - t * t * t) * (0.75f + 0.25f * static_cast<float>(rng.randf()));
      const float shade = bright * (0.75f + 0.4f * t);
      for (int col = static_cast<int>(x) - 1; col <= static_cast<int>(x) + 1; ++col) {
        if (col < 0 || col >= W) continue;
        // Coverage drops with the distance to the strand's centre, which gives soft edges instead
        // of stair steps.
        const float cov = std::clamp(thick - std::abs(x - static_cast<float>(col)), 0.0f, 1.0f) * a;
        if (cov <= 0.01f) continue;
        float* p = &px[(static_cast<std::size_t>(y) * W + col) * 4];
        // Where strands cross, the brightest shade wins while opacity adds up to at most 1, so
        // drawing order doesn't affect the colour.
        for (int k = 0; k < 3; ++k) p[k] = std::max(p[k], shade);
        p[3] = std::min(1.0f, p[3] + cov);
      }
    }
  }
  std::vector<std::uint8_t> bytes(px.size());
  for (std::size_t i = 0; i < px.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255.0f));
  return eng::Image::from_rgba8(W, H, std::move(bytes));
}

Hair::TexturePtr Hair::strand_texture() {
  // Loading below inserts another key into the same map; std::map keeps references to its entries
  // valid, so t can still be assigned. The # keeps such keys apart from file paths.
  TexturePtr& t = _textures["#tel"];
  if (t) return t;
  if (asset_file("pisir/sac_tel.png")) t = cached_texture(_textures, "pisir/sac_tel.png");
  if (!t) t = eng::ImageTexture::create(_strand_image());
  return t;
}

eng::Image Hair::_lock_image() {
  constexpr int W = 64, H = 128;
  eng::RandomNumberGenerator rng(11);
  std::vector<float> b(W);
  for (float& v : b) v = rnd(rng, 0.55f, 1.0f);
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<float> n(W);
    // Blurs with weights 1, 2, 1: neighbours 0.6 and 0.8 around 1.0 give 0.85. Indices wrap, so
    // the bands also blend across the left and right edges.
    for (int x = 0; x < W; ++x) n[x] = (b[(x + W - 1) % W] + 2 * b[x] + b[(x + 1) % W]) / 4.0f;
    b = std::move(n);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int shift = static_cast<int>(1.5f * std::sin(0.09f * static_cast<float>(y) + static_cast<float>(x)));
      // The shift can be -1, and % keeps the sign in C++, so W is added before the second %:
      // column 0 then reads column 63.
      const float v = b[((x + shift) % W + W) % W] * (0.9f + 0.1f * std::sin(0.6f * static_cast<float>(y) + 3.0f * static_cast<float>(x)));
      const auto g = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * W + x) * 4];
      p[0] = p[1] = p[2] = g;
      p[3] = 255;
    }
  return eng::Image::from_rgba8(W, H, std::move(bytes));
}

Hair::TexturePtr Hair::lock_texture() {
  TexturePtr& t = _textures["#bukle"];
  if (!t) t = eng::ImageTexture::create(_lock_image());
  return t;
}

// Finds the exponent that brings the weighted mean of the brightness values to GRI_HEDEF. An empty
// histogram returns 1, which leaves brightness unchanged.
float Hair::_gri_us(const std::vector<double>& hist) {
  double total = 0;
  for (double h : hist) total += h;
  if (total <= 0) return 1.0f;
  double lo = 0.02, hi = 4.0;
  for (int it = 0; it < 40; ++it) {
    const double g = (lo + hi) / 2;
    double sum = 0;
    for (std::size_t l = 0; l < hist.size(); ++l)
      if (hist[l] > 0) sum += hist[l] * std::pow(static_cast<double>(l) / 255.0, g);
    // Values lie between 0 and 1, so a larger exponent darkens them; a mean that is still too
    // bright moves the lower bound up. A target out of reach ends near 0.02 or 4.
    if (sum / total > GRI_HEDEF) lo = g;
    else hi = g;
  }
  return static_cast<float>((lo + hi) / 2);
}

// Turns RGBA pixels grey and evens out their overall brightness, so different textures take a hair
// colour alike. Alpha is kept.
std::vector<std::uint8_t> Hair::gri_veri(const std::vector<std::uint8_t>& rgba) {
  std::vector<double> hist(256, 0.0);
  auto luma = [&](std::size_t i) {
    // Weights the channels by perceived brightness and drops the fraction: (200, 100, 50) gives
    // 124.5, stored as 124.
    const int l = static_cast<int>(0.3 * rgba[i] + 0.59 * rgba[i + 1] + 0.11 * rgba[i + 2]);
    return std::clamp(l, 0, 255);
  };
  // Nearly transparent pixels are skipped and the rest count by their alpha, so colour hidden
  // behind clear areas doesn't shift the mean.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] > 76) hist[luma(i)] += rgba[i + 3];
  const double g = _gri_us(hist);
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v)
    table[v] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(std::pow(v / 255.0, g) * 255.0), 0, 255));
  std::vector<std::uint8_t> out = rgba;
  // Brightness is read from the input, not from out, so overwriting the channels can't affect the
  // result.
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) out[i] = out[i + 1] = out[i + 2] = table[luma(i)];
  return out;
}

Hair::TexturePtr Hair::_gray(const std::string& path) {
  const std::string key = "#gri|" + path;
  if (auto it = _textures.find(key); it != _textures.end()) return it->second;
  TexturePtr t;
  if (auto f = asset_file(path))
    if (auto img = eng::Image::load(*f))
      t = eng::ImageTexture::create(eng::Image::from_rgba8(img->width(), img->height(), gri_veri(img->bytes())));
  // A null result is stored as well, so a missing or unreadable picture is tried once.
  _textures[key] = t;
  return t;
}
