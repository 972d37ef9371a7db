// The face rig: measuring the head once per head/eye pair, the jaw weights and the lip split,
// eyelid and mouth-interior meshes, the generated bones and the face material.
#include "scripts/avatar/canlilik.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/user_args.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"

namespace {

using eng::Vec2;
using eng::Vec3;
using eng::Vec4;

constexpr float kDeg = eng::PI<float> / 180.0f;

float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// One generator serves every face and is built on the first draw.
eng::RandomNumberGenerator& rng() {
  static eng::RandomNumberGenerator r;
  return r;
}
float uniform(float a, float b) { return static_cast<float>(rng().randf_range(a, b)); }

// The offset is negated because a bind is the inverse of the bone's place in the mesh: a vertex at
// p lands on the bone's origin.
eng::Transform3D translation(const Vec3& p) { return eng::Transform3D(eng::Basis(1.0f), -p); }

// Scale and skew are removed first, since a quaternion can only hold a pure rotation.
eng::Quat rotation_of(const eng::Basis& b) {
  return glm::normalize(eng::basis_to_quat(eng::basis_orthonormalized(b)));
}

// Tolerates a look that is not an object, lacks the key or holds another type there; each of these
// reads as "yok".
std::string sakal_of(const nlohmann::json& look) {
  if (look.is_object() && look.contains("sakal") && look["sakal"].is_string()) return look["sakal"].get<std::string>();
  return "yok";
}

}  // namespace

// Bone names without their "mixamorig_" prefix. The order is a contract: _kemik is filled in this
// order and read by fixed index, such as HEAD.
const std::array<const char*, 16> Canlilik::KEMIKLER = {
    "Hips",         "Spine",         "Spine1",  "Spine2",   "Neck",        "Head",         "LeftShoulder", "RightShoulder",
    "LeftArm",      "RightArm",      "LeftForeArm", "RightForeArm", "LeftHand", "RightHand", "LeftUpLeg", "RightUpLeg"};

// -1 marks a bone as not found, the value the lookups in _kemikler also treat as missing.
Canlilik::Canlilik() {
  set_name("Canlilik");
  _kemik.fill(-1);
}

Canlilik::~Canlilik() { std::erase(_hepsi, this); }

ModelBody* Canlilik::body() const { return _body.get(); }

// Depth of the lip front at x, interpolated between 13 samples 2.5 mm apart and mirrored by the
// absolute value. x = -0.006 gives f = 2.4, so 60% of sample 2 and 40% of sample 3. Past 30 mm the
// last sample holds; capping i at 11 keeps i + 1 inside the array.
float Canlilik::Geo::dudak(float x) const {
  const float f = std::clamp(std::abs(x) / 0.0025f, 0.0f, 12.0f);
  const int i = std::min(static_cast<int>(std::floor(f)), 11);
  return lerp(dudak_z[i], dudak_z[i + 1], f - static_cast<float>(i));
}

// --- switches -----------------------------------------------------------------------------------

namespace {
// A function-local static, so the table exists from its first use whatever order the program's
// globals start in.
std::map<std::string, std::string>& ayar_tablosu() {
  static std::map<std::string, std::string> t;
  return t;
}
bool& ayar_okundu() {
  static bool b = false;
  return b;
}
}  // namespace

// Replaces the whole table, so a second call drops settings that are gone from the arguments. Only
// keys that begin with "canli" and have a value are kept.
void Canlilik::_ayarlari_oku() {
  auto& t = ayar_tablosu();
  t.clear();
  for (const auto& [k, v] : eng::UserArgs::all())
    if (k.rfind("canli", 0) == 0 && !v.empty()) t[k] = v;
  ayar_okundu() = true;
}

const std::map<std::string, std::string>& Canlilik::_ayarlar() {
  if (!ayar_okundu()) _ayarlari_oku();
  return ayar_tablosu();
}

// An absent key gives an empty string, which cannot be mistaken for a stored setting because
// reading skips empty values.
std::string Canlilik::_ayar(const std::string& key) {
  const auto& t = _ayarlar();
  auto it = t.find(key);
  return it == t.end() ? std::string() : it->second;
}

// A single mutable record shared by every caller.
Canlilik::Olcum& Canlilik::_olc() {
  static Olcum o;
  return o;
}

// --- creation -----------------------------------------------------------------------------------

Canlilik* Canlilik::kur(ModelBody* model, eng::Skeleton3D* skel) {
  // Returning null means the character simply goes without a face rig; nothing on the skeleton has
  // been changed by then.
  if (!model || !skel) return nullptr;
  if (_ayar("canli") == "0") return nullptr;
  auto* bas = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child("Bas", false));
  auto* goz = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child("Goz", false));
  // Measuring dereferences both meshes and the head's skin without further checks, so they are all
  // tested here.
  if (!bas || !goz || !bas->get_skin() || !goz->get_skin() || !bas->get_mesh() || !goz->get_mesh()) return nullptr;
  std::shared_ptr<const Geo> g = _geo_of(*bas, *goz);
  if (!g || g->bos) return nullptr;

  auto* mod = skel->make_child<Canlilik>();
  // The model and the geometry must be set before _kemikler runs: it returns at once without _g,
  // and it reads the look through body().
  mod->_body = model;
  mod->_g = g;
  for (eng::Node* c : skel->get_children())
    if (c != mod && dynamic_cast<AimMod*>(c)) {
      // The skeleton runs its modifiers in child order: the face goes just before the arms.
      skel->move_child(mod, c->get_index());
      break;
    }
  mod->_kemikler();
  return mod;
}

