// The great escape's interface, fed room-server messages: the yard grid and its square kinds, the
// heading, targets and timed work with fatigue, the compass and clue texts, the nearby player,
// the notebook's rows, nested and malformed events, and what is sent and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/ui/button.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/world/cell.h"
#include "tests/scripts/main_fixture.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

json oyun(const std::string& phase, json extra = json::object()) {
  json d = {{"t", "oyun"}, {"task", "kacis"}, {"phase", phase}, {"title", "BÜYÜK KAÇIŞ"}, {"players", {1, 2}}};
  // update replaces top-level keys whole, so extra can also override a default such as the player
  // list.
  d.update(extra);
  return d;
}
// The first descendant of `n` with this name.
eng::Node* named(eng::Node* n, const std::string& name) {
  // Depth first, a node before its children. A null node gives null, so the callers need no check
  // before the search.
  if (!n) return nullptr;
  if (n->get_name() == name) return n;
  for (int i = 0; i < n->get_child_count(); ++i)
    if (eng::Node* f = named(n->get_child(i), name)) return f;
  return nullptr;
}

json olay(const std::string& tur, json extra = json::object()) {
  json d = {{"t", "olay"}, {"task", "kacis"}, {"tur", tur}};
  // Here too extra wins over the defaults, and its fields lie beside tur at the top level.
  d.update(extra);
  return d;
}

// The mode hosted by a controller with no world, with a room client so decisions go out.
struct KacisTest : volkaro::test::UiFixture {
  // The controller stands alone in the tree, so the mode has no cells, player or camera to ask.
  // The tests set its fields, feed it messages through g, and read what it would send from
  // decisions, which the decided signal fills.
  GameUI* g = nullptr;
  std::vector<json> decisions;
  void SetUp() override {
    UiFixture::SetUp();
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = 1;
    // Decisions are dropped without a room client, so one is set before the first state arrives.
    g->net = g->add_child(std::make_unique<Net>());
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
    g->on_state(oyun("kacis"));
    ASSERT_NE(mod(), nullptr);
  }
  KacisUI* mod() const { return dynamic_cast<KacisUI*>(g->mod.get()); }
  // Drives the mode by hand in fixed steps. The small slack stops rounding from adding a step: ten
  // additions of 0.05 come out just below 0.5, and frames(0.5) would otherwise run an eleventh.
  void frames(double seconds, double step = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += step) mod()->process(step);
  }
};

TEST(KacisGrid, EachCellsToiletSquare) {
  // All toilets share x = 1, but their z values lie 6 or 7 squares apart, so a square cannot be
  // had by multiplying the cell index by a whole number.
  const std::pair<int, int> want[] = {{1, -26}, {1, -20}, {1, -13}, {1, -6}, {1, 0}, {1, 7}, {1, 13}, {1, 20}};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(KacisUI::klozet_kare(c), want[c]) << "cell " << c;
  // The key is x, a comma and z without spaces, the same form in which the map message names its
  // rocks.
  EXPECT_EQ(KacisUI::anahtar(-9, -13), "-9,-13");
}

// The value counts down: 1 is rested and 0 is worn out. From 1 to 0.6 the darkness stays at 0.35,
// then it grows faster and faster: 0.3 adds 0.145, and the last 0.3 adds another 0.33.
TEST(KacisGrid, DarknessUndergroundFollowsFatigue) {
  struct Case {
    double yorgunluk;
    float k;
  } cases[] = {{1.0, 0.35f}, {0.75, 0.35f}, {0.6, 0.35f}, {0.3, 0.495f}, {0.0, 0.825f}};
  for (const Case& c : cases) EXPECT_NEAR(KacisUI::karanlik(c.yorgunluk), c.k, 1e-4) << c.yorgunluk;
}

