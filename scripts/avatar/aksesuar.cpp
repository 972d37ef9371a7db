/*
 * Builds one wearable item, picked by its id string, out of small generated meshes and hangs it on
 * an avatar's head or skeleton. Face items either sit under a node that carries the landmark
 * frame, so they are placed straight from constants such as EYE and NOSE, or are wrapped over the
 * head through Hair::scalp. Body items hang on a bone attachment whose inner node applies the
 * bone's bind, so their parts are given in rest-pose coordinates yet follow the bone. Clothing and
 * arm vertices are measured first, to lay straps and bands on the actual surface. Materials and
 * clothing vertices are cached and shared between items.
 */
#include "scripts/avatar/aksesuar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/anim/imported_mesh_node.h"
#include "engine/anim/skeleton.h"
#include "engine/core/math_constants.h"
#include "engine/core/node3d.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"

namespace {
constexpr float kPi = eng::PI<float>;
const eng::Vec3 kUp(0, 1, 0);

eng::Color hex(const char* h) { return eng::Color::html(std::string(h)); }

std::shared_ptr<eng::Mesh> box(const eng::Vec3& size) {
  auto m = std::make_shared<eng::BoxMesh>();
  m->set_size(size);
  return m;
}
// Accessories are small: a coarse round sphere unless told otherwise.
std::shared_ptr<eng::Mesh> sphere(float r, int segments = 12, int rings = 6, float height = -1.0f) {
  // A height of zero or less means a full ball of height 2r; a smaller positive height flattens
  // it.
  return eng::sphere_mesh(r, height > 0 ? height : 2 * r, segments, rings);
}
eng::Basis rot(const eng::Vec3& axis, float a) { return eng::basis_from_axis_angle(axis, a); }
eng::Basis scl(const eng::Vec3& s) { return eng::basis_from_scale(s); }
// Takes the position first and the basis second, the reverse of the Transform3D constructor, so
// that unrotated parts can leave the basis out.
eng::Transform3D at(const eng::Vec3& p, const eng::Basis& b = eng::Basis(1.0f)) { return eng::Transform3D(b, p); }
// Vectors of length 1e-9 or less return the fallback unchanged, which keeps NaN out of the bases
// and normals built from it.
eng::Vec3 norm(const eng::Vec3& v, const eng::Vec3& fallback = eng::Vec3(0, 1, 0)) {
  const float l = glm::length(v);
  return l > 1e-9f ? v / l : fallback;
}
// An orientation whose own y runs along `d` (x = d x up, z = x x d).
eng::Basis along(const eng::Vec3& d) {
  // `d` must already be unit length. When it is parallel to up the cross product vanishes and the
  // x axis is used instead.
  const eng::Vec3 x = norm(glm::cross(d, kUp), eng::Vec3(1, 0, 0));
  return eng::Basis(x, d, glm::cross(x, d));
}
// Facing forward: own y onto +z, x kept.
const eng::Basis kForward(eng::Vec3(1, 0, 0), eng::Vec3(0, 0, 1), eng::Vec3(0, -1, 0));

bool ends_with(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// fr and fm are the frame's roughness and metallic; lr, lm and la are the lens's roughness,
// metallic and alpha.
struct Glasses {
  const char* id;
  const char* shape;
  const char* frame;
  const char* frame_hex;
  float fr, fm;
  const char* lens_hex;
  float lr, lm, la;
};
// `shape` selects the outline and the construction in _glasses, while `frame` is only the name
// part of the material key. Two rows may share that name with different colours, because the
// colour is in the key as well.
const Glasses kGlasses[] = {
    {"gozluk", "yuvarlak", "cerceve", "#2b2b2e", 0.35f, 0.6f, "#dfe9f0", 0.05f, 0.0f, 0.18f},
    {"gunes", "yuvarlak_kalin", "cerceve", "#111113", 0.3f, 0.0f, "#0b0d10", 0.05f, 0.2f, 0.92f},
    {"pilot", "pilot", "altin", "#d9b25a", 0.25f, 0.95f, "#3a2a14", 0.05f, 0.2f, 0.75f},
    {"kalp", "kalp", "pembe", "#ff3d8b", 0.35f, 0.0f, "#ff6fae", 0.05f, 0.1f, 0.6f},
    {"nerd", "kare", "kalin", "#151515", 0.4f, 0.0f, "#e8f0f4", 0.05f, 0.0f, 0.15f},
    {"monokl", "monokl", "altin", "#d9b25a", 0.25f, 0.95f, "#e8f0f4", 0.05f, 0.0f, 0.2f},
};
}  // namespace

// --- entry ----------------------------------------------------------------------------------------

void Aksesuar::build(eng::Node3D* head, eng::Skeleton3D* skel, const std::string& id, const ModelBody::HeadInfo& info) {
  // A null head, an empty id or "yok" adds nothing at all. An id that matches no branch below adds
  // no mesh.
  if (!head || id.empty() || id == "yok") return;
  eng::Node3D* root = _face_root(head);
  for (const Glasses& g : kGlasses)
    if (id == g.id) {
      _glasses(root, g.shape, _mat(g.frame, hex(g.frame_hex), g.fr, g.fm), _mat("cam", hex(g.lens_hex), g.lr, g.lm, g.la));
      return;
    }
  if (id == "bant") {
    // The two strips cross at +0.6 and -0.6 rad. The second lies 0.0012 higher than the first, so
    // the surfaces do not flicker where they overlap.
    const auto c = _yaw_pitch(_land(eng::Vec3(-0.047f, 1.67f, 0.085f)));
    _patch(head, c, 0.32f, 0.09f, 0.6f, _plaster_mat(), 0.003f);
    _patch(head, c, 0.32f, 0.09f, -0.6f, _plaster_mat(), 0.0042f);
  } else if (id == "goz_bandi") {
    _eye_patch(head);
  } else if (id == "maske") {
    _mask(head);
  } else if (id == "yuz_bandana") {
    _face_bandana(head);
  } else if (id == "kupe") {
    _hoop(root, -1), _hoop(root, 1);
  } else if (id == "kupe_elmas") {
    _stud(root, -1), _stud(root, 1);
  } else if (id == "burun") {
    _nose_ring(root);
  } else if (id == "palyaco") {
    _add(root, sphere(0.019f, 16, 8), _mat("palyaco", hex("#e01b1b"), 0.18f), at(NOSE + eng::Vec3(0, 0.008f, 0.016f)));
  } else if (id == "lolipop") {
    _lolipop(root);
  } else if (id == "kurdan") {
    _toothpick(root);
  } else if (id == "fiyonk") {
    _bow(head);
  } else if (id == "zincir" || id == "inci" || id == "kunye" || id == "kulaklik_boyun") {
    _neck_item(skel, id, info);
  } else if (id == "saat" || id == "kelepce") {
    _wrist_item(skel, id);
  } else if (id == "canta" || id == "gitar") {
    _back_item(skel, id);
  } else if (id == "anahtar") {
    _keys(skel);
  }
}

// --- landmark mapping -----------------------------------------------------------------------------

eng::Transform3D Aksesuar::_to_frame() {
  // Carries landmark coordinates into the head's own space: the inverse of the profile's frame is
  // applied first, then the box map made from its min and max. Without the "erkek" profile the
  // result is identity, so landmarks are used unchanged; the profiles therefore have to be filled
  // before an accessory is built.
  auto it = Hair::_profiles.find("erkek");
  if (it == Hair::_profiles.end()) return eng::Transform3D();
  return Hair::_box_map(it->second.min, it->second.max) * it->second.frame.affine_inverse();
}

// Parts added under this node are written in landmark coordinates, with the face looking along +z.
// In the head's own space, which _patch and Hair::scalp use, the front is -z, so the two kinds of
// coordinates must not be mixed under one parent.
eng::Node3D* Aksesuar::_face_root(eng::Node3D* head) {
  auto* root = head->make_child<eng::Node3D>("Yuz");
  root->set_transform(_to_frame());
  return root;
}

eng::Vec3 Aksesuar::_land(const eng::Vec3& p) { return _to_frame().xform(p); }

// Gives the angle pair that Hair::scalp takes. Yaw 0 is straight ahead along -z and grows towards
// +x: (0, 0, -1) gives (0, 0) and (1, 0, 0) gives (pi/2, 0). The length floor avoids dividing by
// zero, and the clamp keeps rounding from pushing asin outside its domain.
std::pair<float, float> Aksesuar::_yaw_pitch(const eng::Vec3& p) {
  return {std::atan2(p.x, -p.z), std::asin(std::clamp(p.y / std::max(glm::length(p), 0.0001f), -1.0f, 1.0f))};
}

// --- shared builders ------------------------------------------------------------------------------

Aksesuar::MaterialPtr Aksesuar::_mat(const std::string& name, const eng::Color& c, float roughness, float metallic,
                                     float alpha) {
  // All five inputs form the key, the numbers rounded to two decimals. The hoop and the chain ask
  // for the same "altin" values and share one material, while the pilot frame uses that name with
  // another colour and gets its own. Values that differ only in the third decimal would share
  // whichever material came first.
  char key[160];
  std::snprintf(key, sizeof key, "%s|%s|%.2f|%.2f|%.2f", name.c_str(), c.to_html(false).c_str(), roughness, metallic,
                alpha);
  // operator[] inserts an empty pointer on a miss, and the reference lets the new material fill
  // that slot directly. The result is shared, so changing it later changes every part that uses
  // it.
  MaterialPtr& m = _mats[key];
  if (m) return m;
  m = eng::StandardMaterial3D::create();
  m->albedo_color = eng::Color(c.r, c.g, c.b, alpha);
  m->roughness = roughness;
  m->metallic = metallic;
  // Lenses, patches and ribbons are single sheets without a back, so both sides have to be drawn.
  m->cull_mode = eng::CullMode::DISABLED;
  if (alpha < 1.0f) {
    m->transparency = eng::Transparency::ALPHA;
    m->metallic_specular = 0.9f;
  }
  return m;
}

eng::MeshInstance3D* Aksesuar::_add(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                    const eng::Transform3D& xf) {
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  // The override sits on the instance and not on the mesh, so one mesh, such as a chain link, can
  // serve many instances with their own materials.
  mi->material_override = std::move(mat);
  mi->cast_shadow = eng::ShadowCasting::OFF;
  mi->set_transform(xf);
  return mi;
}

std::shared_ptr<eng::ArrayMesh> Aksesuar::_tube_mesh(const std::vector<std::vector<eng::Vec3>>& paths, float radius,
                                                     int sides, bool closed) {
  eng::SurfaceTool st;
  st.begin();
  // The path is copied because closing it appends points to it.
  for (std::vector<eng::Vec3> p : paths) {
    if (closed && p.size() >= 2) {
      // Repeating the first point closes the gap, and repeating the second carries the tube on
      // over the first segment, so its end runs in the loop's direction. A rim of 36 points is
      // swept as 38.
      p.push_back(p[0]);
      p.push_back(p[1]);
    }
    Hair::_tube(st, p, std::vector<float>(p.size(), radius), sides);
  }
  return st.commit();
}

// --- face items -----------------------------------------------------------------------------------

eng::MeshInstance3D* Aksesuar::_patch(eng::Node3D* head, std::pair<float, float> c, float w, float h, float turn,
                                      MaterialPtr mat, float off) {
  // Bends a rectangle over the head as a grid of 13 by 7 points. `c` is the centre as yaw and
  // pitch, `w` and `h` are angles in radians, `turn` rotates the sheet about its centre, and `off`
  // is passed to the scalp as the lift. With w = 1.3 the columns run from -0.65 to +0.65 rad
  // around c.first.
  constexpr int kI = 12, kJ = 6;
  std::vector<eng::Vec3> pts;
  std::vector<eng::Vec2> uvs;
  for (int j = 0; j <= kJ; ++j)
    for (int i = 0; i <= kI; ++i) {
      const float u = (static_cast<float>(i) / kI - 0.5f) * w, v = (static_cast<float>(j) / kJ - 0.5f) * h;
      // The rotation happens in the yaw and pitch plane, before projection, so a turned patch
      // still follows the head.
      const float ru = u * std::cos(turn) - v * std::sin(turn), rv = u * std::sin(turn) + v * std::cos(turn);
      pts.push_back(Hair::scalp(c.first + ru, c.second + rv, off));
      uvs.emplace_back(static_cast<float>(i) / kI, static_cast<float>(j) / kJ);
    }
  eng::SurfaceTool st;
  st.begin();
  auto put = [&](int i, int j) {
    const int k = j * (kI + 1) + i;
    // Points are stored row by row, 13 to a row. The normal is the direction from the head's
    // origin, which points outwards as long as that origin lies inside the head.
    st.set_normal(norm(pts[k]));
    st.set_uv(uvs[k]);
    st.add_vertex(pts[k]);
  };
  for (int j = 0; j < kJ; ++j)
    for (int i = 0; i < kI; ++i) {
      put(i, j), put(i + 1, j), put(i + 1, j + 1);
      put(i, j), put(i + 1, j + 1), put(i, j + 1);
    }
  return _add(head, st.commit(), std::move(mat));
}

Aksesuar::MaterialPtr Aksesuar::_plaster_mat() {
  // The plain key "bant" cannot clash with those made by _mat, which contain '|' separators.
  MaterialPtr& m = _mats["bant"];
  if (m) return m;
  eng::Image img(64, 16);
  const eng::Color pad = hex("#f2ead9"), tape = hex("#e3c9a6");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      // The strict bounds make the pad x 23 to 41 and y 3 to 12, which is 19 by 10 pixels in the
      // middle of the strip. The slanted dots on the next line are darkened to 92 percent and
      // leave the pad out.
      eng::Color c = x > 22 && x < 42 && y > 2 && y < 13 ? pad : tape;
      if (!(x > 22 && x < 42 && y > 2 && y < 13) && (x + 3 * y) % 7 == 0) c = eng::Color(c.r * 0.92f, c.g * 0.92f, c.b * 0.92f);
      img.set_pixel(x, y, c);
    }
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = eng::ImageTexture::create(std::move(img));
  m->roughness = 0.85f;
  m->cull_mode = eng::CullMode::DISABLED;
  return m;
}

