// Hair and beard models: the eight ready hair meshes of the reference head (OBJ, each with its
// strand picture), the scalp caps authored on the base bodies and the full-beard shell (glTF).
//
// The ready meshes live in the reference head's own space: facing +z, metres, the head inside
// the box kRefMin..kRefMax. The game scales that box onto each character's head, so the meshes
// only need to sit right on it. The caps and the beard are authored in the model space of their
// base body (the same space as that body's model file) and carried onto other heads by the game.
#include <cstdio>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/body.h"

namespace assetgen {

namespace {

// The reference head box and the skull inside it (an ellipsoid reaching the box's top, back
// and sides; the face and chin fill the rest of the box).
const Vec3 kRefMin(-0.088f, 0.648f, -0.039f), kRefMax(0.08f, 0.849f, 0.153f);
const Vec3 kSkullCentre(-0.004f, 0.764f, 0.053f), kSkullRadii(0.084f, 0.085f, 0.092f);

// Piecewise-linear table over |theta| (0 at the face, pi at the back of the head).
float by_angle(const std::vector<std::pair<float, float>>& rows, float th) {
  float a = std::abs(th);
  if (a <= rows.front().first) return rows.front().second;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (a <= rows[i].first)
      return lerpf(rows[i - 1].second, rows[i].second, (a - rows[i - 1].first) / (rows[i].first - rows[i - 1].first));
  return rows.back().second;
}

// A rectangular grid of points (rows along the strands, columns around the head) made into
// triangles facing away from the vertical axis through `centre`. Degenerate triangles (where
// a column has no length, or at the crown's pole) are left out.
Surface grid_surface(int rows, int cols, const std::function<Vec3(int, int)>& point, Vec3 centre, float u_span = 1.0f) {
  Surface s;
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k <= cols; ++k) {
      s.pos.push_back(point(i, k));
      s.uv.push_back(Vec2(u_span * float(k) / cols, float(i) / (rows - 1)));
    }
  auto at = [&](int i, int k) { return static_cast<std::uint32_t>(i * (cols + 1) + k); };
  double score = 0;
  std::vector<std::uint32_t> idx;
  for (int i = 0; i + 1 < rows; ++i)
    for (int k = 0; k < cols; ++k)
      for (auto tri : {std::array<std::uint32_t, 3>{at(i, k), at(i, k + 1), at(i + 1, k + 1)},
                       std::array<std::uint32_t, 3>{at(i, k), at(i + 1, k + 1), at(i + 1, k)}}) {
        const Vec3 &a = s.pos[tri[0]], &b = s.pos[tri[1]], &c = s.pos[tri[2]];
        Vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-9f) continue;
        Vec3 m = (a + b + c) / 3.0f;
        score += glm::dot(n, m - Vec3(centre.x, m.y, centre.z));
        idx.insert(idx.end(), tri.begin(), tri.end());
      }
  if (score < 0)
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) std::swap(idx[t + 1], idx[t + 2]);
  s.idx = std::move(idx);
  compute_normals(s);
  return s;
}

// A hair sheet over an ellipsoidal skull: each column runs from the crown over the skull down
// to its lower edge (a polar angle, 0 at the crown), then hangs for a length, spreading out a
// little. `lift` is the sheet's height above the skull as a fraction of the radii.
struct Sheet {
  Vec3 centre, radii;
  std::function<float(float)> edge;                // theta -> polar angle where the skull part ends
  std::function<float(float)> hang;                // theta -> hanging length (metres)
  std::function<float(float, float)> lift;         // (theta, polar angle) -> lift
  float spread = 0.12f;                            // outward drift per metre of hanging length
};

