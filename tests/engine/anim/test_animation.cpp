#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/animation_player.h"
#include "engine/anim/clip_io.h"
#include "engine/core/tree.h"
#include "tests/support/test_env.h"

using namespace eng;

namespace {
constexpr double DT = 1.0 / 60.0;
const float HALF_PI = 1.5707963f;

// A shoulder at the origin, an elbow 0.3 m along +x, a hand 0.25 m further.
struct Arm {
  SceneTree tree;
  Node3D* model;
  Skeleton3D* skel;
  AnimationPlayer* player;
  int shoulder, elbow, hand;

  Arm() {
    model = tree.get_root()->make_child<Node3D>("Model");
    skel = model->make_child<Skeleton3D>("GeneralSkeleton");
    skel->set_unique_name_in_owner(true);
    shoulder = skel->add_bone("mixamorig_RightArm", -1, Transform3D());
    elbow = skel->add_bone("mixamorig_RightForeArm", shoulder, Transform3D(Basis(1.0f), Vec3(0.3f, 0, 0)));
    hand = skel->add_bone("mixamorig_RightHand", elbow, Transform3D(Basis(1.0f), Vec3(0.25f, 0, 0)));
    player = model->make_child<AnimationPlayer>();
    auto lib = std::make_shared<AnimationLibrary>();
    lib->add_animation("bend", elbow_clip(HALF_PI, false));
    lib->add_animation("flat", elbow_clip(0.0f, false));
    lib->add_animation("loop", elbow_clip(HALF_PI, true));
    player->add_animation_library("vl", lib);
  }
  // Rotates the elbow about +z to `angle` over one second.
  static std::shared_ptr<Animation> elbow_clip(float angle, bool loop) {
    auto a = std::make_shared<Animation>();
    a->set_length(1.0f);
    a->set_loop_mode(loop ? Animation::LoopMode::LINEAR : Animation::LoopMode::NONE);
    int t = a->add_track(Animation::TrackType::ROTATION, "%GeneralSkeleton:mixamorig_RightForeArm");
    a->insert_rotation(t, 0.0f, Quat(1, 0, 0, 0));
    a->insert_rotation(t, 1.0f, glm::angleAxis(angle, Vec3(0, 0, 1)));
    if (angle == 0.0f) {
      a->track(t).keys.clear();
      a->insert_rotation(t, 0.0f, Quat(1, 0, 0, 0));
    }
    return a;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.iteration(DT);
  }
  Vec3 hand_pos() const { return skel->get_bone_global_pose(hand).origin; }
};

// Bends a named bone a fixed amount about +z, after the animation.
struct Bend : SkeletonModifier3D {
  std::string bone;
  float angle;
  Vec3* seen_hand = nullptr;
  int hand = -1;
  Bend(std::string b, float a) : bone(std::move(b)), angle(a) {}
  void _process_modification(Skeleton3D& s, double) override {
    if (seen_hand) *seen_hand = s.get_bone_global_pose(hand).origin;
    int i = s.find_bone(bone);
    s.set_bone_pose_rotation(i, glm::angleAxis(angle, Vec3(0, 0, 1)) * s.get_bone_pose_rotation(i));
  }
};
}  // namespace

TEST(Animation, ClipRotatesElbowAndHandFollows) {
  Arm arm;
  arm.player->play("vl/bend");
  arm.frames(60);
  arm.frames(2);  // past the end: holds the last key
  Vec3 h = arm.hand_pos();
  EXPECT_NEAR(h.x, 0.3f, 1e-3);
  EXPECT_NEAR(h.y, 0.25f, 1e-3);
  EXPECT_FALSE(arm.player->is_playing());
}

TEST(Animation, CrossFadeHalfwayIsTheSlerpOfBothPoses) {
  Arm arm;
  arm.player->play("vl/loop");
  arm.player->seek(1.0 - 1e-6, true);  // elbow at 90 degrees
  arm.player->play("vl/flat", 0.4);
  arm.frames(12);  // 0.2 s of a 0.4 s fade
  Quat q = arm.skel->get_bone_pose_rotation(arm.elbow);
  float angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
  // The faded-from loop also moved on by 0.2 s (from ~0 deg, wrapping), so compare against the slerp of both.
  auto loop = arm.player->get_animation("vl/loop");
  Quat from = loop->sample_rotation(0, static_cast<float>(1.0 + 0.2 - 1e-6));
  Quat expect = glm::slerp(from, Quat(1, 0, 0, 0), 0.5f);
  EXPECT_NEAR(angle, 2.0f * std::acos(std::clamp(expect.w, -1.0f, 1.0f)), 0.03f);
}

