// The match-end screen: its layout, the pace of the reveal, the tags, the one choice, the back key,
// the countdown badge, the winner's look and crown, and the synthesised drum roll, crash and
// fanfare. Screens run in a bare scene tree; the model has no skeleton there (no asset files).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/rng.h"
#include "engine/render/light3d.h"
#include "engine/render/viewport.h"
#include "common/catalog.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/profile.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

using Yerlesim = MacSonu::Yerlesim;

// Builds one table row in the shape the screen reads, with the points per game in "p". `extra` is
// merged last, so a key it shares with the base replaces the base value; the winner-look tests use
// it to add "g".
json row(int id, const std::string& name, int score, json p = json::array(), json extra = json::object()) {
  json r = {{"id", id}, {"name", name}, {"score", score}, {"p", std::move(p)}};
  r.update(extra);
  return r;
}

// `games` repeats one and the same game, and its count is independent of the length of a row's
// "p", so a test can give a row fewer points than there are games. `extra` goes in last, as
// "donus" does for the countdown.
json match(int winner, json table, int games = 1, json extra = json::object()) {
  json oyunlar = json::array();
  for (int i = 0; i < games; ++i) oyunlar.push_back({{"ad", "KARA TAHTA"}, {"task", "tahta"}});
  json d = {{"t", "bitti"}, {"winner", winner}, {"oyunlar", oyunlar}, {"table", std::move(table)}};
  d.update(extra);
  return d;
}

// The 16-bit samples of a clip.
std::vector<int> samples_of(const MacSonu::WavPtr& w) {
  std::vector<int> out;
  const auto& b = w->get_data();
  // Each sample is two bytes, low byte first: FF FF joins to 65535 and the signed cast makes it
  // -1. Comparing `i + 1` with the size handles an empty clip, where `size() - 1` would wrap
  // around, and drops an odd last byte.
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8))));
  return out;
}

// A root scene that skips its start-up: the screen reads only its profile's quality.
class BareMain : public Main {
 protected:
  void _enter_tree() override {}
};

}  // namespace

// The sound cache is static and outlives both a screen and a test. SetUp empties it because some
// tests look entries up or count them by key, and would otherwise see clips made by an earlier
// test.
struct MacSonuTest : volkaro::test::UiFixture {
  void SetUp() override {
    UiFixture::SetUp();
    MacSonu::_ses_on.clear();
  }
  // setup() comes before add_child, so the screen has its match data by the time it enters the
  // tree. The tree owns the node; the returned pointer is good only until the node is freed.
  MacSonu* open(const json& d, int me, const json& players = json::array()) {
    auto m = std::make_unique<MacSonu>();
    m->setup(d, me, players);
    return tree.get_root()->add_child(std::move(m));
  }
  // Frames until `done` holds or `limit` seconds of game time have run; the time it took.
  double run_until(const std::function<bool()>& done, double limit = 30.0) {
    // The condition is tested before each frame, so a state that already holds costs no frame and
    // gives 0. Running out of time is not reported: the loop ends after about 1800 frames at the
    // default limit, and the caller has to check the awaited state or the time itself.
    double t = 0;
    while (!done() && t < limit) {
      frames(1);
      t += 1.0 / 60.0;
    }
    return t;
  }
};

// --- pure rules ------------------------------------------------------------------------------------

