/*
 * Builds the skinned triangle surfaces of a character's body from the measurements in a BodyDef.
 * The limb and torso methods interpolate small tables of cross sections into rows, and grid joins
 * the rows into triangles, asking callbacks for position, texture coordinate and bone weights.
 * Weights collects the bone shares of one vertex and cuts them down to four. Head surfaces and
 * brows take their points from head_point, which works in the heights of the "erkek" body and
 * scales the result by k_, so k_ must be set before they run. The low flag of the context picks
 * coarser steps, and naked_body appends the parts into one surface.
 */
#include "tools/assetgen/body.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace assetgen {

// Shares for the same bone are summed, so a bone takes up one entry however often it is added.
// Negative bone indices and shares up to 1e-5, including negative ones from chain, are dropped
// without notice.
void Weights::add(int bone, float w) {
  if (bone < 0 || w <= 1e-5f) return;
  for (auto& [b, x] : w_)
    if (b == bone) {
      x += w;
      return;
    }
  w_.emplace_back(bone, w);
}

void Weights::finish(std::array<int, 4>& bones, Vec4& weights) const {
  auto v = w_;
  // A stable sort keeps equal shares in the order they were added, so a tie for the fourth place
  // is settled the same way on each run.
  std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
  if (v.size() > 4) v.resize(4);
  float total = 0;
  for (auto& p : v) total += p.second;
  bones = {-1, -1, -1, -1};
  weights = Vec4(0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    bones[i] = v[i].first;
    weights[static_cast<int>(i)] = total > 0 ? v[i].second / total : 0;
  }
}

// Sums face normals by position and not by vertex, so vertices that share a place, such as the
// repeated seam column or a pole, get the same normal and no visible crease. Positions are rounded
// to 1e-5: 0.123451 and 0.123454 both become 12345.
void compute_normals(Surface& s) {
  std::map<std::tuple<long, long, long>, Vec3> acc;
  auto key = [](const Vec3& p) {
    return std::make_tuple(std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5));
  };
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    const Vec3 &a = s.pos[s.idx[t]], &b = s.pos[s.idx[t + 1]], &c = s.pos[s.idx[t + 2]];
    Vec3 n = glm::cross(b - a, c - a);  // area weighted
    for (int k = 0; k < 3; ++k) acc[key(s.pos[s.idx[t + k]])] += n;
  }
  s.nrm.resize(s.pos.size());
  for (std::size_t v = 0; v < s.pos.size(); ++v) {
    Vec3 n = acc[key(s.pos[v])];
    float l = glm::length(n);
    // A vertex without triangles, or whose triangles cancel out or have no area, gets an upward
    // normal instead of a division by zero.
    s.nrm[v] = l > 1e-12f ? n / l : Vec3(0, 1, 0);
  }
}

namespace {

// Membership of a coordinate in a chain of bones meeting at joints js[1..] (js[0] unused),
// blended over +-h around each joint.
void chain(float s, const std::vector<float>& js, const std::vector<int>& bones, float h, float scale, Weights& w) {
  // The outgoing blend of one bone is the incoming blend of the next, so the shares add up to
  // scale: the first bone enters with 1 and the last leaves with 0. The joints must ascend along
  // s. Otherwise a share turns negative and Weights::add drops it.
  const std::size_t n = bones.size();
  for (std::size_t i = 0; i < n; ++i) {
    float in = i == 0 ? 1.0f : smooth(js[i] - h, js[i] + h, s);
    float out = i + 1 < n ? smooth(js[i + 1] - h, js[i + 1] + h, s) : 0.0f;
    w.add(bones[i], (in - out) * scale);
  }
}

// Piecewise-linear profile through (y, value) rows sorted by y.
float profile(const std::vector<std::pair<float, float>>& rows, float y) {
  // Outside the table the end values hold, so callers may ask beyond it. The table must have at
  // least one row.
  if (y <= rows.front().first) return rows.front().second;
  if (y >= rows.back().first) return rows.back().second;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (y <= rows[i].first) {
      float t = (y - rows[i - 1].first) / (rows[i].first - rows[i - 1].first);
      // Eases t so that the curve is flat at each row and shows no kink there. A quarter of the
      // way, 0.25, becomes 0.15625.
      t = t * t * (3 - 2 * t);
      return lerpf(rows[i - 1].second, rows[i].second, t);
    }
  return rows.back().second;
}

// A power that keeps the sign, since std::pow gives NaN for a negative base with a fractional
// exponent. Exponents below 1 push the outline towards a box: with 0.7, a cosine of 0.5 becomes
// about 0.62.
float se(float v, float p) { return v < 0 ? -std::pow(-v, p) : std::pow(v, p); }

// Builds rows x columns of vertices (columns 0..cols, the seam repeated) into triangles whose
// front faces away from the rows' centres.
Surface grid(int rows, int cols, const std::function<Vec3(int, int)>& point, const std::function<Vec3(int)>& centre,
             const std::function<Vec2(int, int)>& uv,
             const std::function<void(const Vec3&, int, int, std::array<int, 4>&, Vec4&)>& weights) {
  Surface s;
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k <= cols; ++k) {
      Vec3 p = point(i, k);
      s.pos.push_back(p);
      s.uv.push_back(uv(i, k));
      // The array starts without values, so the weights callback has to fill it on every path,
      // using -1 for unused slots.
      std::array<int, 4> b;
      Vec4 w;
      weights(p, i, k, b, w);
      s.bones.push_back(b);
      s.weights.push_back(w);
    }
  // A row holds cols + 1 vertices because the seam is stored twice, once for each end of the
  // texture. With 64 columns, row 2 starts at vertex 130.
  auto at = [&](int i, int k) { return static_cast<std::uint32_t>(i * (cols + 1) + k); };
  for (int i = 0; i + 1 < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      s.idx.insert(s.idx.end(), {at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i, k), at(i + 1, k + 1), at(i + 1, k)});
    }
  // Orientation: sum over triangles of normal . (centroid - row centre).
  double score = 0;
  // The whole surface gets one vote on its winding. Callers can therefore list rows in either
  // direction or mirror them to the other side of the body without caring which way the triangles
  // turn.
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    const Vec3 &a = s.pos[s.idx[t]], &b = s.pos[s.idx[t + 1]], &c = s.pos[s.idx[t + 2]];
    Vec3 n = glm::cross(b - a, c - a);
    int row = static_cast<int>(s.idx[t] / (cols + 1));
    score += glm::dot(n, (a + b + c) / 3.0f - centre(row));
  }
  if (score < 0)
    for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) std::swap(s.idx[t + 1], s.idx[t + 2]);
  // Has to come after the flip above, because the normals follow the winding.
  compute_normals(s);
  return s;
}

}  // namespace

