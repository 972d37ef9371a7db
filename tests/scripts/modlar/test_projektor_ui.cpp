// The searchlight yard's interface in a started root scene, fed room messages as the server
// writes them: the light paths through the mode, the status line and its warning, the count, the
// entry spots, the yard's build and its abandonment, the searchlight's aim, the night look, and
// server fields of the wrong type or out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/main.h"
#include "scripts/modlar/projektor_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;

namespace {

// Extra keys are merged last and replace the defaults, so a test can shorten "players" to four ids
// or send an unusable "tohum" without building the whole message itself.
json oyun(const std::string& phase, json extra = json::object()) {
  json d = {{"t", "oyun"}, {"task", "projektor"}, {"phase", phase}, {"title", "PROJEKTÖR AVI"},
            {"players", {1, 2, 3, 4, 5, 6}}, {"tohum", 1}};
  d.update(extra);
  return d;
}
// An event carries its kind in "tur". Everything else comes from the extra fields, which could
// also overwrite the task or the kind.
json olay(const std::string& tur, json extra = json::object()) {
  json d = {{"t", "olay"}, {"task", "projektor"}, {"tur", tur}};
  d.update(extra);
  return d;
}

// ZOR is a static switch, so its value outlives a test. It is set before every group of checks and
// left at false, because the other tests in this program share it.
TEST(ProjektorPaths, TheModeDrawsTheSharedPathsAtItsPace) {
  ProjektorUI::ZOR = false;
  const auto p = ProjektorUI::isiklar(1)[0];
  EXPECT_NEAR(p[0], 0.1465519, 1e-7);
  EXPECT_NEAR(p[3], 4.4287815, 1e-7);
  struct Case {
    bool zor;
    double ms, tau;
  };
  // The same 10000 ms give 10.4545 in the normal mode and 12.0882 with ZOR on, so the harder mode
  // runs about 1.16 times further along the same path in equal time.
  for (const Case& c : {Case{false, 10000, 10.4545}, Case{true, 10000, 12.0882}}) {
    ProjektorUI::ZOR = c.zor;
    EXPECT_NEAR(ProjektorUI::tau(c.ms), c.tau, 1e-4) << c.zor;
  }
  // The two coordinates below are pinned for the normal pace. With ZOR still true from the loop's
  // last case, the light would already be further along its path.
  ProjektorUI::ZOR = false;
  EXPECT_NEAR(ProjektorUI::isik_merkez(p, 10000).x, 24.5011, 1e-4);
  EXPECT_NEAR(ProjektorUI::isik_merkez(p, 10000).z, 2.6409, 1e-4);
  // Two lights are on one millisecond before 35 s with 4 as the second argument, and still two at
  // 35 s with 3. With ZOR on, 25 s and 3 already give three.
  EXPECT_EQ(ProjektorUI::aktif_isik(34999, 4), 2);
  EXPECT_EQ(ProjektorUI::aktif_isik(35000, 3), 2);
  ProjektorUI::ZOR = true;
  EXPECT_EQ(ProjektorUI::aktif_isik(25000, 3), 3);
  ProjektorUI::ZOR = false;
}

// Runs the mode inside a whole started Main. clock_ms stands in for the mode's clock, so time
// moves only when a test changes it, and mod() looks the mode up afresh on each call, giving null
// when another mode or none is hosted.
struct ProjektorWorld : volkaro::test::StartedMain {
  std::uint64_t clock_ms = 100000;
  GameUI* g() { return main->game_ui.get(); }
  ProjektorUI* mod() { return dynamic_cast<ProjektorUI*>(g()->mod.get()); }
  // The id is set before the state arrives, so the mode is created for player 1. The clock can be
  // replaced only afterwards, since on_state creates the mode. A failed ASSERT here leaves this
  // helper only, not the calling test.
  void enter(const std::string& phase, json extra = json::object()) {
    g()->my_id = 1;
    g()->on_state(oyun(phase, std::move(extra)));
    ASSERT_NE(mod(), nullptr);
    mod()->saat = [this] { return clock_ms; };
  }
  // Both conditions are needed: _avlu alone does not say that the build is over, and a cleared
  // build flag alone is also what an abandoned build leaves behind.
  bool built() {
    return run_until([&] { return mod() && mod()->_avlu && !mod()->_avlu_kuruluyor; }, 60);
  }
  void stand(float x, float z) { main->player->set_global_position(eng::Vec3(x, 0.0f, z)); }
  // A missing label and a hidden one both read as "", so text left in a hidden label can't be
  // taken for a shown warning.
  std::string status() {
    ProjektorUI* m = mod();
    return m->_durum && m->_durum->is_visible() ? m->_durum->get_text() : "";
  }
};

TEST_F(ProjektorWorld, TheStatusLineTellsCoverLightAndAnApproachingLight) {
  enter("av", {{"gecen", 0}});
  ASSERT_TRUE(built());
  ProjektorUI* m = mod();
  // A light that stands still at the yard's centre, the only one on.
  m->_parametre[0] = {0.0, 0.0, 0.0, 0.0};
  // With one active light the other three can't raise a warning of their own. The infinite
  // previous distance then makes the first measured distance count as nearer than the last.
  m->_aktif_n = 1;
  m->_onceki_d = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    float x, z;
    const char* want;  // "" = hidden
  };
  // The rows depend on their order, as each distance is compared with the one before. From the
  // light at (40, 0) they measure about 13.4 m in the dark, then 5, 3, 4, 5.5 and 5 m, so the
  // warning shows at 5 and 3, goes at 4 and 5.5, and returns at 5. The cover's centre is (29.5,
  // -9.5): 1.1 m from it still hides, 1.11 m does not.
  const Case cases[] = {
      {"exactly at the cover's radius", 29.5f + 1.1f, -9.5f, "SAKLANDIN"},
      {"just outside it, in the dark", 29.5f + 1.11f, -9.5f, ""},
      {"a light 5 m away and coming", 40.0f, 5.0f, "IŞIK YAKLAŞIYOR!"},
      {"closer", 40.0f, 3.0f, "IŞIK YAKLAŞIYOR!"},
      {"it passed and goes away", 40.0f, 4.0f, ""},
      {"further", 40.0f, 5.5f, ""},
      // The next pass comes nearer than the last update again: the warning is back, although it
      // is further than the closest pass.
      {"it comes back", 40.0f, 5.0f, "IŞIK YAKLAŞIYOR!"},
  };
  for (const Case& c : cases) {
    stand(c.x, c.z);
    m->_durum_guncelle(1.0 / 60.0, "av");
    const std::string s = status();
    // The hidden case needs its own comparison, because find("") succeeds at position 0 of any
    // string and would accept a wrongly shown warning.
    if (std::string(c.want).empty())
      EXPECT_EQ(s, "") << c.what;
    else
      EXPECT_NE(s.find(c.want), std::string::npos) << c.what << ": " << s;
  }
  // The server's word wins over everything, in cover too.
  stand(29.5f, -9.5f);
  // "isikta" holds until "karanlik" arrives. In between, the player's place in cover has no say in
  // the text; afterwards the line goes back to what the position gives, here the cover.
  g()->on_event(olay("isikta"));
  frames(1);
  m->_durum_guncelle(1.0 / 60.0, "av");
  EXPECT_EQ(status(), "IŞIKTASIN! KAÇ!");
  EXPECT_TRUE(m->_vinyet && m->_vinyet->is_visible());
  g()->on_event(olay("karanlik"));
  frames(1);
  m->_durum_guncelle(1.0 / 60.0, "av");
  EXPECT_EQ(status(), "SAKLANDIN");
  EXPECT_FALSE(m->_vinyet->is_visible());
  // In the count only cover shows.
  stand(40.0f, 5.0f);
  m->_durum_guncelle(1.0 / 60.0, "sayim");
  EXPECT_EQ(status(), "");
}

