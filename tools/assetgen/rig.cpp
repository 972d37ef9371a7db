/*
 * Turns a table of body proportions into a skeleton whose bones carry rest transforms in their
 * parent's space. A body definition gives absolute joint positions for the left side and the
 * spine. These are mirrored and extended with fingers, then each bone gets an orientation from the
 * direction to its child. The bone table fixes the order that the name list and the rig share, and
 * parents must come before children there because each rest transform is computed from the
 * parent's finished global one. The bodies and the tables are built once, on first use, and then
 * shared.
 */
#include "tools/assetgen/rig.h"

#include <cstdio>
#include <map>

namespace assetgen {

namespace {

// Joint positions are absolute in model space, not offsets from the parent joint. female() derives
// its joints and its face from these numbers, so an edit here moves both bodies; the girths,
// finger length and bust are set separately for each.
BodyDef male() {
  BodyDef b;
  b.id = "erkek";
  b.prefix = "Male";
  b.hips = {0, 1.00f, 0.0f};
  b.spine = {0, 1.10f, 0.008f};
  b.spine1 = {0, 1.21f, 0.01f};
  b.spine2 = {0, 1.31f, 0.0f};
  b.neck = {0, 1.475f, -0.012f};
  b.head = {0, 1.575f, -0.008f};
  b.crown_y = 1.805f;
  b.shoulder = {0.035f, 1.425f, -0.012f};
  b.arm = {0.175f, 1.42f, -0.02f};
  b.forearm = {0.435f, 1.42f, -0.03f};
  b.hand = {0.655f, 1.42f, -0.025f};
  b.finger_len = 0.09f;
  b.upleg = {0.092f, 0.935f, 0.0f};
  b.leg = {0.098f, 0.52f, 0.008f};
  b.foot = {0.102f, 0.085f, -0.025f};
  b.toe = {0.104f, 0.02f, 0.105f};
  b.toe_end = {0.104f, 0.02f, 0.185f};
  b.hip_rx = 0.155f, b.hip_rz = 0.105f, b.waist_rx = 0.14f, b.waist_rz = 0.1f;
  b.chest_rx = 0.165f, b.chest_rz = 0.115f, b.shoulder_rx = 0.2f;
  b.neck_r = 0.055f, b.upper_arm_r = 0.047f, b.forearm_r = 0.04f, b.wrist_r = 0.029f;
  b.thigh_r = 0.082f, b.knee_r = 0.055f, b.calf_r = 0.058f, b.ankle_r = 0.036f;
  b.bust = 0.0f;
  b.eye = {0.0338f, 1.6985f, 0.0806f};
  b.nose = {0.0f, 1.646f, 0.103f};
  b.mouth = {0.0f, 1.62f, 0.092f};
  b.lobe = {0.086f, 1.664f, -0.03f};
  b.chin_y = 1.5495f;
  b.head_rx = 0.077f;
  b.head_back = -0.108f;
  b.face_front = 0.088f;
  b.eye_r = 0.0118f;
  b.kose = 0.023f;
  return b;
}

// The female body: a little smaller overall, narrower shoulders, wider hips, a smaller head.
BodyDef female() {
  // m stays untouched as the source of every scaled value, while b starts as a copy and is
  // overwritten field by field.
  BodyDef m = male(), b = m;
  b.id = "kadin";
  b.prefix = "Female";
  const float h = 0.945f;  // height
  // Height and depth shrink together, while the sideways factor is chosen per joint so that
  // shoulders can narrow and hips widen.
  auto sc = [&](Vec3 p, float sx) { return Vec3(p.x * sx, p.y * h, p.z * h); };
  b.hips = sc(m.hips, 1), b.spine = sc(m.spine, 1), b.spine1 = sc(m.spine1, 1), b.spine2 = sc(m.spine2, 1);
  b.neck = sc(m.neck, 1);
  b.shoulder = sc(m.shoulder, 0.9f), b.arm = sc(m.arm, 0.9f);
  // Arms a little shorter, hands still well beyond the glove plane.
  b.forearm = b.arm + (m.forearm - m.arm) * 0.95f;
  // Each segment is scaled from the new end of the one before it, so shortening one moves the rest
  // of the arm along. In x: arm 0.175 * 0.9 = 0.1575, forearm 0.1575 + 0.26 * 0.95 = 0.4045, hand
  // 0.4045 + 0.22 * 0.95 = 0.6135.
  b.hand = b.forearm + (m.hand - m.forearm) * 0.95f;
  b.forearm.y = b.hand.y = b.arm.y;
  b.finger_len = 0.082f;
  b.upleg = sc(m.upleg, 1.06f), b.leg = sc(m.leg, 1.0f), b.foot = sc(m.foot, 1.0f);
  b.toe = sc(m.toe, 1.0f), b.toe_end = sc(m.toe_end, 1.0f);
  // One x for everything below the hip joint keeps the shin and foot straight in the front view;
  // the hip joint itself sits slightly wider, at 0.092 * 1.06 = 0.0975.
  b.leg.x = b.foot.x = b.toe.x = b.toe_end.x = 0.094f;
  b.hip_rx = 0.165f, b.hip_rz = 0.11f, b.waist_rx = 0.12f, b.waist_rz = 0.088f;
  b.chest_rx = 0.145f, b.chest_rz = 0.1f, b.shoulder_rx = 0.175f;
  b.neck_r = 0.046f, b.upper_arm_r = 0.04f, b.forearm_r = 0.034f, b.wrist_r = 0.025f;
  b.thigh_r = 0.085f, b.knee_r = 0.05f, b.calf_r = 0.052f, b.ankle_r = 0.032f;
  b.bust = 0.035f;
  // The head is the male head scaled by 0.95 about its joint, moved with the neck.
  const float k = 0.95f;
  // Face points scale about the head joint instead of the floor. The crown, for example, is 1.575
  // * 0.945 + (1.805 - 1.575) * 0.95 = 1.7069, not 1.805 * 0.945.
  Vec3 hj = sc(m.head, 1);
  auto face = [&](Vec3 p) { return hj + (p - m.head) * k; };
  b.head = hj;
  b.crown_y = hj.y + (m.crown_y - m.head.y) * k;
  b.eye = face(m.eye), b.nose = face(m.nose), b.mouth = face(m.mouth), b.lobe = face(m.lobe);
  b.chin_y = hj.y + (m.chin_y - m.head.y) * k;
  b.head_rx = m.head_rx * k;
  b.head_back = hj.z + (m.head_back - m.head.z) * k;
  b.face_front = hj.z + (m.face_front - m.head.z) * k;
  b.eye_r = m.eye_r * k;
  b.kose = m.kose * k;
  return b;
}

// Holds bare pointers, so the text behind them must outlive the table; an empty parent marks the
// root.
struct BoneRow {
  const char* name;
  const char* parent;
};

// Parents before children. Fingers: the first joint sits at the knuckle.
const std::vector<BoneRow>& rows() {
  static const std::vector<BoneRow> r = [] {
    std::vector<BoneRow> v = {{"Hips", ""},           {"Spine", "Hips"}, {"Spine1", "Spine"}, {"Spine2", "Spine1"},
                              {"Neck", "Spine2"},     {"Head", "Neck"}};
    static std::vector<std::string> store;  // keeps the composed names alive
    // The rows point into these strings, and a reallocation could move them and leave the pointers
    // dangling. The loops below store 92 strings (46 per side), so the reserved 200 must be raised
    // before the table outgrows it.
    store.reserve(200);
    auto s = [&](const std::string& x) { store.push_back(x); return store.back().c_str(); };
    for (const char* side : {"Left", "Right"}) {
      std::string S = side;
      v.push_back({s(S + "Shoulder"), "Spine2"});
      v.push_back({s(S + "Arm"), s(S + "Shoulder")});
      v.push_back({s(S + "ForeArm"), s(S + "Arm")});
      v.push_back({s(S + "Hand"), s(S + "ForeArm")});
      // These composed names must match the keys joint_positions() builds. make_rig() looks them
      // up with operator[], which inserts a new entry for an unknown name instead of failing.
      for (const char* f : {"Thumb", "Index", "Middle", "Ring", "Pinky"})
        for (int j = 1; j <= 3; ++j)
          v.push_back({s(S + "Hand" + f + std::to_string(j)),
                       j == 1 ? s(S + "Hand") : s(S + "Hand" + f + std::to_string(j - 1))});
    }
    for (const char* side : {"Left", "Right"}) {
      std::string S = side;
      v.push_back({s(S + "UpLeg"), "Hips"});
      v.push_back({s(S + "Leg"), s(S + "UpLeg")});
      v.push_back({s(S + "Foot"), s(S + "Leg")});
      v.push_back({s(S + "ToeBase"), s(S + "Foot")});
      v.push_back({s(S + "Toe_End"), s(S + "ToeBase")});
    }
    return v;
  }();
  return r;
}

// Finger layout on the left hand: knuckle offset from the hand joint (x along the arm, z forward)
// and the three joint lengths as fractions of the finger length.
struct FingerRow {
  const char* name;
  float dx, dy, dz;
  float len;  // of the hand's finger length
};
// The offsets are in metres for a finger length of 0.09, the value joint_positions() divides by
// when it scales them to another hand.
const FingerRow kFingers[] = {
    {"Thumb", 0.025f, -0.012f, 0.03f, 0.8f},   {"Index", 0.09f, 0.0f, 0.026f, 0.95f},
    {"Middle", 0.093f, 0.0f, 0.008f, 1.0f},    {"Ring", 0.09f, -0.001f, -0.01f, 0.94f},
    {"Pinky", 0.082f, -0.003f, -0.026f, 0.78f}};

}  // namespace

const std::vector<BodyDef>& bodies() {
  static const std::vector<BodyDef> b = {male(), female()};
  return b;
}

// Any id other than "kadin", including a misspelt one, gives the male body.
const BodyDef& body_def(const std::string& id) { return id == "kadin" ? bodies()[1] : bodies()[0]; }

const std::vector<std::string>& bone_names() {
  static const std::vector<std::string> n = [] {
    std::vector<std::string> v;
    for (const auto& r : rows()) v.push_back(r.name);
    return v;
  }();
  return n;
}

std::string bone(const std::string& short_name) { return "mixamorig_" + short_name; }

namespace {

// Bind-pose joint positions of every bone (mirrored for the right side).
std::map<std::string, Vec3> joint_positions(const BodyDef& b) {
  std::map<std::string, Vec3> p;
  p["Hips"] = b.hips, p["Spine"] = b.spine, p["Spine1"] = b.spine1, p["Spine2"] = b.spine2;
  p["Neck"] = b.neck, p["Head"] = b.head;
  for (int s = 0; s < 2; ++s) {
    const std::string S = s == 0 ? "Left" : "Right";
    const float m = s == 0 ? 1.0f : -1.0f;
    auto mir = [&](Vec3 v) { return Vec3(v.x * m, v.y, v.z); };
    p[S + "Shoulder"] = mir(b.shoulder), p[S + "Arm"] = mir(b.arm), p[S + "ForeArm"] = mir(b.forearm);
    p[S + "Hand"] = mir(b.hand);
    for (const auto& f : kFingers) {
      // Everything is worked out on the left hand and mirrored last. For the female the scale is
      // 0.082 / 0.09 = 0.911, so the middle knuckle lies 0.093 * 0.911 = 0.085 beyond the hand
      // joint.
      Vec3 k = b.hand + Vec3(f.dx, f.dy, f.dz) * (b.finger_len / 0.09f);
      float L = b.finger_len * f.len;
      Vec3 dir = std::string(f.name) == "Thumb" ? glm::normalize(Vec3(0.55f, -0.25f, 0.8f)) : Vec3(1, 0, 0);
      // Joints sit at the knuckle, 45% and 75% of the finger; the last quarter is the tip, which
      // has no joint. A male index finger is 0.09 * 0.95 = 0.0855 long, with joints at 0, 0.0385
      // and 0.0641.
      const float part[3] = {0.0f, 0.45f, 0.75f};
      for (int j = 0; j < 3; ++j) p[S + "Hand" + f.name + std::to_string(j + 1)] = mir(k + dir * (L * part[j]));
    }
    p[S + "UpLeg"] = mir(b.upleg), p[S + "Leg"] = mir(b.leg), p[S + "Foot"] = mir(b.foot);
    p[S + "ToeBase"] = mir(b.toe), p[S + "Toe_End"] = mir(b.toe_end);
  }
  return p;
}

// Picks the axes from the bone's name and uses dir only for limbs; spine bones get the identity.
// Finger names contain "Hand" and so take the arm rule. An arm bone must not point straight up or
// down, nor a leg bone straight sideways, because the projected axis would then have zero length
// and could not be normalized.
Basis frame_for(const std::string& name, const Vec3& dir) {
  const bool spine = name == "Hips" || name.rfind("Spine", 0) == 0 || name == "Neck" || name == "Head";
  if (spine) return Basis(1.0f);
  Vec3 y = glm::normalize(dir);
  const bool arm = name.find("Shoulder") != std::string::npos || name.find("Arm") != std::string::npos ||
                   name.find("Hand") != std::string::npos;
  if (arm) {
    // Palm down: +z toward -Y, made perpendicular to the bone.
    Vec3 z = Vec3(0, -1, 0) - y * glm::dot(Vec3(0, -1, 0), y);
    z = glm::normalize(z);
    // For a left arm along +x, y = (1, 0, 0) and z = (0, -1, 0) give x = (0, 0, -1); on the right
    // arm x comes out as (0, 0, 1).
    Vec3 x = glm::normalize(glm::cross(y, z));
    return Basis(x, y, z);
  }
  // Legs and feet: +x stays toward the model's +x.
  Vec3 x = Vec3(1, 0, 0) - y * glm::dot(Vec3(1, 0, 0), y);
  x = glm::normalize(x);
  Vec3 z = glm::normalize(glm::cross(x, y));
  return Basis(x, y, z);
}

}  // namespace

Rig make_rig(const BodyDef& b) {
  auto pos = joint_positions(b);
  Rig rig;
  // The rig is filled in table order, so a row number is also the bone's index in the rig and in
  // bone_names().
  const auto& r = rows();
  std::vector<Transform3D> global(r.size());
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < r.size(); ++i) index[r[i].name] = static_cast<int>(i);
  // The first child (in table order) gives a bone's direction; end bones continue their parent.
  // A bone points at its main child: the spine runs up the spine, the hand to its middle finger.
  auto first_child = [&](const std::string& n) -> int {
    std::string want;
    if (n == "Hips") want = "Spine";
    else if (n == "Spine2") want = "Neck";
    else if (n == "LeftHand" || n == "RightHand") want = n + "Middle1";
    // Without the named choice a hand would point at its thumb, which comes first among its
    // children in the table.
    if (!want.empty()) return index.count(want) ? index[want] : -1;
    for (std::size_t i = 0; i < r.size(); ++i)
      if (n == r[i].parent) return static_cast<int>(i);
    return -1;
  };
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::string n = r[i].name;
    Vec3 p = pos[n];
    int c = first_child(n);
    Vec3 dir;
    if (c >= 0) {
      dir = pos[r[c].name] - p;
    } else {
      // Fingertip joints and toe ends have no child, so they reuse the direction from their parent
      // to themselves.
      int par = index.count(r[i].parent) ? index[r[i].parent] : -1;
      dir = par >= 0 ? p - pos[r[par].name] : Vec3(0, 1, 0);
    }
    if (n == "Head") dir = Vec3(0, 1, 0);
    global[i] = Transform3D(frame_for(n, dir), p);
    RigBone rb;
    rb.name = bone(n);
    rb.parent = *r[i].parent ? index[r[i].parent] : -1;
    // Taking the parent's global transform out here is what lets Rig::global_rest() multiply the
    // chain back to the joint position. It reads global[rb.parent], which is filled only if the
    // parent's row came earlier.
    rb.rest = rb.parent >= 0 ? global[rb.parent].affine_inverse() * global[i] : global[i];
    rig.bones.push_back(rb);
  }
  return rig;
}

// An unknown name gives the origin, which a caller can't tell from a joint that really lies there.
Vec3 joint(const Rig& rig, const std::string& short_name) {
  int b = rig.find(bone(short_name));
  return b >= 0 ? rig.global_rest(b).origin : Vec3(0);
}

std::string reference_pose_text(const Rig& rig) {
  std::string out =
      "# Reference pose of the character rig.\n"
      "# One bone per line, parents first, fields separated by spaces:\n"
      "#   name parent px py pz qx qy qz qw\n"
      "# parent is \"-\" for the root; the position (metres) and the rotation (unit quaternion) are\n"
      "# the bone's rest transform in its parent's space.\n";
  char buf[256];
  for (const auto& b : rig.bones) {
    Quat q = glm::normalize(glm::quat_cast(b.rest.basis));
    const Vec3& p = b.rest.origin;
    // A line has to fit in the 256-byte buffer, since snprintf cuts a longer one and its newline
    // with it.
    std::snprintf(buf, sizeof buf, "%s %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", b.name.c_str(),
                  b.parent >= 0 ? rig.bones[b.parent].name.c_str() : "-", p.x, p.y, p.z, q.x, q.y, q.z, q.w);
    out += buf;
  }
  return out;
}

}  // namespace assetgen