// --- measurement --------------------------------------------------------------------------------

float Canlilik::_cene_w(const Geo& g, const Vec3& p) {
  // The weight is a product of fades, so any one of them can hold a vertex still. At or above 0.4
  // mm below the mouth line it is zero, which keeps the upper lip on the head.
  const float ay = g.agiz_y;
  if (!(p.y < ay - 0.0004f)) return 0.0f;
  // n is 1 down to 6 mm below the mouth line and 0 from 20 mm. It decides how far the narrowing
  // towards the mouth corners applies.
  const float n = 1.0f - smoothstep(0.006f, 0.02f, ay - p.y);
  // Next to the lips the weight falls off towards the corners so that they stay put; lower on the
  // chin the full width moves. With kose = 0.024, a point at x = 0.018 and 5 mm below the line
  // gets about 0.57, while 20 mm below it gets 1.
  float w = lerp(1.0f, 1.0f - smoothstep(0.5f * g.kose, 1.05f * g.kose, std::abs(p.x)), n);
  // The remaining fades confine the motion to the front of the face: towards the back of the head,
  // down the neck between 45 and 80 mm below the mouth, and out to the sides between 45 and 68 mm.
  w *= smoothstep(g.H.z - 0.015f, g.H.z + 0.05f, p.z);
  w *= smoothstep(ay - 0.08f, ay - 0.045f, p.y);
  w *= 1.0f - smoothstep(0.045f, 0.068f, std::abs(p.x));
  return w;
}

// Hands the share w of a vertex's head and neck weight to the jaw and leaves other bones their
// part. Head 0.7 and Spine2 0.3 with w = 0.5 become Head 0.35, jaw 0.35, Spine2 0.3. The arrays
// must hold k entries, and cene must be the jaw's index in the same skin.
void Canlilik::_cene_agirligi(std::uint16_t* bones, float* weights, int k, const std::vector<char>& bas_boyun, int cene,
                              float w) {
  // Summing per bone merges slots that name the same bone twice.
  std::map<int, float> per;
  for (int j = 0; j < k; ++j)
    if (weights[j] > 0.0f) per[bones[j]] += weights[j];
  float s = 0.0f;
  for (auto& [b, x] : per)
    if (b >= 0 && b < static_cast<int>(bas_boyun.size()) && bas_boyun[b]) s += x;
  // A vertex with no head or neck weight has nothing to give and stays as it was.
  if (s <= 0.0f) return;
  for (auto& [b, x] : per)
    if (b >= 0 && b < static_cast<int>(bas_boyun.size()) && bas_boyun[b]) x *= 1.0f - w;
  per[cene] += s * w;
  std::vector<std::pair<int, float>> list(per.begin(), per.end());
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // The jaw can be one influence too many for the k slots. The weakest are dropped, and dividing
  // by the remaining sum below brings the total back to 1.
  if (static_cast<int>(list.size()) > k) list.resize(k);
  float sum = 0.0f;
  for (const auto& e : list) sum += e.second;
  for (int j = 0; j < k; ++j) {
    if (j < static_cast<int>(list.size()) && sum > 0.0f) {
      bones[j] = static_cast<std::uint16_t>(list[j].first);
      weights[j] = list[j].second / sum;
    } else {
      bones[j] = 0;
      weights[j] = 0.0f;
    }
  }
}