// The fallback goes one way. English without a file takes the Turkish line, but Turkish without a
// file gives an empty path even when an English one exists. The result leaves out the assets/ses/
// prefix and the .ogg ending, although the lookup uses the full path.
TEST(KacisGrid, GuardLinesFallBackFromEnglishToTurkishThenSilence) {
  struct Case {
    const char* what;
    bool english;
    std::set<std::string> files;
    std::string want;
  } cases[] = {
      {"Turkish", false, {"assets/ses/gardiyan/kacak_var.ogg", "assets/ses/gardiyan_en/kacak_var.ogg"}, "gardiyan/kacak_var"},
      {"English", true, {"assets/ses/gardiyan/kacak_var.ogg", "assets/ses/gardiyan_en/kacak_var.ogg"}, "gardiyan_en/kacak_var"},
      {"English missing", true, {"assets/ses/gardiyan/kacak_var.ogg"}, "gardiyan/kacak_var"},
      {"neither", true, {}, ""},
      {"Turkish missing", false, {"assets/ses/gardiyan_en/kacak_var.ogg"}, ""},
  };
  for (const Case& c : cases) {
    // The lookup is handed in as a function, so the cases need no sound files on disk.
    auto exists = [&](const std::string& p) { return c.files.count(p) > 0; };
    EXPECT_EQ(KacisUI::_gardiyan_yolu("kacak_var", c.english, exists), c.want) << c.what;
  }
}

TEST_F(KacisTest, SquareKindsFollowTheMapAndAnOpenedGrateIsOpenGround) {
  // Grates and loose bricks are given as z values alone, since they lie in the foundation column x
  // = -9. Rocks can lie anywhere and carry a full key.
  g->on_state(oyun("kacis", {{"harita", {{"izgara", {-13, 6}}, {"tugla", {-20}}, {"kaya", {"-4,2", "-12,-7"}}}}}));
  // Another player's dig counts as well: the grate at z = 6 turns into open ground for this
  // client, while the one at z = -13 stays shut.
  g->on_event(olay("kazildi", {{"id", 2}, {"kare", {-9, 6}}, {"ne", "izgara"}}));
  struct Case {
    int x, z;
    const char* kind;
  } cases[] = {{-9, -13, "izgara"}, {-9, 6, ""},     {-9, -20, "tugla"}, {-9, 0, "temel"},
               {-4, 2, "kaya"},     {-12, -7, "kaya"}, {-4, 3, ""},        {0, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(mod()->kare(c.x, c.z), c.kind) << c.x << "," << c.z;
  EXPECT_TRUE(mod()->_kazili(-9, 6));
  // Known squares only grow: a later state without them forgets nothing.
  g->on_state(oyun("kacis", {{"kazilan", json::array()}}));
  // The empty list is merged into the known squares and does not replace them.
  EXPECT_TRUE(mod()->_kazili(-9, 6));
}

TEST_F(KacisTest, DigTimeIsFixedAtTheStartAndTiresThePlayer) {
  mod()->_env = {"kasik"};
  mod()->do_action("kaz");
  ASSERT_TRUE(mod()->_is);
  // The time for earth with a spoon when fully rested.
  EXPECT_DOUBLE_EQ(mod()->_is->sure, 6.5);
  // A step of 0.0625 has an exact binary form, so 104 steps add up to exactly 6.5 and the dig ends
  // on the last one.
  frames(6.5, 0.0625);
  EXPECT_FALSE(mod()->_is);
  // The dig costs 0.325, which is 0.05 for each of its 6.5 seconds.
  EXPECT_NEAR(mod()->_yorgunluk, 0.675, 1e-6);
  // One message for the whole dig, sent when the time is up.
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_TRUE(decisions[0].contains("kaz"));
  mod()->do_action("kaz");
  ASSERT_TRUE(mod()->_is);
  // 9.035 is 6.5 times 1.39, and 1.39 is 1 + 1.2 * 0.325, so the second dig is longer by the
  // tiredness the first one left.
  EXPECT_NEAR(mod()->_is->sure, 9.035, 1e-9);
}

TEST_F(KacisTest, TooHardSquaresGoAtOnceAndMissingToolsSendNothing) {
  // Without a world the player stands on (0, 0) facing -z: the next square is (0, -1).
  struct Case {
    const char* what;
    std::vector<std::string> env;
    json kaya;
    // timed means that work starts, sent that a decision leaves at once. Rock with a shovel skips
    // the work and lets the server answer. Earth with a spoon starts the work and sends nothing
    // yet. Without a digging tool neither happens.
    bool timed;
    bool sent;
  } cases[] = {
      {"rock with a shovel", {"kurek"}, {"0,-1"}, false, true},
      {"earth with a spoon", {"kasik"}, json::array(), true, false},
      {"no tool", {"tel"}, json::array(), false, false},
  };
  for (const Case& c : cases) {
    decisions.clear();
    // Drops the work left from the case before. It runs after decisions is cleared, so anything it
    // sent would show up in the counts below.
    mod()->_eylem_bitir();
    mod()->_kaya.clear();
    for (const auto& k : c.kaya) mod()->_kaya.insert(k.get<std::string>());
    mod()->_env = c.env;
    mod()->do_action("kaz");
    EXPECT_EQ(static_cast<bool>(mod()->_is), c.timed) << c.what;
    EXPECT_EQ(decisions.size(), c.sent ? 1u : 0u) << c.what;
    if (c.sent) {
      EXPECT_EQ(decisions[0], (json{{"kaz", {0, -1}}})) << c.what;
    }
  }
}

TEST_F(KacisTest, AnInterruptedActionAndAHeldPlayerSendNothing) {
  mod()->do_action("ara:yatak");
  ASSERT_TRUE(mod()->_is);
  EXPECT_DOUBLE_EQ(mod()->_is->sure, 1.5);
  frames(0.5);
  // The result arrives after 0.5 of the 1.5 seconds. The 2 seconds that follow would have been
  // enough to finish the search, so an empty list shows that the work was dropped and not merely
  // delayed.
  g->on_result({{"t", "sonuc"}, {"task", "kacis"}, {"round", 1}, {"rounds", 3}, {"kacan_ad", json::array()}});
  frames(2.0);
  EXPECT_TRUE(decisions.empty());
  // Held after a capture: no action starts, the notebook does not open either.
  g->on_event(olay("durum", {{"ceza", 60000}}));
  mod()->do_action("ara:yastik");
  // The notebook goes through do_action like any other action, so the hold stops it too.
  mod()->do_action("defter");
  EXPECT_FALSE(mod()->_is);
  EXPECT_FALSE(mod()->panel);
}

TEST_F(KacisTest, DecisionsGoOnlyWithARoomClientAndNotInTheDemo) {
  mod()->net_karar({{"klozet", true}});
  // In the demo the mode plays without the server, so a decision is dropped even though the room
  // client is still there.
  mod()->_demo = true;
  mod()->net_karar({{"klozet", false}});
  mod()->_demo = false;
  // Clears just the controller's pointer; the node stays in the tree as a child of g.
  g->net = nullptr;
  mod()->net_karar({{"vida", true}});
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"klozet", true}}));
}