Aksesuar::MaterialPtr Aksesuar::_bandana_mat() {
  MaterialPtr& m = _mats["yuz_bandana"];
  if (m) return m;
  eng::Image img(32, 32);
  const eng::Color red = hex("#a61e24"), dot = hex("#f1e6d6");
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Each band of 8 rows has a dot every 16 pixels, and odd bands are shifted by 8. Centres
      // fall at x = 8 and 24 in even bands and at x = 0 and 16 in odd ones. The pattern repeats
      // every 16 pixels both ways, so the 32 pixel image tiles without a seam.
      const int gx = (((y / 8) % 2 == 1 ? x + 8 : x) % 16) - 8, gy = (y % 8) - 4;
      // The factor 4 flattens the dot: five pixels wide on its middle row, three on the rows above
      // and below, and nothing beyond.
      img.set_pixel(x, y, gx * gx + 4 * gy * gy < 7 ? dot : red);
    }
  m = eng::StandardMaterial3D::create();
  m->albedo_texture = eng::ImageTexture::create(std::move(img));
  m->roughness = 0.95f;
  m->cull_mode = eng::CullMode::DISABLED;
  m->uv1_scale = eng::Vec3(3, 3, 1);
  return m;
}

// Returns 36 points around the lens centre, without repeating the first, so callers have to close
// the loop themselves. An unknown shape name gives the round outline.
std::vector<eng::Vec2> Aksesuar::_outline(const std::string& shape) {
  std::vector<eng::Vec2> out;
  for (int i = 0; i < 36; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / 36, ca = std::cos(a), sa = std::sin(a);
    auto sgn = [](float v) { return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f); };
    if (shape == "yuvarlak_kalin") {
      out.emplace_back(0.025f * ca, 0.021f * sa);
    } else if (shape == "kare") {
      // An exponent below 1 pushes the ellipse towards its corners: at 45 degrees 0.707 becomes
      // about 0.856, so x is 0.022 of the 0.026 half width. The sign is taken out first because a
      // negative base with a fractional exponent gives NaN.
      out.emplace_back(sgn(ca) * std::pow(std::fabs(ca), 0.45f) * 0.026f, sgn(sa) * std::pow(std::fabs(sa), 0.45f) * 0.018f);
    } else if (shape == "pilot") {
      // `low` is 0 over the upper half and reaches 1 at the bottom, so only the lower half widens,
      // drops and shifts sideways. The lowest point is (0.005, -0.027), while the top stays at (0,
      // 0.019).
      const float low = std::max(0.0f, -sa);
      out.emplace_back(ca * (0.025f + 0.003f * low) + 0.005f * low, 0.019f * sa - 0.008f * low);
    } else if (shape == "kalp") {
      // The heart curve starts at its notch, (0, 0.0112), and has its tip at (0, -0.0196). The
      // added 3 moves it up around the lens centre.
      out.emplace_back(16 * sa * sa * sa * 0.0014f,
                       (13 * ca - 5 * std::cos(2 * a) - 2 * std::cos(3 * a) - std::cos(4 * a) + 3) * 0.0014f);
    } else {  // "yuvarlak", "monokl"
      out.emplace_back(0.021f * ca, 0.021f * sa);
    }
  }
  return out;
}

