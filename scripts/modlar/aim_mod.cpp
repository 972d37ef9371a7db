/*
 * Poses the arms, fingers and spine of a skeleton on top of its animated pose. A run goes in a
 * fixed order: the hold pose, if one is set, writes goals into the per-side arrays, the arms are
 * bent to those goals, the fingers curl, the slump is laid over the result, and last the held
 * nodes are put on the finished palm frames. Each step reads the bone poses left by the one
 * before, so swapping steps changes the outcome. Inside a step parents are turned before children
 * for the same reason. Goals come in world space and are converted to skeleton space before bones
 * are turned.
 */
#include "scripts/modlar/aim_mod.h"

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "engine/core/time.h"

namespace {

using eng::Quat;
using eng::Vec3;

const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
const Vec3 kUp(0, 1, 0), kDown(0, -1, 0);

// Too short a vector gives zero instead of a division by almost nothing, so callers must be ready
// for a zero direction.
Vec3 norm_or_zero(const Vec3& v, float min_len = 1e-6f) {
  const float l = glm::length(v);
  return l > min_len ? v / l : Vec3(0.0f);
}

Quat rot_of(const eng::Basis& b) { return glm::normalize(eng::basis_to_quat(eng::basis_orthonormalized(b))); }

Quat global_rot(const eng::Skeleton3D& s, int b) { return rot_of(s.get_bone_global_pose(b).basis); }

// Sets a bone's skeleton-space rotation, blended by w from its current pose rotation.
void set_global_rot(eng::Skeleton3D& s, int b, const Quat& g, float w) {
  if (b < 0) return;
  const int p = s.get_bone_parent(b);
  // The local rotation depends on the parent's current pose, so the parent must already have its
  // final rotation when a child is set.
  const Quat parent = p >= 0 ? global_rot(s, p) : Quat(1, 0, 0, 0);
  const Quat local = glm::normalize(glm::inverse(parent) * g);
  if (w >= 0.999f) s.set_bone_pose_rotation(b, local);
  else s.set_bone_pose_rotation(b, glm::normalize(glm::slerp(s.get_bone_pose_rotation(b), local, w)));
}

// Turns a bone so that direction a (skeleton space) comes to point along b.
void point_bone(eng::Skeleton3D& s, int bone, const Vec3& a, const Vec3& b, float w) {
  // A zero-length direction cannot be normalized; the bone then keeps its pose, as it does when it
  // is missing.
  if (bone < 0 || glm::length(a) < 1e-5f || glm::length(b) < 1e-5f) return;
  // The shortest arc between the two directions. It is multiplied on the left because both are
  // given in skeleton space, not in the bone's own axes.
  const Quat arc = glm::rotation(glm::normalize(a), glm::normalize(b));
  set_global_rot(s, bone, glm::normalize(arc * global_rot(s, bone)), w);
}

const char* side_word(int side) { return side == 0 ? "Left" : "Right"; }

}  // namespace

AimMod::AimMod() {
  set_name("AimMod");
  for (auto& c : curls) c.fill(0.0f);
}

// A side outside 0 and 1 is ignored. While a hold mode is active, the next run overwrites
// everything set here for the hand that mode uses, except the weight.
void AimMod::set_hand(int side, float weight, const Vec3& target, const Vec3& fwd, const Vec3& up, const Vec3& pole,
                      const std::vector<float>& curl) {
  if (side < 0 || side > 1) return;
  weights[side] = weight;
  targets[side] = target;
  forwards[side] = fwd;
  ups[side] = up;
  poles[side] = pole;
  for (int i = 0; i < 5; ++i) curls[side][i] = curl.size() == 5 ? curl[i] : 0.0f;
}

void AimMod::hold(int side, eng::Node3D* node, const eng::Transform3D& offset) {
  if (side < 0 || side > 1) return;
  helds[side] = node;
  held_offsets[side] = offset;
}

eng::Transform3D AimMod::frame(int side) const { return frames[std::clamp(side, 0, 1)]; }

