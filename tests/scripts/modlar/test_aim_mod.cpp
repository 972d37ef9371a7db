// The arm and hand modifier on the generator's small rig: reach limits, orientation, curls, the
// hold poses and their smoothing, the slump, and finding the modifier of a rebuilt body.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scripts/modlar/aim_mod.h"
#include "tests/scripts/model_fixture.h"

namespace {

using eng::Vec3;
using volkaro::test::ModelFixture;

struct AimRig : ModelFixture {
  ModelBody* body = nullptr;
  eng::Skeleton3D* skel = nullptr;
  AimMod* mod = nullptr;

  void SetUp() override {
    ModelFixture::SetUp();
    body = add();
    frame();
    frame();
    skel = body->_skel.get();
    ASSERT_NE(skel, nullptr);
    // A still pose: every frame starts from the same animated bones.
    body->_player->set_active(false);
    mod = AimMod::of_body(body);
    ASSERT_NE(mod, nullptr);
    frame();
  }
  int bone(const std::string& part) const { return skel->find_bone("mixamorig_" + part); }
  Vec3 world(const std::string& part) const {
    return skel->get_global_transform().xform(skel->get_bone_global_pose(bone(part)).origin);
  }
  eng::Quat local_rot(const std::string& part) const { return skel->get_bone_pose_rotation(bone(part)); }
  float arm_span(const char* side) const {
    return glm::length(world(std::string(side) + "Hand") - world(std::string(side) + "Arm"));
  }
  float l1(const char* s) const { return glm::length(world(std::string(s) + "ForeArm") - world(std::string(s) + "Arm")); }
  float l2(const char* s) const { return glm::length(world(std::string(s) + "Hand") - world(std::string(s) + "ForeArm")); }
  static void settle_frames(ModelFixture& f, int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      f.frame();
    }
  }
};

float angle_between(const eng::Quat& a, const eng::Quat& b) {
  return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b)))));
}

TEST_F(AimRig, WeightZeroKeepsTheAnimatedArmYetTheHeldNodeFollowsThePalm) {
  const Vec3 wrist = world("RightHand");
  const eng::Quat fore = local_rot("RightForeArm");
  auto* held = tree->get_root()->make_child<eng::Node3D>("held");
  const eng::Transform3D off(eng::Basis(1.0f), Vec3(0, 0.02f, -0.05f));
  mod->set_hand(1, 0.0f, wrist + Vec3(0, 0.5f, -0.5f));
  mod->hold(1, held, off);
  frame();
  EXPECT_LT(glm::length(world("RightHand") - wrist), 1e-5f);
  EXPECT_LT(angle_between(local_rot("RightForeArm"), fore), 1e-4f);
  const eng::Transform3D want = mod->frame(1) * off;
  EXPECT_LT(glm::length(held->get_global_transform().origin - want.origin), 1e-5f);
  // The palm centre lies on the hand, a few centimetres from the wrist.
  EXPECT_LT(glm::length(mod->frame(1).origin - wrist), 0.15f);
  // A freed held node is dropped, not followed.
  held->queue_free();
  frame();
  frame();
  EXPECT_EQ(mod->helds[1].get(), nullptr);
}

TEST_F(AimRig, ReachIsClampedBetweenTheBentAndTheStraightArm) {
  struct Row {
    const char* name;
    int side;
    bool far;
  };
  for (const Row& r : {Row{"right far", 1, true}, Row{"left far", 0, true}, Row{"right at shoulder", 1, false},
                       Row{"left at shoulder", 0, false}}) {
    SCOPED_TRACE(r.name);
    const char* s = r.side ? "Right" : "Left";
    mod->set_hand(r.side, 0.0f, Vec3(0));
    frame();
    const float a = l1(s), b = l2(s);
    // The palm offset of the animated pose, so the wrist target itself lands on the shoulder.
    const Vec3 off = mod->frame(r.side).origin - world(std::string(s) + "Hand");
    const Vec3 shoulder = world(std::string(s) + "Arm");
    const Vec3 target = r.far ? shoulder + Vec3(r.side ? 3.0f : -3.0f, 0.5f, -4.0f) : shoulder + off;
    mod->set_hand(r.side, 1.0f, target);
    frame();
    const float want = r.far ? a + b - 0.004f : std::abs(a - b) + 0.02f;
    EXPECT_NEAR(arm_span(s), want, 0.002f);
    mod->set_hand(r.side, 0.0f, Vec3(0));
  }
}

