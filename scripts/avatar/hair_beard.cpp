// Beards: cut out of the full-beard model authored on the male body, or shells of strand texture
// laid over the lower face of the current head profile when that model cannot be used.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/anim/model_import.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/surface_tool.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"
#include "scripts/world/dunya.h"

namespace {
constexpr float kPi = eng::PI<float>;

// Scales the three colour channels and sets alpha to 1, so whatever alpha the caller's colour
// carried is dropped.
eng::Color darker(const eng::Color& c, float k) { return eng::Color(c.r * k, c.g * k, c.b * k, 1.0f); }

// The defaults are neutral: with stretch 0 and puff 1, _beard_reshape returns each point
// unchanged.
struct Shape {
  float stretch = 0.0f;
  float puff = 1.0f;
};
// "dolgun" and "uzun" keep the same triangles as "sakal" in _beard_keep, so in the cut these
// numbers are what tells the three apart.
Shape shape_of(const std::string& style) {
  if (style == "dolgun") return {0.45f, 1.08f};
  if (style == "uzun") return {1.6f, 1.04f};
  return {};
}

const Hair::BeardModel& beard_model() {
  Hair::BeardModel& m = Hair::_beard_model;
  if (m.loaded) return m;
  auto path = eng::paths::asset_path(Hair::BEARD_MODEL);
  if (!path || !eng::paths::file_exists(*path)) return m;  // not cached: a later call looks again
  // Set before loading, so a file that exists but fails to load is not tried again; found stays
  // false and callers fall back.
  m.loaded = true;
  eng::ModelImportOptions opt;
  opt.load_textures = false;
  opt.generate_lods = false;
  auto model = eng::load_model(*path, opt);
  if (!model) return m;
  for (std::size_t i = 0; i < model->nodes.size(); ++i) {
    const eng::ImportedNode& n = model->nodes[i];
    if (n.kind != eng::ImportedNode::Kind::MESH || n.mesh < 0 || !model->meshes[n.mesh].mesh) continue;
    const auto& mesh = model->meshes[n.mesh].mesh;
    // The first node with a mesh decides. If its first surface has no indices the search ends,
    // because the cut works on index triples.
    if (mesh->get_surface_count() < 1 || mesh->surface_get_arrays(0).indices.empty()) break;
    // Walks up the parents, putting each transform in front of the product so far. The walk stops
    // at node 0, whose own transform is not applied.
    for (int k = static_cast<int>(i); k > 0; k = model->nodes[k].parent) m.xf = model->nodes[k].transform * m.xf;
    m.mesh = mesh;
    m.found = true;
    break;
  }
  return m;
}
}  // namespace

Hair::BeardModel Hair::_beard_model;

const std::map<std::string, Hair::ShellRow> Hair::BEARD_SHELL = {
    {"biyik", {4, 0.005f, 0.75f}},  {"keci", {4, 0.005f, 0.75f}},   {"sakal", {6, 0.009f, 0.75f}},
    {"ince", {3, 0.003f, 0.7f}},    {"pala", {5, 0.007f, 0.72f}},   {"zincir", {4, 0.005f, 0.75f}},
    {"favori", {4, 0.005f, 0.75f}}, {"uzun", {6, 0.01f, 0.72f}},
};

// Tests a triangle's centroid in model space, where the face looks toward +z. An unlisted style
// keeps nothing, which makes the cut fail.
bool Hair::_beard_keep(const std::string& style, const eng::Vec3& c) {
  const float a = std::fabs(c.x);
  const bool m = c.y > 1.623f && c.y < 1.66f && a < 0.042f && c.z > 0.055f;
  if (style == "biyik" || style == "pala") return m;
  if (style == "ince") return m && c.y < 1.642f && a < 0.034f;
  if (style == "keci") return m || (a < 0.03f && c.y < 1.616f && c.z > 0.03f);
  // Follows the jaw: at x 0.02 a centroid at y 1.60 is dropped, being neither far enough out nor
  // low enough, while one at y 1.57 is kept.
  if (style == "zincir") return !m && (a > 0.045f || c.y < 1.5845f) && c.y < 1.679f;
  if (style == "favori") return a > 0.058f && c.y > 1.628f;
  return style == "sakal" || style == "dolgun" || style == "uzun";
}

// The counterpart of _beard_keep for the shells. Here the face looks toward -z, so the depth tests
// run the other way.
bool Hair::_in_beard(const std::string& style, const eng::Vec3& c) {
  const float a = std::fabs(c.x);
  // Must come before the style tests, because the moustache bands reach slightly below y -0.04 and
  // would otherwise cover the top of this strip.
  if (a < 0.026f && c.y > -0.062f && c.y < -0.04f) return false;  // the lips stay bare
  const bool m = a < 0.034f && c.y > -0.042f && c.y < -0.026f && c.z < -0.06f;
  const bool f = c.y > -0.13f && c.y < -0.03f && c.z < 0.0f;
  const bool j = f && (c.y < -0.095f || a > 0.052f);
  const bool b = a > 0.058f && c.y > -0.07f && c.y < 0.02f && c.z > -0.05f && c.z < 0.025f;
  if (style == "biyik") return m;
  if (style == "ince") return a < 0.03f && c.y > -0.038f && c.y < -0.03f && c.z < -0.06f;
  if (style == "pala") return a < 0.04f && c.y > -0.044f && c.y < -0.024f && c.z < -0.055f;
  if (style == "keci") return m || (a < 0.03f && c.y > -0.12f && c.y < -0.062f && c.z < -0.05f);
  if (style == "sakal" || style == "dolgun" || style == "uzun") return m || f;
  if (style == "zincir") return j || b;
  if (style == "favori") return b;
  return false;
}