// Builds z from f, strips from a its part along z to get y, and completes the frame with y × z, so
// the result is right-handed. A zero f counts as -z.
eng::Basis AimMod::_basis(const Vec3& f, const Vec3& a) {
  Vec3 z = glm::length(f) > 1e-9f ? -glm::normalize(f) : Vec3(0, 0, 1);
  Vec3 y = a - z * glm::dot(a, z);
  if (glm::length(y) < 0.0001f) {
    // a was parallel to f, so another axis stands in. For f and a both (0, 1, 0), z is (0, -1, 0),
    // y becomes (1, 0, 0) and x becomes (0, 0, -1).
    y = std::abs(z.y) >= 0.9f ? Vec3(1, 0, 0) : kUp;
    y -= z * glm::dot(y, z);
  }
  y = glm::normalize(y);
  const Vec3 x = glm::normalize(glm::cross(y, z));
  return eng::Basis(x, y, z);
}

// Left and right offsets mirror each other because the palm normal is -x on the right hand and +x
// on the left.
eng::Transform3D AimMod::item_offset(const std::string& kind, int side) {
  const bool right = side != 0;
  if (kind == "silah") {
    const eng::Basis r = eng::basis_from_axis_angle(Vec3(1, 0, 0), 0.42f);
    const Vec3 grip(right ? -0.017f : 0.017f, -0.005f, 0.004f);
    // Subtracting the rotated point makes the item's own point (0, -0.02, 0.006) land exactly on
    // grip, whatever the tilt r is.
    return {r, grip - r * Vec3(0, -0.02f, 0.006f)};
  }
  if (kind == "c4") {
    // The item's y axis runs along the palm normal, and the origin is pushed 0.036 the same way,
    // out of the palm.
    if (right) return {eng::Basis(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)), Vec3(-0.036f, 0.02f, 0.012f)};
    return {eng::Basis(Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)), Vec3(0.036f, -0.02f, 0.012f)};
  }
  if (kind == "ahize") {
    // Here the item's z axis follows the palm normal. In handset_at_head z points back toward the
    // head, so the palm ends up facing the head.
    if (right) return {eng::Basis(Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(-1, 0, 0)), Vec3(-0.03f, 0, 0)};
    return {eng::Basis(Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0)), Vec3(0.03f, 0, 0)};
  }
  return {};
}

eng::Transform3D AimMod::hand_for_item(const eng::Transform3D& item, const std::string& kind, int side) {
  // Since item = palm * offset, the palm is the item times the inverse offset.
  return item * item_offset(kind, side).affine_inverse();
}

eng::Transform3D AimMod::handset_at_head(const Vec3& head, const Vec3& right, const Vec3& fwd) {
  const Vec3 ear = head + 0.085f * kUp + 0.08f * right - 0.005f * fwd;
  const Vec3 mouth = head + 0.015f * kUp + 0.09f * fwd + 0.035f * right;
  const Vec3 axis = norm_or_zero(ear - mouth);
  // The part of right that is orthogonal to the ear-mouth line, so the frame's y can follow that
  // line exactly while -z faces away from the head.
  const Vec3 out = norm_or_zero(right - axis * glm::dot(right, axis));
  return {_basis(out, axis), (ear + mouth) * 0.5f + 0.035f * out};
}

namespace {
// True when no node from `n` up to (not including) `top` is being freed and `top` is reached.
bool chain_alive(eng::Node* n, eng::Node* top) {
  for (; n; n = n->get_parent()) {
    if (n == top) return true;
    if (n->is_queued_for_deletion()) return false;
  }
  // The walk ran past the root without meeting top, so the node is detached or belongs elsewhere.
  return false;
}

// Depth-first search that skips whole subtrees being freed, so a replacement skeleton is found
// even while the old one still hangs in the tree.
eng::Skeleton3D* live_skeleton(eng::Node* n, eng::Node* body) {
  for (eng::Node* c : n->get_children()) {
    if (c->is_queued_for_deletion()) continue;
    if (auto* s = dynamic_cast<eng::Skeleton3D*>(c)) return s;
    if (auto* s = live_skeleton(c, body)) return s;
  }
  return nullptr;
}
}  // namespace

// Tries the modifier remembered on the body, then one already under the live skeleton, then makes
// one. The result is null when the body is null or being freed, or has no live skeleton, so
// callers must check it.
AimMod* AimMod::of_body(eng::Node3D* body) {
  if (!body || body->is_queued_for_deletion()) return nullptr;
  // The remembered modifier counts only if its whole chain up to this body is alive; its skeleton
  // may have been replaced since.
  if (auto* last = dynamic_cast<AimMod*>(body->get_meta_node("aim_mod")))
    if (chain_alive(last, body)) return last;
  eng::Skeleton3D* skel = live_skeleton(body, body);
  if (!skel) return nullptr;
  AimMod* mod = nullptr;
  for (eng::Node* c : skel->get_children())
    if ((mod = dynamic_cast<AimMod*>(c)) && !mod->is_queued_for_deletion()) break;
    else mod = nullptr;
  if (!mod) mod = skel->make_child<AimMod>();
  body->set_meta("aim_mod", eng::NodeRef(mod));
  return mod;
}