void Aksesuar::_glasses(eng::Node3D* root, const std::string& shape, MaterialPtr frame, MaterialPtr lens) {
  const float zf = EYE.z + 0.017f, ye = EYE.y;
  const bool mono = shape == "monokl";
  const bool thin = shape == "yuvarlak" || shape == "pilot" || mono;
  const float t = thin ? 0.0024f : 0.0038f;
  const float spread = shape == "kare" || shape == "yuvarlak_kalin" || shape == "kalp" ? 0.003f : 0.0f;
  const std::vector<eng::Vec2> outline = _outline(shape);
  // Half the width of one lens, measured from the outline, so the temples and the bridge meet the
  // rim whatever the shape.
  float half = 0.0f;
  for (const eng::Vec2& p : outline) half = std::max(half, std::fabs(p.x));
  const std::vector<float> sides = mono ? std::vector<float>{1.0f} : std::vector<float>{-1.0f, 1.0f};
  for (float s : sides) {
    const float c = s * (EYE.x + spread);
    std::vector<eng::Vec3> rim;
    for (const eng::Vec2& p : outline) {
      // The pilot outline is mirrored per side, which puts its lower bulge towards the nose on
      // both lenses.
      const float x = shape == "pilot" ? c - p.x * s : c + p.x * s;
      // The rim follows a parabola, so the glasses wrap back around the face: at x = 0.05 the rim
      // lies 0.005 behind the front plane. The lens centre, temple start and bridge use the same
      // curve and have to change with it.
      rim.emplace_back(x, ye + p.y, zf - 2 * x * x);
    }
    _add(root, _tube_mesh({rim}, t, 6, true), frame);
    eng::SurfaceTool st;
    st.begin();
    const eng::Vec3 centre(c, ye, zf - 2 * c * c + 0.001f);
    // The lens is a fan from the centre, with the modulo closing the last triangle. The centre
    // stands 0.001 forward of the curve, and the single +z normal shades the lens as if it were
    // flat.
    for (std::size_t i = 0; i < rim.size(); ++i)
      for (const eng::Vec3& p : {centre, rim[i], rim[(i + 1) % rim.size()]}) {
        st.set_normal(eng::Vec3(0, 0, 1));
        st.add_vertex(p);
      }
    _add(root, st.commit(), lens);
    // The monocle has one lens, on the +x side, and a hanging chain. Returning here skips the
    // temple and the bridge.
    if (mono) {
      std::vector<eng::Vec3> chain;
      for (int i = 0; i < 12; ++i) {
        const float f = static_cast<float>(i) / 11;
        chain.emplace_back(c + s * (0.02f + 0.025f * f), ye - 0.018f - 0.025f * std::sin(kPi * f) - 0.05f * f,
                           zf - 0.04f * f);
      }
      _add(root, _tube_mesh({chain}, 0.0009f, 4), frame);
      return;
    }
    // The temple starts at the rim's outer edge, runs back past the side of the head and drops
    // 0.012 below eye height at its end.
    const float hx = c + s * half;
    _add(root,
         _tube_mesh({{eng::Vec3(hx, ye + 0.004f, zf - 2 * hx * hx), eng::Vec3(0.072f * s, ye + 0.006f, 0.072f),
                      eng::Vec3(0.08f * s, ye + 0.004f, 0.03f), eng::Vec3(0.083f * s, ye, -0.01f),
                      eng::Vec3(0.082f * s, ye - 0.012f, -0.04f)}},
                    0.75f * t, 5),
         frame);
  }
  // The inner edge of the lens: the bridge spans from -x0 to x0. It rises from 0.004 above eye
  // height at the rims to 0.008 in the middle.
  const float x0 = EYE.x + spread - half;
  std::vector<eng::Vec3> bridge;
  for (int i = 0; i < 9; ++i) {
    const float f = static_cast<float>(i) / 8, x = -x0 + 2 * x0 * f;
    bridge.emplace_back(x, ye + 0.004f + 0.004f * std::sin(kPi * f), zf + 0.002f - 2 * x * x);
  }
  _add(root, _tube_mesh({bridge}, t, 6), frame);
}

void Aksesuar::_eye_patch(eng::Node3D* head) {
  const auto c = _yaw_pitch(_land(eng::Vec3(-EYE.x, EYE.y, EYE.z)));
  auto mat = _mat("bant_siyah", hex("#141416"), 0.6f);
  _patch(head, c, 0.46f, 0.36f, 0.1f, mat, 0.008f);
  std::vector<eng::Vec3> strap;
  // The strap goes round the head from 0.2 rad on one side of the patch to 0.2 rad on the other,
  // rising by up to 0.18 rad halfway. Both ends fall inside the patch, and its lift of 0.006 is
  // below the patch's 0.008, so they are covered.
  for (int i = 0; i <= 40; ++i) {
    const float f = static_cast<float>(i) / 40;
    strap.push_back(Hair::scalp(c.first + 0.2f + (2 * kPi - 0.4f) * f,
                                c.second + 0.14f + 0.18f * std::sin(kPi * f), 0.006f));
  }
  _add(head, _tube_mesh({strap}, 0.0022f, 5), mat);
}