Surface sheet_surface(const Ctx& ctx, const Sheet& sh) {
  const int cols = ctx.low ? 24 : 72, cap_rows = ctx.low ? 8 : 24, hang_rows = ctx.low ? 6 : 20;
  const bool hangs = [&] {
    for (int k = 0; k <= cols; ++k)
      if (sh.hang(-kPi + 2 * kPi * k / cols) > 0) return true;
    return false;
  }();
  const int rows = cap_rows + 1 + (hangs ? hang_rows : 0);
  auto skull = [&](float th, float phi) {
    Vec3 d(std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th));
    return sh.centre + d * sh.radii * (1.0f + sh.lift(th, phi));
  };
  return grid_surface(rows, cols, [&](int i, int k) {
    float th = -kPi + 2 * kPi * k / cols;
    float e = sh.edge(th);
    if (i <= cap_rows) return skull(th, e * float(i) / cap_rows);
    Vec3 p0 = skull(th, e);
    float t = float(i - cap_rows) / hang_rows, len = sh.hang(th) * t;
    Vec3 out(std::sin(th), 0, std::cos(th));
    Vec3 p = p0 + Vec3(0, -len, 0) + out * (sh.spread * len);
    // Never inside the skull: push out along the horizontal to the lifted ellipsoid.
    Vec3 q = (p - sh.centre) / (sh.radii * 1.04f);
    float r2 = q.x * q.x + q.z * q.z, need = 1.0f - q.y * q.y;
    if (need > 0 && r2 < need && r2 > 1e-8f) {
      float f = std::sqrt(need / r2);
      p.x = sh.centre.x + (p.x - sh.centre.x) * f;
      p.z = sh.centre.z + (p.z - sh.centre.z) * f;
    }
    return p;
  }, sh.centre);
}

// A tapered tube along a path (ponytails), open at both ends.
Surface tube(const Ctx& ctx, const std::vector<Vec3>& path, float r0, float r1, float v0, float v1) {
  const int sides = ctx.low ? 6 : 12;
  const int n = static_cast<int>(path.size());
  return grid_surface(n, sides, [&](int i, int k) {
    Vec3 t = glm::normalize(path[std::min(n - 1, i + 1)] - path[std::max(0, i - 1)]);
    Vec3 a = glm::normalize(glm::cross(t, std::abs(t.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1)));
    Vec3 b = glm::cross(t, a);
    float f = float(i) / (n - 1), r = lerpf(r0, r1, f) * (1.0f - 0.4f * f * f);
    float ang = 2 * kPi * k / sides;
    return path[i] + (a * std::cos(ang) + b * std::sin(ang)) * r;
  }, Vec3(0), 1.0f);
}

// Tubes are oriented by their own axis, not the head's: fix the winding per triangle from the
// local centre line (the average of the ring a vertex belongs to).
Surface oriented_tube(const Ctx& ctx, const std::vector<Vec3>& path, float r0, float r1) {
  Surface s = tube(ctx, path, r0, r1, 0, 1);
  const int sides = ctx.low ? 6 : 12;
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    const Vec3 &a = s.pos[s.idx[t]], &b = s.pos[s.idx[t + 1]], &c = s.pos[s.idx[t + 2]];
    int ring = static_cast<int>(s.idx[t] / (sides + 1));
    Vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, (a + b + c) / 3.0f - path[ring]) < 0) std::swap(s.idx[t + 1], s.idx[t + 2]);
  }
  compute_normals(s);
  return s;
}

// An ellipsoidal lump (buns), outward-facing.
Surface lump(const Ctx& ctx, Vec3 c, Vec3 r) {
  const int rows = ctx.low ? 8 : 16, cols = ctx.low ? 12 : 24;
  Surface s;
  for (int i = 0; i <= rows; ++i)
    for (int k = 0; k <= cols; ++k) {
      float phi = kPi * i / rows, a = 2 * kPi * k / cols;
      s.pos.push_back(c + Vec3(std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a)) * r);
      s.uv.push_back(Vec2(float(k) / cols, float(i) / rows));
    }
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      auto at = [&](int q, int w) { return static_cast<std::uint32_t>(q * (cols + 1) + w); };
      for (auto tri : {std::array<std::uint32_t, 3>{at(i, k), at(i + 1, k + 1), at(i, k + 1)},
                       std::array<std::uint32_t, 3>{at(i, k), at(i + 1, k), at(i + 1, k + 1)}}) {
        const Vec3 &a = s.pos[tri[0]], &b = s.pos[tri[1]], &d = s.pos[tri[2]];
        Vec3 n = glm::cross(b - a, d - a);
        if (glm::length(n) < 1e-10f) continue;
        if (glm::dot(n, (a + b + d) / 3.0f - c) < 0) std::swap(tri[1], tri[2]);
        s.idx.insert(s.idx.end(), tri.begin(), tri.end());
      }
    }
  compute_normals(s);
  return s;
}