TEST_F(ProjektorWorld, TheArrowsPointWhereTheLightIs) {
  enter("av");
  ASSERT_TRUE(built());
  Player* p = main->player.get();
  stand(40.0f, 0.0f);
  // The arrows are relative to where the player looks, so the yaw is fixed here; the mode itself
  // turns the player when it goes out to the yard.
  p->set_rotation(eng::Vec3(0.0f, 0.0f, 0.0f));  // facing -z
  struct Case {
    double x, z;
    std::string pre, post;
  };
  // Each light is 5 m from the player at (40, 0). With the view along -z, smaller z is ahead and
  // larger x is right. The right arrow is returned as the suffix and the other three as the
  // prefix, so the side arrows stand on the side they point to.
  for (const Case& c : {Case{40, -5, "▲  ", ""}, Case{40, 5, "▼  ", ""}, Case{45, 0, "", "  ▶"}, Case{35, 0, "◀  ", ""}}) {
    const auto [pre, post] = mod()->_yon_oku({c.x, c.z});
    EXPECT_EQ(pre, c.pre) << c.x << "," << c.z;
    EXPECT_EQ(post, c.post) << c.x << "," << c.z;
  }
}

TEST_F(ProjektorWorld, TheCountShowsOneForTwoSecondsThenOneASecondUpToTen) {
  enter("sayim");
  ASSERT_TRUE(built());
  ProjektorUI* m = mod();
  // Starts the count again from zero, since frames have already run while the yard was being built
  // and the times below are measured from this call.
  m->_sayim_baslat();
  struct Case {
    double t;
    int shown;
  };
  // "1" appears at 0.6 s and stays for two seconds, "2" comes at 2.6 s, and each later number one
  // second after the last: 8 from 8.6 s, 10 from 10.6 s. -1 means that no number has been shown
  // yet, and at 14 s the count still rests on 10.
  const Case cases[] = {{0.59, -1}, {0.61, 1}, {2.59, 1}, {2.61, 2}, {3.61, 3}, {9.59, 8}, {10.61, 10}, {14.0, 10}};
  double t = 0;
  for (const Case& c : cases) {
    // _sayim_kare takes the time passed since the last call, while the table holds times from the
    // start, so the difference is passed.
    m->_sayim_kare(c.t - t);
    t = c.t;
    EXPECT_EQ(m->_sayim_son, c.shown) << "at " << c.t << " s";
  }
  EXPECT_TRUE(m->_sayac->is_visible());
  EXPECT_EQ(m->_sayac->get_text(), "10");
}