eng::Vec3 Hair::_beard_reshape(eng::Vec3 p, float s, float k) {
  const float line = BEARD_MOUTH_Y - 0.005f;
  if (s > 0 && p.y < line) {
    // The shift grows from zero at the line, so no step appears there. With s 0.45, a point 0.1
    // below it at x 0 drops 0.045 and moves forward 0.01125; at x 0.08 the drop is only 0.009.
    const float d = line - p.y;
    p.y -= d * s * std::clamp(1.0f - std::fabs(p.x) / 0.08f, 0.2f, 1.0f);
    p.z += d * s * 0.25f;
  }
  if (k != 1.0f) {
    const eng::Vec3 o(0, 1.64f, -0.02f);
    p = o + (p - o) * k;
  }
  return p;
}

// Needs the "erkek" profile even when another body is current, because the model's space is tied
// to that body. Each failure returns before a node is added, so the caller can still build shells.
bool Hair::_build_beard_cut(eng::Node* parent, const std::string& style, const eng::Color& c) {
  if (!parent) return false;
  const BeardModel& model = beard_model();
  auto prof = _profiles.find("erkek");
  if (!model.found || prof == _profiles.end()) return false;
  eng::SurfaceArrays a = model.mesh->surface_get_arrays(0);
  // Baked in first because the limits in _beard_keep are model-space heights. The node placed
  // later must therefore not apply this transform again.
  for (eng::Vec3& p : a.positions) p = model.xf.xform(p);
  std::vector<std::uint32_t> kept;
  const bool pala = style == "pala";
  std::optional<eng::Vec3> left, right;
  for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) {
    // The centroid decides for the whole triangle; none is split, so the beard's edge follows the
    // mesh.
    const eng::Vec3 cen =
        (a.positions[a.indices[i]] + a.positions[a.indices[i + 1]] + a.positions[a.indices[i + 2]]) / 3.0f;
    if (!_beard_keep(style, cen)) continue;
    for (int k = 0; k < 3; ++k) {
      kept.push_back(a.indices[i + k]);
      if (!pala) continue;
      const eng::Vec3& p = a.positions[a.indices[i + k]];
      // Tracks the outermost kept vertex on each side; a side without vertices stays empty and
      // gets no tip.
      if (p.x < 0 && (!left || p.x < left->x)) left = p;
      if (p.x > 0 && (!right || p.x > right->x)) right = p;
    }
  }
  if (kept.empty()) return false;
  const Shape sh = shape_of(style);
  // Runs after the selection, so lengthening cannot move a triangle in or out of the cut. Unused
  // vertices are moved too, since the kept indices still refer to the full array.
  for (eng::Vec3& p : a.positions) p = _beard_reshape(p, sh.stretch, sh.puff);
  if (a.normals.size() == a.positions.size()) {
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling.
    const eng::Basis nb = glm::transpose(glm::inverse(model.xf.basis));
    for (eng::Vec3& n : a.normals) {
      const eng::Vec3 t = nb * n;
      const float l = glm::length(t);
      n = l > 0 ? t / l : t;
    }
  }
  // The strand normal map needs a tangent frame at every vertex: the model's own tangents turned
  // as the positions were, or, where it has none, tangents worked out from the UVs. A surface
  // without them would be lit through one made-up tangent lying along some of the normals, which
  // shows as stripes of colour across the beard.
  if (a.tangents.size() == a.positions.size() && a.normals.size() == a.positions.size()) {
    // A mirroring transform reverses the handedness of the tangent frame, so w has to change sign
    // with it.
    const bool mirrored = glm::determinant(model.xf.basis) < 0;
    for (std::size_t i = 0; i < a.tangents.size(); ++i) {
      const eng::Vec3& n = a.normals[i];
      eng::Vec3 t = model.xf.basis * eng::Vec3(a.tangents[i]);
      // Removes the part along the normal; if almost nothing is left, the old direction is kept
      // rather than dividing by nearly zero.
      t -= n * glm::dot(n, t);
      const float l = glm::length(t);
      a.tangents[i] = eng::Vec4(l > 1e-6f ? t / l : eng::Vec3(a.tangents[i]), mirrored ? -a.tangents[i].w : a.tangents[i].w);
    }
  } else {
    a.tangents.clear();
  }
  a.indices = std::move(kept);
  if (a.tangents.empty() && a.uv.size() == a.positions.size() && a.normals.size() == a.positions.size())
    eng::compute_tangents(a);
  // Every character with this cut and profile wears the same beard: one mesh for all of them,
  // which the renderer then draws in one instanced call.
  std::shared_ptr<eng::Mesh> mesh;
  // Only a surface without skinning or custom channels goes through the shared-mesh path; others
  // get a mesh of their own.
  if (a.bones.empty() && a.weights.empty() && a.custom0.empty() && a.custom1.empty()) {
    mesh = Dunya::_ortak_mesh(std::move(a), false);
  } else {
    auto own = eng::ArrayMesh::create();
    own->add_surface(std::move(a), nullptr, false);
    mesh = own;
  }
  if (!mesh) mesh = eng::ArrayMesh::create();
  // Read right to left: male model space to head frame, then the male head box onto the current
  // one.
  const eng::Transform3D place = _box_map(prof->second.min, prof->second.max) * prof->second.frame.affine_inverse();
  Hair::_mesh_node(parent, "Sakal", mesh, ubc_material("Hair_Beard", darker(c, 0.95f)), place);
  if (pala) {
    // The list is shared by all characters, so tips from an earlier cut must go first.
    _pala_tips.clear();
    for (const auto& e : {left, right})
      if (e) _pala_tips.push_back(place.xform(*e));
  }
  return true;
}