// The strand picture of a ready hair mesh: strands run down the texture (v from root to tip),
// alpha is their coverage, thinning toward the tips.
Image strand_picture(const Ctx& ctx, std::uint32_t seed, Color tone, float curl) {
  const int n = ctx.tex(512);
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float uu = u + curl * 0.02f * std::sin(v * 40.0f + 6.0f * noise2(u * 8, 0.5f, seed));
      float strand = noise2(uu * 160, v * 2, seed) * 0.6f + noise2(uu * 390, v * 4, seed + 1) * 0.4f;
      float len = 0.82f + 0.16f * hash2(static_cast<int>(uu * 160), 0, seed + 2);  // where this strand ends
      float tip = 1.0f - smooth(len - 0.12f, len, v);
      // Never quite zero: the lossless writer may blacken fully clear texels, which filtering
      // would then smear into dark fringes along the tips.
      float a = clampf((0.55f + 0.9f * strand) * (0.35f + 0.65f * tip) * (v < len ? 1.0f : 0.0f), 1.0f / 255, 1);
      float g = 0.7f + 0.5f * strand;
      img.set_pixel(x, y, Color(clampf(tone.r * g, 0, 1), clampf(tone.g * g, 0, 1), clampf(tone.b * g, 0, 1), a));
    }
  return img;
}

MaterialDesc hair_material(const std::string& name, const std::string& tex) {
  MaterialDesc m;
  m.name = name;
  m.base = Color(1, 1, 1, 1);
  m.texture = tex;
  m.roughness = 0.6f;
  m.double_sided = true;
  return m;
}

// --- the ready hair meshes -----------------------------------------------------------------------

// The hairline of the reference head (polar angle at which the skull part ends): over the
// forehead, at the temples, above the ears and at the nape.
float hairline(float th, float front, float ears, float nape) {
  return by_angle({{0.0f, front}, {0.8f, front + 0.08f}, {1.2f, ears - 0.05f}, {1.75f, ears}, {2.3f, nape - 0.1f}, {kPi, nape}}, th);
}

struct RealStyle {
  const char* file;
  std::uint32_t seed;
  Color tone;
  float curl;
};

Sheet ref_sheet(std::function<float(float)> edge, std::function<float(float)> hang, float lift) {
  Sheet sh;
  sh.centre = kSkullCentre;
  sh.radii = kSkullRadii;
  sh.edge = std::move(edge);
  sh.hang = std::move(hang);
  sh.lift = [lift](float, float) { return lift; };
  return sh;
}