TEST_F(AimRig, AShortForwardIsAPositionOnlyReachALongOneTurnsThePalm) {
  const Vec3 target = world("RightArm") + Vec3(0.15f, -0.2f, -0.35f);
  // Position only: the wrist goes where the animated palm offset puts the palm on the target,
  // and the hand keeps its animated turn relative to the forearm.
  const eng::Quat hand = local_rot("RightHand");
  const Vec3 off = mod->frame(1).origin - world("RightHand");
  mod->set_hand(1, 1.0f, target, Vec3(0.005f, 0, 0));
  frame();
  EXPECT_LT(angle_between(local_rot("RightHand"), hand), 1e-3f);
  EXPECT_LT(glm::length(world("RightHand") - (target - off)), 0.005f);
  // With an orientation goal the palm's -z runs along the forward and its y along the up.
  const Vec3 fwd = glm::normalize(Vec3(0.2f, -0.3f, -1.0f));
  mod->set_hand(1, 1.0f, target, fwd, Vec3(0, 1, 0));
  frame();
  EXPECT_GT(glm::dot(-glm::normalize(mod->frame(1).basis[2]), fwd), 0.98f);
  EXPECT_GT(glm::normalize(mod->frame(1).basis[1]).y, 0.9f);
  EXPECT_LT(glm::length(mod->frame(1).origin - target), 0.01f);
}

TEST_F(AimRig, OnlyFiveCurlsCurlTheFingers) {
  const Vec3 target = world("RightArm") + Vec3(0.1f, -0.25f, -0.3f);
  struct Row {
    std::vector<float> curls;
    bool curled;
  };
  for (const Row& r : {Row{{1, 1, 1, 1}, false}, Row{{1, 1, 1, 1, 1, 1}, false}, Row{{0, 0, 0, 0, 0}, false},
                       Row{{1, 1, 1, 1, 1}, true}}) {
    SCOPED_TRACE(r.curls.size());
    mod->set_hand(1, 0.0f, target);
    frame();
    const eng::Quat index2 = local_rot("RightHandIndex2");
    mod->set_hand(1, 1.0f, target, Vec3(0), Vec3(0), Vec3(0), r.curls);
    frame();
    const float turned = angle_between(local_rot("RightHandIndex2"), index2);
    if (r.curled) EXPECT_NEAR(turned, glm::radians(88.0f), glm::radians(3.0f));
    else EXPECT_LT(turned, 1e-3f);
  }
}

TEST_F(AimRig, HoldPosesSetTheGoalOfTheirOwnHandOnly) {
  struct Row {
    const char* mode;
    int side;
  };
  for (const Row& r : {Row{"c4", 0}, Row{"silah", 1}, Row{"sakak", 1}, Row{"hedef", 1}, Row{"ahize", 1}}) {
    SCOPED_TRACE(r.mode);
    const Vec3 mark(7, 7, 7);
    mod->targets = {mark, mark};
    mod->mode = r.mode;
    frame();
    EXPECT_NE(mod->targets[r.side], mark);
    EXPECT_EQ(mod->targets[1 - r.side], mark);
    // A hold pose never changes the weights.
    EXPECT_EQ(mod->weights[0], 0.0f);
    EXPECT_EQ(mod->weights[1], 0.0f);
    // The goal lies within reach of the body: around the chest or head.
    EXPECT_LT(glm::length(mod->targets[r.side] - world("Spine2")), 0.8f);
    mod->mode = "";
  }
}

TEST_F(AimRig, RevolverPosesEaseIntoEachOtherAChangeOfItemJumps) {
  mod->mode = "silah";
  frame();  // the first step jumps
  const Vec3 silah = mod->targets[1];
  settle_frames(*this, 2);
  EXPECT_LT(glm::length(mod->targets[1] - silah), 1e-4f);

  mod->mode = "sakak";
  frame();
  const Vec3 first = mod->targets[1];
  settle_frames(*this, 25);
  const Vec3 sakak = mod->targets[1];
  ASSERT_GT(glm::length(sakak - silah), 0.1f);
  EXPECT_LT(glm::length(first - silah), 0.5f * glm::length(sakak - silah));

  mod->mode = "ahize";
  frame();
  const Vec3 jumped = mod->targets[1];
  settle_frames(*this, 3);
  EXPECT_LT(glm::length(mod->targets[1] - jumped), 1e-3f);
  EXPECT_GT(glm::length(jumped - sakak), 0.05f);
}

TEST_F(AimRig, AimWithoutATargetPointsStraightAhead) {
  mod->mode = "hedef";
  mod->mode_target = Vec3(0);
  frame();
  // The item back from the palm goal: its -z is the barrel.
  const eng::Transform3D palm(AimMod::_basis(mod->forwards[1], mod->ups[1]), mod->targets[1]);
  const eng::Transform3D item = palm * AimMod::item_offset("silah");
  const Vec3 barrel = -glm::normalize(item.basis[2]);
  // The body faces -z.
  EXPECT_GT(glm::dot(barrel, Vec3(0, 0, -1)), 0.99f);
  // With a target to the right the barrel turns there.
  mod->mode_target = world("RightArm") + Vec3(2.0f, 0, -1.0f);
  settle_frames(*this, 15);  // the same item eases toward its new aim
  const eng::Transform3D palm2(AimMod::_basis(mod->forwards[1], mod->ups[1]), mod->targets[1]);
  EXPECT_GT(-(palm2 * AimMod::item_offset("silah")).basis[2].x, 0.5f);
}