// Misses are stored too, so an absent bone is searched for once. The map is keyed by name alone,
// so one instance must keep to one skeleton.
int AimMod::bone(eng::Skeleton3D& skel, const std::string& part) {
  auto it = bones_.find(part);
  if (it != bones_.end()) return it->second;
  const int b = skel.find_bone("mixamorig_" + part);
  bones_.emplace(part, b);
  return b;
}

// A missing bone reads as the skeleton's origin; where that would mislead, check the index first.
Vec3 AimMod::pos(eng::Skeleton3D& skel, int b) const { return b >= 0 ? skel.get_bone_global_pose(b).origin : Vec3(0.0f); }

eng::Transform3D AimMod::palm_frame(eng::Skeleton3D& skel, int side) {
  const std::string s = side_word(side);
  const Vec3 w = pos(skel, bone(skel, s + "Hand"));
  const Vec3 m = pos(skel, bone(skel, s + "HandMiddle1"));
  const Vec3 i = pos(skel, bone(skel, s + "HandIndex1"));
  int pb = bone(skel, s + "HandPinky1");
  // Rigs without a little finger use the ring finger for the direction across the palm.
  if (pb < 0) pb = bone(skel, s + "HandRing1");
  const Vec3 p = pos(skel, pb);
  // Wrist and middle finger coincide, for instance when both bones are missing, so no direction
  // exists and an unrotated frame is returned.
  if (glm::length(m - w) < 0.00001f) return {eng::Basis(1.0f), w};
  const Vec3 z = -glm::normalize(m - w);
  Vec3 y = (i - p) - z * glm::dot(i - p, z);
  if (glm::length(y) < 1e-6f) {
    y = std::abs(z.y) >= 0.9f ? Vec3(1, 0, 0) : kUp;
    y -= z * glm::dot(y, z);
  }
  y = glm::normalize(y);
  const Vec3 x = glm::normalize(glm::cross(y, z));
  const Vec3 normal = side == 1 ? -x : x;
  // With wrist and middle finger 0.1 apart, the origin lies 0.05 along the palm and 0.016 out
  // along the normal.
  return {eng::Basis(x, y, z), w + PALM_ALONG * (m - w) + PALM_DEPTH * normal};
}

void AimMod::_process_modification(eng::Skeleton3D& skel, double) {
  if (!mode.empty()) _apply_mode(skel);
  for (int side = 0; side < 2; ++side) {
    const float w = weights[side];
    // A zero weight leaves the arm to the animation and also drops its curls.
    if (w <= 0.001f) continue;
    _arm(skel, side, w);
    float sum = 0;
    for (float c : curls[side]) sum += c;
    if (sum > 0.001f) _curl(skel, side, w);
  }
  // Runs after the arms so that hanging arms win over any hand goal.
  if (slump > 0.001f) _slump(skel);
  const eng::Transform3D sg = skel.get_global_transform();
  for (int side = 0; side < 2; ++side) {
    // Computed even at zero weight, so a held node also follows a hand that only the animation
    // moves.
    frames[side] = sg * palm_frame(skel, side);
    if (eng::Node3D* h = helds[side].get()) h->set_global_transform(frames[side] * held_offsets[side]);
    else helds[side] = nullptr;  // none, or freed since it was bound
  }
}