// Measures a head and eye pair once and builds the meshes and skins that its wearers share. The
// result is never null; a pair that cannot be used comes back with bos set, which kur checks.
std::shared_ptr<const Canlilik::Geo> Canlilik::_geo_of(const eng::ImportedMeshInstance3D& bas_mi,
                                                       const eng::ImportedMeshInstance3D& goz_mi) {
  const std::shared_ptr<eng::Mesh>& bas_m = bas_mi.get_mesh();
  const std::shared_ptr<eng::Mesh>& goz_m = goz_mi.get_mesh();
  // Keyed by shape, not by object: a head prepared again after a memory release is the same head.
  const std::string key = ModelBody::mesh_anahtari(*bas_m) + "|" + ModelBody::mesh_anahtari(*goz_m);
  if (auto it = _geo.find(key); it != _geo.end()) return it->second;
  ++_olcum_sayisi;
  auto out = std::make_shared<Geo>();
  _geo[key] = out;  // a failure stays cached as an empty record
  Geo& g = *out;

  const eng::Skin& skin = *bas_mi.get_skin();
  const int hb_i = skin.find_bind("mixamorig_Head");
  auto* head_am = dynamic_cast<eng::ArrayMesh*>(bas_m.get());
  if (hb_i < 0 || !head_am || head_am->get_surface_count() < 1 ||
      head_am->surface(0).arrays.primitive != eng::PrimitiveType::TRIANGLES || goz_m->get_surface_count() < 1)
    return out;
  g.hb = skin.get_bind_pose(hb_i);
  // The bind pose takes mesh space to head bone space, so the origin of its inverse is the head
  // bone's position in the mesh. Later depth tests are measured from it.
  g.H = g.hb.affine_inverse().origin;
  const Vec3 H = g.H;

  // Eyes: split by the sign of x.
  const eng::SurfaceArrays& ea = goz_m->surface_get_arrays(0);
  Vec3 lo[2], hi[2];
  bool any[2] = {false, false};
  for (const Vec3& p : ea.positions) {
    // Side 0 is negative x and side 1 is the rest, including zero. The eye bone weights below
    // repeat this test, so both must stay the same.
    const int e = p.x < 0 ? 0 : 1;
    if (!any[e]) lo[e] = hi[e] = p, any[e] = true;
    lo[e] = glm::min(lo[e], p);
    hi[e] = glm::max(hi[e], p);
  }
  if (!any[0] || !any[1]) return out;
  for (int e = 0; e < 2; ++e) g.goz[e] = 0.5f * (lo[e] + hi[e]);
  // Half the height of eye 0 stands for both eyes. A radius outside 4 to 40 mm means the mesh is
  // not a usable pair of eyes at this scale.
  g.r = 0.5f * (hi[0].y - lo[0].y);
  if (g.r < 0.004f || g.r > 0.04f) return out;

  // Mouth line: the recessed seam between the lips on the midline.
  eng::SurfaceArrays a = head_am->surface_get_arrays(0);
  // a is a private copy, so the edits below leave the source head mesh untouched. n stays the
  // count before the lip split adds vertices.
  const std::size_t n = a.vertex_count();
  const float ey = g.goz[0].y;
  auto midline = [](const Vec3& p) { return std::abs(p.x) < 0.004f; };
  // The mouth is looked for 60 to 95 mm below the eye centre.
  auto in_band = [ey](const Vec3& p) { return p.y > ey - 0.095f && p.y < ey - 0.06f; };
  float front = -std::numeric_limits<float>::infinity();
  for (const Vec3& p : a.positions)
    if (midline(p) && in_band(p)) front = std::max(front, p.z);
  // Recessed points lie more than 15 mm behind the foremost midline point of the band, yet 50 mm
  // ahead of the head bone, which leaves out the back of the head.
  auto recessed = [&](const Vec3& p) { return p.z < front - 0.015f && p.z > H.z + 0.05f; };
  float seam = -std::numeric_limits<float>::infinity();
  for (const Vec3& p : a.positions)
    if (midline(p) && in_band(p) && recessed(p)) seam = std::max(seam, p.y);
  // The line is the mean height of recessed vertices in the top 3 mm of the seam. With the seam at
  // 1.620, vertices at 1.620 and 1.619 give 1.6195, and one at 1.616 is ignored. Without a seam it
  // falls back to 76 mm below the eye.
  double sum = 0;
  int cnt = 0;
  if (std::isfinite(seam))
    for (const Vec3& p : a.positions)
      if (midline(p) && recessed(p) && p.y > seam - 0.003f && p.y <= seam) sum += p.y, ++cnt;
  g.agiz_y = cnt > 0 ? static_cast<float>(sum / cnt) : ey - 0.076f;
  // The jaw turns about a point on the midline, 35 mm above the mouth line and just ahead of the
  // head bone.
  g.pivot = Vec3(0.0f, g.agiz_y + 0.035f, H.z + 0.005f);
  g.dudak_on = std::isfinite(front) ? front : H.z + 0.1f;

  // Lip profile: the front of the lips at the mouth line, column by column.
  std::array<bool, 13> filled{};
  // Both halves of the face feed the same column through the absolute x. Columns are 2.5 mm apart
  // but reach 1.5 mm each way, so a vertex between two may count for both.
  for (int i = 0; i <= 12; ++i) {
    const float xi = 0.0025f * static_cast<float>(i);
    float best = -std::numeric_limits<float>::infinity();
    for (const Vec3& p : a.positions)
      if (std::abs(std::abs(p.x) - xi) < 0.0015f && std::abs(p.y - g.agiz_y) < 0.004f && p.z > H.z + 0.05f)
        best = std::max(best, p.z);
    filled[i] = std::isfinite(best);
    g.dudak_z[i] = filled[i] ? best : 0.0f;
  }
  // A gap takes its inner neighbour's depth within one pass, but a gap at the centre fills from
  // outside one column per pass: with columns 0 and 1 empty, the first pass fills 1 and the second
  // fills 0.
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i <= 12; ++i) {
      if (filled[i]) continue;
      if (i > 0 && filled[i - 1]) {
        g.dudak_z[i] = g.dudak_z[i - 1];
        filled[i] = true;
      } else if (i < 12 && filled[i + 1]) {
        g.dudak_z[i] = g.dudak_z[i + 1];
        filled[i] = true;
      } else if (i == 12) {
        g.dudak_z[i] = g.dudak_on;
        filled[i] = true;
      }
    }
  // The mouth corner is the first column, from 10 mm outwards, where the lip front lies over 11 mm
  // behind the centre. With 0.100 at the centre and 0.088 first at column 9, kose is 0.0225; if
  // none qualifies, 24 mm stands.
  g.kose = 0.024f;
  for (int i = 4; i <= 12; ++i)
    if (g.dudak_z[i] < g.dudak_z[0] - 0.011f) {
      g.kose = 0.0025f * static_cast<float>(i);
      break;
    }

  // Jaw weights.
  auto bas_skin = skin.duplicate();
  // The old bind count is the index the jaw bind receives when it is added next, and the vertex
  // weights refer to the jaw by it.
  g.cene_bind = bas_skin->get_bind_count();
  bas_skin->add_bind("canli_Cene", translation(g.pivot));
  std::vector<char> bas_boyun(static_cast<std::size_t>(g.cene_bind + 1), 0);
  for (int i = 0; i < g.cene_bind; ++i)
    if (skin.get_bind_name(i) == "mixamorig_Head" || skin.get_bind_name(i) == "mixamorig_Neck") bas_boyun[i] = 1;
  const int k = a.bone_influences;
  // Skin arrays of an unexpected size are left alone; the lip split still runs, only without
  // weights.
  const bool weighted = a.bones.size() == n * k && a.weights.size() == n * k;
  const std::vector<std::uint16_t> bones0 = a.bones;
  const std::vector<float> weights0 = a.weights;
  if (weighted)
    for (std::size_t v = 0; v < n; ++v) {
      const float w = _cene_w(g, a.positions[v]);
      if (w > 0.001f) _cene_agirligi(&a.bones[v * k], &a.weights[v * k], k, bas_boyun, g.cene_bind, w);
    }

  // Lip split: triangles of the lower lip let go of the upper lip's vertices.
  if (a.indices.empty())
    for (std::uint32_t i = 0; i < n; ++i) a.indices.push_back(i);
  // This matches the cut-off in _cene_w, so the vertices counted as lower lip are exactly those
  // the jaw may move. Change the two together.
  const float below = g.agiz_y - 0.0004f;
  std::map<std::uint32_t, std::uint32_t> dup;
  // Copies a vertex once and returns the same copy on later calls, so neighbouring lower-lip
  // triangles stay joined. Copies go at the end, which keeps existing vertex numbers valid, and
  // every attribute present must grow by one to stay in step.
  auto duplicate = [&](std::uint32_t v) {
    if (auto it = dup.find(v); it != dup.end()) return it->second;
    const auto nv = static_cast<std::uint32_t>(a.positions.size());
    a.positions.push_back(a.positions[v]);
    if (!a.normals.empty()) a.normals.push_back(a.normals[v]);
    if (!a.tangents.empty()) a.tangents.push_back(a.tangents[v]);
    if (!a.uv.empty()) a.uv.push_back(a.uv[v]);
    if (!a.colors.empty()) a.colors.push_back(a.colors[v]);
    if (!a.uv2.empty()) a.uv2.push_back(a.uv2[v]);
    if (!a.custom0.empty()) a.custom0.push_back(a.custom0[v]);
    if (!a.custom1.empty()) a.custom1.push_back(a.custom1[v]);
    if (weighted) {
      for (int j = 0; j < k; ++j) {
        a.bones.push_back(bones0[v * k + j]);
        a.weights.push_back(weights0[v * k + j]);
      }
      const Vec3 p = a.positions[v];
      // At its true height the copy would get no jaw weight and stay with the upper lip. Weighing
      // it as if it lay 1 mm below the mouth line makes it follow the lower lip.
      const float w = _cene_w(g, Vec3(p.x, g.agiz_y - 0.001f, p.z));
      if (w > 0.001f) _cene_agirligi(&a.bones[nv * k], &a.weights[nv * k], k, bas_boyun, g.cene_bind, w);
    }
    dup[v] = nv;
    return nv;
  };
  for (std::size_t t = 0; t + 2 < a.indices.size(); t += 3) {
    std::uint32_t* tri = &a.indices[t];
    const Vec3 c = (a.positions[tri[0]] + a.positions[tri[1]] + a.positions[tri[2]]) / 3.0f;
    // Only triangles around the mouth opening are split, judged by their centre.
    if (std::abs(c.x) > 1.1f * g.kose || std::abs(c.y - g.agiz_y) > 0.008f || c.z < H.z + 0.04f) continue;
    bool lower = false;
    for (int j = 0; j < 3; ++j) lower = lower || a.positions[tri[j]].y < below;
    if (!lower) continue;
    // Corners not below the line are swapped for copies at the same position, so a closed mouth
    // shows no gap. Duplicating grows the vertex arrays but never the indices, so tri stays valid.
    for (int j = 0; j < 3; ++j)
      if (!(a.positions[tri[j]].y < below)) tri[j] = duplicate(tri[j]);
  }

  // The inner-mouth factor, for the face shader.
  a.uv2.assign(a.positions.size(), Vec2(0.0f));
  for (std::size_t v = 0; v < a.positions.size(); ++v) {
    const Vec3& p = a.positions[v];
    const float ax = std::abs(p.x);
    if (ax > 0.97f * g.kose || std::abs(p.y - g.agiz_y) > 0.0065f || p.z < H.z + 0.04f) continue;
    // At the centre the factor is 0 up to 4 mm behind the lip front, 0.5 at 7.5 mm and 1 from 11
    // mm. It fades out towards the corners so that the skin there keeps its colour.
    a.uv2[v].x = smoothstep(0.004f, 0.011f, g.dudak(p.x) - p.z) * (1.0f - smoothstep(0.7f * g.kose, 0.97f * g.kose, ax));
  }

  auto head = eng::ArrayMesh::create();
  // The arrays are passed without a move because the lid mesh still samples their positions,
  // normals and UVs below.
  const int s = head->add_surface(a, head_am->surface_get_material(0), false);
  if (s < 0) return out;
  head->surface_set_name(s, head_am->surface(0).name);
  ModelBody::_set_lods(*head, s, ModelBody::_lods_of(*head_am, 0));
  g.bas_mesh = head;
  g.bas_skin = bas_skin;

  // Eyes bound to their own bones.
  eng::SurfaceArrays e = ea;
  e.custom0.clear();
  e.custom1.clear();
  // Each eye is rigid: one influence at full weight, with the other slots zeroed. Indices 0 and 1
  // refer to the two binds in the order they are added further down.
  e.bone_influences = 4;
  e.bones.assign(e.positions.size() * 4, 0);
  e.weights.assign(e.positions.size() * 4, 0.0f);
  for (std::size_t v = 0; v < e.positions.size(); ++v) {
    e.bones[v * 4] = e.positions[v].x < 0 ? 0 : 1;
    e.weights[v * 4] = 1.0f;
  }
  auto eyes = eng::ArrayMesh::create();
  if (eyes->add_surface(std::move(e), goz_m->surface_get_material(0), false) < 0) return out;
  eyes->surface_set_name(0, goz_m->surface(0).name);
  g.goz_mesh = eyes;
  g.goz_skin = eng::Skin::create();
  g.goz_skin->add_bind("canli_Goz0", translation(g.goz[0]));
  g.goz_skin->add_bind("canli_Goz1", translation(g.goz[1]));

  g.kapak_mesh = _kapak_mesh(g, a);
  g.kapak_skin = eng::Skin::create();
  // One bone midway between the eyes carries both lids, so they close together.
  g.kapak_skin->add_bind("canli_Kapak", translation(0.5f * (g.goz[0] + g.goz[1])));
  g.agiz_mesh = _agiz_mesh(g);
  g.agiz_skin = eng::Skin::create();
  // The order matters: _agiz_mesh writes bone 0 for the head and bone 1 for the jaw.
  g.agiz_skin->add_bind("mixamorig_Head", g.hb);
  g.agiz_skin->add_bind("canli_Cene", translation(g.pivot));
  if (!g.kapak_mesh || !g.agiz_mesh) return out;
  // Cleared last, once every mesh and skin exists.
  g.bos = false;
  return out;
}