TEST_F(AimRig, SlumpWithoutADirectionBendsOnlyDownAndLetsTheArmsHang) {
  const Vec3 head = world("Head");
  struct Row {
    const char* name;
    Vec3 dir;
  };
  for (const Row& r : {Row{"no direction", Vec3(0)}, Row{"to the right", Vec3(1, 0, 0)}}) {
    SCOPED_TRACE(r.name);
    mod->slump = 1.0f;
    mod->slump_dir = r.dir;
    frame();
    const Vec3 moved = world("Head") - head;
    if (glm::length(r.dir) == 0) {
      EXPECT_LT(std::hypot(moved.x, moved.z), 0.03f);
    } else {
      EXPECT_GT(moved.x, 0.05f);
    }
    for (const char* s : {"Right", "Left"}) {
      const Vec3 fore = glm::normalize(world(std::string(s) + "Hand") - world(std::string(s) + "ForeArm"));
      const Vec3 upper = glm::normalize(world(std::string(s) + "ForeArm") - world(std::string(s) + "Arm"));
      EXPECT_LT(fore.y, -0.85f) << s;
      EXPECT_LT(upper.y, -0.85f) << s;
    }
  }
}

TEST_F(AimRig, OfBodyKeepsItsModifierUntilTheRigIsRebuilt) {
  EXPECT_EQ(AimMod::of_body(body), mod);
  EXPECT_EQ(mod->get_parent(), skel);
  EXPECT_EQ(AimMod::of_body(nullptr), nullptr);
  // A rebuild in this frame: the old skeleton is being freed, the new one gets a new modifier.
  body->set_look(Catalog::sanitize({{"govde", "kadin"}}));
  AimMod* fresh = AimMod::of_body(body);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, mod);
  EXPECT_EQ(fresh->get_parent(), body->_skel.get());
  // It goes last under the skeleton.
  EXPECT_EQ(body->_skel->get_children().back(), fresh);
  frame();
  EXPECT_EQ(AimMod::of_body(body), fresh);
}

TEST(AimModItems, HandForItemUndoesTheItemOffset) {
  const eng::Transform3D item(eng::basis_from_axis_angle(glm::normalize(Vec3(1, 2, 3)), 0.7f), Vec3(0.3f, 1.4f, -0.2f));
  for (const char* kind : {"silah", "c4", "ahize", "kalem", ""})
    for (int side : {0, 1}) {
      SCOPED_TRACE(std::string(kind) + " side " + std::to_string(side));
      const eng::Transform3D off = AimMod::item_offset(kind, side);
      const eng::Transform3D palm = AimMod::hand_for_item(item, kind, side);
      const eng::Transform3D back = palm * off;
      EXPECT_LT(glm::length(back.origin - item.origin), 1e-5f);
      for (int c = 0; c < 3; ++c) EXPECT_LT(glm::length(back.basis[c] - item.basis[c]), 1e-5f);
      const bool known = std::string(kind) == "silah" || std::string(kind) == "c4" || std::string(kind) == "ahize";
      if (!known) {
        EXPECT_EQ(off.origin, Vec3(0));
        EXPECT_EQ(palm.origin, item.origin);
      }
    }
  // The revolver's grip point lands where the palm holds it.
  const eng::Transform3D gun = AimMod::item_offset("silah", 1);
  EXPECT_LT(glm::length(gun.xform(Vec3(0, -0.02f, 0.006f)) - Vec3(-0.017f, -0.005f, 0.004f)), 1e-5f);
  EXPECT_LT(glm::length(gun.origin - Vec3(-0.017f, 0.0157f, 0.0067f)), 2e-4f);
}

TEST(AimModItems, BasisAndHandsetFrames) {
  const eng::Basis b = AimMod::_basis(Vec3(0, 0, -2), Vec3(0, 3, 0.5f));
  EXPECT_LT(glm::length(b[2] - Vec3(0, 0, 1)), 1e-6f);
  EXPECT_LT(glm::length(b[1] - Vec3(0, 1, 0)), 1e-6f);
  // An up along the forward falls back to world up, or world x when looking straight up.
  EXPECT_LT(glm::length(AimMod::_basis(Vec3(1, 0, 0), Vec3(2, 0, 0))[1] - Vec3(0, 1, 0)), 1e-6f);
  EXPECT_LT(glm::length(AimMod::_basis(Vec3(0, 1, 0), Vec3(0, 1, 0))[1] - Vec3(1, 0, 0)), 1e-6f);
  // The handset points away from the head on the wearer's right, its top at the ear.
  const Vec3 head(0, 1.6f, 0), right(1, 0, 0), fwd(0, 0, -1);
  const eng::Transform3D h = AimMod::handset_at_head(head, right, fwd);
  EXPECT_GT(-h.basis[2].x, 0.9f);
  const Vec3 ear = head + Vec3(0.08f, 0.085f, 0.005f), mouth = head + Vec3(0.035f, 0.015f, -0.09f);
  EXPECT_GT(glm::dot(h.basis[1], glm::normalize(ear - mouth)), 0.999f);
  EXPECT_GT(h.origin.x, head.x + 0.08f);
}

}  // namespace