// Two-bone IK: finds where the wrist must be for the palm to meet its goal, places the elbow by
// the law of cosines, turns upper arm and forearm, then orients the hand. Nothing moves if one of
// the needed bones is missing or has no length.
void AimMod::_arm(eng::Skeleton3D& skel, int side, float w) {
  const std::string s = side_word(side);
  const int sh = bone(skel, s + "Arm"), el = bone(skel, s + "ForeArm"), wr = bone(skel, s + "Hand");
  const int other = bone(skel, std::string(side_word(1 - side)) + "Arm");
  if (sh < 0 || el < 0 || wr < 0 || other < 0) return;
  const eng::Transform3D inv = skel.get_global_transform().affine_inverse();
  const Vec3 S = pos(skel, sh), E = pos(skel, el), H = pos(skel, wr);
  const float l1 = glm::length(E - S), l2 = glm::length(H - E);
  if (l1 < 1e-6f || l2 < 1e-6f) return;

  const bool orient = glm::length(forwards[side]) >= 0.01f;
  const eng::Transform3D cur = palm_frame(skel, side);
  Quat want_rot(1, 0, 0, 0);
  Vec3 offset = cur.origin - H;
  if (orient) {
    const Vec3 up = glm::length(ups[side]) >= 0.01f ? ups[side] : kUp;
    want_rot = rot_of(eng::Basis(inv.basis * _basis(forwards[side], up)));
    // The transpose undoes the current palm rotation and want_rot applies the wanted one. This
    // gives the wrist-to-palm offset as it will be once the hand is turned; using the old offset
    // would make the palm miss its goal.
    offset = want_rot * (glm::transpose(cur.basis) * offset);
  }

  Vec3 T = inv.xform(targets[side]) - offset;
  const Vec3 d = T - S;
  const float dl = glm::length(d);
  const Vec3 n = dl > 1e-6f ? d / dl : norm_or_zero(inv.basis * kDown);
  // Keeps the arm from being fully stretched or fully folded. With lengths 0.3 and 0.25 the range
  // is 0.07 to 0.546, so a goal 1.0 away is reached for but the wrist stops at 0.546.
  const float dist = std::clamp(dl, std::abs(l1 - l2) + 0.02f, l1 + l2 - 0.004f);
  T = S + n * dist;

  const Vec3 down = norm_or_zero(inv.basis * kDown);
  const Vec3 outward = norm_or_zero(S - pos(skel, other));
  Vec3 pole = glm::length(poles[side]) >= 0.01f ? norm_or_zero(inv.basis * poles[side])
                                                 : norm_or_zero(0.8f * down + 0.5f * outward);
  // Only the part of the pole across the reach line can steer the elbow. If the pole lies along
  // that line, down is tried, then outward.
  Vec3 po = pole - n * glm::dot(pole, n);
  if (glm::length(po) < 0.001f) po = down - n * glm::dot(down, n);
  if (glm::length(po) < 0.001f) po = outward;
  po = norm_or_zero(po);

  // Cosine of the angle at the shoulder. For l1 = 0.3, l2 = 0.25 and dist = 0.4 it is 0.1875 /
  // 0.24 = 0.78, putting the elbow about 0.234 along n and 0.187 toward the pole.
  const float c = std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.0f, 1.0f);
  const Vec3 elbow = S + n * l1 * c + po * l1 * std::sqrt(std::max(0.0f, 1 - c * c));
  point_bone(skel, sh, E - S, elbow - S, w);
  // Turning the upper arm moved elbow and wrist, so both are read again before the forearm is
  // aimed.
  const Vec3 E2 = pos(skel, el), H2 = pos(skel, wr);
  point_bone(skel, el, H2 - E2, T - E2, w);
  if (!orient) return;

  const Quat now_rot = rot_of(palm_frame(skel, side).basis);
  const Quat R = glm::normalize(want_rot * glm::inverse(now_rot));
  // The rotation still missing from the palm is applied to the wrist bone. It is stored in
  // skeleton space, so the forearm twist below does not spoil it.
  const Quat hand_want = glm::normalize(R * global_rot(skel, wr));
  const Vec3 E3 = pos(skel, el), H3 = pos(skel, wr);
  const Vec3 axis = norm_or_zero(H3 - E3);
  // The part of R that spins about the forearm. Half of it goes to the forearm, so a 90 degree
  // turn is shared as 45 there and the rest at the wrist.
  Quat twist(R.w, axis * glm::dot(Vec3(R.x, R.y, R.z), axis));
  if (glm::length(twist) > 1e-6f) {
    twist = glm::normalize(twist);
    const Quat half = glm::normalize(glm::slerp(Quat(1, 0, 0, 0), twist, 0.5f));
    set_global_rot(skel, el, glm::normalize(half * global_rot(skel, el)), w);
  }
  // Must follow the forearm twist: the wrist's local rotation is worked out from the forearm's
  // final pose.
  set_global_rot(skel, wr, hand_want, w);
}