Surface real_style_mesh(const Ctx& ctx, const std::string& file) {
  auto none = [](float) { return 0.0f; };
  if (file == "short02") {  // plain short cut
    return sheet_surface(ctx, ref_sheet([](float th) { return hairline(th, 0.95f, 1.42f, 2.15f); }, none, 0.07f));
  }
  if (file == "short04") {  // soldier's cut, close to the skull
    return sheet_surface(ctx, ref_sheet([](float th) { return hairline(th, 0.9f, 1.38f, 2.1f); }, none, 0.035f));
  }
  if (file == "short01") {  // wavy: the sheet rises and falls in ridges
    Sheet sh = ref_sheet([](float th) { return hairline(th, 1.0f, 1.5f, 2.2f); }, none, 0);
    sh.lift = [](float th, float phi) { return 0.08f + 0.025f * std::sin(th * 9.0f + phi * 7.0f) * std::sin(phi * 3.0f); };
    return sheet_surface(ctx, sh);
  }
  if (file == "short03") {  // side-swept fringe: lower on the right of the forehead
    Sheet sh = ref_sheet([](float th) { return hairline(th, 1.0f, 1.45f, 2.15f) + (th < 0 ? 0.25f * smooth(0.0f, 0.5f, -th) * (1 - smooth(0.8f, 1.3f, -th)) : 0.0f); },
                         none, 0.08f);
    sh.lift = [](float th, float phi) { return 0.075f + 0.03f * smooth(0.4f, 1.2f, phi) * (1 - smooth(0.0f, 1.2f, std::abs(th))); };
    return sheet_surface(ctx, sh);
  }
  if (file == "bob02") {  // chin-length bob with a fringe
    Sheet sh = ref_sheet([](float th) { return hairline(th, 1.28f, 1.55f, 1.8f); },
                         [](float th) { return 0.085f * smooth(0.9f, 1.3f, std::abs(th)); }, 0.1f);
    sh.spread = 0.25f;
    return sheet_surface(ctx, sh);
  }
  if (file == "long01") {  // long, past the shoulders
    Sheet sh = ref_sheet([](float th) { return hairline(th, 1.05f, 1.55f, 1.75f); },
                         [](float th) { return 0.24f * smooth(0.85f, 1.35f, std::abs(th)); }, 0.08f);
    return sheet_surface(ctx, sh);
  }
  if (file == "afro01") {  // a big round crown of curls
    Sheet sh = ref_sheet([](float th) { return hairline(th, 1.0f, 1.6f, 2.2f); }, none, 0);
    sh.lift = [](float th, float phi) {
      return 0.32f * std::sin(std::min(phi * 1.3f, kPi * 0.5f)) + 0.08f + 0.03f * noise2(th * 5, phi * 6, 77);
    };
    return sheet_surface(ctx, sh);
  }
  // ponytail01: a close cap pulled back into a tail at the back of the head.
  Surface s = sheet_surface(ctx, ref_sheet([](float th) { return hairline(th, 0.95f, 1.45f, 2.05f); }, none, 0.05f));
  const Vec3 knot = kSkullCentre + Vec3(0, 0.02f, -kSkullRadii.z * 1.05f);
  std::vector<Vec3> path;
  const int n = ctx.low ? 6 : 14;
  for (int i = 0; i < n; ++i) {
    float t = float(i) / (n - 1);
    path.push_back(knot + Vec3(0, -0.2f * t * t - 0.03f * t, -0.035f * std::sin(kPi * t * 0.8f) - 0.005f));
  }
  s.append(oriented_tube(ctx, path, 0.024f, 0.016f));
  return s;
}

bool write_real_styles(Ctx& ctx) {
  const RealStyle styles[] = {
      {"short02", 51, Color(0.36f, 0.24f, 0.15f, 1), 0.0f}, {"short04", 52, Color(0.3f, 0.22f, 0.16f, 1), 0.0f},
      {"long01", 53, Color(0.55f, 0.38f, 0.22f, 1), 0.2f},  {"ponytail01", 54, Color(0.42f, 0.28f, 0.16f, 1), 0.1f},
      {"afro01", 55, Color(0.2f, 0.14f, 0.1f, 1), 1.0f},    {"short01", 56, Color(0.4f, 0.3f, 0.2f, 1), 0.7f},
      {"short03", 57, Color(0.33f, 0.23f, 0.15f, 1), 0.1f}, {"bob02", 58, Color(0.5f, 0.33f, 0.2f, 1), 0.1f},
  };
  bool ok = true;
  for (const auto& st : styles) {
    SceneDesc sd;
    sd.root_name = st.file;
    MeshNode node;
    node.name = st.file;
    node.surfaces.push_back(real_style_mesh(ctx, st.file));
    node.surfaces.back().material = std::string("MI_") + st.file;
    sd.meshes.push_back(std::move(node));
    sd.materials.push_back(hair_material(std::string("MI_") + st.file, std::string(st.file) + ".webp"));
    ok &= export_scene(sd, ctx.path(std::string("sac/") + st.file + ".obj"), "obj");
    ok &= write_webp(ctx, std::string("sac/") + st.file + ".webp", strand_picture(ctx, st.seed, st.tone, st.curl));
  }
  return ok;
}

// --- scalp caps and the beard on the base bodies -----------------------------------------------