TEST(Animation, ModifiersRunAfterAnimationInChildOrder) {
  Arm arm;
  auto* first = arm.skel->make_child<Bend>("mixamorig_RightArm", HALF_PI);
  Vec3 seen_by_second;
  auto* second = arm.skel->make_child<Bend>("mixamorig_RightArm", 0.0f);
  second->seen_hand = &seen_by_second;
  second->hand = arm.hand;
  Vec3 seen_by_first;
  first->seen_hand = &seen_by_first;
  first->hand = arm.hand;
  arm.player->play("vl/bend");
  arm.player->seek(1.0, true);
  // The first saw the animated pose (elbow bent, shoulder straight) ...
  EXPECT_NEAR(seen_by_first.x, 0.3f, 1e-3);
  EXPECT_NEAR(seen_by_first.y, 0.25f, 1e-3);
  // ... the second saw the first's result (shoulder turned a further 90 degrees).
  EXPECT_NEAR(seen_by_second.x, -0.25f, 1e-3);
  EXPECT_NEAR(seen_by_second.y, 0.3f, 1e-3);

  first->set_active(false);
  second->set_active(false);
  arm.player->seek(1.0, true);
  // Inactive: the animated pose alone; the shoulder bend of the earlier run does not linger.
  EXPECT_NEAR(arm.hand_pos().x, 0.3f, 1e-3);
  EXPECT_NEAR(arm.hand_pos().y, 0.25f, 1e-3);
}

// A modifier adds its bend once per frame to that frame's pose: on a bone no clip drives, under a
// frozen player, and on top of a pose the game set between frames.
TEST(Animation, ModifierWritesDoNotCarryIntoTheNextFrame) {
  Arm arm;
  const float bend = glm::radians(30.0f);
  arm.skel->make_child<Bend>("mixamorig_RightArm", bend);
  auto shoulder_angle = [&] {
    Quat q = arm.skel->get_bone_pose_rotation(arm.shoulder);
    return 2.0f * std::acos(std::clamp(std::fabs(q.w), 0.0f, 1.0f));
  };
  arm.player->play("vl/loop");
  arm.frames(5);
  EXPECT_NEAR(shoulder_angle(), bend, 1e-4);
  arm.player->set_active(false);
  arm.frames(5);
  EXPECT_NEAR(shoulder_angle(), bend, 1e-4);
  EXPECT_TRUE(arm.player->is_playing());
  arm.skel->set_bone_pose_rotation(arm.shoulder, glm::angleAxis(glm::radians(10.0f), Vec3(0, 0, 1)));
  arm.frames(2);
  EXPECT_NEAR(shoulder_angle(), glm::radians(40.0f), 1e-4);
}

TEST(Animation, InactivePlayerFreezesPoseWhilePlaying) {
  Arm arm;
  arm.player->play("vl/loop");
  arm.frames(15);
  Quat frozen = arm.skel->get_bone_pose_rotation(arm.elbow);
  arm.player->set_active(false);
  arm.frames(20);
  EXPECT_TRUE(arm.player->is_playing());
  Quat now = arm.skel->get_bone_pose_rotation(arm.elbow);
  EXPECT_NEAR(glm::dot(frozen, now), 1.0f, 1e-6);
  arm.player->set_active(true);
  arm.frames(5);
  EXPECT_LT(glm::dot(frozen, arm.skel->get_bone_pose_rotation(arm.elbow)), 0.99999f);
}

TEST(Animation, FinishedSignalAndRunTimeBoneMovesWithParent) {
  Arm arm;
  int tip = arm.skel->add_bone("mixamorig_RightHandTip", arm.hand, Transform3D(Basis(1.0f), Vec3(0.1f, 0, 0)));
  std::string finished;
  arm.player->animation_finished.connect([&](std::string n) { finished = n; });
  arm.player->play("vl/bend");
  arm.frames(70);
  EXPECT_EQ(finished, "vl/bend");
  Vec3 t = arm.skel->get_bone_global_pose(tip).origin;
  EXPECT_NEAR(t.x, 0.3f, 1e-3);
  EXPECT_NEAR(t.y, 0.35f, 1e-3);
}

TEST(Animation, BoneAttachmentFollowsTheAnimatedBone) {
  Arm arm;
  auto* att = arm.skel->make_child<BoneAttachment3D>();
  att->set_bone_name("mixamorig_RightHand");
  arm.player->play("vl/bend");
  arm.frames(65);
  EXPECT_NEAR(glm::length(att->get_position() - arm.hand_pos()), 0.0f, 1e-5);
}

TEST(Skin, VertexWeightedHalfToTwoBonesLandsHalfway) {
  Skeleton3D skel;
  int a = skel.add_bone("a");
  int b = skel.add_bone("b", a, Transform3D(Basis(1.0f), Vec3(1, 0, 0)));
  Skin skin;
  skin.add_bind("a", skel.get_bone_global_rest(a).affine_inverse());
  skin.add_bind("b", skel.get_bone_global_rest(b).affine_inverse());
  skel.set_bone_pose_position(b, Vec3(1, 2, 0));  // b lifted 2 m
  auto m = skin.skinning_matrices(skel);
  int binds[2] = {0, 1};
  float w[2] = {0.5f, 0.5f};
  Vec3 p = skin_point(Vec3(1, 0, 0), m, binds, w, 2);
  EXPECT_NEAR(p.x, 1.0f, 1e-5);
  EXPECT_NEAR(p.y, 1.0f, 1e-5);
}