BodyBuilder::BodyBuilder(const BodyDef& def, const Rig& rig, const Ctx& ctx) : b_(def), rig_(rig), ctx_(ctx) {
  const BodyDef& m = body_def("erkek");
  // The ratio of head joint to crown height between this body and the "erkek" body. It is 1 for
  // that body itself, and head_point uses it to convert in both directions.
  k_ = (b_.crown_y - b_.head.y) / (m.crown_y - m.head.y);
}

int BodyBuilder::b(const std::string& name) const { return rig_.find(bone(name)); }

// Sweeps a tube through cross sections. A ring has a centre, two axes and a radius along each, and
// flat is the exponent given to se: 1 makes an ellipse and smaller values a boxier outline. The
// ends stay open unless the caller supplies tiny end rings.
Surface BodyBuilder::loft(const std::vector<Ring>& rings, int sides, UvRect uv,
                          const std::function<void(const Vec3&, int, std::array<int, 4>&, Vec4&)>& weights,
                          float flat) const {
  auto point = [&](int i, int k) {
    const Ring& r = rings[i];
    float a = 2 * kPi * k / sides;
    return r.c + r.u * (r.ru * se(std::cos(a), flat)) + r.v * (r.rv * se(std::sin(a), flat));
  };
  // The texture runs around the ring in u and from the first ring to the last in v. The lower
  // limit of 1 keeps a single ring from dividing by zero.
  return grid(static_cast<int>(rings.size()), sides, point, [&](int i) { return rings[i].c; },
              [&](int i, int k) { return uv.at(float(k) / sides, float(i) / std::max<std::size_t>(1, rings.size() - 1)); },
              [&](const Vec3& p, int i, int, std::array<int, 4>& bo, Vec4& w) { weights(p, i, bo, w); });
}

// ---------------------------------------------------------------------------------------------
// Torso: elliptic rings from the crotch to the collar. theta 0 faces +z.
Surface BodyBuilder::torso(float grow, float y_bottom, float y_top, UvRect uv) const {
  const BodyDef& d = b_;
  // (height, half width, front depth, back depth)
  struct Row {
    float y, rx, rf, rb;
  };
  const float nk = d.neck.y;
  // The rows must stay sorted by height, because profile searches them in order and the first and
  // last row set the range the torso can cover.
  std::vector<Row> rows = {
      {d.upleg.y - 0.085f, d.hip_rx * 0.3f, d.hip_rz * 0.35f, d.hip_rz * 0.35f},
      {d.upleg.y - 0.05f, d.hip_rx * 0.85f, d.hip_rz * 0.85f, d.hip_rz * 0.95f},
      {d.hips.y - 0.01f, d.hip_rx, d.hip_rz, d.hip_rz * 1.1f},
      {d.spine.y + 0.02f, d.waist_rx, d.waist_rz, d.waist_rz},
      {d.spine1.y, lerpf(d.waist_rx, d.chest_rx, 0.6f), lerpf(d.waist_rz, d.chest_rz, 0.6f) + d.bust * 0.4f,
       lerpf(d.waist_rz, d.chest_rz, 0.5f)},
      {d.spine2.y, d.chest_rx, d.chest_rz + d.bust, d.chest_rz},
      {d.spine2.y + 0.075f, d.shoulder_rx * 0.93f, d.chest_rz * 0.92f + d.bust * 0.3f, d.chest_rz * 0.95f},
      {nk - 0.045f, d.shoulder_rx * 0.8f, d.chest_rz * 0.7f, d.chest_rz * 0.75f},
      {nk - 0.03f, d.neck_r * 1.6f, d.neck_r * 1.35f, d.neck_r * 1.3f},
      {nk - 0.024f, d.neck_r * 1.3f, d.neck_r * 1.15f, d.neck_r * 1.15f},
  };
  const int sides = 64;  // enough columns for a closed neckline all around, at every size
  const float step = ctx_.low ? 0.04f : 0.015f;
  std::vector<float> ys;
  // The requested range is cut to the table, so naked_body can pass -1 and 10 to get the full
  // torso.
  float top = std::min(y_top, rows.back().y), bot = std::max(y_bottom, rows.front().y);
  // Rounding up keeps the strips no taller than step while the last row still lands on the top. A
  // height of 0.5 with step 0.015 gives 34 strips and 35 rows.
  int n = std::max(2, static_cast<int>(std::ceil((top - bot) / step)));
  for (int i = 0; i <= n; ++i) ys.push_back(lerpf(bot, top, float(i) / n));
  auto interp = [&](float y, float Row::*f) {
    std::vector<std::pair<float, float>> pr;
    for (auto& r : rows) pr.emplace_back(r.y, r.*f);
    return profile(pr, y);
  };
  const int sp = b("Spine2");
  std::vector<float> js = {0, d.spine.y, d.spine1.y, d.spine2.y, nk - 0.02f};
  std::vector<int> chain_bones = {b("Hips"), b("Spine"), b("Spine1"), sp, b("Neck")};
  auto point = [&](int i, int k) {
    float y = ys[i], a = 2 * kPi * k / sides;
    float rx = interp(y, &Row::rx) + grow, rf = interp(y, &Row::rf) + grow, rb = interp(y, &Row::rb) + grow;
    float c = std::cos(a), s = std::sin(a);
    // The front and back halves have different depths but meet without a step, since the cosine is
    // 0 where they change over. The offset of -0.01 matches the row centre passed to grid below.
    float z = (c >= 0 ? rf : rb) * se(c, 0.9f) - 0.01f;
    // The shoulders rise a little where the arms leave.
    float yy = y + 0.012f * smooth(0.5f, 0.95f, std::abs(s)) * smooth(d.spine2.y, nk - 0.04f, y);
    return Vec3(rx * se(s, 0.8f), yy, z);
  };
  auto weights = [&](const Vec3& p, int, int, std::array<int, 4>& bo, Vec4& w) {
    Weights acc;
    const int side = p.x >= 0 ? 0 : 1;
    const std::string S = side == 0 ? "Left" : "Right";
    float ax = std::abs(p.x);
    float sh = smooth(d.spine2.y, d.spine2.y + 0.08f, p.y) * smooth(0.06f, 0.15f, ax);
    float lg = smooth(d.upleg.y + 0.04f, d.upleg.y - 0.06f, p.y) * smooth(0.0f, 0.07f, ax);
    // The three parts add up to 1. With sh 0.5 and lg 0.2 the spine chain gets 0.4, the shoulder
    // and arm share 0.4 and the thigh gets 0.2. A change to one factor has to be matched in the
    // others.
    float rest = (1 - sh) * (1 - lg);
    chain(p.y, js, chain_bones, 0.035f, rest, acc);
    float armw = smooth(d.arm.x - 0.05f, d.arm.x + 0.01f, ax);
    acc.add(b(S + "Shoulder"), sh * (1 - armw) * (1 - lg));
    acc.add(b(S + "Arm"), sh * armw * (1 - lg));
    acc.add(b(S + "UpLeg"), lg);
    acc.finish(bo, w);
  };
  // The v fraction is reversed because these rows run from bottom to top, whereas leg lists its
  // rings from the top down.
  return grid(static_cast<int>(ys.size()), sides, point, [&](int i) { return Vec3(0, ys[i], -0.01f); },
              [&](int i, int k) { return uv.at(float(k) / sides, 1.0f - float(i) / (ys.size() - 1)); }, weights);
}