void Aksesuar::_mask(eng::Node3D* head) {
  // Centred on the middle of the face, halfway between nose and mouth height and a little lower.
  const auto c = _yaw_pitch(_land(eng::Vec3(0, (NOSE.y + MOUTH.y) / 2 - 0.008f, 0.09f)));
  _patch(head, c, 1.3f, 0.62f, 0.0f, _mat("maske", hex("#9fd2e6"), 0.9f), 0.009f);
  std::vector<std::vector<eng::Vec3>> loops;
  for (float s : {-1.0f, 1.0f}) {
    std::vector<eng::Vec3> loop;
    for (int i = 0; i <= 12; ++i) {
      const float f = static_cast<float>(i) / 12;
      // Each ear loop starts at 0.64 rad, just inside the mask's half width of 0.65, and ends at
      // 1.6 rad. Its pitch climbs from 0.08 to 0.20 above the centre, with an extra arch in
      // between.
      loop.push_back(Hair::scalp(c.first + s * (0.64f + 0.96f * f), c.second + 0.08f + 0.1f * std::sin(kPi * f) + 0.12f * f,
                                 0.004f));
    }
    loops.push_back(loop);
  }
  _add(head, _tube_mesh(loops, 0.0016f, 4), _mat("maske_ip", hex("#e9eef0"), 0.9f));
}

void Aksesuar::_face_bandana(eng::Node3D* head) {
  const auto c = _yaw_pitch(_land(eng::Vec3(0, (NOSE.y + MOUTH.y) / 2 - 0.012f, 0.09f)));
  auto mat = _bandana_mat();
  _patch(head, c, 1.75f, 0.8f, 0.0f, mat, 0.012f);
  // The hanging corner starts at pitch -0.42, just past the patch's lower edge at -0.4. The middle
  // point is lifted 0.002 more than the sides, and the tip leans forward, so the two triangles
  // meet in a fold.
  const eng::Vec3 L = Hair::scalp(c.first - 0.45f, c.second - 0.42f, 0.014f);
  const eng::Vec3 R = Hair::scalp(c.first + 0.45f, c.second - 0.42f, 0.014f);
  const eng::Vec3 M = Hair::scalp(c.first, c.second - 0.42f, 0.016f);
  const eng::Vec3 tip = M + eng::Vec3(0, -0.07f, -0.02f);
  eng::SurfaceTool st;
  st.begin();
  for (const auto& tri : {std::array<eng::Vec3, 3>{L, M, tip}, std::array<eng::Vec3, 3>{M, R, tip}}) {
    eng::Vec3 n = norm(glm::cross(tri[1] - tri[0], tri[2] - tri[0]), eng::Vec3(0, 0, -1));
    // The front of the head is -z, so a normal pointing the other way is flipped, whichever way
    // the triangle is wound.
    if (n.z > 0) n = -n;
    for (const eng::Vec3& p : tri) {
      st.set_normal(n);
      st.set_uv(eng::Vec2(8 * p.x, 8 * p.y));
      st.add_vertex(p);
    }
  }
  _add(head, st.commit(), mat);
  // The knot sits half a turn from the centre, at the back of the head, and is flattened to a
  // height of 0.024 on a radius of 0.014.
  _add(head, sphere(0.014f, 12, 6, 0.024f), mat, at(Hair::scalp(c.first + kPi, c.second + 0.12f, 0.012f)));
}

void Aksesuar::_hoop(eng::Node3D* root, float s) {
  const float r = 0.017f;
  // The centre hangs 0.95 of the outer radius below the lobe, so the top of the ring reaches just
  // into it. The quarter turn stands the ring upright with its axis sideways, and `s` mirrors the
  // slight swing on the other ear.
  _add(root, eng::torus_mesh(0.0155f, 0.017f, 24, 8), _mat("altin", hex("#e2b84f"), 0.2f, 1.0f),
       at(eng::Vec3(s * (LOBE.x + 0.008f), LOBE.y - 0.95f * r, LOBE.z + 0.004f),
          rot(kUp, 0.3f * s) * rot(eng::Vec3(0, 0, -1), kPi / 2)));
}

void Aksesuar::_stud(eng::Node3D* root, float s) {
  auto m = _mat("elmas", hex("#e8f4ff"), 0.02f, 0.6f);
  // The glow is set on the cached material, so the second stud simply sets the same values again.
  m->emission_enabled = true;
  m->emission = hex("#bfe6ff");
  m->emission_energy_multiplier = 0.8f;
  _add(root, sphere(0.004f, 8, 4), m, at(eng::Vec3(s * (LOBE.x + 0.007f), LOBE.y + 0.002f, LOBE.z + 0.006f)));
}

void Aksesuar::_nose_ring(eng::Node3D* root) {
  _add(root, eng::torus_mesh(0.0062f, 0.0076f, 20, 6), _mat("gumus", hex("#d6d8dc"), 0.2f, 1.0f),
       at(NOSE + eng::Vec3(0, -0.006f, -0.002f), rot(eng::Vec3(1, 0, 0), kPi / 2 + 0.5f)));
}

void Aksesuar::_lolipop(eng::Node3D* root) {
  const eng::Vec3 A = MOUTH + eng::Vec3(0.012f, -0.004f, -0.004f), D = glm::normalize(eng::Vec3(0.55f, -0.2f, 0.8f));
  // The stick is 0.075 long and centred 0.03 out, so it runs from 0.0075 behind A to 0.0675 in
  // front of it. The inner end is therefore tucked into the mouth, and the outer one stops near
  // the candy's centre at 0.072.
  _add(root, eng::cylinder_mesh(0.0022f, 0.0022f, 0.075f, 6), _mat("cubuk", hex("#f4f1ea"), 0.5f), at(A + 0.03f * D, along(D)));
  const eng::Vec3 E = A + 0.072f * D;
  _add(root, eng::cylinder_mesh(0.024f, 0.024f, 0.009f, 20), _mat("seker", hex("#ff4f9a"), 0.25f), at(E, kForward));
  // The white rings sit 0.0046 in front of the centre, just past the candy's half thickness of
  // 0.0045, so they show on its face.
  for (int i = 0; i < 2; ++i)
    _add(root, eng::torus_mesh(0.006f + 0.008f * i, 0.0095f + 0.008f * i, 18, 4), _mat("seker_beyaz", hex("#fff6fa"), 0.3f),
         at(E + eng::Vec3(0, 0, 0.0046f), kForward));
}

void Aksesuar::_toothpick(eng::Node3D* root) {
  const eng::Vec3 A = MOUTH + eng::Vec3(-0.018f, -0.002f, -0.004f), D = glm::normalize(eng::Vec3(-0.5f, -0.18f, 0.85f));
  _add(root, eng::cylinder_mesh(0.0017f, 0.0011f, 0.065f, 6), _mat("tahta", hex("#d8b98a"), 0.8f), at(A + 0.026f * D, along(D)));
}