TEST_F(KacisTest, TargetsOnlyInThePlayPhase) {
  g->on_state(oyun("anons"));
  EXPECT_TRUE(mod()->targets(0).empty());
}

// The entries of a list carry no t or task, just their tur and fields. The inner list runs where
// it stands, so its inventory replaces the outer one, and the outer list then goes on to its last
// entry.
TEST_F(KacisTest, ACombinedEventInsideACombinedEventIsHandledInOrder) {
  g->on_event(olay("coklu", {{"liste", {
      {{"tur", "durum"}, {"env", {"caki"}}},
      {{"tur", "coklu"}, {"liste", {{{"tur", "bos"}, {"hucre", 3}, {"yer", "yatak"}},
                                     {{"tur", "durum"}, {"env", {"tel", "pil"}}}}}},
      {{"tur", "bos"}, {"hucre", 3}, {"yer", "cop"}},
  }}}));
  // An inventory message replaces the whole list: caki is gone.
  EXPECT_EQ(mod()->_env, (std::vector<std::string>{"tel", "pil"}));
  // The items bar shows the last inventory, one chip per item.
  ASSERT_TRUE(mod()->_esya_bar);
  int chips = 0;
  // Chips of the earlier inventory may still be children while they wait for deletion, so they are
  // not counted.
  for (eng::Node* c : mod()->_esya_bar->get_children()) chips += c->is_queued_for_deletion() ? 0 : 1;
  EXPECT_EQ(chips, 2);
  // Searched spots are keyed by cell index, a colon and the spot's name.
  EXPECT_TRUE(mod()->_aranan.count("3:yatak"));
  EXPECT_TRUE(mod()->_aranan.count("3:cop"));
}