TEST(ClipIO, RoundTripAndMalformedFilesRefused) {
  Animation a;
  a.name = "Sit_Idle";
  a.set_length(2.5f);
  a.set_loop_mode(Animation::LoopMode::LINEAR);
  int r = a.add_track(Animation::TrackType::ROTATION, "%GeneralSkeleton:mixamorig_Spine", Animation::Interp::CUBIC);
  a.insert_rotation(r, 0.0f, glm::angleAxis(0.3f, Vec3(1, 0, 0)));
  a.insert_rotation(r, 1.0f, glm::angleAxis(-0.3f, Vec3(1, 0, 0)));
  int p = a.add_track(Animation::TrackType::POSITION, "%GeneralSkeleton:mixamorig_Hips");
  a.insert_position(p, 0.5f, Vec3(0, 0.9f, 0.1f));
  std::string bytes = encode_clip(a);
  auto b = decode_clip(bytes);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name, "Sit_Idle");
  EXPECT_FLOAT_EQ(b->get_length(), 2.5f);
  EXPECT_TRUE(b->is_looping());
  ASSERT_EQ(b->get_track_count(), 2);
  EXPECT_EQ(b->track(0).interp, Animation::Interp::CUBIC);
  EXPECT_EQ(b->track(1).path, "%GeneralSkeleton:mixamorig_Hips");
  EXPECT_NEAR(glm::dot(b->sample_rotation(0, 0.5f), a.sample_rotation(0, 0.5f)), 1.0f, 1e-6);

  std::string dir = volkaro::test::make_temp_dir("clip");
  std::string path = dir + "/Sit_Idle.res";
  ASSERT_TRUE(save_clip(a, path));
  ASSERT_TRUE(load_clip(path));

  const std::string cases[] = {
      "",                                       // empty
      "RIFF" + bytes.substr(4),                 // wrong magic
      bytes.substr(0, bytes.size() - 3),        // truncated keys
      bytes + "x",                              // trailing garbage
      bytes.substr(0, 4) + std::string("\x02\0\0\0", 4) + bytes.substr(8),  // unknown version
  };
  for (const auto& bad : cases) EXPECT_FALSE(decode_clip(bad)) << bad.size();
  std::string huge = bytes;
  // Claim four billion tracks: refused without trying to allocate them.
  std::size_t count_at = 4 + 4 + 4 + a.name.size() + 4 + 1;
  huge.replace(count_at, 4, std::string("\xff\xff\xff\xff", 4));
  EXPECT_FALSE(decode_clip(huge));
  EXPECT_FALSE(load_clip(dir + "/missing.res"));
  // A key that is not a number would blank the pose: refused like any other damage.
  Animation nan_clip = a;
  nan_clip.track(p).keys[0].value.y = std::nanf("");
  EXPECT_FALSE(decode_clip(encode_clip(nan_clip)));
}

TEST(Animation, AppendAndCopyTracks) {
  auto a = Arm::elbow_clip(HALF_PI, false);
  auto b = Arm::elbow_clip(HALF_PI, false);
  a->append_clip(*b);
  EXPECT_FLOAT_EQ(a->get_length(), 2.0f);
  EXPECT_EQ(a->get_track_count(), 1);
  EXPECT_EQ(a->track(0).keys.size(), 3u);  // the shared key at 1.0 s is replaced, not doubled
  int c = a->copy_track(0, "%GeneralSkeleton:mixamorig_RightHandPinky1");
  EXPECT_EQ(a->track(c).keys.size(), 3u);
  EXPECT_EQ(a->find_track("%GeneralSkeleton:mixamorig_RightHandPinky1", Animation::TrackType::ROTATION), c);
}

// A track copied into a clip that is already playing drives its bone from the next update on, and
// a library swapped for one with other clips binds those afresh.
TEST(Animation, TracksAddedToAPlayingClipTakeEffect) {
  Arm arm;
  arm.player->play("vl/bend");
  arm.frames(3);
  auto clip = arm.player->get_animation("vl/bend");
  clip->copy_track(0, "%GeneralSkeleton:mixamorig_RightHand");
  arm.player->seek(1.0, true);
  Quat hand = arm.skel->get_bone_pose_rotation(arm.hand);
  EXPECT_NEAR(2.0f * std::acos(std::clamp(hand.w, -1.0f, 1.0f)), HALF_PI, 1e-3);

  for (int round = 0; round < 3; ++round) {
    auto lib = std::make_shared<AnimationLibrary>();
    lib->add_animation("bend", Arm::elbow_clip(HALF_PI * float(round + 1) / 4.0f, false));
    arm.player->add_animation_library("vl", lib);
    arm.player->play("vl/bend", 0.0);
    arm.player->seek(1.0, true);
    Quat elbow = arm.skel->get_bone_pose_rotation(arm.elbow);
    EXPECT_NEAR(2.0f * std::acos(std::clamp(elbow.w, -1.0f, 1.0f)), HALF_PI * float(round + 1) / 4.0f, 1e-3);
  }
}