void Aksesuar::_bow(eng::Node3D* head) {
  const eng::Vec3 B = Hair::scalp(0.55f, 0.95f, 0.0f);
  const eng::Vec3 P = B + norm(B) * 0.006f;
  // Builds an orthonormal frame whose y points away from the head, so the bow below can be
  // modelled flat around its own origin. The fallback covers a normal parallel to z.
  const eng::Vec3 n = norm(P), x = norm(glm::cross(n, eng::Vec3(0, 0, -1)), eng::Vec3(1, 0, 0));
  const eng::Vec3 z = norm(glm::cross(x, n));
  auto* sub = head->make_child<eng::Node3D>("Fiyonk");
  sub->set_transform(eng::Transform3D(eng::Basis(x, n, z), P));
  auto bow = _mat("fiyonk", hex("#e0244f"), 0.55f);
  for (float s : {-1.0f, 1.0f}) {
    _add(sub, sphere(0.022f), bow, at(eng::Vec3(0.026f * s, 0.004f, 0), rot(kUp, 0.2f * s) * scl(eng::Vec3(1.25f, 0.5f, 0.85f))));
    _add(sub, box(eng::Vec3(0.011f, 0.003f, 0.034f)), bow, at(eng::Vec3(0.011f * s, -0.002f, 0.024f), rot(kUp, 0.5f * s)));
  }
  _add(sub, sphere(0.009f), _mat("fiyonk2", hex("#b0163a"), 0.5f), at(eng::Vec3(0, 0.003f, 0), scl(eng::Vec3(1, 0.75f, 1.1f))));
}

// --- body items -----------------------------------------------------------------------------------

std::optional<eng::Transform3D> Aksesuar::_obind(eng::Skeleton3D* skel, const std::string& bone) {
  // Returns the bind of the first skinned mesh, among the skeleton's direct children, that knows
  // the bone. A bind takes rest-pose mesh space to bone space, so the origin of its inverse is the
  // joint's rest position, which the callers use as their anchor.
  if (!skel) return std::nullopt;
  for (eng::Node* c : skel->get_children())
    if (auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(c))
      if (mi->get_skin())
        if (auto b = ModelBody::_bind_of(*mi->get_skin(), bone)) return b;
  return std::nullopt;
}

eng::Node3D* Aksesuar::_holder(eng::Skeleton3D* skel, const std::string& bone) {
  // The bone and its bind are both checked before any node is made, so failure leaves no empty
  // attachment behind. After a non-null result callers can dereference _obind for the same bone
  // without another check.
  if (!skel || skel->find_bone(bone) < 0) return nullptr;
  auto bind = _obind(skel, bone);
  if (!bind) return nullptr;
  auto* att = skel->make_child<eng::BoneAttachment3D>();
  // Keeps what follows the first underscore: "mixamorig_LeftHand" becomes "Ek_LeftHand". Without
  // an underscore npos + 1 wraps to 0 and the whole name is kept.
  att->set_name("Ek_" + bone.substr(bone.find('_') + 1));
  att->set_bone_name(bone);
  auto* holder = att->make_child<eng::Node3D>("Tutucu");
  // The attachment brings the bone's pose and the bind cancels the rest pose, so children placed
  // in rest coordinates move with the bone.
  holder->set_transform(*bind);
  return holder;
}

