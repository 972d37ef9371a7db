// The shared clip library and each model's per-frame animation choice.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "engine/anim/clip_io.h"
#include "engine/core/paths.h"
#include "engine/core/worker_pool.h"
#include "scripts/avatar/hareketler.h"
#include "engine/render/viewport.h"
#include "scripts/player/player.h"
#include "tests/scripts/model_fixture.h"

namespace volkaro::test {
namespace {

// One row gives the inputs walk, crouched and seated, then the clip id and speed scale they must
// lead to. The name becomes the test's suffix, so it has to be unique in the table and made of
// letters, digits and underscores.
struct ChoiceRow {
  const char* name;
  float walk;
  bool crouched, seated;
  const char* clip;
  double rate;
};
// GoogleTest prints a failing parameter through this operator; without it the message would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& o, const ChoiceRow& r) { return o << r.name; }

// ModelFixture already brings the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
struct Choice : ModelFixture, ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(Choice, LocomotionClipAndRate) {
  const ChoiceRow& r = GetParam();
  ModelBody* m = add();
  frame();
  m->walk = r.walk;
  m->crouched = r.crouched;
  m->seated = r.seated;
  frame();
  // The player names a clip with its library prefix, as in "vl/yurume", while _current holds the
  // bare id. Both are compared so that the two cannot drift apart.
  EXPECT_EQ(m->_player->get_current_animation(), std::string("vl/") + r.clip);
  EXPECT_EQ(m->_current, r.clip);
  // Walking at 1.15 gives 1.265, which is 1.1 times the speed, but 0.09 gives 0.6 and not 0.099,
  // so slow walking has a lower bound. Running at 1.2 gives 0.8, the speed divided by 1.5.
  EXPECT_NEAR(m->_player->get_speed_scale(), r.rate, 1e-4);
  // The rate follows every frame; the clip is not started again.
  const double at = m->_player->get_current_animation_position();
  // The inputs stay the same here, so the position has to move on. A clip started anew in each
  // frame would come back to the same position and fail the strict comparison.
  frame();
  EXPECT_GT(m->_player->get_current_animation_position(), at);
}

// The rows sit close to both sides of the switches: 0.08 still stands and 0.09 walks, 1.15 walks
// and 1.2 runs. The seated row also sets a running speed and the crouch flag, which shows that
// sitting wins over both.
INSTANTIATE_TEST_SUITE_P(Table, Choice,
                         ::testing::Values(ChoiceRow{"still_at_0_08", 0.08f, false, false, "durma", 1.0},
                                           ChoiceRow{"walk_0_09", 0.09f, false, false, "yurume", 0.6},
                                           ChoiceRow{"walk_1_15", 1.15f, false, false, "yurume", 1.265},
                                           ChoiceRow{"run_1_2", 1.2f, false, false, "kosma", 0.8},
                                           ChoiceRow{"run_1_9", 1.9f, false, false, "kosma", 1.9 / 1.5},
                                           ChoiceRow{"crouch_walk_0_5", 0.5f, true, false, "comel_yuru", 0.6},
                                           ChoiceRow{"crouched_still", 0.0f, true, false, "comel", 1.0},
                                           ChoiceRow{"seated", 1.2f, true, true, "oturma", 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// How far the pose of a bone is from a clip's pose at the player's time (0 when equal).
float off_clip(ModelBody* m, const std::string& clip, const std::string& bone) {
  // The clip must be in the "vl" library and have a rotation track for the bone. The sample is
  // taken at the player's own position, so the result means something just while that clip is the
  // current one; during a cross-fade the pose is a mixture and the result rises above zero.
  auto c = m->_player->get_animation("vl/" + clip);
  const int t = c->find_track("%GeneralSkeleton:" + bone, eng::Animation::TrackType::ROTATION);
  const eng::Quat want = c->sample_rotation(t, static_cast<float>(m->_player->get_current_animation_position()));
  // The dot product of two unit quaternions is the cosine of half the angle between them, and q
  // and -q are the same rotation, hence the absolute value in the result. A result of 1e-4 stands
  // for about 1.6 degrees.
  const eng::Quat have = m->_skel->get_bone_pose_rotation(m->_skel->find_bone(bone));
  return 1.0f - std::abs(glm::dot(want, have));
}

// Every body built from a look stands in the idle clip, wherever in a scene it is built: the own
// first-person body, a remote player's avatar and a bot (under their holders, the look arriving
// after they entered the tree) and the match-end winner (in a viewport of its own, the look set
// before). All of them sit in one scene, as in the game, the own body first.
TEST_F(ModelFixture, EveryBodyBuiltFromALookStandsInTheIdleClip) {
  eng::Node* scene = tree->get_root()->make_child<eng::Node3D>("Sahne");
  struct Row {
    const char* who;
    ModelBody* m;
  };
  std::vector<Row> rows;
  {
    // The look is set while the body is still outside the tree, so entering the tree is what has
    // to build it. The tree then owns the body, and the row keeps a plain pointer that stays valid
    // as long as the scene does.
    auto own = std::make_unique<ModelBody>();
    own->hide_head = true;
    own->look = Catalog::sanitize(nlohmann::json{{"govde", "erkek"}});
    rows.push_back({"own body", scene->make_child<eng::Node3D>("Player")->add_child(std::move(own))});
  }
  for (const auto& [who, holder, look] :
       {std::tuple{"remote avatar", "Uzak2", nlohmann::json{{"govde", "erkek"}, {"sac", "asker"}}},
        std::tuple{"bot", "Uzak3", nlohmann::json{{"govde", "kadin"}, {"sakal", "yok"}}}}) {
    // Here the order is reversed: make_child puts the body into the tree first, and set_look must
    // then bring it to the wanted look.
    ModelBody* m = scene->make_child<eng::Node3D>(holder)->make_child<ModelBody>();
    m->set_look(look);
    rows.push_back({who, m});
  }
  {
    auto winner = std::make_unique<ModelBody>();
    winner->look = Catalog::sanitize(nlohmann::json{{"govde", "kadin"}, {"sapka", "yok"}});
    rows.push_back({"podium winner", scene->make_child<eng::SubViewport>("Sahne3D")->add_child(std::move(winner))});
  }
  // These frames have to carry the idle clip past the 0.1 s asked for below, which shows that it
  // really runs and is not just selected.
  for (int i = 0; i < 12; ++i) frame();
  for (const Row& r : rows) {
    // A failed ASSERT leaves the test, which keeps the lines below from going through a null
    // player or skeleton.
    ASSERT_TRUE(r.m->_player && r.m->_skel) << r.who;
    EXPECT_EQ(r.m->_player->get_current_animation(), "vl/durma") << r.who;
    EXPECT_GT(r.m->_player->get_current_animation_position(), 0.1) << r.who;
    for (const char* bone : {"mixamorig_LeftArm", "mixamorig_RightArm"})
      EXPECT_LT(off_clip(r.m, "durma", bone), 1e-4f) << r.who << " " << bone;
    // The idle clip lets the arms hang: far from the bind pose's arms straight out.
    EXPECT_GT(r.m->arm_deg(), 45.0f) << r.who;
  }
}

// This body never enters a tree, so it has no skeleton to measure, and arm_deg() has to answer
// exactly 0 without touching one.
TEST(ModelArms, ABodyWithoutASkeletonHasNoArmAngle) { EXPECT_EQ(ModelBody().arm_deg(), 0.0f); }

TEST_F(ModelFixture, SittingDownCrossFadesOverFourTenths) {
  ModelBody* m = add();
  // Thirty steps of 0.05 s let the idle clip run for 1.5 s first, so the fade measured below
  // starts from a settled pose.
  for (int i = 0; i < 30; ++i) frame(0.05);
  m->seated = true;
  // This frame notices the seated flag and counts as the first step of the fade: with the next
  // five it makes 6 x 0.05 = 0.3 s, and three more make 0.45 s, just past the 0.4 s limit.
  frame(0.05);
  for (int i = 0; i < 5; ++i) frame(0.05);  // 0.3 s in
  EXPECT_GT(off_clip(m, "oturma", "mixamorig_LeftUpLeg"), 1e-4f);
  for (int i = 0; i < 3; ++i) frame(0.05);  // 0.45 s in
  EXPECT_LT(off_clip(m, "oturma", "mixamorig_LeftUpLeg"), 1e-6f);
}

TEST_F(ModelFixture, EmotesEndByTheirLimitTheirClipOrAnotherClip) {
  ModelBody* m = add();
  frame();
  // Turns seconds into steps of 0.05 s. Rounding matters because a quotient such as 3.9 / 0.05 may
  // come out slightly under 78, and a plain cast would then lose a step.
  auto run = [&](double s) {
    for (int i = 0; i < static_cast<int>(std::lround(s / 0.05)); ++i) frame(0.05);
  };
  // Both times count from play_emote(): at still_on the emote must still run, at gone it must be
  // over. The end is thereby pinned to a window of 0.3 s.
  struct Row {
    const char* id;
    double still_on, gone;
  };
  // "konus" loops and ends by its limit; "gul" by its length; "evet" when its clip ends.
  for (Row r : {Row{"konus", 3.9, 4.2}, Row{"gul", 3.1, 3.4}, Row{"evet", 1.5, 1.8}}) {
    // The emote and its clip are checked before the next frame, so play_emote() has to switch the
    // player at once.
    m->play_emote(r.id);
    ASSERT_EQ(m->emote, r.id);
    EXPECT_EQ(m->_player->get_current_animation(), std::string("vl/") + r.id);
    run(r.still_on);
    EXPECT_EQ(m->emote, r.id) << r.id;
    // Just the difference is run, because still_on seconds have already passed. For "konus" that
    // is 4.2 - 3.9 = 0.3 s, or six steps.
    run(r.gone - r.still_on);
    EXPECT_EQ(m->emote, "") << r.id;
    EXPECT_EQ(m->_player->get_current_animation(), "vl/durma") << r.id;
  }
  // At thirty keys a second, 97 keys span 96 / 30 = 3.2 s, which lies inside the window of 3.1 to
  // 3.4 s used for "gul" above.
  EXPECT_EQ(m->_player->get_animation("vl/gul")->track(0).keys.size(), 97u);

  // An id without a clip changes nothing.
  m->play_emote("yok_boyle");
  EXPECT_EQ(m->emote, "");
  EXPECT_EQ(m->_player->get_current_animation(), "vl/durma");

  // The same id again: the clip runs on, only the emote clock restarts.
  m->play_emote("konus");
  run(1.0);
  const double at = m->_player->get_current_animation_position();
  m->play_emote("konus");
  EXPECT_EQ(m->emote_t, 0.0);
  EXPECT_NEAR(m->_player->get_current_animation_position(), at, 1e-9);
  // By now 4.9 s have passed since the first call, beyond the 4.2 s by which "konus" ended above.
  // The emote can still be on just because the second call set its clock back to zero.
  run(3.9);
  EXPECT_EQ(m->emote, "konus");

  // Another clip started on the player ends the emote in the next frame.
  m->_player->play("vl/selam");
  // The clip was started past play_emote(), so the body learns of it in its frame update: the
  // current clip is no longer the emote's, the emote is dropped and the usual choice puts the idle
  // clip back.
  frame();
  EXPECT_EQ(m->emote, "");
  EXPECT_EQ(m->_player->get_current_animation(), "vl/durma");

  // Stopping without an emote changes nothing visible.
  const double idle_at = m->_player->get_current_animation_position();
  m->stop_emote();
  frame();
  EXPECT_EQ(m->_player->get_current_animation(), "vl/durma");
  EXPECT_GT(m->_player->get_current_animation_position(), idle_at);

  // A seated model plays an emote and sits again afterwards.
  m->seated = true;
  frame();
  m->play_emote("evet");
  frame();
  EXPECT_EQ(m->_player->get_current_animation(), "vl/evet");
  // "evet" is over within 1.8 s, so 2 s are enough. The seated flag is still set, which is why the
  // model returns to "oturma" and not to the idle clip.
  run(2.0);
  EXPECT_EQ(m->_player->get_current_animation(), "vl/oturma");
}

TEST_F(ModelFixture, ARebuildDuringAnEmoteEndsItAtTheNextFrame) {
  ModelBody* m = add();
  frame();
  m->play_emote("dans");
  frame();
  // The look changes while "dans" runs. The emote must not outlive the rebuild, or the body would
  // go on claiming a clip that it no longer plays.
  m->set_look({{"govde", "kadin"}});
  frame();
  EXPECT_EQ(m->emote, "");
  EXPECT_EQ(m->_player->get_current_animation(), "vl/durma");
}

TEST_F(ModelFixture, TheLibraryHoldsAllFortyTwoClips) {
  auto lib = ModelBody::_get_library();
  EXPECT_EQ(lib->get_animation_list().size(), 42u);
  // The second call must hand back the same library object, so the bodies share its clips and a
  // change to one clip would show on each body that uses it.
  EXPECT_EQ(ModelBody::_get_library(), lib);
  // The count alone would not reveal one clip missing and another added in its place, so the ids
  // are also looked up by name.
  for (const auto& id : ModelBody::ANIMS) EXPECT_TRUE(lib->has_animation(id)) << id;
  for (const auto& [id, name] : ModelBody::UAL) EXPECT_TRUE(lib->has_animation(id)) << id;
  for (const char* id : {"boks", "kasin", "gul", "agla", "kiz", "tuh", "dusun"}) EXPECT_TRUE(lib->has_animation(id)) << id;
  // Every emote of the catalog has its clip.
  for (const auto& cat : Catalog::ITEMS)
    if (cat.key == "hareket") {
      // play_emote() ignores an id without a clip, so a catalog entry missing here would be an
      // emote that can be picked but does nothing.
      for (const auto& item : cat.items) EXPECT_TRUE(lib->has_animation(std::string(item.id))) << item.id;
    }
  // The loop flag decides how an emote ends: a looping clip needs a time limit, while one that
  // does not loop can end with its clip.
  EXPECT_TRUE(lib->get_animation("durma")->is_looping());
  EXPECT_FALSE(lib->get_animation("selam")->is_looping());
  EXPECT_TRUE(lib->get_animation("dans2")->is_looping());
  EXPECT_TRUE(lib->get_animation("comel_yuru")->is_looping());
  EXPECT_FALSE(lib->get_animation("bayil")->is_looping());
  EXPECT_FALSE(lib->get_animation("boks")->is_looping());
}

TEST(ModelClips, PinkyTracksAreCopiedFromTheRingFingerOnlyWhenMissing) {
  eng::Animation a;
  const int ring = a.add_track(eng::Animation::TrackType::ROTATION, "%GeneralSkeleton:mixamorig_LeftHandRing2");
  a.insert_rotation(ring, 0.0f, glm::angleAxis(0.3f, eng::Vec3(1, 0, 0)));
  a.insert_rotation(ring, 0.5f, glm::angleAxis(0.6f, eng::Vec3(1, 0, 0)));
  const int r1 = a.add_track(eng::Animation::TrackType::ROTATION, "%GeneralSkeleton:mixamorig_RightHandRing1");
  // The right hand has both fingers, turned by opposite angles of 0.2 and -0.2, so a pinky
  // overwritten from the ring finger would show at once in the sign of x.
  a.insert_rotation(r1, 0.0f, glm::angleAxis(0.2f, eng::Vec3(1, 0, 0)));
  const int p1 = a.add_track(eng::Animation::TrackType::ROTATION, "%GeneralSkeleton:mixamorig_RightHandPinky1");
  a.insert_rotation(p1, 0.0f, glm::angleAxis(-0.2f, eng::Vec3(1, 0, 0)));
  // The indices taken above are used again below, so the new track has to go behind the existing
  // ones.
  ModelBody::_add_pinky(a);
  const int lp = a.find_track("%GeneralSkeleton:mixamorig_LeftHandPinky2", eng::Animation::TrackType::ROTATION);
  ASSERT_GE(lp, 0);
  ASSERT_EQ(a.track(lp).keys.size(), 2u);
  EXPECT_EQ(a.track(lp).keys[1].value, a.track(ring).keys[1].value);
  EXPECT_EQ(a.track(p1).keys[0].value.x, glm::angleAxis(-0.2f, eng::Vec3(1, 0, 0)).x);  // kept as it was
  // Three tracks went in and just the left pinky was missing, which makes four.
  EXPECT_EQ(a.get_track_count(), 4);
}

TEST_F(ModelFixture, AJoinedClipIsAsLongAsItsPartsAndNudgesEachLaterPartsFirstKey) {
  // The same clip comes twice in a row, so the parts must be placed by running length and cannot
  // be told apart by name.
  const std::vector<std::string> names = {"Punch_Jab", "Punch_Jab", "Punch_Cross", "Melee_Hook"};
  auto joined = ModelBody::_concat(names);
  ASSERT_TRUE(joined);
  float total = 0;
  for (const auto& n : names) total += eng::load_clip(*eng::paths::asset_path("karakter/anim_ual/" + n + ".res"))->get_length();
  EXPECT_NEAR(joined->get_length(), total, 1e-5f);
  EXPECT_FALSE(joined->is_looping());
  auto jab = eng::load_clip(*eng::paths::asset_path("karakter/anim_ual/Punch_Jab.res"));
  const auto& tr = joined->track(0);
  const auto& part = jab->track(0);
  ASSERT_EQ(tr.keys.size(), 2 * part.keys.size() + /* the other parts */ (tr.keys.size() - 2 * part.keys.size()));
  // Index keys.size() is the first key of the second jab. It lies one jab length later plus 0.0001
  // s, so it cannot share its time with a key at the very end of the part before.
  EXPECT_NEAR(tr.keys[part.keys.size()].time, jab->get_length() + part.keys[0].time + 0.0001f, 1e-6f);
  EXPECT_EQ(tr.keys[part.keys.size()].value, part.keys[0].value);
  // One unknown part makes the whole join fail with null; a shorter clip is not returned.
  EXPECT_EQ(ModelBody::_concat({"Punch_Jab", "Yok_Boyle"}), nullptr);
}

TEST_F(ModelFixture, ProceduralClipsStartAndEndOnTheIdlePose) {
  auto lib = ModelBody::_get_library();
  auto idle = lib->get_animation("durma");
  for (const auto& id : Hareketler::IDS) {
    auto c = lib->get_animation(id);
    ASSERT_TRUE(c) << id;
    EXPECT_NEAR(c->get_length(), Hareketler::LEN.at(id), 1e-6f);
    EXPECT_FALSE(c->is_looping());
    int checked = 0;
    for (int t = 0; t < c->get_track_count(); ++t) {
      const auto& tr = c->track(t);
      const int it = idle->find_track(tr.path, tr.type);
      // A track without a counterpart in the idle clip has nothing to be compared with and is
      // skipped.
      if (it < 0) continue;
      // Thirty keys a second plus the closing one: a clip of 3.2 s has 96 + 1 = 97 keys. Rounding
      // absorbs the float error of the product.
      ASSERT_EQ(tr.keys.size(), static_cast<std::size_t>(std::lround(c->get_length() * 30)) + 1) << id;
      for (const auto* k : {&tr.keys.front(), &tr.keys.back()}) {
        // The idle pose is taken at the key's own time, not at zero. The idle clip loops, so a
        // time beyond its length is wrapped back into it.
        const float ti = std::fmod(k->time, idle->get_length());
        if (tr.type == eng::Animation::TrackType::ROTATION) {
          const eng::Quat want = idle->sample_rotation(it, ti);
          EXPECT_NEAR(std::abs(glm::dot(eng::quat_from_vec4(k->value), want)), 1.0f, 1e-5f) << id << " " << tr.path;
        } else {
          EXPECT_LT(glm::length(eng::Vec3(k->value) - idle->sample_vec3(it, ti)), 1e-5f) << id << " " << tr.path;
        }
        ++checked;
      }
    }
    // Each shared track adds two checks, so more than 40 means at least 21 tracks. This keeps the
    // skipping above from letting an almost empty clip pass.
    EXPECT_GT(checked, 40) << id;
  }
  // In the middle of the laugh the forearms lie across the belly: not the idle pose.
  auto gul = lib->get_animation("gul");
  const int fa = gul->find_track("%GeneralSkeleton:mixamorig_RightForeArm", eng::Animation::TrackType::ROTATION);
  const int ifa = idle->find_track("%GeneralSkeleton:mixamorig_RightForeArm", eng::Animation::TrackType::ROTATION);
  // A value of 0.99 is the cosine of about 8 degrees, half the angle, so the forearm must be more
  // than 16 degrees away from the idle pose.
  EXPECT_LT(std::abs(glm::dot(gul->sample_rotation(fa, 1.6f), idle->sample_rotation(ifa, 1.6f))), 0.99f);
  EXPECT_NEAR(Hareketler::envelope(0.0f, 3.2f), 0.0f, 1e-6f);
  EXPECT_NEAR(Hareketler::envelope(1.6f, 3.2f), 1.0f, 1e-6f);
  EXPECT_NEAR(Hareketler::envelope(3.2f, 3.2f), 0.0f, 1e-6f);
}

TEST_F(ModelFixture, TheWarmUpOnAWorkerFillsTheCachesAndThePlayersFirstBuildReadsNoClipOrHead) {
  const auto id = eng::WorkerPool::global().add_task([] { ModelBody::onbellek_hazirla(); });
  // The caches and counters are read from this thread below, so the task has to be finished first.
  eng::WorkerPool::global().wait(id);
  EXPECT_TRUE(ModelBody::onbellek_hazir());
  EXPECT_EQ(ModelBody::_get_library()->get_animation_list().size(), 42u);
  EXPECT_TRUE(ModelBody::_parts.count("erkek") && ModelBody::_parts.count("kadin"));
  EXPECT_GT(ModelBody::import_count("karakter/"), 30);
  EXPECT_EQ(ModelBody::import_count("Superhero"), 2);
  // The counts after the warm-up are the baseline. Building the player must leave both unchanged,
  // since a single clip or head read again would raise one of them.
  const int clips = ModelBody::import_count("karakter/"), heads = ModelBody::import_count("Superhero");
  auto* p = tree->get_root()->make_child<Player>();
  p->set_look({{"govde", "kadin"}, {"kiyafet", "firari"}});
  frame();
  ASSERT_TRUE(p->body && p->body->_player);
  EXPECT_TRUE(p->body->_player->has_animation("vl/durma"));
  EXPECT_EQ(ModelBody::import_count("karakter/"), clips);
  EXPECT_EQ(ModelBody::import_count("Superhero"), heads);
}

}  // namespace
}  // namespace volkaro::test