// A cap over the body's scalp; keep(theta, y) picks the covered part (theta 0 toward the face).
Surface cap(const BodyBuilder& bb, float grow, const std::function<bool(float, float)>& keep) {
  const BodyDef& d = bb.def();
  return bb.head_shell(grow, d.neck.y, keep, UvRect{}, false);
}

// The scalp's hairline on a base body: above the forehead at the front, above the ears at the
// sides, at the nape behind.
std::function<bool(float, float)> scalp(const BodyDef& d, float front_up, float nape_down) {
  const float k = (d.crown_y - d.head.y) / 0.23f;
  return [=, &d](float th, float y) {
    float line = by_angle({{0.0f, d.eye.y + front_up * k}, {0.9f, d.eye.y + (front_up - 0.005f) * k}, {1.3f, d.eye.y + 0.02f * k},
                           {1.8f, d.eye.y + 0.015f * k}, {2.4f, d.head.y + (0.01f - nape_down) * k}, {kPi, d.head.y - nape_down * k}},
                          th);
    return y > line;
  };
}

// Drops the vertices no triangle uses (shells cut from a whole head keep them otherwise).
Surface compact(const Surface& s) {
  Surface o;
  o.material = s.material;
  std::vector<std::int64_t> remap(s.pos.size(), -1);
  for (std::uint32_t i : s.idx) {
    if (remap[i] < 0) {
      remap[i] = static_cast<std::int64_t>(o.pos.size());
      o.pos.push_back(s.pos[i]);
      if (!s.nrm.empty()) o.nrm.push_back(s.nrm[i]);
      if (!s.uv.empty()) o.uv.push_back(s.uv[i]);
      if (!s.col.empty()) o.col.push_back(s.col[i]);
    }
    o.idx.push_back(static_cast<std::uint32_t>(remap[i]));
  }
  return o;
}

MeshNode rigid(const std::string& name, Surface s, const std::string& material) {
  MeshNode n;
  n.name = name;
  s = compact(s);
  s.material = material;
  n.surfaces.push_back(std::move(s));
  return n;
}

bool write_cap(Ctx& ctx, const std::string& file, const BodyDef& def, const std::string& tex_set,
               const std::function<Surface(const BodyBuilder&)>& build) {
  Rig rig = make_rig(def);
  BodyBuilder bb(def, rig, ctx);
  SceneDesc sd;
  sd.root_name = file;
  MaterialDesc m = hair_material("MI_" + file, tex_set + "_BaseColor.png");
  m.roughness = 0.5f;
  sd.materials.push_back(m);
  sd.meshes.push_back(rigid(file, build(bb), m.name));
  return export_scene(sd, ctx.path("govde/sac/" + file + ".gltf"), "gltf2");
}

// Long hair hanging from the sides and back of a cap, down past the shoulders.
Surface curtain(const Ctx& ctx, const BodyBuilder& bb, float grow, float bottom_y) {
  const BodyDef& d = bb.def();
  const int cols = ctx.low ? 24 : 72, rows = ctx.low ? 8 : 24;
  const float top_y = d.eye.y + 0.035f;
  return grid_surface(rows, cols, [&](int i, int k) {
    float th = -kPi + 2 * kPi * k / cols;
    float open = smooth(0.75f, 1.25f, std::abs(th));  // no curtain over the face
    float t = float(i) / (rows - 1);
    Vec3 top = bb.head_point(top_y, th, false);
    Vec3 out = glm::normalize(Vec3(top.x, 0, top.z + 0.01f));
    top += out * grow;
    float len = (top_y - bottom_y) * open * t;
    Vec3 p = top + Vec3(0, -len, 0) + out * (0.12f * len);
    // Keep clear of the neck and shoulders below the head.
    float clear = d.neck_r + 0.05f;
    Vec3 h(p.x, 0, p.z + 0.01f);
    float r = glm::length(h);
    if (p.y < d.chin_y && r < clear && r > 1e-6f) p = Vec3(h.x / r * clear, p.y, h.z / r * clear - 0.01f);
    return p;
  }, Vec3(0, 0, -0.01f));
}