TEST_F(KacisTest, MalformedMessagesThrowNothingAndChangeNothingTheyDoNotName) {
  // JSON built in memory can hold NaN as a number, so a check for the number type alone lets it
  // through, and turning it into an integer has no defined result. That is why it stands beside
  // the wrong types and the nulls.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  mod()->_env = {"caki"};
  // Two events below try to change this value, one with a text as id and one with NaN as the
  // count, and neither may succeed.
  mod()->_vida = 2;
  const json events[] = {
      olay("vida", {{"id", "1"}, {"n", 3}}),
      olay("kazildi", {{"id", 1}, {"kare", {4}}}),
      olay("kazildi", {{"id", 1}, {"kare", nullptr}}),
      olay("klozet", {{"hucre", 0}, {"acik", true}, {"kare", {nan, 2}}}),
      olay("buldu", {{"hucre", "0"}, {"yer", "yatak"}, {"esya", "tel"}}),
      olay("buldu", {{"hucre", 0}, {"yer", "tavan"}, {"esya", "tel"}, {"env", nullptr}}),
      olay("durum", {{"env", nullptr}, {"vida", nan}, {"ipucu", "x"}}),
      olay("geri_kondu", {{"hucre", 0}, {"yerler", nullptr}}),
      olay("coklu", {{"liste", nullptr}}),
      olay("coklu", {{"liste", {1, "x", nullptr}}}),
      olay("kontrol", {{"id", nan}}),
      olay("fener", {{"ids", {"2", nan}}}),
      olay("sayim_uyari", {{"ms", nan}, {"sira", nullptr}}),
      olay("yukari", {{"n", "iki"}}),
      olay("kacti", {{"id", 2}}),
      olay("red", {{"m", 5}}),
      olay("toprak", {{"kare", {1}}}),
      olay("kukla", {{"hucre", nan}, {"on", "evet"}, {"id", nullptr}}),
      json{{"t", "olay"}, {"task", "kacis"}},
      json{{"t", "olay"}, {"task", "kacis"}, {"tur", 7}},
  };
  for (const json& e : events) EXPECT_NO_THROW(g->on_event(e)) << e.dump();
  // The same for a full state: null lists, a cell key that is no number, a text where a bool
  // belongs and a list where an object belongs.
  EXPECT_NO_THROW(g->on_state(oyun("kacis", {{"harita", {{"izgara", nullptr}, {"kaya", {1, nan}}}},
                                            {"kazilan", nullptr}, {"klozet", {{"x", true}, {"1", "evet"}}},
                                            {"kukla", {"1"}}, {"gardiyan", {{"bas", nan}}}})));
  EXPECT_NO_THROW(g->on_secret({{"t", "gizli"}, {"task", "kacis"}, {"round", 2}, {"env", {1, nullptr}}, {"ceza", "x"}}));
  // Some work waits for the next frame, so bad values that slipped in could still throw here.
  EXPECT_NO_THROW(frames(0.5));
  // The bad values counted as absent: what was known stays.
  EXPECT_EQ(mod()->_vida, 2);
  // A square with one coordinate must be dropped, not read as (4, 0) with a zero filled in.
  EXPECT_FALSE(mod()->_kazili(4, 0));
}