void AimMod::_curl(eng::Skeleton3D& skel, int side, float w) {
  const std::string s = side_word(side);
  const eng::Transform3D f = palm_frame(skel, side);
  const Vec3 fx = glm::normalize(f.basis[0]), fy = glm::normalize(f.basis[1]), fz = glm::normalize(f.basis[2]);
  const Vec3 normal = side == 1 ? -fx : fx;
  for (int fi = 0; fi < 5; ++fi) {
    const float k = curls[side][fi] * w;
    if (k < 0.001f) continue;
    // The thumb closes across the palm, partly toward the fingertips and the little finger, while
    // the others fold straight along the normal.
    const Vec3 dir = fi == 0 ? norm_or_zero(0.75f * normal - 0.45f * fz - 0.25f * fy) : normal;
    const std::string base = s + "Hand" + kFingers[fi];
    const int j1 = bone(skel, base + "1"), j2 = bone(skel, base + "2");
    if (j1 < 0 || j2 < 0) continue;
    const Vec3 axis = glm::cross(pos(skel, j2) - pos(skel, j1), dir);
    // The finger already points along its closing direction, so there is no axis to bend about.
    if (glm::length(axis) < 0.000001f) continue;
    const Vec3 ax = glm::normalize(axis);
    for (int j = 0; j < 3; ++j) {
      const int b = bone(skel, base + std::to_string(j + 1));
      if (b < 0) break;
      // Each joint inherits its parent's bend and adds its own. An index finger at curl 0.5 and
      // weight 1 bends 31, 44 and 26 degrees, so its last bone turns 101 in all.
      const Quat q = glm::angleAxis(glm::radians(CURL_DEG[fi][j] * k), ax);
      // Full weight, because w is already part of k.
      set_global_rot(skel, b, glm::normalize(q * global_rot(skel, b)), 1.0f);
    }
  }
}

void AimMod::_slump(eng::Skeleton3D& skel) {
  const eng::Transform3D inv = skel.get_global_transform().affine_inverse();
  const Vec3 down = norm_or_zero(inv.basis * kDown);
  const Vec3 dir = glm::length(slump_dir) >= 0.01f ? norm_or_zero(inv.basis * slump_dir) : Vec3(0.0f);
  const Vec3 side_axis = norm_or_zero(glm::cross(dir, down));
  // The head rolls mostly sideways and a little against the fall. Without a slump direction this
  // is zero and the body just sags.
  const Vec3 head_dir = glm::length(dir) > 0 ? norm_or_zero(side_axis - 0.35f * dir) : Vec3(0.0f);
  struct Link {
    const char* bone;
    const char* child;
    float factor;
    bool head;
  };
  static const Link kChain[] = {{"Spine", "Spine1", 0.22f, false},
                                {"Spine1", "Spine2", 0.28f, false},
                                {"Spine2", "Neck", 0.30f, false},
                                {"Neck", "Head", 0.45f, true},
                                {"Head", "HeadTop_End", 0.55f, true}};
  for (const Link& l : kChain) {
    const int b = bone(skel, l.bone), c = bone(skel, l.child);
    if (b < 0 || c < 0) continue;
    const float k = l.factor * slump;
    const Vec3 a = pos(skel, c) - pos(skel, b);
    if (glm::length(a) < 1e-6f) continue;
    const Vec3 d = l.head ? head_dir : dir;
    // Pulls the link toward the fall and downward. At slump 1 an upright first link has k = 0.22,
    // moves 0.352 sideways and 0.11 down, and so leans about 22 degrees.
    point_bone(skel, b, a, norm_or_zero(glm::normalize(a) + d * k * 1.6f + down * k * 0.5f), 1.0f);
  }
  for (int side : {1, 0}) {
    const std::string s = side_word(side);
    const int sh = bone(skel, s + "Arm"), el = bone(skel, s + "ForeArm"), wr = bone(skel, s + "Hand");
    if (sh < 0 || el < 0) continue;
    // The spine has already carried the shoulders along, so the arm is read afresh. At most 0.85
    // of the hang is applied, keeping a trace of the earlier pose.
    point_bone(skel, sh, pos(skel, el) - pos(skel, sh), down, 0.85f * slump);
    if (wr >= 0) point_bone(skel, el, pos(skel, wr) - pos(skel, el), down, 0.85f * slump);
  }
}