TEST(MacSonuRules, BounceTouchesTheHeadThreeTimesAndRests) {
  // Times within a 0.85 s fall.
  struct Case {
    // `value` is the height fallen: 0 at the start, 1 on the head. Divided by 0.85 the times are
    // about 0, 0.364, 0.545, 0.727, 0.909 and 1, so 0.4636 s is the top of the first hop, a
    // quarter of the fall above the head. The times are rounded, hence the tolerance of 0.002.
    double s;
    float value;
  } cases[] = {{0.0, 0.0f}, {0.309, 1.0f}, {0.4636, 0.75f}, {0.618, 1.0f}, {0.773, 1.0f}, {0.85, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(MacSonu::_bounce(static_cast<float>(c.s / 0.85)), c.value, 2e-3f) << c.s;
  // Between the touches it is off the head.
  for (double s : {0.2, 0.5, 0.7}) EXPECT_LT(MacSonu::_bounce(static_cast<float>(s / 0.85)), 0.99f) << s;
}

TEST(MacSonuRules, LayoutFollowsTheGameCount) {
  struct Case {
    int ng, n;
    float stage_w, col_w, row_h;
  } cases[] = {
      // 1280 wide: the stage takes 0.31, 0.27 or 0.24 of 1256.
      {2, 3, 389.36f, 118.0f, 68.0f},
      {7, 8, 339.12f, 60.0f, 53.75f},   // seven games: columns of at least 60
      {8, 8, 301.44f, 58.07f, 53.75f},  // eight games: the narrow formula
      {12, 14, 301.44f, 44.0f, 46.0f},
      {0, 0, 389.36f, 0.0f, 68.0f},
  };
  for (const Case& c : cases) {
    // Empty insets count as 12 on each side, which leaves 1280 - 24 = 1256 for the shares: 0.31
    // gives 389.36, 0.27 gives 339.12 and 0.24 gives 301.44.
    const Yerlesim y = MacSonu::_layout(eng::Vec2(1280, 720), UI::Insets{}, c.ng, c.n);
    EXPECT_NEAR(y.stage_w, c.stage_w, 0.01f) << c.ng;
    EXPECT_NEAR(y.col_w, c.col_w, 0.01f) << c.ng;
    EXPECT_NEAR(y.row_h, c.row_h, 0.01f) << c.ng;
    // The name column takes what the fixed parts leave, so the widths must add up to the table's.
    // With 2 games 28 + 54 + 104 and four gaps of 10 take 226; with 12 games fourteen gaps make it
    // 326. With no game the name gets the whole remainder.
    EXPECT_NEAR(y.name_w + y.col_w * c.ng, y.tw - 28 - 54 - 104 - 10.0f * (c.ng + 2), 0.01f);
    EXPECT_GE(y.block_top, 104.0f);
    EXPECT_NEAR(y.x_final + y.tw, 1280 - 12 - 22, 0.01f);
  }
  // A wide screen: the table stops at 960 and the stage at 440; insets under 12 count as 12.
  const Yerlesim wide = MacSonu::_layout(eng::Vec2(2400, 1080), UI::Insets{40, 20, 4, 10}, 3, 4);
  // Even the smallest share, 0.24 of roughly 2340, would be over 560, so here the limit of 440
  // decides and not the number of games.
  EXPECT_FLOAT_EQ(wide.stage_w, 440.0f);
  EXPECT_FLOAT_EQ(wide.tw, 960.0f);
  EXPECT_FLOAT_EQ(wide.R, 12.0f);
  EXPECT_FLOAT_EQ(wide.btn_pos.y, 1080 - 10 - 14 - 76);
}

TEST(MacSonuRules, LowerPlacesOfSixRowsComeInAtDoubleSpeed) {
  struct Case {
    int i, n;
    float k, after;
  } cases[] = {{5, 6, 0.5f, 0.1f}, {4, 6, 0.5f, 0.1f}, {3, 6, 0.5f, 0.275f}, {2, 6, 1.0f, 0.55f},
               {1, 6, 1.0f, 0.55f}, {4, 5, 1.0f, 0.2f},  {3, 5, 1.0f, 0.55f}};
  // `k` scales a row's times and `after` is the wait that follows it. The expected waits fit a
  // base of 0.2 s from index 4 down the table and 0.55 s above it, times `k`: index 3 of six gives
  // 0.55 * 0.5 = 0.275. Five rows stay at full speed. Index 0 is absent because the first row
  // comes in with the winner.
  for (const Case& c : cases) {
    const MacSonu::Adim a = MacSonu::_row_pace(c.i, c.n);
    EXPECT_FLOAT_EQ(a.k, c.k) << c.i << "/" << c.n;
    EXPECT_FLOAT_EQ(a.after, c.after) << c.i << "/" << c.n;
  }
}

TEST(MacSonuRules, GamePicturesAreFoundByNameInEitherSpelling) {
  struct Case {
    std::string task, ad, want;
  } cases[] = {{"rulet", "KARA TAHTA", "rulet"}, {"", "KARA TAHTA", "tahta"},   {"", "KİM KİM?", "kimkim"},
               {"", "YALANCI", "yalanci"},       {"", "BÜYÜK KAÇIŞ", "kacis"}, {"", "Great Escape", "kacis"},
               {"", "PROJEKTÖR AVI", "projektor"}, {"", "?", ""}};
  // A given task id wins over the title, as "rulet" does over KARA TAHTA. Only an empty id sends
  // the search to the title, where the Turkish and English names lead to the same id, and an
  // unknown title gives an empty string.
  for (const Case& c : cases) EXPECT_EQ(MacSonu::_task_of(c.task, c.ad), c.want) << c.ad;
}

TEST(MacSonuRules, TagsTellLobbyAndLeftButNeverForBotsOrTheOwnRow) {
  // The result is keyed by the ids of these rows, so a tag always belongs to someone in the table.
  // Row 1 is the own row and row 3 the bot; that leaves 2 and 4 to be tagged, even when the player
  // list is empty.
  const json rows = {row(1, "Ben", 9), row(2, "Can", 7), row(3, "Bot", 5), row(4, "Ece", 3)};
  const std::set<int> bots = {3};
  struct Case {
    const char* what;
    json players;
    std::map<int, std::string> want;
  } cases[] = {
      {"all still on the screen",
       {{{"id", 1}, {"ms", true}}, {{"id", 2}, {"ms", true}}, {{"id", 3}}, {{"id", 4}, {"ms", true}}},
       {}},
      {"one back in the lobby, one dropped",
       {{{"id", 1}}, {{"id", 2}}, {{"id", 3}}, {{"id", 4}, {"kopuk", true}}},
       {{2, "lobi"}}},
      {"one left the room", {{{"id", 1}}, {{"id", 3}}, {{"id", 4}, {"ms", true}}}, {{2, "cikti"}}},
      {"nobody is left", json::array(), {{2, "cikti"}, {4, "cikti"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MacSonu::_tags_for(c.players, rows, 1, bots), c.want) << c.what;
}

// --- synthesised sounds ----------------------------------------------------------------------------

TEST_F(MacSonuTest, SynthesisedSoundsHaveTheirLengthsRepeatForOneSeedAndAreMadeOnce) {
  // The frame counts are seconds times 22050: 1.9 s gives 41895, 0.5 s gives 11025 and 1.6 s gives
  // 35280. The fanfare's 31972 is 1.45 s with the half sample cut off.
  struct Case {
    const char* what;
    std::function<MacSonu::WavPtr()> make;
    int frames;
  } cases[] = {{"drum roll", [] { return MacSonu::_drumroll(1.9); }, 41895},
               {"fast drum roll", [] { return MacSonu::_drumroll(0.5); }, 11025},
               {"crash", [] { return MacSonu::_crash(); }, 35280},
               {"fanfare", [] { return MacSonu::_fanfare(); }, 31972}};
  for (const Case& c : cases) {
    // The cache is emptied before the seed is set, so that the clip is really synthesised from
    // this seed and not handed back from an earlier call.
    MacSonu::_ses_on.clear();
    eng::global_rng().seed(77);
    const MacSonu::WavPtr a = c.make();
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->get_mix_rate(), 22050) << c.what;
    const std::vector<int> s = samples_of(a);
    ASSERT_EQ(static_cast<int>(s.size()), c.frames) << c.what;
    int loud = 0;
    for (int v : s) {
      // The range is symmetric: -32768 would fit in 16 bits but is not accepted.
      EXPECT_GE(v, -32767);
      EXPECT_LE(v, 32767);
      loud = std::max(loud, std::abs(v));
    }
    EXPECT_GT(loud, 3000) << c.what << " is audible";
    // Compares the pointers, not the samples: the second call must return the very clip that was
    // stored.
    EXPECT_EQ(c.make(), a) << c.what << " is made once";
    // Without this second clearing, the call below would return the stored clip and the comparison
    // would hold for whatever the generator did.
    MacSonu::_ses_on.clear();
    eng::global_rng().seed(77);
    EXPECT_EQ(samples_of(c.make()), s) << c.what << " repeats for one seed";
  }
  // Each length of drum roll is its own entry.
  MacSonu::_ses_on.clear();
  const MacSonu::WavPtr slow = MacSonu::_drumroll(1.9), fast = MacSonu::_drumroll(0.5);
  EXPECT_NE(slow, fast);
  // The key carries the length with two decimals, so lengths that differ only from the third
  // decimal on would share a clip.
  EXPECT_EQ(MacSonu::_ses_on.at("davul1.90"), slow);
  EXPECT_EQ(MacSonu::_ses_on.at("davul0.50"), fast);
}

// --- the screen ----------------------------------------------------------------------------------

TEST_F(MacSonuTest, WinnerLookComesFromThePlayerListThenTheRowAndIsBareHeaded) {
  // Each source carries a mark of its own: bald hair in the row's look, a hat and a beard in the
  // entry's. The mark found in the result tells which source was used.
  json row_look = Catalog::DEFAULT_LOOK;
  row_look["sac"] = "kel";
  json entry_look = Catalog::DEFAULT_LOOK;
  entry_look["sapka"] = "bere";
  entry_look["sakal"] = "kirli";
  json dflt = Catalog::sanitize(json::object());
  dflt["sapka"] = "yok";
  struct Case {
    const char* what;
    json players;
    json want;
  } cases[] = {
      {"the entry's look, its hat removed", {{{"id", 5}, {"g", entry_look}}}, nullptr},
      {"no entry: the row's look", {{{"id", 9}}}, nullptr},
      {"an entry without a look: the default, not the row's", {{{"id", 5}}}, dflt},
  };
  for (const Case& c : cases) {
    MacSonu m;
    // setup() alone is enough for the look; these screens never enter a tree.
    m.setup(match(5, {row(5, "Ali", 9, {9}, {{"g", row_look}})}), 1, c.players);
    const json look = m._winner_look();
    EXPECT_EQ(look["sapka"], "yok") << c.what;
    // A null `want` means that only the missing hat is checked in this loop; where those two looks
    // come from is checked below by their marks.
    if (!c.want.is_null()) {
      EXPECT_EQ(look, c.want) << c.what;
    }
  }
  MacSonu a;
  a.setup(match(5, {row(5, "Ali", 9, {9}, {{"g", row_look}})}), 1, {{{"id", 5}, {"g", entry_look}}});
  EXPECT_EQ(a._winner_look()["sakal"], "kirli");
  MacSonu b;
  b.setup(match(5, {row(5, "Ali", 9, {9}, {{"g", row_look}})}), 1, json::array());
  EXPECT_EQ(b._winner_look()["sac"], "kel");
}

TEST_F(MacSonuTest, SpotShadowOnlyAtQualityTwo) {
  // No root scene: quality 1.
  MacSonu* plain = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  EXPECT_FALSE(plain->_spot->shadow_enabled);
  for (int q : {0, 1, 2}) {
    // Each quality gets a tree of its own, with its own root scene. The profile is hung on the
    // root before the screen is added, because the shadow flag is read right after add_child with
    // no frame in between.
    eng::SceneTree t;
    auto* main = static_cast<Main*>(t.set_current_scene([] { return std::make_unique<BareMain>(); }));
    auto* prof = main->make_child<Profile>();
    prof->settings["kalite"] = q;
    main->profile = prof;
    auto m = std::make_unique<MacSonu>();
    m->setup(match(1, {row(1, "Ali", 3, {3})}), 1, json::array());
    MacSonu* s = t.get_root()->add_child(std::move(m));
    ASSERT_TRUE(s->_spot);
    EXPECT_EQ(s->_spot->shadow_enabled, q >= 2) << q;
  }
}

TEST_F(MacSonuTest, ShowRevealsRowsFromTheLastAndCrownsTheWinner) {
  const json table = {row(1, "Ali", 9, {5, 4}), row(2, "Can", 6, {6, 0}), row(3, "Ece", -2, {-2})};
  MacSonu* m = open(match(0, table, 2, {{"donus", 30}}), 2);
  std::vector<int> order;
  // The condition doubles as a recorder: once per frame it notes the rows seen for the first time.
  // Two rows appearing in the same frame would be noted in index order, which breaks the expected
  // 2, 1, 0, so the rows must also come in separately.
  run_until([&] {
    for (std::size_t i = 0; i < m->_rows.size(); ++i)
      if (m->_rows[i]->is_visible() && std::find(order.begin(), order.end(), int(i)) == order.end())
        order.push_back(static_cast<int>(i));
    return m->_btns->is_visible();
  });
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
  EXPECT_TRUE(m->_done);
  // The landing time is optional and empty until the crown has landed, so it is asserted before it
  // is read.
  ASSERT_TRUE(m->_crown_landed);
  EXPECT_NEAR(*m->_crown_landed, 0.95, 0.03);
  // Winner 0: the first row's player is crowned and named; this player is not the winner.
  EXPECT_EQ(m->_plate_name->get_text(), "Ali");
  EXPECT_EQ(m->_stage_title->get_text(), "KAZANAN");
  // Cells and totals as the rows show them.
  EXPECT_EQ(m->_rows[0]->total->get_text(), "9");
  EXPECT_EQ(m->_rows[2]->total->get_text(), "-2");
  // A game cell writes the sign of a gain, 5 as "+5", and leaves 0 bare, while the total of 9
  // above has no plus.
  auto cell = [&](int r, int j) { return dynamic_cast<eng::Label*>(m->_rows[r]->cells[j].get())->get_text(); };
  EXPECT_EQ(cell(0, 0), "+5");
  EXPECT_EQ(cell(1, 1), "0");
  EXPECT_EQ(cell(2, 0), "-2");
  EXPECT_EQ(cell(2, 1), "0");  // a short `p` counts 0
  EXPECT_EQ(m->_ses_on.count("davul1.90"), 1u);
}

TEST_F(MacSonuTest, WinnerStepEdgeCases) {
  struct Case {
    const char* what;
    int winner, me;
    json table;
    std::string plate, title;
  } cases[] = {
      {"empty table, the winner is me", 4, 4, json::array(), "?", "KAZANDIN!"},
      {"one row", 0, 9, {row(3, "Tek", 2, {2})}, "Tek", "KAZANAN"},
      {"a winner without a row", 8, 1, {row(3, "Tek", 2, {2})}, "?", "KAZANAN"},
      {"a winner below the first row", 2, 2, {row(1, "Ali", 9, {9}), row(2, "Can", 6, {6})}, "Can", "KAZANDIN!"},
      // The server names one of a draw's players the winner: the screen names no one.
      {"a draw at the top", 1, 1, {row(1, "Ali", 5, {5}), row(2, "Can", 5, {5}), row(3, "Ece", 0, {0})},
       "Ali · Can", "BERABERE!"},
  };
  for (const Case& c : cases) {
    MacSonu* m = open(match(c.winner, c.table), c.me);
    // Set directly, this gives the hurried show from the first row on, without a press.
    m->_fast = true;
    bool row_before = false;
    run_until([&] {
      // Watched on each frame up to the winner step, because a look at the end could not tell
      // whether the first row had come too early.
      if (!m->_winner_started)
        for (auto& r : m->_rows)
          if (r->index == 0 && r->is_visible()) row_before = true;
      return m->_done;
    });
    EXPECT_TRUE(m->_done) << c.what;
    EXPECT_FALSE(row_before) << c.what << ": the first row comes only with the winner";
    EXPECT_EQ(m->_plate_name->get_text(), c.plate) << c.what;
    EXPECT_EQ(m->_stage_title->get_text(), c.title) << c.what;
    // The empty table has no row to look at; the winner step must still finish for it, with "?" on
    // the plate. The title there depends only on the winner's id being the own one.
    if (!m->_rows.empty()) {
      EXPECT_TRUE(m->_rows[0]->is_visible()) << c.what;
    }
    // The freed screen gets a frame to go away, so that the next case does not run beside it.
    m->queue_free();
    frames(1);
  }
}

// A place is one more than the number of rows with more points, so a tie uses up the places after
// it: 4, 3, 3, 3, 1 gives 1, 2, 2, 2, 5. The tables here are sorted from the highest score down.
TEST(MacSonuRules, EqualPointsShareAPlace) {
  const std::pair<std::vector<int>, std::vector<int>> cases[] = {
      {{}, {}},
      {{7}, {1}},
      {{5, 5}, {1, 1}},
      {{5, 5, 3}, {1, 1, 3}},
      {{9, 0, 0}, {1, 2, 2}},
      {{4, 3, 3, 3, 1}, {1, 2, 2, 2, 5}},
      {{0, 0, 0}, {1, 1, 1}},
  };
  for (const auto& [scores, places] : cases) {
    json t = json::array();
    for (std::size_t i = 0; i < scores.size(); ++i) t.push_back(row(static_cast<int>(i) + 1, "O", scores[i]));
    EXPECT_EQ(MacSonu::_places(t), places) << t.dump();
  }
}

TEST_F(MacSonuTest, RankBadgesShowTheSharedPlaces) {
  MacSonu* m = open(match(1, {row(1, "Ali", 5, {5}), row(2, "Can", 5, {5}), row(3, "Ece", 0, {0}),
                              row(4, "Naz", 0, {0})}),
                    3);
  frames(2);
  std::vector<std::string> shown;
  // A badge without a label adds nothing to the list, so it shows up as a list that is too short.
  for (auto& r : m->_rows)
    if (auto* l = r->badge->find_child_of_type<eng::Label>()) shown.push_back(l->get_text());
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "1", "3", "3"}));
  // The draw is about the top place: the two rows with 5 points make it one, whatever the rows
  // below do.
  EXPECT_TRUE(m->berabere());
}

TEST_F(MacSonuTest, PressDuringTheRevealMakesTheRestFast) {
  const json table = {row(1, "Ali", 9, {9}), row(2, "Can", 6, {6}), row(3, "Ece", 1, {1})};
  MacSonu* m = open(match(1, table), 1);
  // The press has to fall inside the reveal, so the test waits for the last row, which is the
  // first to come in.
  run_until([&] { return m->_rows[2]->is_visible(); });
  m->deliver_gui_input(eng::GuiEvent::mouse_button(eng::Vec2(600, 300), eng::MOUSE_BUTTON_LEFT, true));
  EXPECT_TRUE(m->_fast);
  const double t = run_until([&] { return m->_done; });
  EXPECT_LT(t, 2.5);
  ASSERT_TRUE(m->_crown_landed);
  // The landing time shrinks from 0.95 to 0.114, and the tolerance is one and a half frames.
  EXPECT_NEAR(*m->_crown_landed, 0.114, 1.5 / 60.0);
  // Only the short roll may be in the cache. A long one would mean that the roll had been chosen
  // before the press took effect.
  EXPECT_EQ(m->_ses_on.count("davul0.50"), 1u);
  EXPECT_EQ(m->_ses_on.count("davul1.90"), 0u);
  // The buttons still wait their whole 0.9 s.
  frames(45);
  // 45 frames are 0.75 s, still under 0.9; the next 15 bring it to 1.0 s.
  EXPECT_FALSE(m->_btns->is_visible());
  frames(15);
  EXPECT_TRUE(m->_btns->is_visible());
}

TEST_F(MacSonuTest, CrownOfAModelWithoutSkeletonRestsAboveItsFeetUnattached) {
  MacSonu* m = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  ASSERT_TRUE(m->_model);
  ASSERT_FALSE(m->_model->_skel);
  m->_drop_crown();
  EXPECT_TRUE(m->_crown->is_visible());
  // With no head bone to ask, the head is taken to be 1.7 above the feet, and the crown starts its
  // fall 1.6 above that.
  EXPECT_NEAR(m->_crown->get_position().y - m->_model->get_position().y, 1.7f + 1.6f, 1e-4f);
  m->_on_crown_landed();
  EXPECT_NEAR(m->_crown->get_position().y - m->_model->get_position().y, 1.7f, 1e-4f);
  EXPECT_EQ(m->_crown->get_parent(), static_cast<eng::Node*>(m->_vp.get()));
  EXPECT_NEAR(m->_crown->get_rotation().z, 0.12f, 1e-4f);
  // Landing was called by hand in the same step as the drop. Half a second later a fall that was
  // still running would hold the crown off the head, so this shows that landing ends it.
  frames(30);
  EXPECT_NEAR(m->_crown->get_position().y - m->_model->get_position().y, 1.7f, 1e-4f);
}

TEST_F(MacSonuTest, CrownLandsUnderTheHeadBone) {
  MacSonu* m = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  // A small skeleton of the model's own: the head top 1.8 above the feet.
  auto* sk = m->_model->make_child<eng::Skeleton3D>();
  const int hips = sk->add_bone("mixamorig_Hips", -1, eng::Transform3D(eng::Basis(1.0f), eng::Vec3(0, 1.0f, 0)));
  const int head = sk->add_bone("mixamorig_Head", hips, eng::Transform3D(eng::Basis(1.0f), eng::Vec3(0, 0.6f, 0)));
  m->_model->_skel = sk;
  // Hips at 1.0 and head at 0.6 above them put the head bone at 1.6. Without a bone for the top of
  // the head, 0.18 is added to that; once the bone exists, its own place counts, 1.6 + 0.2 = 1.8.
  EXPECT_NEAR(m->_head_top().y - m->_model->get_position().y, 1.6f + 0.18f, 1e-4f);
  sk->add_bone("mixamorig_HeadTop_End", head, eng::Transform3D(eng::Basis(1.0f), eng::Vec3(0, 0.2f, 0)));
  EXPECT_NEAR(m->_head_top().y - m->_model->get_position().y, 1.8f, 1e-4f);
  m->_drop_crown();
  m->_on_crown_landed();
  auto* att = dynamic_cast<eng::BoneAttachment3D*>(m->_crown->get_parent());
  ASSERT_TRUE(att);
  EXPECT_EQ(att->get_bone_name(), "mixamorig_Head");
  // The crown rests 0.05 below the head top: 1.8 - 0.05 = 1.75.
  EXPECT_NEAR(m->_crown->get_global_position().y - m->_model->get_position().y, 1.75f, 1e-3f);
  // From then on the crown moves with the head.
  sk->set_bone_pose_position(head, eng::Vec3(0, 0.7f, 0));
  // The attachment follows the bone as frames run. Raising the head from 0.6 to 0.7 lifts the
  // crown by the same 0.1, to 1.85.
  frames(2);
  EXPECT_NEAR(m->_crown->get_global_position().y - m->_model->get_position().y, 1.85f, 1e-3f);
}

TEST_F(MacSonuTest, TagsFollowThePlayerListOnceTheRowsExist) {
  const json table = {row(1, "Ben", 9, {9}), row(2, "Can", 6, {6}), row(3, "Bot", 1, {1})};
  // Who is a bot is learnt here. The later lists give player 3 without the flag, or leave it out,
  // and it still gets no tag.
  MacSonu* m = open(match(1, table), 1, {{{"id", 1}}, {{"id", 2}}, {{"id", 3}, {"bot", true}}});
  const json all_on_screen = {{{"id", 1}, {"ms", true}}, {{"id", 2}, {"ms", true}}, {{"id", 3}, {"bot", true}}};
  m->set_players(all_on_screen);
  EXPECT_TRUE(m->tags().empty());
  m->set_players({{{"id", 1}, {"ms", true}}, {{"id", 2}}, {{"id", 3}}});
  EXPECT_EQ(m->tags(), (std::map<int, std::string>{{2, "lobi"}}));
  // The pointer is kept to tell a tag that stayed from one that was rebuilt with the same text.
  eng::Control* first_tag = m->_rows[1]->tag.get();
  ASSERT_TRUE(first_tag);
  m->set_players({{{"id", 1}, {"ms", true}}, {{"id", 2}}});  // the same kind keeps its tag
  EXPECT_EQ(m->_rows[1]->tag.get(), first_tag);
  m->set_players({{{"id", 1}, {"ms", true}}});
  EXPECT_EQ(m->tags(), (std::map<int, std::string>{{2, "cikti"}}));
  // A dropped player is still in the room but not in the lobby, so the earlier tag is taken away
  // and its control with it.
  m->set_players({{{"id", 1}, {"ms", true}}, {{"id", 2}, {"kopuk", true}}});
  EXPECT_TRUE(m->tags().empty());
  EXPECT_FALSE(m->_rows[1]->tag);
}

TEST_F(MacSonuTest, OnlyTheFirstChoiceIsSignalledAndTheBackKeyWaitsForTheButtons) {
  MacSonu* m = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  int backs = 0, agains = 0;
  m->back.connect(m, [&] { ++backs; });
  m->again.connect(m, [&] { ++agains; });
  frames(2);
  UI::GeriTusu::geri_istendi();
  frames(1);
  EXPECT_EQ(backs, 0) << "the back key before the buttons does nothing";
  m->_fast = true;
  run_until([&] { return m->_btns->is_visible(); });
  // The first press uses up the choice and disables both buttons. The signal of the other button
  // is then emitted directly, and the back key follows, so the screen itself must ignore them, not
  // just the disabled look.
  m->_again_btn->pressed.emit();
  m->_back_btn->pressed.emit();
  UI::GeriTusu::geri_istendi();
  frames(1);
  EXPECT_EQ(agains, 1);
  EXPECT_EQ(backs, 0);
  EXPECT_TRUE(m->_back_btn->is_disabled() && m->_again_btn->is_disabled());

  // A second screen is needed because the first has spent its choice. It is the one that must
  // answer the key now, although the first is still in the tree.
  MacSonu* k = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  int k_backs = 0;
  k->back.connect(k, [&] { ++k_backs; });
  k->_fast = true;
  run_until([&] { return k->_btns->is_visible(); });
  frames(1);
  UI::GeriTusu::geri_istendi();
  frames(1);
  EXPECT_EQ(k_backs, 1) << "the back key leaves once the buttons show";
}

TEST_F(MacSonuTest, CountdownBadgeStartsRoundedUpAndHidesAtZero) {
  MacSonu* m = open(match(1, {row(1, "Ali", 3, {3})}, 1, {{"donus", 9.2}}), 1);
  ASSERT_TRUE(m->_badge);
  EXPECT_TRUE(m->_badge->is_visible());
  // 9.2 s shows as 10. After one second 8.2 are left, shown as 9, and after nine more the time has
  // run out and the badge hides.
  EXPECT_EQ(UI::label_of(m->_badge.get())->get_text(), "10");
  frames(60);
  EXPECT_EQ(UI::label_of(m->_badge.get())->get_text(), "9");
  frames(9 * 60);
  EXPECT_FALSE(m->_badge->is_visible());
  MacSonu* none = open(match(1, {row(1, "Ali", 3, {3})}), 1);
  // Without "donus" no badge is built at all, so the pointer stays empty.
  EXPECT_FALSE(none->_badge);
}

TEST_F(MacSonuTest, PlayerNamesAreNeverTranslatedButGameNamesAre) {
  // The player names below are on purpose the same as translatable texts: a label that went
  // through translation would show TOTAL or BLACKBOARD. The Language header ties the entries to
  // "en".
  auto table = eng::parse_po("msgid \"\"\nmsgstr \"Language: en\\n\"\n\nmsgid \"TOPLAM\"\nmsgstr \"TOTAL\"\n\n"
                             "msgid \"KARA TAHTA\"\nmsgstr \"BLACKBOARD\"\n");
  ASSERT_TRUE(table);
  auto& ts = eng::TranslationServer::get();
  ts.add_translation(std::make_shared<eng::Translation>(*table));
  ts.set_locale("en");
  MacSonu* m = open(match(7, {row(7, "TOPLAM", 3, {3}), row(8, "KARA TAHTA", 1, {1})}), 7);
  m->_fast = true;
  run_until([&] { return m->_done; });
  // Reads the displayed text, which is the text after translation; get_text() would not show the
  // difference.
  auto name_of = [&](int i) { return dynamic_cast<eng::Label*>(m->_rows[i]->find_child("ad", false))->get_displayed_text(); };
  EXPECT_EQ(name_of(0), "TOPLAM");
  EXPECT_EQ(name_of(1), "KARA TAHTA");
  EXPECT_EQ(m->_plate_name->get_displayed_text(), "TOPLAM");
  auto* game = dynamic_cast<eng::Label*>(m->_columns[0]->find_child("ad", false));
  EXPECT_EQ(game->get_displayed_text(), "BLACKBOARD");
  // The translation server is shared by the whole program, so the locale is put back for the tests
  // that follow.
  ts.set_locale("tr");
}