// ---------------------------------------------------------------------------------------------
Surface BodyBuilder::arm(int side, float grow, float x_from, float x_to, UvRect uv) const {
  const BodyDef& d = b_;
  // Side 0 is the left arm, on positive x. The table is written for that side; the sign is applied
  // to the ring centres, and the weights use the absolute x, so both arms come out alike.
  const float m = side == 0 ? 1.0f : -1.0f;
  const std::string S = side == 0 ? "Left" : "Right";
  // (x, y, z, vertical half size, horizontal half size)
  struct Row {
    float x, y, z, rv, rh;
  };
  // Rows must ascend in x for profile, so the shoulder joint has to lie farther out than the first
  // row's 0.09.
  std::vector<Row> rows = {
      {0.09f, d.arm.y + 0.005f, d.arm.z, d.upper_arm_r * 1.25f, d.upper_arm_r * 1.2f},
      {d.arm.x, d.arm.y + 0.006f, d.arm.z, d.upper_arm_r * 1.12f, d.upper_arm_r * 1.05f},
      {lerpf(d.arm.x, d.forearm.x, 0.45f), d.arm.y, lerpf(d.arm.z, d.forearm.z, 0.45f), d.upper_arm_r, d.upper_arm_r * 0.95f},
      {d.forearm.x, d.forearm.y, d.forearm.z, d.forearm_r * 0.92f, d.forearm_r * 0.9f},
      {lerpf(d.forearm.x, d.hand.x, 0.3f), d.forearm.y, lerpf(d.forearm.z, d.hand.z, 0.3f), d.forearm_r, d.forearm_r * 1.05f},
      {d.hand.x - 0.012f, d.hand.y, d.hand.z, d.wrist_r * 0.8f, d.wrist_r * 1.1f},
      {d.hand.x + 0.01f, d.hand.y, d.hand.z, d.wrist_r * 0.75f, d.wrist_r * 1.15f},
  };
  const int sides = ctx_.seg(20);
  const float step = ctx_.low ? 0.05f : 0.018f;
  // The limits are distances from the body's middle, positive for both arms, and are cut to the
  // table like those of the torso.
  float x0 = std::max(x_from, rows.front().x), x1 = std::min(x_to, rows.back().x);
  int n = std::max(2, static_cast<int>(std::ceil((x1 - x0) / step)));
  std::vector<Ring> rings;
  for (int i = 0; i <= n; ++i) {
    float x = lerpf(x0, x1, float(i) / n);
    auto f = [&](float Row::*fld) {
      std::vector<std::pair<float, float>> pr;
      for (auto& r : rows) pr.emplace_back(r.x, r.*fld);
      return profile(pr, x);
    };
    rings.push_back({Vec3(m * x, f(&Row::y), f(&Row::z)), Vec3(0, 1, 0), Vec3(0, 0, 1), f(&Row::rv) + grow, f(&Row::rh) + grow});
  }
  std::vector<float> js = {0, d.arm.x, d.forearm.x, d.hand.x};
  std::vector<int> bones = {b(S + "Shoulder"), b(S + "Arm"), b(S + "ForeArm"), b(S + "Hand")};
  return loft(rings, sides, uv,
              [&](const Vec3& p, int, std::array<int, 4>& bo, Vec4& w) {
                Weights acc;
                float ax = std::abs(p.x);
                // Near the body the sleeve end follows Spine2 so that it moves with the torso. The
                // chain is scaled by what is left, which keeps the total at 1.
                float torso = smooth(0.15f, 0.09f, ax);
                chain(ax, js, bones, 0.03f, 1 - torso, acc);
                acc.add(b("Spine2"), torso);
                acc.finish(bo, w);
              },
              0.95f);
}