void AimMod::_apply_mode(eng::Skeleton3D& skel) {
  const std::uint64_t now = eng::ticks_usec();
  // Real time since the last run, capped so that a long pause does not make one big jump. The
  // first run gets 0, which makes the smoothing below snap.
  double dt = last_usec_ == 0 ? 0.0 : std::clamp(double(now - last_usec_) / 1e6, 0.0, 0.1);
  last_usec_ = now;

  const eng::Transform3D sg = skel.get_global_transform();
  auto world = [&](const char* part) { return sg.xform(pos(skel, bone(skel, part))); };
  const Vec3 head = world("Head"), rs = world("RightArm"), ls = world("LeftArm"), chest = world("Spine2");
  Vec3 right = rs - ls;
  // Flattened so that a leaning torso does not tilt the axes the poses are built on.
  right.y = 0;
  right = norm_or_zero(right);
  if (glm::length(right) == 0) right = norm_or_zero(sg.basis * Vec3(-1, 0, 0));
  const Vec3 up = kUp;
  const Vec3 fwd = norm_or_zero(glm::cross(up, right));

  const std::string kind = mode == "c4" ? "c4" : mode == "ahize" ? "ahize" : "silah";
  const int side = mode == "c4" ? 0 : 1;
  std::vector<float> curl = {0.6f, 0.45f, 1.0f, 1.0f, 1.0f};
  eng::Transform3D item;
  Vec3 pole;
  if (mode == "sakak") {
    const eng::Basis b = _basis(-right + 0.12f * fwd + 0.05f * up, up - 0.25f * fwd);
    const Vec3 temple = head + 0.085f * up + 0.08f * right + 0.045f * fwd;
    const Vec3 nz = -b[2];
    // Puts the item's point (0, 0.03, -0.192) 0.004 short of the temple, measured along the
    // pointing direction.
    item = {b, temple - 0.004f * nz - b * Vec3(0, 0.03f, -0.192f)};
    pole = 0.85f * right - 0.45f * up + 0.1f * fwd;
  } else if (mode == "hedef") {
    // A zero mode_target means none, and the arm then points straight ahead from the right
    // shoulder.
    const Vec3 target = glm::length(mode_target) > 0 ? mode_target : rs + fwd;
    const Vec3 o = rs + 0.46f * norm_or_zero(target - rs) - 0.035f * up;
    item = {_basis(target - o, up), o};
    pole = -0.85f * up + 0.4f * right;
  } else if (mode == "ahize") {
    item = handset_at_head(head, right, fwd);
    pole = 0.8f * right - 0.6f * up;
    curl = {0.6f, 0.8f, 0.85f, 0.85f, 0.85f};
  } else if (mode == "c4") {
    item = {_basis(fwd - 0.2f * right, up + 0.25f * fwd), chest + 0.34f * fwd - 0.1f * up - 0.06f * right};
    pole = -0.85f * up - 0.4f * right;
    curl = {0.25f, 0.7f, 0.75f, 0.8f, 0.85f};
  } else {  // "silah" and any other revolver pose
    item = {_basis(0.9f * fwd - 0.25f * right - 0.42f * up, up), rs + 0.36f * fwd - 0.2f * up - 0.03f * right};
    pole = 0.6f * right - 0.8f * up;
  }
  pole = norm_or_zero(pole);

  // Smoothed in the skeleton's space, so the item stays with a walking or turning body.
  const Quat skel_rot = rot_of(sg.basis);
  const Quat want_rot = glm::normalize(glm::inverse(skel_rot) * rot_of(item.basis));
  const Vec3 want_pos = sg.affine_inverse().xform(item.origin);
  // Snaps on the first run and when the item kind changes. "silah", "sakak" and "hedef" share one
  // kind, so moving between them glides.
  if (kind != item_kind_ || dt <= 0.0) {
    item_rot_ = want_rot;
    item_pos_ = want_pos;
  } else {
    // Exponential easing that does not depend on frame rate: a 0.016 s step covers about 11
    // percent of the remaining way, a capped 0.1 s step about 50.
    const float k = 1.0f - static_cast<float>(std::exp(-7.0 * dt));
    item_rot_ = glm::normalize(glm::slerp(item_rot_, want_rot, k));
    item_pos_ = glm::mix(item_pos_, want_pos, k);
  }
  item_kind_ = kind;
  const eng::Transform3D smoothed(glm::mat3_cast(glm::normalize(skel_rot * item_rot_)), sg.xform(item_pos_));
  const eng::Transform3D palm = hand_for_item(smoothed, kind, side);
  // Only goals are written. The weight stays with the caller, so a mode with zero weight moves no
  // arm.
  targets[side] = palm.origin;
  forwards[side] = -palm.basis[2];
  ups[side] = palm.basis[1];
  poles[side] = pole;
  for (int i = 0; i < 5; ++i) curls[side][i] = curl[i];
}