TEST_F(ProjektorWorld, GoingOutPutsThePlayerAtItsEntrySpotFacingTheYard) {
  // Id 6 is the last of the six players in the message, which makes its spot the sixth. enter()
  // would set the id to 1, so the state is sent by hand.
  g()->my_id = 6;
  g()->on_state(oyun("sayim"));
  ASSERT_NE(mod(), nullptr);
  ASSERT_TRUE(built());
  frames(2);
  const eng::Vec3 at = main->player->get_global_position();
  EXPECT_NEAR(at.x, 26.5f, 1e-3);
  EXPECT_NEAR(at.z, -0.75f, 1e-3);
  // A yaw of 0 looks along -z, so minus a quarter turn looks along +x, from the entry spot at x =
  // 26.5 toward the yard's centre at x = 40.
  EXPECT_NEAR(main->player->yaw(), -eng::PI<float> / 2, 1e-3);
  const eng::Vec3 five = mod()->_giris_yeri(6);
  EXPECT_EQ(five, eng::Vec3(26.5f, 0.0f, -0.75f));
  EXPECT_FALSE(mod()->doors_open());
}

TEST_F(ProjektorWorld, RemovingTheYardMidBuildStopsItWithTheSignalAndAnEmptyPipeQueue) {
  enter("anons", {{"kalan_ms", 20000}});
  ProjektorUI* m = mod();
  // Waits for step 3, by which the build has filled its pipe queue but is still under way;
  // stopping earlier would leave nothing in the queue to be cleared.
  ASSERT_TRUE(run_until([&] { return m->_adim >= 3; }, 20));
  ASSERT_TRUE(m->_avlu_kuruluyor);
  EXPECT_FALSE(m->_borular.empty()) << "the wire posts wait in the queue";
  int ended = 0;
  m->_avlu_bitti.connect(m, [&] { ++ended; });
  // A second build waits for the first and then returns.
  bool second_done = false;
  // The coroutine takes its values as parameters, which are copied into its frame. Captures would
  // stay in the lambda object and could be gone when the coroutine resumes.
  auto second = [](ProjektorUI* mm, bool* done) -> eng::Task<void> {
    co_await mm->_avlu_kur();
    *done = true;
  };
  m->start(second(m, &second_done));
  m->_avluyu_kaldir();
  // Read after the removal and before the next frame, so a build that went on for even one more
  // step would show as a higher number.
  const int step = m->_adim;
  // The build itself ends on the frame after the removal: it fires the signal once, clears its
  // flag and empties the queue. The waiting second call then gets one more frame to return.
  frames(1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(m->_avlu_kuruluyor);
  EXPECT_TRUE(m->_borular.empty());
  EXPECT_EQ(m->_adim, step) << "no further step ran";
  frames(1);
  EXPECT_TRUE(second_done);
  // The second call returned without starting a build of its own, so the removal holds.
  EXPECT_FALSE(m->_avlu);
}

TEST_F(ProjektorWorld, TheBuildRunsFourteenStepsAndASecondCallWaitsForIt) {
  enter("anons", {{"kalan_ms", 20000}});
  ProjektorUI* m = mod();
  bool second_done = false;
  auto second = [](ProjektorUI* mm, bool* done) -> eng::Task<void> {
    co_await mm->_avlu_kur();
    *done = true;
  };
  // One frame lets the first build get under way. Only then does the second call find a build to
  // wait for.
  frames(1);
  ASSERT_TRUE(m->_avlu_kuruluyor);
  m->start(second(m, &second_done));
  frames(1);
  EXPECT_FALSE(second_done);
  ASSERT_TRUE(built());
  frames(1);
  EXPECT_TRUE(second_done);
  EXPECT_EQ(m->_adim, 14);
  EXPECT_EQ(m->_isik.size(), 4u);
  EXPECT_TRUE(m->_borular.empty());
  EXPECT_TRUE(m->_avlu_gardiyani());
  // Quality 1: no light of the yard casts shadows.
  for (const auto& l : m->_isik) EXPECT_FALSE(l.spot->shadow_enabled);
  // A later call returns at once.
  bool third = false;
  auto again = [](ProjektorUI* mm, bool* done) -> eng::Task<void> {
    co_await mm->_avlu_kur();
    *done = true;
  };
  // start() runs a coroutine up to its first suspension. With the yard finished there is nothing
  // to wait for, so the flag is already set without a frame in between.
  m->start(again(m, &third));
  EXPECT_TRUE(third);
}

TEST_F(ProjektorWorld, ASearchlightAimedTenMetresAwayKeepsItsBeamAndAFifteenDegreeCone) {
  enter("av");
  ASSERT_TRUE(built());
  ProjektorUI* m = mod();
  const eng::Vec3 lamp = m->_kule_lamba(0);
  // An index without a tower gives a point at lamp height over the yard's centre instead of
  // reading past the list.
  EXPECT_EQ(m->_kule_lamba(9), eng::Vec3(40.0f, 7.4f, 0.0f));
  // A ground point 10 m from the lamp.
  const float down = 7.4f;
  // The lamp hangs 7.4 m up, so a slant of 10 m leaves sqrt(100 - 54.76), about 6.73 m along the
  // ground. The direction toward the centre keeps the target inside the yard.
  const float across = std::sqrt(100.0f - down * down);
  eng::Vec3 dir = glm::normalize(eng::Vec3(40.0f, 0.0f, 0.0f) - eng::Vec3(lamp.x, 0.0f, lamp.z));
  const eng::Vec3 target = eng::Vec3(lamp.x, 0.0f, lamp.z) + dir * across;
  m->_isik_yerlestir(0, {target.x, target.z}, true);
  const auto& r = m->_isik[0];
  EXPECT_TRUE(r.spot->is_visible());
  EXPECT_NEAR(r.spot->spot_angle, 15.4f, 0.05f);
  EXPECT_NEAR(r.spot->spot_range, 14.0f, 1e-3f);
  // Column 1 of the basis is the beam's long axis and its length is the stretch. At 10 m the
  // stretch is 1, so the beam mesh is used at its own length.
  const eng::Basis b = r.huzme->get_global_transform().basis;
  EXPECT_NEAR(glm::length(b[1]), 1.0f, 1e-3f) << "the beam's native length";
  EXPECT_LT(glm::length(r.huzme->get_global_position() - (lamp + target) * 0.5f), 1e-3f) << "between lamp and ground";
  EXPECT_GT(glm::dot(glm::normalize(b[1]), glm::normalize(lamp - target)), 0.999f) << "its narrow end at the lamp";
  // The same aim with the last argument false must hide the spot and its pool on the ground
  // together.
  m->_isik_yerlestir(0, {target.x, target.z}, false);
  EXPECT_FALSE(r.spot->is_visible());
  EXPECT_FALSE(r.havuz->is_visible());
}

TEST_F(ProjektorWorld, TheNightLookSwitchedOnTwiceRestoresTheFirstSavedValues) {
  ASSERT_TRUE(main->env);
  eng::Environment& e = *main->env;
  e.background_color = eng::Color(0.2f, 0.3f, 0.4f, 1.0f);
  e.ambient_light_color = eng::Color(0.5f, 0.6f, 0.7f, 1.0f);
  e.ambient_light_energy = 0.9f;
  e.fog_light_color = eng::Color(0.11f, 0.12f, 0.13f, 1.0f);
  e.fog_density = 0.003f;
  // A copy, while e refers to the live environment. It is taken before the mode starts, so it
  // holds the daytime values set above.
  const eng::Environment before = e;
  enter("anons", {{"kalan_ms", 20000}});
  ASSERT_TRUE(built());
  mod()->_ortam_gece(true);
  EXPECT_NEAR(e.fog_density, 0.012f, 1e-6);
  // A second switch-on must not save again. It would store the night's own values, and the restore
  // would give a fog density of 0.012 instead of 0.003.
  mod()->_ortam_gece(true);
  mod()->_ortam_geri();
  EXPECT_EQ(e.background_color, before.background_color);
  EXPECT_EQ(e.ambient_light_color, before.ambient_light_color);
  EXPECT_EQ(e.ambient_light_energy, before.ambient_light_energy);
  EXPECT_EQ(e.fog_light_color, before.fog_light_color);
  EXPECT_EQ(e.fog_density, before.fog_density);
  mod()->_ortam_geri();  // nothing saved: nothing changes
  EXPECT_EQ(e.fog_density, before.fog_density);
}

TEST_F(ProjektorWorld, ServerFieldsOfTheWrongTypeOrOutOfRangeAreSkipped) {
  // Each field is judged alone: the text in "gecen" leaves 0, the text in "tohum" leaves the paths
  // of seed 1, and of the four cover numbers only 2 survives, since 40 and -1 are out of range and
  // "z" is no number.
  enter("av", {{"gecen", "x"}, {"tohum", "y"}, {"botlar", {1, 2}}, {"arama", {{"siper", {2, 40, "z", -1}}, {"kalan", 3000}}}});
  ASSERT_TRUE(built());
  frames(2);
  ProjektorUI* m = mod();
  EXPECT_EQ(m->_gecen_ms, 0.0);
  EXPECT_EQ(m->_parametre, ProjektorUI::isiklar(1));
  EXPECT_EQ(m->_aramalar.size(), 1u);
  EXPECT_TRUE(m->_aramalar.count(2));
  // A grouped list is read entry by entry; the bad entries are dropped, the good ones act.
  g()->on_event(olay("coklu", {{"liste", {json{{"tur", "arama_uyari"}, {"siper", {99, 7}}},
                                         json{{"tur", "yakalandi"}, {"id", "3"}}, json{{"tur", "yakalandi"}, {"id", 4}},
                                         json{{"tur", "arama"}, {"siper", {2, 18}}, {"yakalanan", {5, "6"}}}}}}));
  frames(2);
  EXPECT_TRUE(m->_aramalar.count(7));
  EXPECT_FALSE(m->_aramalar.count(2)) << "searched: its warning is gone";
  EXPECT_FALSE(m->_aramalar.count(99));
  EXPECT_EQ(m->_yakalanan, (std::set<int>{4, 5}));
}

}  // namespace