void Hair::build_beard_shells(eng::Node* parent, const std::string& style, const eng::Color& c) {
  if (!parent) return;
  auto it = BEARD_SHELL.find(style);
  const ShellRow row = it != BEARD_SHELL.end() ? it->second : BEARD_SHELL_DEFAULT;
  // Positions sit at offsets 0, 2 and 4, each followed by its normal.
  std::vector<std::size_t> tris;  // first of the six entries of each triangle in the region
  for (std::size_t i = 0; i + 5 < _face_tris.size(); i += 6)
    if (_in_beard(style, (_face_tris[i] + _face_tris[i + 2] + _face_tris[i + 4]) / 3.0f)) tris.push_back(i);
  if (tris.empty()) return;
  for (int layer = 0; layer < row.layers; ++layer) {
    // For "sakal", with 6 layers and reach 0.009, offsets run from 0.0012 to 0.0087; the full
    // reach is never added.
    const float o = 0.0012f + row.reach * static_cast<float>(layer) / static_cast<float>(row.layers);
    eng::SurfaceTool st;
    st.begin();
    for (std::size_t t : tris)
      for (int k = 0; k < 3; ++k) {
        const eng::Vec3 p = _face_tris[t + 2 * k], m = _face_tris[t + 2 * k + 1];
        st.set_normal(m);
        // Projected from the position, so no stored UVs are needed; the z term keeps the texture
        // varying where the surface lies nearly flat under the chin.
        st.set_uv(eng::Vec2(9 * p.x + 0.5f, -6 * p.y + 2 * p.z));
        st.add_vertex(p + m * o + eng::Vec3(0, -0.6f * o, 0));
      }
    auto mat = eng::StandardMaterial3D::create();
    mat->albedo_texture = strand_texture();
    mat->albedo_color = darker(c, 0.85f);
    mat->transparency = eng::Transparency::ALPHA_SCISSOR;
    // A rising threshold discards more of the texture, thinning the hair outward: "sakal" goes
    // 0.25, 0.35 and so on to 0.75. The max avoids dividing by zero with a single layer.
    mat->alpha_scissor_threshold =
        0.25f + (row.last - 0.25f) * static_cast<float>(layer) / static_cast<float>(std::max(1, row.layers - 1));
    mat->cull_mode = eng::CullMode::DISABLED;
    mat->roughness = 0.7f;
    Hair::_mesh_node(parent, "SakalKabuk", st.commit(), mat);
  }
}

void Hair::build_beard_any(eng::Node* parent, const std::string& style, const eng::Color& c, bool painted_stubble) {
  if (!parent || style.empty() || style == "yok") return;
  if (painted_stubble && style == "kirli") return;  // the skin shader paints it
  if (!_build_beard_cut(parent, style, c)) build_beard_shells(parent, style, c);
  if (style != "pala" || _pala_tips.empty()) return;
  eng::SurfaceTool st;
  st.begin();
  for (const eng::Vec3& p : _pala_tips) {
    const float s = p.x < 0 ? -1.0f : 1.0f;
    std::vector<eng::Vec3> path;
    std::vector<float> radii;
    for (int i = 0; i < 8; ++i) {
      const float f = static_cast<float>(i) / 7.0f;
      // Ends 0.012 outward and 0.045 down; the sine term bows the middle toward the front and
      // vanishes at both ends.
      path.push_back(p + eng::Vec3(0.012f * s * f, -0.045f * f, -0.004f * f - 0.004f * std::sin(kPi * f)));
      radii.push_back(0.0075f + (0.0025f - 0.0075f) * f);
    }
    _tube(st, path, radii, 7);
  }
  Hair::_mesh_node(parent, "SakalUclari", st.commit(), lock_material(darker(c, 0.88f)));
}