// Finds the skin vertex nearest p by a full scan, limited to a band 22 to 60 mm below the eye
// centre c and to skin that faces forward. If nothing qualifies the answer is vertex 0, not an
// error.
int Canlilik::_en_yakin(const eng::SurfaceArrays& bas, const Vec3& p, const Vec3& c) {
  int best = 0;
  float best_d = std::numeric_limits<float>::infinity();
  const bool has_n = bas.normals.size() == bas.positions.size();
  for (std::size_t v = 0; v < bas.positions.size(); ++v) {
    const Vec3& q = bas.positions[v];
    if (std::abs(q.x - c.x) > 0.04f || q.y < c.y - 0.06f || q.y > c.y - 0.022f) continue;
    if (has_n && bas.normals[v].z < 0.2f) continue;
    const Vec3 d = q - p;
    const float dd = glm::dot(d, d);
    if (dd < best_d) best_d = dd, best = static_cast<int>(v);
  }
  return best;
}

// Builds two surfaces, each holding a curved 8 by 11 grid per eye: surface 0 is the lid and
// surface 1 the lash strip. _kemikler assigns materials by these numbers.
std::shared_ptr<eng::ArrayMesh> Canlilik::_kapak_mesh(const Geo& g, const eng::SurfaceArrays& bas) {
  auto mesh = eng::ArrayMesh::create();
  const Vec3 soft(0.0f, -0.15f, 1.0f);
  for (int surf = 0; surf < 2; ++surf) {
    // The lid spans -20 to 88 degrees of elevation. The lashes start below its edge and overlap it
    // by one degree, on a slightly larger sphere so they sit in front: for r = 0.012 the radii are
    // 12.84 and 12.98 mm.
    const float e0 = (surf == 0 ? -20.0f : -24.0f) * kDeg, e1 = (surf == 0 ? 88.0f : -19.0f) * kDeg;
    const float radius = (surf == 0 ? 1.07f : 1.082f) * g.r;
    eng::SurfaceArrays s;
    for (int eye = 0; eye < 2; ++eye) {
      const Vec3 c = g.goz[eye];
      // The lid borrows the skin just below the eye: four samples, blended across the grid.
      Vec2 uv[2][2];  // [side: -70°, +70°][row: depth 2.4, 3.0]
      if (surf == 0)
        for (int side = 0; side < 2; ++side)
          for (int row = 0; row < 2; ++row) {
            const float sa = (side == 0 ? -70.0f : 70.0f) * kDeg, depth = row == 0 ? 2.4f : 3.0f;
            const Vec3 p = c + Vec3(std::sin(sa) * 1.1f * g.r, -g.r * depth, 0.55f * g.r);
            const int v = _en_yakin(bas, p, c);
            uv[side][row] = v < static_cast<int>(bas.uv.size()) ? bas.uv[v] : Vec2(0.0f);
          }
      const auto base = static_cast<std::uint32_t>(s.positions.size());
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 11; ++i) {
          const float el = lerp(e0, e1, static_cast<float>(j) / 7.0f);
          const float az = lerp(-78.0f * kDeg, 78.0f * kDeg, static_cast<float>(i) / 10.0f);
          const Vec3 d(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
          s.positions.push_back(c + d * radius);
          // Bending the normals towards one forward direction shades the lid more like flat skin
          // than like a ball.
          s.normals.push_back(glm::normalize(0.45f * d + 0.55f * soft));
          s.tangents.push_back(Vec4(std::cos(az), 0.0f, -std::sin(az), 1.0f));
          if (surf == 0) {
            const float u = static_cast<float>(i) / 10.0f, v = static_cast<float>(j) / 7.0f;
            // The lid's lower edge takes the samples nearer the eye, at 2.4 radii, and its top
            // edge those at 3.0.
            const Vec2 bottom = glm::mix(uv[0][0], uv[1][0], u), top = glm::mix(uv[0][1], uv[1][1], u);
            s.uv.push_back(glm::mix(bottom, top, v));
          } else {
            s.uv.emplace_back(0.0f);
          }
          for (int q = 0; q < 4; ++q) {
            s.bones.push_back(0);
            s.weights.push_back(q == 0 ? 1.0f : 0.0f);
          }
        }
      auto at = [base](int j, int i) { return base + static_cast<std::uint32_t>(j * 11 + i); };
      for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 10; ++i) {
          const std::uint32_t A = at(j, i), B = at(j, i + 1), C = at(j + 1, i + 1), D = at(j + 1, i);
          // Counter-clockwise seen from outside the eye: the renderer's front faces.
          s.indices.insert(s.indices.end(), {A, B, C, A, C, D});
        }
    }
    if (mesh->add_surface(std::move(s), nullptr, false) < 0) return nullptr;
  }
  return mesh;
}