TEST_F(KacisTest, TheNotebookTestsEachRecipeAgainstTheWholeInventory) {
  // Enough for the fener and the maymuncuk, not for the kurek or the kukla.
  mod()->_env = {"tel", "pil", "ampul", "catal"};
  mod()->_defter_ac();
  ASSERT_TRUE(mod()->panel);
  struct Case {
    const char* urun;
    bool enabled;
  } cases[] = {{"kurek", false}, {"fener", true}, {"maymuncuk", true}, {"kukla", false}};
  for (const Case& c : cases) {
    // Each recipe's button carries its product in its name, so it is found by name wherever the
    // notebook puts it.
    auto* b = dynamic_cast<eng::Button*>(named(g, std::string("yap_") + c.urun));
    ASSERT_NE(b, nullptr) << c.urun;
    EXPECT_EQ(b->is_disabled(), !c.enabled) << c.urun;
  }
  // Nobody is near: no give row.
  EXPECT_EQ(named(g, "ver"), nullptr);
  auto* fener = dynamic_cast<eng::Button*>(named(g, "yap_fener"));
  // Emitting the signal stands for a press and needs no pointer position or layout.
  fener->pressed.emit();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"yap", "fener"}}));
  EXPECT_EQ(mod()->_env.size(), 4u);  // only the server's answer changes the inventory
}

TEST_F(KacisTest, OneBannerANewNoticeReplacesTheOldAndAnEmptyLineIsHidden) {
  mod()->_bildir("BİRİNCİ", "ilk satır", ModUI::GREEN, 2.0f);
  ASSERT_TRUE(mod()->_bildirim);
  EXPECT_TRUE(mod()->_bildirim_alt->is_visible());
  eng::Node* first = mod()->_bildirim.get();
  mod()->_bildir("İKİNCİ");
  // The same node is reused, so two notices in a row do not stack up.
  EXPECT_EQ(mod()->_bildirim.get(), first);
  EXPECT_EQ(mod()->_bildirim_bas->get_text(), "İKİNCİ");
  // The second call gives no second line, and the label of the first must not stay with its old
  // text.
  EXPECT_FALSE(mod()->_bildirim_alt->is_visible());
  EXPECT_TRUE(mod()->_bildirim->is_visible());
}

TEST_F(KacisTest, TheResultNamesAtMostFourAndTheOwnRank) {
  g->on_event(olay("kacti", {{"id", 1}, {"sira", 2}, {"kare", {-20, 3}}}));
  // Holds the own rank taken from sira, not just a flag. The result screen needs it, so the escape
  // has to arrive before the result.
  EXPECT_EQ(mod()->_kactim, 2);
  EXPECT_EQ(mod()->sadece_kendi(), std::optional<bool>(true));
  EXPECT_TRUE(mod()->targets(0).empty());
  g->on_result({{"t", "sonuc"}, {"task", "kacis"}, {"round", 1}, {"rounds", 3}, {"kacan_ad", {"A", "B", "C", "D", "E"}}});
  auto* end = dynamic_cast<TurSonu*>(g->_overlay.get());
  ASSERT_NE(end, nullptr);
  // The heading uses the own rank from the earlier event, while the lines number the names in the
  // order they come, starting at 1.
  EXPECT_EQ(end->head, "2. KAÇAN SENSİN!");
  EXPECT_EQ(end->lines.front(), "1. A");
}

// The mode in a started root scene: targets in the cells, the heading, the compass, the clue and
// the nearby player.
struct KacisWorld : volkaro::test::StartedMain {
  // There is no SetUp that enters the mode: a test calls enter itself, so it can choose the phase
  // or shape the first state.
  GameUI* g() { return main->game_ui.get(); }
  KacisUI* mod() { return dynamic_cast<KacisUI*>(g()->mod.get()); }
  void enter(const std::string& phase = "kacis") {
    g()->my_id = 1;
    g()->on_state(oyun(phase));
    ASSERT_NE(mod(), nullptr);
  }
  // Stands the player at a point looking along `f` (horizontal).
  void stand(const eng::Vec3& at, const eng::Vec3& f) {
    main->player->set_global_position(at);
    eng::Camera3D* cam = main->player->camera.get();
    // The eye is read after the body has moved, because the camera moves with the player. Aiming
    // at eye + f then keeps the view level for a horizontal f.
    const eng::Vec3 eye = cam->get_global_position();
    cam->look_at_from_position(eye, eye + f);
  }
  std::vector<std::string> ids(int cell) {
    std::vector<std::string> out;
    for (const auto& t : mod()->targets(cell)) out.push_back(t.id);
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  }
};