// ---------------------------------------------------------------------------------------------
Surface BodyBuilder::hand(int side, float grow, UvRect uv) const {
  const BodyDef& d = b_;
  const float m = side == 0 ? 1.0f : -1.0f;
  const std::string S = side == 0 ? "Left" : "Right";
  const float L = d.finger_len;
  Surface out;
  // Palm: a flat rounded box from the wrist to the knuckles.
  {
    std::vector<Ring> rings;
    const int n = ctx_.low ? 4 : 8;
    for (int i = 0; i <= n; ++i) {
      float t = float(i) / n;
      // The palm grows with the finger length: at 0.09 it ends 0.095 past the wrist joint, at 0.08
      // about 0.084.
      float x = lerpf(d.hand.x - 0.005f, d.hand.x + 0.095f * L / 0.09f, t);
      // This factor peaks near t = 0.3 and is about 0 from t = 0.7 on. Towards the knuckles the
      // palm therefore narrows to 0.4 of its thickness and 0.55 of its width, before grow is
      // added.
      float end = std::sin(kPi * std::min(1.0f, t * 1.25f + 0.12f));
      float th = (0.012f + 0.004f * std::sin(kPi * t)) * (0.4f + 0.6f * end) + grow;
      float wd = (0.03f + 0.012f * t) * (0.55f + 0.45f * end) + grow;
      rings.push_back({Vec3(m * x, d.hand.y - 0.002f, d.hand.z + 0.0f), Vec3(0, 1, 0), Vec3(0, 0, 1), th, wd});
    }
    out.append(loft(rings, ctx_.seg(16), UvRect{uv.u0, uv.v0, lerpf(uv.u0, uv.u1, 0.5f), uv.v1},
                    [&](const Vec3& p, int, std::array<int, 4>& bo, Vec4& w) {
                      Weights acc;
                      acc.add(b(S + "Hand"), 1);
                      // Comes on top of a full hand share and finish rescales the two, so the
                      // forearm could reach at most half of the weight.
                      acc.add(b(S + "ForeArm"), smooth(d.hand.x + 0.01f, d.hand.x - 0.01f, std::abs(p.x)));
                      acc.finish(bo, w);
                    },
                    0.7f));
  }
  // Fingers: tubes through the three joints to the tip.
  int fi = 0;
  for (const char* f : {"Thumb", "Index", "Middle", "Ring", "Pinky"}) {
    std::string base = S + "Hand" + f;
    Vec3 j1 = joint(rig_, base + "1"), j2 = joint(rig_, base + "2"), j3 = joint(rig_, base + "3");
    Vec3 dir = glm::normalize(j3 - j2);
    // The fingertip is extrapolated: it lies 0.95 of the last joint distance beyond the third
    // joint, in the same direction.
    Vec3 tip = j3 + dir * glm::length(j3 - j2) * 0.95f;
    // The thumb begins close to the wrist, while the other fingers begin slightly behind their
    // first joint so that their open end is sunk into the palm.
    Vec3 start = std::string(f) == "Thumb" ? joint(rig_, S + "Hand") + Vec3(m * 0.012f, -0.004f, 0.012f) : j1 - dir * 0.008f;
    std::vector<Vec3> path = {start, j1, j2, j3, tip};
    std::vector<float> rad = {0.011f, 0.0095f, 0.0085f, 0.0078f, 0.0068f};
    if (std::string(f) == "Thumb") rad = {0.014f, 0.0115f, 0.0102f, 0.009f, 0.0078f};
    if (std::string(f) == "Pinky") for (auto& r : rad) r *= 0.85f;
    std::vector<Ring> rings;
    const int sub = ctx_.low ? 1 : 2;
    // Segments after the first skip their starting point, which the previous one has already
    // added. With sub 2 the four segments give 3 + 2 + 2 + 2 = 9 rings, and the closing ring makes
    // ten.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
      for (int s = (i == 0 ? 0 : 1); s <= sub; ++s) {
        float t = float(s) / sub;
        Vec3 p = glm::mix(path[i], path[i + 1], t);
        float r = lerpf(rad[i], rad[i + 1], t) + grow;
        Vec3 a = glm::normalize(path[i + 1] - path[i]);
        Vec3 u = glm::normalize(glm::cross(a, Vec3(0, 0, 1)));
        // When the segment runs within about 17 degrees of the z axis, the cross product with z is
        // too short to give a steady direction, so the y axis takes its place.
        if (glm::length(glm::cross(a, Vec3(0, 0, 1))) < 0.3f) u = glm::normalize(glm::cross(a, Vec3(0, 1, 0)));
        Vec3 v = glm::normalize(glm::cross(a, u));
        rings.push_back({p, u, v, r * 0.9f, r});
      }
    // Closed tip.
    rings.push_back({tip + dir * 0.004f, rings.back().u, rings.back().v, 0.0005f, 0.0005f});
    const float len1 = glm::length(j2 - j1), len2 = glm::length(j3 - j2);
    std::vector<int> bones = {b(S + "Hand"), b(base + "1"), b(base + "2"), b(base + "3")};
    std::vector<float> js = {0, 0.0f, len1, len1 + len2};
    // The palm uses the left half of the rectangle and the fingers share the right half, a tenth
    // each. The index finger, fi 1, gets 0.6 to 0.7.
    UvRect fuv{lerpf(uv.u0, uv.u1, 0.5f + 0.1f * fi), uv.v0, lerpf(uv.u0, uv.u1, 0.6f + 0.1f * fi), uv.v1};
    out.append(loft(rings, ctx_.seg(8), fuv, [&](const Vec3& p, int, std::array<int, 4>& bo, Vec4& w) {
      Weights acc;
      // Measures the distance along the direction of the first finger segment. That agrees with
      // the joint distances in js as long as the finger is close to straight in the rig's pose.
      float s = glm::dot(p - j1, glm::normalize(j2 - j1));
      chain(s, js, bones, 0.006f, 1, acc);
      acc.finish(bo, w);
    }));
    ++fi;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
Surface BodyBuilder::leg(int side, float grow, float y_from, float y_to, UvRect uv) const {
  const BodyDef& d = b_;
  const float m = side == 0 ? 1.0f : -1.0f;
  const std::string S = side == 0 ? "Left" : "Right";
  struct Row {
    float y, x, z, rx, rz;
  };
  std::vector<Row> rows = {
      {d.foot.y - 0.03f, d.foot.x, d.foot.z, d.ankle_r * 0.95f, d.ankle_r * 1.05f},
      {d.foot.y + 0.03f, d.foot.x, d.foot.z, d.ankle_r, d.ankle_r * 1.1f},
      {lerpf(d.foot.y, d.leg.y, 0.3f), d.foot.x, lerpf(d.foot.z, d.leg.z, 0.3f), d.calf_r * 0.72f, d.calf_r * 0.78f},
      {lerpf(d.foot.y, d.leg.y, 0.72f), lerpf(d.foot.x, d.leg.x, 0.7f), d.leg.z - 0.012f, d.calf_r * 0.95f, d.calf_r},
      {d.leg.y, d.leg.x, d.leg.z, d.knee_r, d.knee_r * 1.05f},
      {lerpf(d.leg.y, d.upleg.y, 0.5f), lerpf(d.leg.x, d.upleg.x, 0.5f), d.upleg.z + 0.006f, d.thigh_r * 0.85f, d.thigh_r * 0.88f},
      {d.upleg.y, d.upleg.x + 0.005f, d.upleg.z, d.thigh_r, d.thigh_r},
      {d.upleg.y + 0.07f, d.upleg.x - 0.01f, d.upleg.z, d.thigh_r * 0.95f, d.thigh_r * 1.05f},
  };
  const int sides = ctx_.seg(22);
  const float step = ctx_.low ? 0.06f : 0.025f;
  float y0 = std::max(y_from, rows.front().y), y1 = std::min(y_to, rows.back().y);
  int n = std::max(2, static_cast<int>(std::ceil((y1 - y0) / step)));
  std::vector<Ring> rings;
  for (int i = 0; i <= n; ++i) {
    // The rings run from the top down, so v grows towards the ankle.
    float y = lerpf(y1, y0, float(i) / n);
    auto f = [&](float Row::*fld) {
      std::vector<std::pair<float, float>> pr;
      for (auto& r : rows) pr.emplace_back(r.y, r.*fld);
      return profile(pr, y);
    };
    rings.push_back({Vec3(m * f(&Row::x), y, f(&Row::z)), Vec3(0, 0, 1), Vec3(1, 0, 0), f(&Row::rz) + grow, f(&Row::rx) + grow});
  }
  // Heights fall along the leg but chain needs ascending joints, so joints and vertex heights are
  // both negated. With the thigh joint at 0.9 the first change lies at -0.92, and a vertex at
  // height 1.0 gives -1.0, which is still on the hip side.
  std::vector<float> js = {0, -d.upleg.y - 0.02f, -d.leg.y, -d.foot.y};
  std::vector<int> bones = {b("Hips"), b(S + "UpLeg"), b(S + "Leg"), b(S + "Foot")};
  return loft(rings, sides, uv, [&](const Vec3& p, int, std::array<int, 4>& bo, Vec4& w) {
    Weights acc;
    chain(-p.y, js, bones, 0.04f, 1, acc);
    acc.finish(bo, w);
  });
}

// ---------------------------------------------------------------------------------------------
Surface BodyBuilder::foot(int side, float grow, float extra_height, UvRect uv) const {
  const BodyDef& d = b_;
  const float m = side == 0 ? 1.0f : -1.0f;
  const std::string S = side == 0 ? "Left" : "Right";
  // Along z: (z, centre y, half height, half width)
  struct Row {
    float z, y, rh, rw;
  };
  const float h = extra_height;
  // The extra height is added equally to the centre and the half height in the rows that rest on
  // the floor, so the top rises and the sole stays. In the third row the bottom is 0.058 - 0.058 =
  // 0 for whatever h is given.
  std::vector<Row> rows = {
      {d.foot.z - 0.075f, 0.045f + h * 0.5f, 0.012f, 0.012f},
      {d.foot.z - 0.065f, 0.05f + h * 0.5f, 0.045f + h * 0.5f, 0.032f},
      {d.foot.z - 0.02f, 0.058f + h * 0.5f, 0.058f + h * 0.5f, 0.037f},
      {d.foot.z + 0.04f, 0.045f + h * 0.5f, 0.045f + h * 0.5f, 0.042f},
      {d.toe.z, 0.028f + h * 0.3f, 0.028f + h * 0.3f, 0.045f},
      {d.toe_end.z - 0.01f, 0.022f + h * 0.3f, 0.02f + h * 0.3f, 0.038f},
      {d.toe_end.z + 0.004f, 0.022f + h * 0.3f, 0.006f, 0.012f},
  };
  std::vector<Ring> rings;
  const int n = ctx_.low ? 6 : 14;
  const float z0 = rows.front().z, z1 = rows.back().z;
  for (int i = 0; i <= n; ++i) {
    float z = lerpf(z0, z1, float(i) / n);
    auto f = [&](float Row::*fld) {
      std::vector<std::pair<float, float>> pr;
      for (auto& r : rows) pr.emplace_back(r.z, r.*fld);
      return profile(pr, z);
    };
    // The heel's and the toe's end rings close to a point, so the tube has no open ends (a
    // shoe grown outward would otherwise show a hole at its toe).
    const bool end = i == 0 || i == n;
    // The end rings keep their tiny radius, so grow moves them outward along z instead; without
    // that a grown shoe would be no longer than the foot.
    const float zz = i == 0 ? z - grow : (i == n ? z + grow : z);
    rings.push_back({Vec3(m * d.foot.x, f(&Row::y), zz), Vec3(0, 1, 0), Vec3(1, 0, 0), end ? 0.0005f : f(&Row::rh) + grow,
                     end ? 0.0005f : f(&Row::rw) + grow});
  }
  std::vector<float> js = {0, d.toe.z - 0.01f};
  std::vector<int> bones = {b(S + "Foot"), b(S + "ToeBase")};
  Surface s = loft(rings, ctx_.seg(18), uv,
                   [&](const Vec3& p, int, std::array<int, 4>& bo, Vec4& w) {
                     Weights acc;
                     chain(p.z, js, bones, 0.025f, 1, acc);
                     acc.finish(bo, w);
                   },
                   0.75f);
  // A flat sole: nothing below the floor.
  for (auto& p : s.pos) p.y = std::max(p.y, 0.0f);
  // The clamp moved vertices after loft had computed their normals, so the normals are made again
  // from the flattened shape.
  compute_normals(s);
  return s;
}

// ---------------------------------------------------------------------------------------------
// The head is authored once on the male body's numbers; the female head is that head scaled about
// its joint (k_) and moved with it.
Vec3 BodyBuilder::head_point(float y_in, float theta, bool features) const {
  const BodyDef& m = body_def("erkek");
  // Converts the height into the space of the "erkek" body, where the constants below are
  // measured. With k_ 0.95, a point 0.19 above the head joint is read 0.20 above it.
  const float y = m.head.y + (y_in - b_.head.y) / k_;
  const float cz = -0.01f;
  const float hc = 1.672f, ay = m.crown_y - hc;
  float rx, rf, rb;
  // Above this height the skull is a dome that closes to a point at the crown. At the border s is
  // 1 and the radii equal the last rows of the tables below, so the two parts join without a step.
  if (y >= hc) {
    float t = clampf((y - hc) / ay, 0, 1);
    float s = std::sqrt(std::max(0.0f, 1 - t * t));
    rx = m.head_rx * s, rf = 0.098f * s, rb = 0.1f * s;
  } else {
    rx = profile({{1.5495f, 0.022f}, {1.556f, 0.036f}, {1.572f, 0.05f}, {1.59f, 0.06f}, {1.62f, 0.066f}, {1.66f, 0.075f},
                  {hc, m.head_rx}},
                 y);
    rf = profile({{1.5495f, 0.074f}, {1.56f, 0.086f}, {1.58f, 0.091f}, {1.62f, 0.0935f}, {1.66f, 0.094f}, {1.70f, 0.096f},
                  {hc, 0.098f}},
                 y);
    rb = profile({{1.58f, 0.06f}, {1.60f, 0.07f}, {1.64f, 0.09f}, {hc, 0.1f}}, y);
  }
  const float s = std::sin(theta), c = std::cos(theta);
  Vec3 hp(rx * se(s, 0.85f), y, cz + (c >= 0 ? rf : rb) * se(c, 0.85f));
  const float nr = m.neck_r;
  Vec3 np(nr * s, y, -0.015f + nr * (c >= 0 ? 0.92f : 1.0f) * c);
  const float jl = lerpf(1.548f, 1.60f, smooth(0.25f, 0.9f, std::abs(theta) / kPi));
  // Blends from the neck's cross section to the head's along a jaw line that is low in front and
  // high behind. At the front, theta 0, the change runs from 1.534 to 1.554, at the back from
  // 1.586 to 1.606.
  const float wh = smooth(jl - 0.014f, jl + 0.006f, y);
  Vec3 p = glm::mix(np, hp, wh);
  if (features && wh > 0 && c > 0) {
    const float x = p.x, ax = std::abs(x);
    float dz = 0;
    // Nose: a ridge down the middle to the tip, dropping sharply to its base.
    {
      const float base_tip = cz + 0.094f;  // the face's front at the tip's height (rf there)
      // The ridge height is worked out from the wanted tip position, so a change to the face's
      // front depth at the nose must be repeated in base_tip or the tip moves.
      const float tip_h = m.nose.z - base_tip;
      float w = lerpf(0.009f, 0.017f, smooth(1.705f, 1.64f, y));
      // Gives a rounded ridge that reaches 0 at a distance w from the middle. Halfway out it is
      // 0.75 squared, about 0.56 of the full height.
      float ex = std::max(0.0f, 1 - (x / w) * (x / w));
      ex *= ex;
      float h = 0;
      if (y >= m.nose.y && y <= 1.708f) h = lerpf(tip_h, 0.003f, std::pow((y - m.nose.y) / (1.708f - m.nose.y), 0.9f));
      else if (y < m.nose.y && y > 1.628f) h = tip_h * std::pow(smooth(1.629f, m.nose.y, y), 0.6f);
      dz += h * ex;
    }
    // Lips, and the seam between them recessed well behind their front.
    {
      const float kose = m.kose;
      float wl = 1 - smooth(0.55f * kose, 1.15f * kose, ax);
      dz += wl * (0.0105f * std::exp(-std::pow((y - 1.6275f) / 0.0055f, 2.0f)) +
                  0.0115f * std::exp(-std::pow((y - 1.6115f) / 0.0065f, 2.0f)));
      float ws = 1 - smooth(0.75f * kose, kose, ax);
      // The seam is far thinner than the normal row spacing: 0.016 deep at the mouth line and
      // about 0.005 deep 0.0012 away from it. It shows up because head adds rows at exactly these
      // heights.
      dz -= 0.016f * ws * std::exp(-std::pow((y - m.mouth.y) / 0.0011f, 2.0f));
    }
    // Eye sockets, brow ridge, chin.
    for (float sx : {-1.0f, 1.0f}) {
      float ddx = (x - sx * m.eye.x) / 0.021f, ddy = (y - m.eye.y) / 0.015f;
      dz -= 0.0065f * std::exp(-(ddx * ddx + ddy * ddy));
    }
    dz += 0.004f * std::exp(-std::pow((y - 1.717f) / 0.008f, 2.0f)) * (1 - smooth(0.045f, 0.066f, ax));
    dz += 0.006f * std::exp(-std::pow((y - 1.566f) / 0.011f, 2.0f)) * (1 - smooth(0.01f, 0.032f, ax));
    // The offsets fade out towards the side of the head and into the neck, so the features leave
    // no step where this branch stops applying.
    p.z += dz * wh * smooth(0.0f, 0.35f, c);
  }
  // Into this body's space.
  return b_.head + (p - m.head) * k_;
}

Vec2 BodyBuilder::face_uv(const BodyDef& b, float y, float theta) {
  const BodyDef& m = body_def("erkek");
  const float k = (b.crown_y - b.head.y) / (m.crown_y - m.head.y);
  float f = (b.crown_y - y) / (0.305f * k);
  float v = f <= 1 ? 0.38f * f : 0.38f + (f - 1) * 0.25f;
  return {0.18f + 0.17f * theta / kPi, std::min(v, 0.7f)};
}

Surface BodyBuilder::head(float grow, float y_bottom, bool ears, bool face_features) const {
  const BodyDef& d = b_;
  const BodyDef& m = body_def("erkek");
  auto my = [&](float ym) { return d.head.y + (ym - m.head.y) * k_; };  // male height -> this body
  // Rows: even steps plus the exact heights the face is measured at.
  std::vector<float> ys;
  const float step = ctx_.low ? 0.012f : 0.0045f;
  for (float y = y_bottom; y < d.crown_y; y += step) ys.push_back(y);
  // The mouth seam, lips, nose tip and eyes are narrower than or fall between the even steps, so
  // rows are placed right on them. The heights are in the other body's space and go through my
  // first.
  for (float ym : {m.mouth.y - 0.0012f, m.mouth.y, m.mouth.y + 0.0012f, m.nose.y, m.eye.y, 1.6275f, 1.6115f})
    ys.push_back(my(ym));
  ys.push_back(d.crown_y);
  std::sort(ys.begin(), ys.end());
  // The added heights can fall next to an even one. Keeping a gap of more than 0.0006 to the last
  // kept row avoids sliver triangles, and the lower row of a close pair stays.
  std::vector<float> clean;
  for (float y : ys)
    if (y >= y_bottom - 1e-6f && (clean.empty() || y - clean.back() > 0.0006f)) clean.push_back(y);
  ys = clean;
  const int cols = ctx_.low ? 36 : 72;
  const int sp = b("Spine2"), nk = b("Neck"), hd = b("Head");
  // Starting at -pi puts the seam at the back of the head. With 72 columns, column 36 faces
  // straight ahead.
  auto theta_of = [&](int k) { return -kPi + 2 * kPi * k / cols; };
  auto point = [&](int i, int k) {
    float th = theta_of(k);
    Vec3 p = head_point(ys[i], th, face_features);
    if (grow != 0) {
      Vec3 c(d.head.x, ys[i], -0.01f);
      Vec3 r = p - c;
      r.y = 0;
      float l = glm::length(r);
      if (l > 1e-6f) p += r / l * grow;
      // The crown row has shrunk to a point, where a sideways push cannot add thickness on top, so
      // this row is raised instead.
      if (i == static_cast<int>(ys.size()) - 1) p.y += grow;
    }
    return p;
  };
  auto weights = [&](const Vec3& p, int, int, std::array<int, 4>& bo, Vec4& w) {
    Weights acc;
    chain(p.y, {0, d.neck.y - 0.035f, d.head.y - 0.02f}, {sp, nk, hd}, 0.022f, 1, acc);
    acc.finish(bo, w);
  };
  Surface s = grid(static_cast<int>(ys.size()), cols, point, [&](int i) { return Vec3(0, ys[i], -0.01f); },
                   [&](int i, int k) {
                     Vec2 uv = face_uv(d, ys[i], theta_of(k));
                     return Vec2(uv.x, uv.y);
                   },
                   weights);
  if (ears) {
    for (float sx : {1.0f, -1.0f}) {
      Vec3 c(sx * (d.lobe.x - 0.003f * k_), d.lobe.y + 0.03f * k_, d.lobe.z + 0.002f * k_);
      std::vector<Ring> rings;
      const int n = ctx_.low ? 6 : 12;
      for (int i = 0; i <= n; ++i) {
        float a = kPi * i / n;  // bottom to top
        float ry = -std::cos(a) * 0.03f * k_;
        float r = std::sin(a);
        // The radius follows a sine, widest in the middle and tapering to both ends. The lower
        // limit keeps the end rings from collapsing into a single point.
        rings.push_back({c + Vec3(0, ry, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), std::max(0.0005f, r * 0.0075f * k_),
                         std::max(0.0005f, r * 0.017f * k_)});
      }
      // The patch is centred on the u that face_uv gives the side of the head: a quarter turn is
      // 0.17 / 2 = 0.085 away from 0.18.
      Surface e = loft(rings, ctx_.seg(12), UvRect{0.18f + sx * 0.085f - 0.01f, 0.16f, 0.18f + sx * 0.085f + 0.01f, 0.25f},
                       [&](const Vec3&, int, std::array<int, 4>& bo, Vec4& w) {
                         bo = {hd, -1, -1, -1};
                         w = Vec4(1, 0, 0, 0);
                       });
      s.append(e);
    }
  }
  return s;
}

Surface BodyBuilder::eyes() const {
  const BodyDef& d = b_;
  const int hd = b("Head");
  Surface s;
  for (float sx : {-1.0f, 1.0f}) {
    Vec3 c(sx * d.eye.x, d.eye.y, d.eye.z);
    const int rows = ctx_.low ? 8 : 16, cols = ctx_.low ? 12 : 24;
    // Rows from the front pole (the pupil) back; texture centre (0.5, 0.5) at the pupil.
    Surface e = grid(
        rows + 1, cols,
        [&](int i, int k) {
          float phi = kPi * i / rows, a = 2 * kPi * k / cols;
          // A sphere with its poles on the z axis, so that the pupil is a pole and the texture can
          // spread around it in circles.
          return c + d.eye_r * Vec3(std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi));
        },
        [&](int) { return c; },
        [&](int i, int k) {
          // Here phi is a fraction from 0 to 1, not the angle used for the position. The equator
          // lands 0.25 from the texture's centre and the back pole on the circle of radius 0.5.
          float phi = float(i) / rows, a = 2 * kPi * k / cols;
          return Vec2(0.5f + 0.5f * phi * std::cos(a), 0.5f - 0.5f * phi * std::sin(a));
        },
        [&](const Vec3&, int, int, std::array<int, 4>& bo, Vec4& w) {
          bo = {hd, -1, -1, -1};
          w = Vec4(1, 0, 0, 0);
        });
    s.append(e);
  }
  return s;
}

Surface BodyBuilder::brows() const {
  const BodyDef& d = b_;
  const BodyDef& m = body_def("erkek");
  const int hd = b("Head");
  Surface s;
  for (float sx : {-1.0f, 1.0f}) {
    const int n = ctx_.low ? 6 : 12;
    for (int i = 0; i <= n; ++i) {
      float t = float(i) / n;
      float xm = lerpf(0.011f, 0.058f, t);                           // male space
      float ym = 1.716f + 0.005f * std::sin(kPi * (0.25f + 0.75f * t)) - 0.004f * t;
      float half = lerpf(0.0042f, 0.0022f, t);
      for (int r = 0; r < 2; ++r) {
        float yy = ym + (r == 0 ? -half : half);
        // Find the angle whose surface point has this x, then lift 2.5 mm off the skin.
        float y_here = d.head.y + (yy - m.head.y) * k_;
        // Halves the interval between straight ahead and a quarter turn, relying on the distance
        // from the middle growing with the angle. Thirty rounds bring it below float precision. An
        // x wider than the head at this height ends at the quarter turn.
        float lo = 0, hi = kPi / 2;
        for (int it = 0; it < 30; ++it) {
          float mid = (lo + hi) / 2;
          if (std::abs(head_point(y_here, mid).x) < xm * k_) lo = mid;
          else hi = mid;
        }
        float th = sx * lo;
        Vec3 p = head_point(y_here, th) + Vec3(0, 0, 0.0025f * k_);
        s.pos.push_back(p);
        s.uv.push_back(Vec2(t, r == 0 ? 1.0f : 0.0f));
        s.bones.push_back({hd, -1, -1, -1});
        s.weights.push_back(Vec4(1, 0, 0, 0));
      }
    }
    // The index of this brow's first vertex. With n 12 a brow adds 26 vertices, so the second one
    // starts at 26.
    const auto base = static_cast<std::uint32_t>(s.pos.size() - 2 * (n + 1));
    for (int i = 0; i < n; ++i) {
      std::uint32_t a = base + 2 * i, bq = a + 1, c = a + 2, e = a + 3;
      if (sx > 0) s.idx.insert(s.idx.end(), {a, c, e, a, e, bq});
      else s.idx.insert(s.idx.end(), {a, e, c, a, bq, e});
    }
  }
  compute_normals(s);
  // Face the brows forward whatever the winding came out as.
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    Vec3 n = glm::cross(s.pos[s.idx[t + 1]] - s.pos[s.idx[t]], s.pos[s.idx[t + 2]] - s.pos[s.idx[t]]);
    if (n.z < 0) std::swap(s.idx[t + 1], s.idx[t + 2]);
  }
  // The swaps above can reverse triangles that the first pass had already counted, so the normals
  // are computed again from the final winding.
  compute_normals(s);
  return s;
}