// Builds the cavity and the upper teeth as one surface of strips, each row having 17 points from
// corner to corner. The share of a point is its jaw weight, and the head keeps the rest.
std::shared_ptr<eng::ArrayMesh> Canlilik::_agiz_mesh(const Geo& g) {
  eng::SurfaceArrays s;
  const float kose = g.kose;
  auto part = [&](int rows, auto&& row_point) {
    const auto base = static_cast<std::uint32_t>(s.positions.size());
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i <= 16; ++i) {
        Vec3 p;
        float share;
        eng::Color col;
        row_point(r, static_cast<float>(i) / 16.0f, p, share, col);
        s.positions.push_back(p);
        s.normals.emplace_back(0.0f, 0.0f, 1.0f);
        s.colors.push_back(col);
        s.bones.insert(s.bones.end(), {0, 1, 0, 0});
        s.weights.insert(s.weights.end(), {1.0f - share, share, 0.0f, 0.0f});
      }
    for (int r = 0; r + 1 < rows; ++r)
      for (int i = 0; i < 16; ++i) {
        const std::uint32_t q0 = base + r * 17 + i, q1 = q0 + 1, q2 = base + (r + 1) * 17 + i + 1, q3 = q2 - 1;
        s.indices.insert(s.indices.end(), {q0, q1, q2, q0, q2, q3});
      }
  };
  // The cavity hangs from the head above the mouth line down to the jaw, darkest in the middle.
  const eng::Color dark(0.17f, 0.05f, 0.045f), light(0.4f, 0.14f, 0.12f);
  part(3, [&](int r, float u, Vec3& p, float& share, eng::Color& col) {
    // The rows go from head to jaw with shares 0, 0.5 and 1, so the cavity stretches as the jaw
    // drops. The middle row lies deepest, 16 mm behind the lip front.
    const float dy[3] = {0.004f, -0.004f, -0.012f}, dz[3] = {0.011f, 0.016f, 0.011f}, sh[3] = {0.0f, 0.5f, 1.0f};
    const float x = 0.85f * lerp(-kose, kose, u);
    const float q = std::abs(x) / kose;
    p = Vec3(x, g.agiz_y + dy[r] - 0.0012f * q * q, g.dudak(x) - dz[r]);
    share = sh[r];
    col = dark.lerp(light, std::max(2.0f * std::abs(u - 0.5f), r == 1 ? 0.0f : 0.6f));
  });
  // The upper teeth: a strip fixed to the head, deepest at the centre.
  part(2, [&](int r, float u, Vec3& p, float& share, eng::Color& col) {
    const float x = 0.5f * lerp(-kose, kose, u);
    const float q = std::abs(x) / kose;
    // A half-ellipse over the width: 1 at the centre, where the strip is 3.2 mm tall, and 0 at
    // both ends. The maximum keeps rounding from passing a negative number to the root.
    const float t = std::sqrt(std::max(0.0f, 1.0f - (2.0f * u - 1.0f) * (2.0f * u - 1.0f)));
    p = Vec3(x, g.agiz_y + 0.0008f - (r == 1 ? 0.0032f * t : 0.0f) - 0.001f * q * q, g.dudak(x) - 0.0068f);
    share = 0.0f;
    col = r == 0 ? eng::Color(0.8f, 0.77f, 0.7f) : eng::Color(0.62f, 0.58f, 0.52f);
  });
  auto mesh = eng::ArrayMesh::create();
  if (mesh->add_surface(std::move(s), nullptr, false) < 0) return nullptr;
  return mesh;
}