// The larger part of the view direction wins and keeps its sign: (0.3, 0, 1) gives (0, 1). With
// equal parts z is taken, so (1, 0, 1) gives (0, 1) too.
TEST_F(KacisWorld, TheHeadingSnapsToAnAxisAndADiagonalPicksZ) {
  enter();
  struct Case {
    eng::Vec3 f;
    std::pair<int, int> yon;
  } cases[] = {{{1, 0, 0.2f}, {1, 0}}, {{-1, 0, 0.5f}, {-1, 0}}, {{0.3f, 0, 1}, {0, 1}},
               {{0.2f, 0, -1}, {0, -1}}, {{1, 0, 1}, {0, 1}}, {{-1, 0, -1}, {0, -1}}};
  for (const Case& c : cases) {
    stand(main->player->get_global_position(), glm::normalize(c.f));
    EXPECT_EQ(mod()->_yon(), c.yon) << c.f.x << "," << c.f.z;
  }
}

TEST_F(KacisWorld, NoDigTargetPastTheYardsEdge) {
  enter();
  mod()->_yer_alti = true;
  // With a tool at hand, the yard's edge is the one reason left for the target not to appear.
  mod()->_env = {"kasik"};
  // This is square (1, 0), the toilet square of cell 4. Eastwards the next square would be x = 2,
  // outside the yard; westwards it is x = 0, which can be dug.
  const eng::Vec3 at(1.5f, KacisUI::TY + 0.05f, 0.5f);
  stand(at, {1, 0, 0});
  EXPECT_FALSE(has(ids(4), "kaz"));
  stand(at, {-1, 0, 0});
  EXPECT_TRUE(has(ids(4), "kaz"));
  mod()->_yer_alti = false;
}

// West is -x, and the arrow shows it relative to the view: facing -z, west lies to the left.
// Distances count squares. x = -3.5 is square -4, and the foundation at -9 is 5 away. The fence
// readings, 15 from square -4 and 6 from square -13, both lead to column -19. Past the foundation
// its distance is left out, and past the fence the line says to dig up.
TEST_F(KacisWorld, TheCompassPointsWestAndCountsToTheFoundationAndTheFence) {
  enter();
  struct Case {
    float x;
    eng::Vec3 f;
    std::string line;
  } cases[] = {
      {-20.5f, {-1, 0, 0}, "BATI ↑  ·  YUKARI KAZ"},
      {-12.5f, {1, 0, 0}, "BATI ↓  ·  Örgü 6 m"},
      {-3.5f, {0, 0, -1}, "BATI ←  ·  Temel 5 m  ·  Örgü 15 m"},
  };
  for (const Case& c : cases) {
    stand({c.x, 0.1f, 0.5f}, c.f);
    EXPECT_EQ(mod()->_pusula_yazisi(), c.line) << c.x;
  }
}

// The cells are numbered 11 to 18 for the indices 0 to 7. z = -10 is 3 from the toilet square of
// index 2 and 4 from that of index 3, so it reads 13. A z far outside is held to the first or last
// cell, so no number beyond the block appears.
TEST_F(KacisWorld, TheClueNamesTheCellInLineClampedToTheBlock) {
  enter();
  EXPECT_EQ(mod()->_ipucu_yazisi(), "yok");
  struct Case {
    json ipucu;
    std::string text;
  } cases[] = {
      {{{"tur", "izgara"}, {"z", -10}}, "Izgara: 13. hücre hizası"},
      {{{"tur", "tugla"}, {"z", 1000}}, "Gevşek tuğla: 18. hücre hizası"},
      {{{"tur", "izgara"}, {"z", -1000}}, "Izgara: 11. hücre hizası"},
  };
  for (const Case& c : cases) {
    g()->on_event(olay("durum", {{"ipucu", c.ipucu}}));
    EXPECT_EQ(mod()->_ipucu_yazisi(), c.text) << c.ipucu.dump();
  }
}