namespace {

TEST_F(ProjektorWorld, UnimportantGuardLinesKeepNineSecondsFromTheLastLine) {
  enter("anons", {{"kalan_ms", 20000}});
  ProjektorUI* m = mod();
  struct Case {
    std::uint64_t at_ms;
    bool onemli;
    std::uint64_t last_after;  // the start recorded after the call
  };
  // The rows run in order and share the recorded start. At 117000 the gap to 108500 is 8.5 s, so
  // the line is dropped and the start stays; at 117500 it is exactly 9 s, which is enough to play.
  const Case cases[] = {
      {100000, false, 100000},  // the first line always plays
      {108000, false, 100000},  // 8 s later an unimportant one is dropped
      {108500, true, 108500},   // an important one plays whatever the gap and restarts the window
      {117000, false, 108500},
      {117500, false, 117500},
  };
  for (const Case& c : cases) {
    clock_ms = c.at_ms;
    m->_ses_gardiyan("bir_projektor", 0.0f, nullptr, c.onemli);
    ASSERT_TRUE(m->_son_konusma);
    EXPECT_EQ(*m->_son_konusma, c.last_after) << c.at_ms;
  }
  // Without an English recording the Turkish one is the path in both languages.
  EXPECT_EQ(m->_gardiyan_yol("uyanin"), "gardiyan/uyanin");
}

TEST_F(ProjektorWorld, TheDogRunsFarWalksNearAndComesBackAfterABite) {
  enter("av");
  ASSERT_TRUE(built());
  ProjektorUI* m = mod();
  ASSERT_TRUE(m->_kopek) << "the generated dog is loaded";
  EXPECT_TRUE(m->_kopek_ap) << "with its clips";
  const eng::Vec3 start(40.0f, 0.0f, 0.0f);
  struct Case {
    float away;
    float speed;  // metres in one second's step of 0.01 s
  };
  // At 2.5 m the dog runs at 7.5 m/s and covers 0.075 m in the 0.01 s step; at 1.9 m it walks at 2
  // m/s and covers 0.02 m. It is put back at the start each time, so the distance is exact.
  for (const Case& c : {Case{2.5f, 7.5f}, Case{1.9f, 2.0f}}) {
    m->_kopek->set_position(start);
    m->_kopek_git(start + eng::Vec3(c.away, 0.0f, 0.0f));
    m->_kopek_kare(0.01);
    EXPECT_NEAR(m->_kopek->get_position().x - start.x, c.speed * 0.01f, 1e-3f) << c.away;
  }
  // Within 0.45 m it does its job; a bite ends by itself after 1.6 s.
  m->_kopek->set_position(start);
  m->_kopek_git(start + eng::Vec3(0.3f, 0.0f, 0.0f), "isir");
  // Fifteen steps of 0.1 s make 1.5 s, so the bite is still on; the next 0.2 s carries it past 1.6
  // s and clears both the job and the target.
  for (int i = 0; i < 15; ++i) m->_kopek_kare(0.1);
  EXPECT_EQ(m->_kopek_is, "isir");
  m->_kopek_kare(0.2);
  EXPECT_EQ(m->_kopek_is, "");
  EXPECT_FALSE(m->_kopek_hedef);
}

}  // namespace

