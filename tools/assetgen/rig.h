#pragma once
// The character rig and the body proportions of the two base bodies, in one table.
//
// Model space: metres, +y up, the character faces +z, its left side is +x (the imported models'
// own space; the game turns them half a turn). Bones are named "mixamorig_<Bone>" under a
// skeleton node named "GeneralSkeleton"; every bone points along its own +y axis, arm and
// finger bones have their +z axis toward the palm (down in the arms-out bind pose), so a turn
// about +x curls a finger, and spine bones keep the model's axes.
#include <string>
#include <vector>

#include "tools/assetgen/common.h"
#include "tools/assetgen/scene_export.h"

namespace assetgen {

// One row per base body. Joint positions are for the left side (+x) and mirrored.
struct BodyDef {
  std::string id;      // "erkek", "kadin"
  std::string prefix;  // "Male", "Female" (file and mesh names)
  // Spine chain (x = 0).
  Vec3 hips, spine, spine1, spine2, neck, head;
  float crown_y;  // top of the head
  // Arm chain (left side).
  Vec3 shoulder, arm, forearm, hand;
  float finger_len;  // knuckle to tip
  // Leg chain (left side).
  Vec3 upleg, leg, foot, toe, toe_end;
  // Girths (half widths / half depths, metres).
  float hip_rx, hip_rz, waist_rx, waist_rz, chest_rx, chest_rz, shoulder_rx;
  float neck_r, upper_arm_r, forearm_r, wrist_r, thigh_r, knee_r, calf_r, ankle_r;
  float bust;  // extra chest depth at the front
  // Face, in this body's model space.
  Vec3 eye;    // centre of the left eye
  Vec3 nose;   // tip of the nose
  Vec3 mouth;  // centre of the mouth (the seam)
  Vec3 lobe;   // left ear lobe
  float chin_y;      // lowest point of the chin
  float head_rx;     // half width of the cranium
  float head_back;   // z of the back of the head
  float face_front;  // z of the brow and cheeks at the midline
  float eye_r;       // eyeball radius
  float kose;        // half width of the mouth
};

const BodyDef& body_def(const std::string& id);  // "erkek" or "kadin"
const std::vector<BodyDef>& bodies();

// The bone names (without the prefix) in rig order, parents first.
const std::vector<std::string>& bone_names();
std::string bone(const std::string& short_name);  // "mixamorig_" + name

// The rig of a body: bone rests in parent space, oriented as described above.
Rig make_rig(const BodyDef& b);
// The bind-pose (global rest) position of a bone.
Vec3 joint(const Rig& rig, const std::string& short_name);

// The reference-pose list: one line per bone with its parent and rest transform.
std::string reference_pose_text(const Rig& rig);

}  // namespace assetgen