TEST_F(KacisWorld, TheNearbyPlayerIsAHumanStillInsideStrictlyUnderReach) {
  enter();
  const eng::Vec3 me = main->player->get_global_position();
  // Adds a bare node as the remote player's body at distance d along x and enters it under its id.
  auto put = [&](int id, float d) {
    auto root = std::make_unique<eng::Node3D>("Uzak" + std::to_string(id));
    auto* r = main->add_child(std::move(root));
    r->set_global_position(me + eng::Vec3(d, 0, 0));
    main->remotes[id].root = r;
  };
  struct Case {
    const char* what;
    float d;
    bool bot, escaped;
    // 0 means that nobody is near.
    int want;
  } cases[] = {
      {"close human", 1.5f, false, false, 7},
      {"at the reach", 2.6f, false, false, 0},
      {"close bot", 0.5f, true, false, 0},
      {"close but escaped", 0.5f, false, true, 0},
  };
  for (const Case& c : cases) {
    // The nodes of earlier cases stay in the scene; a player counts through its entry in remotes,
    // so clearing that is enough.
    main->remotes.clear();
    mod()->_kacanlar.clear();
    put(7, c.d);
    // Whether a player is a bot comes from the room's list, not from the body in the scene.
    if (c.bot) main->net->players = json::array({{{"id", 7}, {"bot", true}, {"cell", 2}}});
    else main->net->players = json::array({{{"id", 7}, {"bot", false}, {"cell", 2}}});
    if (c.escaped) mod()->_kacanlar.insert(7);
    EXPECT_EQ(mod()->_yakindaki(), c.want) << c.what;
  }
  main->remotes.clear();
}

TEST_F(KacisWorld, AHideoutsVanishingPropIsBuiltOnlyWhileItsSpotIsUnsearched) {
  g()->my_id = 1;
  g()->on_state(oyun("kacis", {{"players", json::array()}}));
  ASSERT_NE(mod(), nullptr);
  EXPECT_TRUE(mod()->_gizliler.empty());  // nobody listed yet: nothing built
  const int own = main->my_cell;
  // The spot is marked as searched before anything is built, so the builder has to look at the
  // searched set and not rely on a later event to hide the prop.
  g()->on_event(olay("bos", {{"hucre", own}, {"yer", "tuvalet"}}));
  mod()->state["players"] = {1};
  mod()->_gizli_kur();
  ASSERT_EQ(mod()->_gizliler.size(), 1u);
  const std::string c = std::to_string(own);
  EXPECT_FALSE(mod()->_acik_parca.count(c + ":tuvalet"));
  ASSERT_TRUE(mod()->_acik_parca.count(c + ":carsaf"));
  // Taken before the find, so the checks below follow this one node: it is hidden and shown again,
  // not deleted and built anew.
  eng::Node3D* sheet = mod()->_acik_parca[c + ":carsaf"].get();
  g()->on_event(olay("buldu", {{"hucre", own}, {"yer", "carsaf"}, {"esya", "carsaf"}, {"env", {"carsaf"}}}));
  EXPECT_FALSE(sheet->is_visible());
  EXPECT_EQ(mod()->_env, (std::vector<std::string>{"carsaf"}));
  // A find in a spot without a vanishing prop changes no prop.
  g()->on_event(olay("buldu", {{"hucre", own}, {"yer", "yatak"}, {"esya", "tel"}, {"env", {"carsaf", "tel"}}}));
  EXPECT_FALSE(sheet->is_visible());
  // Putting a spot back shows its prop again without a rebuild.
  g()->on_event(olay("geri_kondu", {{"hucre", own}, {"yerler", {"carsaf"}}}));
  EXPECT_TRUE(sheet->is_visible());
  // Building twice builds once.
  mod()->_gizli_kur();
  EXPECT_EQ(mod()->_gizliler.size(), 1u);
}