namespace {

TEST_F(ProjektorWorld, TheIntroPlaysOnlyWithMoreThanTwentyFiveSecondsLeft) {
  struct Case {
    int kalan_ms;
    bool intro;
  };
  // The limit itself does not count: 25000 ms skips the intro and 25001 ms plays it. The doors are
  // open in both cases.
  for (const Case& c : {Case{25000, false}, Case{25001, true}}) {
    enter("anons", {{"kalan_ms", c.kalan_ms}});
    ASSERT_TRUE(built());
    frames(2);
    EXPECT_EQ(mod()->_intro_on, c.intro) << c.kalan_ms;
    EXPECT_EQ(static_cast<bool>(mod()->_gardiyan), c.intro) << c.kalan_ms;
    EXPECT_TRUE(mod()->doors_open());
    // The count ends it and restores what it changed.
    g()->on_state(oyun("sayim"));
    frames(2);
    EXPECT_FALSE(mod()->_intro_on);
    EXPECT_FALSE(mod()->_gardiyan);
    EXPECT_FALSE(mod()->_sine_kam);
    // Takes the yard down, so the next case builds its own and starts without anything left from
    // this intro.
    mod()->cleanup();
  }
}

TEST_F(ProjektorWorld, TheSpectatorWrapsBothWaysAndDragsByTheScreensHeight) {
  enter("av", {{"players", {1, 2, 3, 4}}});
  ASSERT_TRUE(built());
  ProjektorUI* m = mod();
  // No server sends player states here, so the three others are entered by hand; the spectator has
  // nobody to watch without them.
  for (int id : {2, 3, 4}) {
    RemoteEntry e;
    e.root = main->make_child<eng::Node3D>("Uzak" + std::to_string(id));
    main->remotes[id] = e;
  }
  m->_ben_yakalandim = true;
  m->_izle_baslat();
  EXPECT_EQ(m->_izlenen, 2);
  struct Step {
    int yon, want;
  };
  // From 2 a step back wraps to 4 and a step forward wraps to 2 again; then the view goes through
  // 3 and 4 and round to 2.
  for (const Step& s : {Step{-1, 4}, Step{1, 2}, Step{1, 3}, Step{1, 4}, Step{1, 2}}) {
    m->_izle_degistir(s.yon);
    EXPECT_EQ(m->_izlenen, s.want) << s.yon;
  }
  struct Drag {
    float h;
    float per_px;
  };
  // A drag over the full height turns 4.5 rad, so 1000 px give 0.0045 per pixel. Heights under 400
  // count as 400, which is why 300 and 400 both give 4.5 / 400 = 0.01125.
  for (const Drag& d : {Drag{300.0f, 0.01125f}, Drag{400.0f, 0.01125f}, Drag{1000.0f, 0.0045f}}) {
    // Drags add up, so the look is set back to zero before each case.
    m->_izle_bakis = eng::Vec2(0.0f);
    m->_izle_surukle(eng::Vec2(10.0f, 0.0f), d.h);
    EXPECT_NEAR(m->_izle_bakis.x, 10.0f * d.per_px, 1e-6f) << d.h;
  }
  // The drag's pitch stays within its bounds.
  m->_izle_surukle(eng::Vec2(0.0f, -100000.0f), 1000.0f);
  EXPECT_NEAR(m->_izle_bakis.y, 1.1f, 1e-6f);
  // With everyone caught the view rests on the tower.
  m->_yakalanan = {2, 3, 4};
  m->_izle_degistir(1);
  EXPECT_EQ(m->_izlenen, 0);
  EXPECT_EQ(m->_izle_ad->get_text(), "KULEDEN");
  m->_izlemeyi_kapat();
  EXPECT_FALSE(m->_izle_kam);
}

}  // namespace

namespace {

TEST_F(ProjektorWorld, CleanUpInTheYardPutsThePlayerBackInItsCell) {
  // The match's last game ends with a clean-up only: the yard goes, the player must not stay
  // where its floor was.
  enter("sayim");
  ASSERT_TRUE(built());
  frames(2);
  // Proves that the player really stood in the yard before the clean-up; otherwise the check on
  // the cell could pass without anything having moved.
  ASSERT_GT(main->player->get_global_position().x, 24.0f);
  mod()->cleanup();
  frames(2);
  Cell* own = main->cell_at(main->my_cell);
  ASSERT_TRUE(own);
  EXPECT_LT(glm::length(main->player->get_global_position() - own->spawn_world()), 0.05f);
  EXPECT_FALSE(mod()->_avlu);
  EXPECT_FALSE(main->player->busy);
}

}  // namespace