std::vector<eng::Vec3> Aksesuar::_cloth_verts(eng::Skeleton3D* skel) {
  // Collects positions in mesh space from surface 0 only and does not apply the nodes' own
  // transforms, so the meshes must share the space that the binds start from.
  std::vector<eng::Vec3> out;
  if (!skel) return out;
  for (eng::Node* c : skel->get_children()) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(c);
    if (!mi || !mi->get_mesh() || mi->get_mesh()->get_surface_count() < 1) continue;
    const std::string& n = mi->get_name();
    if (n == "Bas" || n == "Goz" || n == "Kas" || n == "Yaka" || n == "Kapuson") continue;
    const std::string key = ModelBody::mesh_anahtari(*mi->get_mesh());
    // Reading the arrays back is done once per mesh key. The cache outlives this call, so a key
    // has to keep meaning the same geometry.
    auto it = _vcache.find(key);
    if (it == _vcache.end()) it = _vcache.emplace(key, mi->get_mesh()->surface_get_arrays(0).positions).first;
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

float Aksesuar::_surface_z(const std::vector<eng::Vec3>& v, float x, float y, float r, bool front, float fallback) {
  // Looks at vertices within `r` of (x, y) and returns the largest z for the front or the smallest
  // for the back. The first hit replaces the fallback, which therefore never competes with real
  // vertices and is returned only when the window is empty.
  bool found = false;
  float z = fallback;
  for (const eng::Vec3& p : v) {
    if (std::fabs(p.x - x) >= r || std::fabs(p.y - y) >= r) continue;
    if (!found) z = p.z, found = true;
    z = front ? std::max(z, p.z) : std::min(z, p.z);
  }
  return z;
}

float Aksesuar::_top_y(const std::vector<eng::Vec3>& v, float x, float z) {
  // Finds the highest vertex near (x, z), which is the top of the shoulder for the straps.
  // Vertices at 1.7 or higher are ignored, and 1.45 is returned when none qualify.
  bool found = false;
  float y = 1.45f;
  for (const eng::Vec3& p : v)
    if (std::fabs(p.x - x) < 0.025f && std::fabs(p.z - z) < 0.04f && p.y < 1.7f) {
      y = found ? std::max(y, p.y) : p.y;
      found = true;
    }
  return y;
}

eng::Vec3 Aksesuar::_curve_at(const std::vector<eng::Vec3>& loop, float f) {
  // Treats the points as a closed loop, with `f` counting turns, so 1.003 means the same as 0.003.
  // With 48 points f = 0.26 gives x = 12.48, which is 48 percent of the way from point 12 to point
  // 13. An empty loop gives the origin.
  const std::size_t n = loop.size();
  if (n == 0) return eng::Vec3(0.0f);
  const float x = (f - std::floor(f)) * static_cast<float>(n);
  const std::size_t i = static_cast<std::size_t>(std::floor(x));
  const float t = x - static_cast<float>(i);
  const eng::Vec3 &a = loop[i % n], &b = loop[(i + 1) % n];
  return a + (b - a) * t;
}

std::vector<eng::Vec3> Aksesuar::_smooth(const std::vector<eng::Vec3>& p, int sub) {
  // Catmull-Rom interpolation: the curve passes through every given point. It yields (n - 1) * sub
  // + 1 points, so six points with sub = 4 become 21. Fewer than two points come back unchanged.
  const int n = static_cast<int>(p.size());
  std::vector<eng::Vec3> out;
  if (n < 2) return p;
  for (int i = 0; i + 1 < n; ++i) {
    // The ends have no outer neighbour, so the end point itself stands in for it.
    const eng::Vec3 p0 = p[std::max(i - 1, 0)], p1 = p[i], p2 = p[i + 1], p3 = p[std::min(i + 2, n - 1)];
    for (int k = 0; k < sub; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(sub), t2 = t * t, t3 = t2 * t;
      out.push_back(0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                            (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3));
    }
  }
  out.push_back(p.back());
  return out;
}

std::shared_ptr<eng::ArrayMesh> Aksesuar::_ribbon(const std::vector<eng::Vec3>& path, float width, float axis_z) {
  // Lays a flat strip along the path, `width` across, facing away from the body. `axis_z` is the z
  // of the body's vertical axis, and x = 0 is taken as its middle.
  const int n = static_cast<int>(path.size());
  std::vector<eng::Vec3> left, right, facing;
  for (int i = 0; i < n; ++i) {
    const eng::Vec3& p = path[i];
    const eng::Vec3 t = norm(path[std::min(i + 1, n - 1)] - path[std::max(i - 1, 0)]);
    // Where the path runs mostly level, as over a shoulder, outwards means up. Where it is steep,
    // outwards means horizontally away from the body's axis. The next line removes the part along
    // the tangent, so the strip stays square to its path.
    eng::Vec3 o = std::fabs(t.y) < 0.5f ? kUp : eng::Vec3(p.x, 0, p.z - axis_z);
    o = norm(o - t * glm::dot(o, t), kUp);
    const eng::Vec3 w = norm(glm::cross(t, o), eng::Vec3(1, 0, 0)) * (width / 2);
    left.push_back(p - w);
    right.push_back(p + w);
    facing.push_back(o);
  }
  eng::SurfaceTool st;
  st.begin();
  for (int i = 0; i + 1 < n; ++i) {
    // One normal serves all six vertices of the segment, the average of the directions at its two
    // ends.
    st.set_normal(norm(facing[i] + facing[i + 1], facing[i]));
    for (const eng::Vec3& q : {left[i], right[i], right[i + 1], left[i], right[i + 1], left[i + 1]}) st.add_vertex(q);
  }
  return st.commit();
}

void Aksesuar::_neck_item(eng::Skeleton3D* skel, const std::string& id, const ModelBody::HeadInfo& info) {
  // The bone, the chest bind and the neck point are all required; if any is missing, nothing is
  // added.
  if (!skel || skel->find_bone("mixamorig_Spine2") < 0 || !info.chest_bind || !info.neck) return;
  auto* att = skel->make_child<eng::BoneAttachment3D>();
  att->set_name("Ek_Gogus");
  att->set_bone_name("mixamorig_Spine2");
  auto* holder = att->make_child<eng::Node3D>("Tutucu");
  holder->set_transform(*info.chest_bind);
  const eng::Vec3 C = *info.neck + eng::Vec3(0, -0.045f, 0.06f);
  const float rx = 0.08f, rz = 0.085f;
  std::vector<eng::Vec3> loop;
  for (int i = 0; i < 48; ++i) {
    // The angle starts at the front, so loop[0] is the lowest front point and the place for
    // pendants. Squaring `front` makes only the front half sag: at a = 0 the loop is 0.065 lower
    // and 0.115 forward of C, while the back half stays level.
    const float a = 2 * kPi * static_cast<float>(i) / 48, front = std::max(0.0f, std::cos(a));
    loop.push_back(C + eng::Vec3(rx * std::sin(a), -0.065f * front * front, rz * std::cos(a) + 0.03f * front * front));
  }
  if (id == "zincir") {
    auto gold = _mat("altin", hex("#e2b84f"), 0.2f, 1.0f);
    auto link = eng::torus_mesh(0.0026f, 0.0046f, 10, 5);
    for (int i = 0; i < 96; ++i) {
      const float f = static_cast<float>(i) / 96;
      // With 96 links on 48 points, links sit on a loop point or halfway between two. The step of
      // 0.003 is 0.144 of a segment, so both samples lie on the same segment and T is exactly its
      // direction.
      const eng::Vec3 P = _curve_at(loop, f), T = norm(_curve_at(loop, f + 0.003f) - P);
      const eng::Vec3 side = norm(glm::cross(kUp, T), eng::Vec3(1, 0, 0));
      _add(holder, link, gold, at(P, eng::Basis(side, T, glm::cross(side, T))));
    }
    _add(holder, eng::cylinder_mesh(0.015f, 0.015f, 0.004f, 20), gold,
         at(loop[0] + eng::Vec3(0, -0.02f, 0.004f), rot(eng::Vec3(1, 0, 0), kPi / 2)));
  } else if (id == "inci") {
    auto pearl = _mat("inci", hex("#f4efe6"), 0.18f, 0.15f);
    auto bead = sphere(0.0055f, 10, 5);
    for (int i = 0; i < 44; ++i) _add(holder, bead, pearl, at(_curve_at(loop, static_cast<float>(i) / 44)));
  } else if (id == "kunye") {
    auto steel = _mat("celik", hex("#c9ccd1"), 0.3f, 1.0f);
    _add(holder, _tube_mesh({loop}, 0.0012f, 4, true), steel);
    // The second tag is shifted sideways, lowered by 0.005, moved 0.002 forward and turned the
    // other way, so both can be seen and their faces do not coincide.
    for (int k = 0; k < 2; ++k)
      _add(holder, box(eng::Vec3(0.022f, 0.034f, 0.0018f)), steel,
           at(loop[0] + eng::Vec3(0.006f * k - 0.003f, -0.022f - 0.005f * k, 0.004f + 0.002f * k),
              rot(kUp, 0.3f * k - 0.15f)));
  } else if (id == "kulaklik_boyun") {
    auto dark = _mat("kulaklik", hex("#16171b"), 0.4f, 0.2f);
    std::vector<eng::Vec3> band;
    for (int i = 0; i <= 24; ++i) {
      // From pi/2 to 3 pi/2 the cosine is not positive, so the band covers only the back half of
      // the neck and leaves the front open.
      const float a = kPi / 2 + kPi * static_cast<float>(i) / 24;
      band.push_back(C + eng::Vec3((rx + 0.02f) * std::sin(a), 0.02f, (rz + 0.02f) * std::cos(a)));
    }
    _add(holder, _tube_mesh({band}, 0.006f, 6), dark);
    for (float s : {-1.0f, 1.0f}) {
      const eng::Basis B = rot(kUp, 0.75f * s) * rot(eng::Vec3(1, 0, 0), kPi / 2 - 0.5f);
      const eng::Vec3 P = C + eng::Vec3(s * (rx + 0.02f), 0, 0.035f);
      _add(holder, eng::cylinder_mesh(0.038f, 0.034f, 0.024f, 20), dark, at(P, B));
      // The pad is moved along the cup's own y axis by half of its 0.024 thickness, which puts it
      // on one face of the cup.
      _add(holder, eng::torus_mesh(0.02f, 0.034f, 20, 6), _mat("kulaklik_ped", hex("#d0263a"), 0.5f), at(P - 0.012f * B[1], B));
    }
  }
}

// Measures the arm in a thin slice across x at `c`, which relies on the arms lying along x in the
// rest pose. The median distance is used so that a few stray vertices do not change the size.
float Aksesuar::_wrist_radius(eng::Skeleton3D* skel, const eng::Vec3& c) {
  // The arms live in "Arms" meshes on some skeletons and inside the body mesh on others.
  auto measure = [&](bool arms) {
    std::vector<float> d;
    for (eng::Node* n : skel->get_children()) {
      auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
      if (!mi || !mi->get_mesh()) continue;
      const std::string& name = mi->get_name();
      if (arms ? name.find("Arms") == std::string::npos : !ends_with(name, "_Body")) continue;
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s)
        for (const eng::Vec3& v : mi->get_mesh()->surface_get_arrays(s).positions) {
          if (std::fabs(v.x - c.x) >= 0.006f) continue;
          const float dd = std::hypot(v.y - c.y, v.z - c.z);
          // Vertices farther away than this belong to something other than the wrist.
          if (dd < 0.06f) d.push_back(dd);
        }
    }
    return d;
  };
  if (!skel) return 0.03f;
  bool has_arms = false;
  for (eng::Node* n : skel->get_children())
    if (dynamic_cast<eng::MeshInstance3D*>(n) && n->get_name().find("Arms") != std::string::npos) has_arms = true;
  // Only one kind of mesh is measured. If an "Arms" mesh exists but has no vertex in the slice,
  // the default of 0.03 applies and the body mesh is not tried.
  std::vector<float> d = measure(has_arms);
  if (d.empty()) return 0.03f;
  std::sort(d.begin(), d.end());
  // The 12 percent adds room around the skin, and the clamp keeps odd meshes from giving absurd
  // bands: a median of 0.027 gives about 0.030, while 0.04 is cut to 0.038.
  return std::clamp(d[d.size() / 2] * 1.12f, 0.022f, 0.038f);
}