TEST_F(KacisWorld, TheDummyIsBuiltOnceAndTheOwnIdNeverWearsAHeadlamp) {
  enter();
  const int own = main->my_cell;
  // The repeated message must not add a second dummy to the same cell.
  for (int i = 0; i < 2; ++i) g()->on_event(olay("kukla", {{"hucre", own}, {"on", true}, {"id", 1}}));
  EXPECT_EQ(mod()->_kuklalar.size(), 1u);
  EXPECT_TRUE(mod()->_kuklam);
  g()->on_event(olay("kukla", {{"hucre", own}, {"on", false}, {"id", 1}}));
  EXPECT_TRUE(mod()->_kuklalar.empty());
  EXPECT_FALSE(mod()->_kuklam);
  g()->on_event(olay("kukla", {{"hucre", own}, {"on", false}, {"id", 1}}));  // none there: nothing
  g()->on_event(olay("kukla", {{"hucre", 99}, {"on", true}, {"id", 1}}));    // no such cell
  EXPECT_TRUE(mod()->_kuklalar.empty());
  g()->on_event(olay("fener", {{"ids", {1}}}));
  // The own id is recorded among those with a lamp, but no lamp node is made for it.
  EXPECT_EQ(mod()->_fenerliler.count(1), 1u);
  EXPECT_TRUE(mod()->_kafa_lambalari.empty());
}

TEST_F(KacisWorld, NightSavesTheDayOnceAndAFallReturnsToTheOwnToiletSquare) {
  enter("anons");  // night falls on entering the intro
  ASSERT_TRUE(main->env);
  ASSERT_TRUE(mod()->_gunduz);
  // A copy, so the later comparison would notice if the saved values were overwritten.
  const auto day = *mod()->_gunduz;
  g()->on_state(oyun("kacis"));  // and again on the play phase
  // Saving again at night would store the dimmed light as the day's: the energy would drop to 0.75
  // * 0.75 = 0.5625 of the day's, and morning would bring back just 0.75 of it.
  EXPECT_EQ(*mod()->_gunduz, day);
  EXPECT_FLOAT_EQ(main->env->ambient_light_energy, day.first * 0.75f);
  // Day restores both saved values, the ambient energy from first and the fog density from second.
  mod()->_gece(false);
  EXPECT_FLOAT_EQ(main->env->ambient_light_energy, day.first);
  EXPECT_FLOAT_EQ(main->env->fog_density, day.second);
  // Underground, a player below the tunnel floor by two metres is put back on its own square.
  mod()->_yer_alti = true;
  main->player->set_global_position({-6.5f, -5.0f, 3.5f});
  mod()->process(0.016);
  const auto [kx, kz] = KacisUI::klozet_kare(main->my_cell);
  const eng::Vec3 p = main->player->get_global_position();
  EXPECT_NEAR(p.x, kx + 0.5f, 1e-4);
  EXPECT_NEAR(p.z, kz + 0.5f, 1e-4);
  // Put down 5 cm above the tunnel floor.
  EXPECT_NEAR(p.y, KacisUI::TY + 0.05f, 1e-4);
  mod()->_yer_alti = false;
}

TEST_F(KacisWorld, SearchedSpotsAreKeptPerCellAndPutBackAfterACapture) {
  enter();
  const int own = main->my_cell;
  // Any cell but the own one will do; index 0 or 1 exists in either case.
  const int other = own == 0 ? 1 : 0;
  EXPECT_TRUE(has(ids(own), "ara:yatak"));
  g()->on_event(olay("bos", {{"hucre", own}, {"yer", "yatak"}}));
  EXPECT_FALSE(has(ids(own), "ara:yatak"));
  // The spot's name is the same in every cell, so the cell has to be part of the record: a search
  // here must not empty the bed next door.
  EXPECT_TRUE(has(ids(other), "ara:yatak"));
  g()->on_event(olay("geri_kondu", {{"hucre", own}, {"yerler", {"yatak"}}}));
  EXPECT_TRUE(has(ids(own), "ara:yatak"));
  // The own cell offers the notebook and the screw; another cell does not.
  EXPECT_TRUE(has(ids(own), "defter"));
  EXPECT_TRUE(has(ids(own), "vida"));
  EXPECT_FALSE(has(ids(other), "defter"));
}

}  // namespace