// --- the face material --------------------------------------------------------------------------

std::shared_ptr<eng::ShaderMaterial> Canlilik::_yuz_malzemesi(const std::shared_ptr<eng::Material>& skin) {
  auto sm = std::dynamic_pointer_cast<eng::ShaderMaterial>(skin);
  if (!sm || !sm->shader) return nullptr;
  const std::string& src = sm->shader->get_code();
  std::shared_ptr<eng::Shader> derived;
  if (auto it = _yuz_program.find(src); it != _yuz_program.end()) {
    derived = it->second;
  } else {
    // The skin text opens its fragment function on one line and writes the colour `o` to the
    // albedo on one one-tab line, once each; the face edits exactly there.
    static const std::string open = "void fragment() {\n", albedo = "\n\tALBEDO = o;\n";
    // Gives the position only if the text occurs exactly once, so an edit cannot land in the wrong
    // place.
    auto once = [&src](const std::string& line, std::size_t from) {
      const std::size_t at = src.find(line, from);
      return at != std::string::npos && src.find(line, at + 1) == std::string::npos ? at : std::string::npos;
    };
    const std::size_t open_at = once(open, 0);
    const std::size_t albedo_at = once(albedo, 0);
    if (open_at == std::string::npos || albedo_at == std::string::npos || (open_at > 0 && src[open_at - 1] != '\n'))
      return nullptr;
    std::string code = src;
    // The albedo line sits inside the fragment function, after its opening, so replacing it first
    // leaves open_at valid for the insertion.
    code.replace(albedo_at, albedo.size(), "\n\tALBEDO = mix(o, vec3(0.075, 0.022, 0.02), agiz_ic);\n");
    code.insert(open_at,
                "// How far inside the mouth a point lies (the second UV set's first component).\n"
                "varying float agiz_ic;\n"
                "void vertex() {\n\tagiz_ic = UV2.x;\n}\n");
    derived = eng::Shader::create(code);
    _yuz_program[src] = derived;
  }
  // A new material per call with the values copied over, so the skin material passed in is not
  // altered.
  auto m = eng::ShaderMaterial::create(derived);
  for (const auto& [name, value] : sm->parameters()) m->set_shader_parameter(name, value);
  m->render_priority = sm->render_priority;
  return m;
}