void Aksesuar::_wrist_item(eng::Skeleton3D* skel, const std::string& id) {
  const std::string bone = id == "saat" ? "mixamorig_LeftHand" : "mixamorig_RightHand";
  eng::Node3D* holder = _holder(skel, bone);
  if (!holder) return;
  const eng::Vec3 W = _obind(skel, bone)->affine_inverse().origin;
  // The sign of the joint's x tells which arm this is, so the offsets multiplied by `s` run
  // outwards along either arm, towards the hand.
  const float s = W.x < 0 ? -1.0f : 1.0f;
  const eng::Vec3 c = W + eng::Vec3(0.012f * s, 0, 0);
  const float r = _wrist_radius(skel, c);
  // Turns the torus axis from y to x, along the arm. A scale multiplied on the right acts before
  // this turn, so its y factor widens the band along the arm.
  const eng::Basis A = rot(eng::Vec3(0, 0, -1), kPi / 2);
  auto steel = _mat("celik", hex("#c9ccd1"), 0.3f, 1.0f);
  if (id == "saat") {
    _add(holder, eng::torus_mesh(r + 0.001f, r + 0.007f, 28, 6), _mat("saat_kayis", hex("#2a2420"), 0.7f),
         at(c, A * scl(eng::Vec3(1, 2.2f, 1))));
    // The parts are stacked by height above the wrist: the case ends at r + 0.0095, the dial at r
    // + 0.0108, and the hands are centred at r + 0.0112. A change to one thickness means moving
    // everything above it.
    _add(holder, eng::cylinder_mesh(0.018f, 0.017f, 0.007f, 20), steel, at(c + eng::Vec3(0, r + 0.006f, 0)));
    _add(holder, eng::cylinder_mesh(0.0145f, 0.0145f, 0.002f, 20), _mat("kadran", hex("#10161f"), 0.15f),
         at(c + eng::Vec3(0, r + 0.0098f, 0)));
    const eng::Vec3 D = c + eng::Vec3(0, r + 0.0112f, 0);
    for (int k = 0; k < 2; ++k) {
      const float len = 0.011f - 0.003f * k;
      const eng::Basis b = rot(kUp, 0.9f + 2.0f * k);
      // The box is pushed back by half its length along its own z, so each hand turns about the
      // dial's centre instead of its own middle.
      _add(holder, box(eng::Vec3(0.0016f, 0.001f, len)), _mat("ibre", hex("#e8e4d8"), 0.4f),
           at(D + b * eng::Vec3(0, 0, -len / 2), b));
    }
  } else {
    _add(holder, eng::torus_mesh(r + 0.001f, r + 0.006f, 24, 5), steel, at(c, A * scl(eng::Vec3(1, 1.6f, 1))));
    const eng::Vec3 L = c + eng::Vec3(0, r + 0.007f, 0);
    _add(holder, box(eng::Vec3(0.02f, 0.012f, 0.016f)), steel, at(L));
    auto link = eng::torus_mesh(0.0035f, 0.0062f, 12, 5);
    eng::Vec3 p = L + eng::Vec3(0.016f * s, 0.004f, 0);
    // The links step outwards and slightly up from the lock, towards the open second ring.
    for (int i = 0; i < 3; ++i, p += eng::Vec3(0.0105f * s, 0.003f, 0))
      _add(holder, link, steel, at(p, rot(eng::Vec3(0, 0, 1), kPi / 2)));
    _add(holder, eng::torus_mesh(0.028f, 0.034f, 24, 5), steel,
         at(L + eng::Vec3(0.0785f * s, 0.025f, 0), rot(eng::Vec3(1, 0, 0), kPi / 2) * scl(eng::Vec3(1, 1, 1.3f))));
  }
}