// Builds a shell over the head, pushed out by grow, and keeps the triangles for which keep returns
// true, given the angle (0 in front) and height of their centre. A rows value of 0 or less selects
// the default count, and without weights the vertices carry no bones.
Surface BodyBuilder::head_shell(float grow, float y_bottom, const std::function<bool(float, float)>& keep, UvRect uv,
                                bool with_weights, int rows) const {
  const BodyDef& d = b_;
  std::vector<float> ys;
  const int nrow = rows > 0 ? rows : (ctx_.low ? 12 : 36);
  // The sine packs the rows towards the crown, where the skull curves inward fastest. With 36 rows
  // the first step covers about 4.4 percent of the height and the last about 0.1 percent.
  for (int i = 0; i <= nrow; ++i) ys.push_back(lerpf(y_bottom, d.crown_y, std::sin(0.5f * kPi * float(i) / nrow)));
  const int cols = ctx_.low ? 24 : 64;
  auto theta_of = [&](int k) { return -kPi + 2 * kPi * k / cols; };
  const int sp = b("Spine2"), nk = b("Neck"), hd = b("Head");
  auto point = [&](int i, int k) {
    float th = theta_of(k);
    // Facial features are left out, so the shell stays smooth over the nose and mouth.
    Vec3 p = head_point(ys[i], th, false);
    Vec3 c(0, ys[i], -0.01f);
    Vec3 r = p - c;
    r.y = 0;
    float l = glm::length(r);
    // The shell thickens towards the top, up to 1.3 times grow sideways; the lines below also lift
    // the upper rows, and the crown row by the full grow.
    float g = grow * (1.0f + 0.3f * smooth(d.head.y + 0.12f, d.crown_y, ys[i]));
    if (l > 1e-6f) p += r / l * g;
    if (i == nrow) p.y += grow;
    else p.y += grow * 0.6f * smooth(d.head.y + 0.1f, d.crown_y, ys[i]);
    return p;
  };
  Surface s = grid(nrow + 1, cols, point, [&](int i) { return Vec3(0, ys[i], -0.01f); },
                   [&](int i, int k) { return uv.at(float(k) / cols, float(i) / nrow); },
                   [&](const Vec3& p, int, int, std::array<int, 4>& bo, Vec4& w) {
                     if (!with_weights) {
                       bo = {-1, -1, -1, -1};
                       w = Vec4(0);
                       return;
                     }
                     Weights acc;
                     // Uses the same joints and blend width as head, so the shell bends together
                     // with the skin beneath it at the neck.
                     chain(p.y, {0, d.neck.y - 0.035f, d.head.y - 0.02f}, {sp, nk, hd}, 0.022f, 1, acc);
                     acc.finish(bo, w);
                   });
  // Drop the triangles outside the covered part (by their first corner's row and column).
  std::vector<std::uint32_t> kept;
  for (std::size_t t = 0; t + 2 < s.idx.size(); t += 3) {
    Vec3 c = (s.pos[s.idx[t]] + s.pos[s.idx[t + 1]] + s.pos[s.idx[t + 2]]) / 3.0f;
    // Adding 0.01 cancels the offset of the head's axis, so the angle is measured about the same
    // line as the row centres.
    float th = std::atan2(c.x, c.z + 0.01f);
    if (keep(th, c.y)) kept.insert(kept.end(), {s.idx[t], s.idx[t + 1], s.idx[t + 2]});
  }
  // Just the triangles go; their vertices remain in the surface. The normals come from the
  // complete shell, so the cut edge is shaded as if the shell continued.
  s.idx = kept;
  return s;
}

Surface BodyBuilder::naked_body() const {
  const BodyDef& d = b_;
  UvRect torso_uv{0.4f, 0.0f, 1.0f, 0.5f};
  // The limits lie beyond the measured tables here and in the limb calls below, so the parts come
  // out at full length.
  Surface s = torso(0, -1, 10, torso_uv);
  for (int side = 0; side < 2; ++side) {
    // Both sides are given the same texture rectangles, so left and right limbs show the same part
    // of the picture.
    s.append(arm(side, 0, 0, 10, UvRect{0.4f, 0.5f, 0.7f, 0.75f}));
    s.append(hand(side, 0, UvRect{0.7f, 0.5f, 1.0f, 0.75f}));
    s.append(leg(side, 0, -1, 10, UvRect{0.0f, 0.5f, 0.4f, 1.0f}));
    s.append(foot(side, 0, 0, UvRect{0.4f, 0.75f, 0.7f, 1.0f}));
  }
  // The head's rows begin below the top of the torso, so the neck overlaps the collar and leaves
  // no gap between the separate surfaces.
  s.append(head(0, d.spine2.y + 0.08f, true, true));
  return s;
}

}  // namespace assetgen