// --- rig installation ---------------------------------------------------------------------------

void Canlilik::_kemikler() {
  eng::Skeleton3D* skel = get_skeleton();
  if (!skel || !_g) return;
  const Geo& g = *_g;
  for (std::size_t i = 0; i < KEMIKLER.size(); ++i) _kemik[i] = skel->find_bone(std::string("mixamorig_") + KEMIKLER[i]);
  parmak_ = skel->find_bone("mixamorig_RightHandMiddle1");
  const int head = _kemik[HEAD];
  const eng::Quat rest_rot = rotation_of(g.hb.basis);
  // Reuses a bone that already exists and otherwise adds it under the head; with no head bone the
  // result stays -1.
  auto bone = [&](const char* name, const Vec3& point) {
    int b = skel->find_bone(name);
    if (b < 0 && head >= 0) {
      // The head's place at bind is the inverse of hb, so this rest cancels its rotation: the new
      // bone sits at point with axes along the mesh's own. That is what the translation-only binds
      // in the skins expect.
      b = skel->add_bone(name, head, eng::Transform3D(g.hb.basis, g.hb.xform(point)));
      skel->reset_bone_pose(b);
    }
    return b;
  };
  _cene = bone("canli_Cene", g.pivot);
  _goz[0] = bone("canli_Goz0", g.goz[0]);
  _goz[1] = bone("canli_Goz1", g.goz[1]);
  _kapak_kemik = bone("canli_Kapak", 0.5f * (g.goz[0] + g.goz[1]));
  auto rest_of = [&](int b) { return b >= 0 ? rotation_of(skel->get_bone_rest(b).basis) : rest_rot; };
  _cene_rest = rest_of(_cene);
  _goz_rest = {rest_of(_goz[0]), rest_of(_goz[1])};
  _kapak_rest = rest_of(_kapak_kemik);

  auto* bas = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child("Bas", false));
  auto* goz = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child("Goz", false));
  if (bas) {
    bas->set_mesh(g.bas_mesh);
    bas->set_skin(g.bas_skin);
  }
  if (goz) {
    goz->set_mesh(g.goz_mesh);
    goz->set_skin(g.goz_skin);
  }
  // The added parts take the head's layers, so they are drawn wherever the head is.
  const std::uint32_t layers = bas ? bas->get_layer_mask() : 1u;
  auto part = [&](const char* name, const std::shared_ptr<eng::ArrayMesh>& mesh, const std::shared_ptr<eng::Skin>& sk) {
    auto* mi = skel->make_child<eng::ImportedMeshInstance3D>(name);
    mi->set_name(name);
    mi->set_mesh(mesh);
    mi->set_skin(sk);
    mi->set_skeleton(skel);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_layer_mask(layers);
    mi->hide();
    return mi;
  };
  Kapak = part("Kapak", g.kapak_mesh, g.kapak_skin);
  AgizIci = part("AgizIci", g.agiz_mesh, g.agiz_skin);

  if (!_agiz_malzeme) {
    _agiz_malzeme = eng::StandardMaterial3D::create();
    _agiz_malzeme->vertex_color_use_as_albedo = true;
    _agiz_malzeme->vertex_color_is_srgb = true;
    _agiz_malzeme->roughness = 0.75f;
    _agiz_malzeme->metallic_specular = 0.15f;
    // Drawn from both sides, so the strips show whichever way their triangles face.
    _agiz_malzeme->cull_mode = eng::CullMode::DISABLED;
  }
  AgizIci->material_override = _agiz_malzeme;

  if (bas)
    if (auto face = _yuz_malzemesi(bas->material_override)) bas->material_override = face;
  // Read after the face material is in place, so the lid starts from the same shader and values as
  // the face.
  std::shared_ptr<eng::Material> lid = bas ? bas->material_override : nullptr;
  if (auto sm = std::dynamic_pointer_cast<eng::ShaderMaterial>(lid)) {
    // The lid gets its own copy, since darkening the tint on the shared material would darken the
    // face too. The tint may be stored as a vector or a colour; a skin without one is left as it
    // is.
    auto copy = eng::ShaderMaterial::create(sm->shader);
    for (const auto& [name, value] : sm->parameters()) copy->set_shader_parameter(name, value);
    const Vec3 k(0.9f, 0.84f, 0.84f);
    if (const eng::ShaderValue* t = copy->get_shader_parameter("tint")) {
      if (auto* v = std::get_if<Vec3>(t)) copy->set_shader_parameter("tint", *v * k);
      else if (auto* c = std::get_if<eng::Color>(t))
        copy->set_shader_parameter("tint", eng::Color(c->r * k.x, c->g * k.y, c->b * k.z, c->a));
    }
    lid = copy;
  }
  Kapak->set_surface_override_material(0, lid);
  auto lashes = eng::StandardMaterial3D::create();
  lashes->albedo_color = eng::Color(0.07f, 0.05f, 0.045f);
  lashes->roughness = 0.9f;
  Kapak->set_surface_override_material(1, lashes);

  const std::string sakal = body() ? sakal_of(body()->look) : "yok";
  // "yok" and "biyik" count as 0 and any other value as 1.
  _sakal = sakal == "yok" || sakal == "biyik" ? 0.0f : 1.0f;

  const float tau = 2.0f * eng::PI<float>;
  // Each face draws its own starting phases and waits, so characters built together do not start
  // in step.
  _nefes = uniform(0.0f, tau);
  _kirp_bekle = uniform(1.5f, 4.5f);
  _jest_bekle = uniform(6.0f, 12.0f);
  _faz = Vec4(uniform(0.0f, tau), uniform(0.0f, tau), uniform(0.0f, tau), uniform(0.0f, tau));
  // The rig starts inactive, with its lid and mouth meshes hidden.
  set_active(false);
}

void Canlilik::_enter_tree() {
  // The search keeps a face from being listed twice.
  if (std::find(_hepsi.begin(), _hepsi.end(), this) == _hepsi.end()) _hepsi.push_back(this);
}

// The destructor repeats this removal; erasing a face that is no longer listed does nothing.
void Canlilik::_exit_tree() { std::erase(_hepsi, this); }