void Aksesuar::_back_item(eng::Skeleton3D* skel, const std::string& id) {
  eng::Node3D* holder = _holder(skel, "mixamorig_Spine2");
  if (!holder) return;
  const std::vector<eng::Vec3> V = _cloth_verts(skel);
  const eng::Vec3 K = _obind(skel, "mixamorig_Spine2")->affine_inverse().origin;
  const auto neck = _obind(skel, "mixamorig_Neck");
  // Without a neck bind the neck is assumed to be 0.2 above the spine joint.
  const eng::Vec3 E = neck ? neck->affine_inverse().origin : K + eng::Vec3(0, 0.2f, 0);
  const float y0 = K.y - 0.05f;
  // The rearmost cloth point in the middle of the back. It positions the pack or guitar and is the
  // fallback for the later back samples, so it is measured first.
  const float back_z = _surface_z(V, 0, y0, 0.05f, false, K.z - 0.13f);
  const float sh = E.y - 0.035f;
  auto strap = _mat("canta_kayis", hex("#1f2226"), 0.75f);
  if (id == "canta") {
    auto pack = _mat("canta", hex("#3d5a3a"), 0.9f);
    // The pack is 0.12 deep and its centre is 0.065 behind the back, which leaves a gap of 0.005.
    const eng::Vec3 P(0, y0 - 0.02f, back_z - 0.065f);
    _add(holder, box(eng::Vec3(0.28f, 0.36f, 0.12f)), pack, at(P));
    // The lid: a half-ellipsoid standing on the pack's top.
    {
      eng::SphereMesh half;
      half.set_radius(1);
      half.set_height(2);
      half.set_radial_segments(16);
      half.set_rings(12);
      half.set_is_hemisphere(true);
      eng::SurfaceTool st;
      st.append_from(half.get_arrays(), eng::Transform3D(rot(eng::Vec3(1, 0, 0), kPi), eng::Vec3(0)));
      // The unit dome is scaled to half the pack's width and half its depth, so its rim matches
      // the top edge of the box.
      _add(holder, st.commit(), pack, at(P + eng::Vec3(0, 0.18f, 0), scl(eng::Vec3(0.14f, 0.05f, 0.06f))));
    }
    _add(holder, box(eng::Vec3(0.2f, 0.14f, 0.05f)), _mat("canta_koyu", hex("#2b3f29"), 0.9f),
         at(P + eng::Vec3(0, -0.08f, -0.082f)));
    _add(holder, box(eng::Vec3(0.21f, 0.05f, 0.056f)), pack,
         at(P + eng::Vec3(0, -0.02f, -0.084f), rot(eng::Vec3(1, 0, 0), -0.15f)));
    std::vector<eng::Vec3> handle;
    for (int i = 0; i <= 8; ++i) {
      const float a = kPi * static_cast<float>(i) / 8;
      handle.push_back(P + eng::Vec3(0.04f * std::cos(a), 0.2f + 0.03f * std::sin(a), 0.01f));
    }
    _add(holder, _tube_mesh({handle}, 0.006f, 5), strap);
    for (float s : {-1.0f, 1.0f}) {
      const float x = 0.085f * s;
      // The clothing is sampled at each strap's own x, because its front and back depths vary
      // across the chest. Each sample falls back to an estimate from the joints or from an earlier
      // sample.
      const float fz = _surface_z(V, x, sh - 0.12f, 0.035f, true, K.z + 0.1f);
      const float bz = _surface_z(V, x, sh - 0.02f, 0.03f, false, back_z);
      const float tz = _surface_z(V, x, sh, 0.04f, true, K.z);
      const float ty = _top_y(V, x, (bz + fz) / 2);
      // Runs from behind the pack over the shoulder and down the chest to the side. The points are
      // kept about 0.01 off the measured cloth so the strap does not cut into it, and they have to
      // stay in walking order, since _ribbon takes its direction from neighbouring points.
      const std::vector<eng::Vec3> path = {
          {x, P.y + 0.15f, back_z - 0.01f},
          {x, sh - 0.03f, bz - 0.012f},
          {x, ty + 0.01f, (bz + tz) / 2},
          {x, sh - 0.05f, fz + 0.012f},
          {x, sh - 0.14f, _surface_z(V, x, sh - 0.14f, 0.035f, true, fz) + 0.012f},
          {0.15f * s, sh - 0.25f, _surface_z(V, 0.15f * s, sh - 0.25f, 0.035f, true, fz - 0.03f) + 0.008f},
      };
      _add(holder, _ribbon(_smooth(path, 4), 0.034f, K.z), strap);
    }
  } else if (id == "gitar") {
    auto* g = holder->make_child<eng::Node3D>("Gitar");
    // The guitar is modelled upright with its neck along +y, then tilted about 35 degrees, which
    // swings the neck towards -x. The point 0.3 up the neck lands at x = 0.06 - 0.3 * sin(0.62),
    // about -0.11, near the shoulder that carries the strap.
    const eng::Transform3D G(rot(eng::Vec3(0, 0, 1), 0.62f), eng::Vec3(0.06f, y0 - 0.16f, back_z - 0.05f));
    g->set_transform(G);
    auto wood = _mat("gitar", hex("#b0702e"), 0.45f), dark = _mat("gitar_koyu", hex("#3a2414"), 0.55f);
    auto disc = [&](float r, float t, const eng::Vec3& p, const MaterialPtr& m) {
      // A unit cylinder is scaled to radius r and thickness t before it is turned to face along z,
      // so t ends up as the depth.
      _add(g, eng::cylinder_mesh(1, 1, 1, 28), m, at(p, rot(eng::Vec3(1, 0, 0), kPi / 2) * scl(eng::Vec3(r, t, r))));
    };
    disc(0.16f, 0.075f, eng::Vec3(0, -0.1f, 0), wood);
    disc(0.125f, 0.075f, eng::Vec3(0, 0.05f, 0), wood);
    // Slightly thicker than the body discs, 0.077 against 0.075, so the dark hole shows 0.001
    // proud of each face.
    disc(0.038f, 0.077f, eng::Vec3(0, -0.02f, 0), dark);
    _add(g, box(eng::Vec3(0.045f, 0.4f, 0.028f)), dark, at(eng::Vec3(0, 0.36f, 0)));
    _add(g, box(eng::Vec3(0.062f, 0.11f, 0.022f)), dark, at(eng::Vec3(0, 0.6f, -0.01f), rot(eng::Vec3(1, 0, 0), 0.25f)));
    _add(g, box(eng::Vec3(0.07f, 0.012f, 0.01f)), dark, at(eng::Vec3(0, -0.15f, -0.042f)));
    const float fz = _surface_z(V, 0, K.y - 0.02f, 0.05f, true, K.z + 0.1f);
    const float xs = -0.09f;
    const float sbz = _surface_z(V, xs, sh - 0.02f, 0.03f, false, back_z);
    const float stz = _surface_z(V, xs, sh, 0.04f, true, K.z);
    // A strap in the holder's space, so its two ends, which lie on the tilted guitar, go through
    // G. In between it passes the +x side, crosses the chest and goes over the shoulder at xs.
    const std::vector<eng::Vec3> path = {
        G.xform(eng::Vec3(0, -0.28f, 0)),
        {0.2f, y0 - 0.2f, (back_z + fz) / 2},
        {0.13f, y0 - 0.16f, _surface_z(V, 0.13f, y0 - 0.16f, 0.04f, true, fz) + 0.012f},
        {0, K.y - 0.02f, fz + 0.014f},
        {xs, sh - 0.06f, _surface_z(V, xs, sh - 0.06f, 0.035f, true, fz) + 0.012f},
        {xs, _top_y(V, xs, (sbz + stz) / 2) + 0.01f, (sbz + stz) / 2},
        {xs, sh - 0.03f, sbz - 0.015f},
        G.xform(eng::Vec3(0, 0.3f, -0.02f)),
    };
    _add(holder, _ribbon(_smooth(path, 4), 0.03f, K.z), strap);
  }
}

void Aksesuar::_keys(eng::Skeleton3D* skel) {
  eng::Node3D* holder = _holder(skel, "mixamorig_Hips");
  if (!holder) return;
  const eng::Vec3 H = _obind(skel, "mixamorig_Hips")->affine_inverse().origin;
  const std::vector<eng::Vec3> V = _cloth_verts(skel);
  const float x = -0.105f, y = H.y + 0.06f;
  // The clip is placed 0.006 in front of the foremost cloth near the hip; with no cloth there, the
  // guess is 0.1 in front of the joint.
  const float z = _surface_z(V, x, y, 0.025f, true, H.z + 0.1f) + 0.006f;
  const eng::Basis F = rot(eng::Vec3(1, 0, 0), kPi / 2);
  auto steel = _mat("celik", hex("#c9ccd1"), 0.3f, 1.0f), brass = _mat("pirinc", hex("#c9a24a"), 0.3f, 0.9f);
  _add(holder, box(eng::Vec3(0.014f, 0.04f, 0.006f)), steel, at(eng::Vec3(x, y + 0.004f, z)));
  const eng::Vec3 R(x, y - 0.03f, z + 0.004f);
  _add(holder, eng::torus_mesh(0.016f, 0.02f, 20, 5), steel, at(R, F));
  for (int k = 0; k < 3; ++k) {
    auto* key = holder->make_child<eng::Node3D>();
    // Each key's origin is at the inner bottom edge of the ring, so the -0.35, 0 and 0.35 rad
    // turns fan the keys out from where they hang. The 0.002 steps in z keep their faces apart.
    key->set_transform(at(R + eng::Vec3(0, -0.016f, 0.002f + 0.002f * k),
                          rot(eng::Vec3(0, 0, 1), static_cast<float>(k - 1) * 0.35f)));
    const MaterialPtr& m = k == 1 ? steel : brass;
    _add(key, eng::torus_mesh(0.005f, 0.0095f, 12, 4), m, at(eng::Vec3(0, -0.01f, 0), F));
    _add(key, box(eng::Vec3(0.006f, 0.045f, 0.003f)), m, at(eng::Vec3(0, -0.042f, 0)));
    for (int t = 0; t < 2; ++t)
      _add(key, box(eng::Vec3(0.008f, 0.006f, 0.003f)), m, at(eng::Vec3(0.006f, -0.05f - 0.01f * t, 0)));
  }
}