bool write_caps(Ctx& ctx) {
  const BodyDef& m = body_def("erkek");
  const BodyDef& f = body_def("kadin");
  bool ok = true;
  ok &= write_cap(ctx, "Hair_Buzzed", m, "T_Hair_1", [&](const BodyBuilder& bb) { return cap(bb, 0.003f, scalp(m, 0.07f, 0.04f)); });
  ok &= write_cap(ctx, "Hair_BuzzedFemale", f, "T_Hair_1", [&](const BodyBuilder& bb) { return cap(bb, 0.003f, scalp(f, 0.07f, 0.04f)); });
  ok &= write_cap(ctx, "Hair_SimpleParted", m, "T_Hair_1", [&](const BodyBuilder& bb) {
    // Fuller than the buzz cut, with a little fringe over the forehead.
    return cap(bb, 0.012f, scalp(m, 0.058f, 0.05f));
  });
  ok &= write_cap(ctx, "Hair_Long", f, "T_Hair_2", [&](const BodyBuilder& bb) {
    Surface s = cap(bb, 0.01f, scalp(f, 0.062f, 0.02f));
    s.append(curtain(ctx, bb, 0.012f, f.neck.y - 0.16f));
    return s;
  });
  ok &= write_cap(ctx, "Hair_Buns", f, "T_Hair_2", [&](const BodyBuilder& bb) {
    Surface s = cap(bb, 0.008f, scalp(f, 0.065f, 0.03f));
    const float k = (f.crown_y - f.head.y) / 0.23f;
    Vec3 back = bb.head_point(f.crown_y - 0.05f * k, kPi, false);
    s.append(lump(ctx, back + Vec3(0, 0.01f, -0.035f) * k, Vec3(0.045f, 0.04f, 0.04f) * k));
    return s;
  });
  return ok;
}

// The full beard: a shell over the jaw, chin, cheeks, sideburns and upper lip of the male head,
// between the beard band's heights, open at the lips and the eyes.
bool write_beard(Ctx& ctx) {
  const BodyDef& d = body_def("erkek");
  Rig rig = make_rig(d);
  BodyBuilder bb(d, rig, ctx);
  const float bottom = 1.5495f, top = 1.689f;
  Surface s = bb.head_shell(0.004f, bottom, [&](float th, float y) {
    if (y < bottom || y > top) return false;
    float a = std::abs(th);
    if (a > 1.75f) return false;                        // behind the ears
    if (a < 1.25f && y > 1.662f) return false;          // the cheekbones and eyes stay bare
    if (a < 0.9f && y > 1.648f) return false;           // the upper cheeks and the nose
    if (a < 0.42f && y > 1.641f) return false;          // under the nose
    float x = 0.066f * std::sin(th);
    if (std::abs(x) < 0.024f && y > 1.607f && y < 1.627f) return false;  // the lips
    return true;
  }, UvRect{}, false, ctx.low ? 36 : 72);
  // Rows straddle the band's limits: keep only triangles wholly inside it.
  std::vector<std::uint32_t> kept;
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    bool in = true;
    for (int c = 0; c < 3; ++c) in &= s.pos[s.idx[t + c]].y > bottom - 0.005f && s.pos[s.idx[t + c]].y < top + 0.005f;
    if (in) kept.insert(kept.end(), {s.idx[t], s.idx[t + 1], s.idx[t + 2]});
  }
  s.idx = std::move(kept);
  SceneDesc sd;
  sd.root_name = "Hair_Beard";
  MaterialDesc m = hair_material("MI_Hair_Beard", "T_Hair_1_BaseColor.png");
  sd.materials.push_back(m);
  sd.meshes.push_back(rigid("Hair_Beard", std::move(s), m.name));
  return export_scene(sd, ctx.path("govde/sac/Hair_Beard.gltf"), "gltf2");
}

}  // namespace

bool write_hair_models(Ctx& ctx) {
  bool ok = write_real_styles(ctx);
  ok &= write_caps(ctx);
  ok &= write_beard(ctx);
  return ok;
}

}  // namespace assetgen
