// The circuit task's steps in the controller, driven by recorded room-server messages.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/label.h"
#include "scripts/round/devre_box.h"
#include "scripts/round/devre_sema.h"
#include "scripts/round/game_ui.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;

namespace {

json oyun(const std::string& phase, json extra = json::object()) {
  json d = {{"t", "oyun"}, {"task", "devre"}, {"phase", phase}, {"title", "KISA DEVRE"}, {"round", 1}, {"rounds", 2}};
  d.update(extra);
  return d;
}
json gizli(int round, json extra = json::object()) {
  // A sema row holds colour, kind and target. A row of kind "N" is written with "NOLU" after its
  // number, one of kind "S" with the bare symbol. The tahta entry is the same table as text, used
  // when sema is empty or null.
  json d = {{"t", "gizli"},
            {"task", "devre"},
            {"round", round},
            {"hak", 3},
            {"kablolar", {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"}},
            {"semboller", {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN"}},
            {"adim_sayisi", 4},
            {"yardim_ad", "Can"},
            {"sema", json::array({json::array({"MOR", "N", 2}), json::array({"SARI", "S", "KARE"})})},
            {"tahta", "ŞEMA: Can\nMOR >> 2\nSARI >> KARE"}};
  d.update(extra);
  return d;
}
json devre(const std::string& olay, json extra = json::object()) {
  json d = {{"t", "devre"}, {"olay", olay}};
  d.update(extra);
  return d;
}

struct GameUiDevreTest : UiFixture {
  GameUI* g = nullptr;
  std::vector<std::string> board, fx;
  std::vector<json> decisions;

  void SetUp() override {
    UiFixture::SetUp();
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = 1;
    g->board_written.connect(g, [this](const std::string& t) { board.push_back(t); });
    g->devre_fx.connect(g, [this](const std::string& k) { fx.push_back(k); });
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
  }
  void working() {
    g->on_secret(gizli(1));
    g->on_state(oyun("anons"));
    g->on_state(oyun("calisma"));
    fx.clear();
  }
  // The titles of the flash strips now shown.
  std::vector<std::string> flashes() const {
    std::vector<std::string> out;
    for (eng::Node* c : g->get_children())
      if (auto* k = dynamic_cast<eng::Control*>(c); k && k->has_extra("flash") && !k->is_queued_for_deletion())
        if (auto* l = dynamic_cast<eng::Label*>(k->find_child("baslik"))) out.push_back(l->get_text());
    return out;
  }
  DevreBox* box() const { return dynamic_cast<DevreBox*>(g->_box.get()); }
  template <class T>
  static bool open(const eng::Ref<T>& r) {
    return r && !r->is_queued_for_deletion();
  }
};

}  // namespace

TEST_F(GameUiDevreTest, TheBoardTextAndTheSchematicRowsComeFromTheRecord) {
  // The board text is built from the sema rows, headed by the helper's name in capitals. With an
  // empty sema the ready-made tahta text is used as it stands, and _devre_rows has to read the
  // rows back out of it.
  EXPECT_EQ(GameUI::_devre_board_text(gizli(1)), "CAN İÇİN\nMOR >> 2 NOLU\nSARI >> KARE");
  const json no_sema = gizli(1, {{"sema", json::array()}});
  EXPECT_EQ(GameUI::_devre_board_text(no_sema), "ŞEMA: Can\nMOR >> 2\nSARI >> KARE");
  EXPECT_EQ(GameUI::_devre_rows(no_sema),
            json::array({json::array({"MOR", "S", "2"}), json::array({"SARI", "S", "KARE"})}))
      << "text rows are all symbol rows";
  // A line counts as a row only with exactly one ">>": "X" and "bad line" have none and "A >> B >>
  // C" has two, so four lines leave one row.
  EXPECT_EQ(GameUI::_devre_rows(gizli(1, {{"sema", nullptr}, {"tahta", "X\nbad line\nA >> B >> C\nMAVİ >> DAİRE"}})),
            json::array({json::array({"MAVİ", "S", "DAİRE"})}));
}

TEST_F(GameUiDevreTest, EventsFlashOnlyWithTheBoxClosedButAlwaysReachTheCell) {
  working();
  struct Case {
    const char* olay;
    json extra;
    bool open;
    std::vector<std::string> flash;
    std::vector<std::string> fx;
  };
  // The cases build on each other, because the record lives through them: hak goes from 2 to 1,
  // and the KIRMIZI plug of the first case is still read at the end. A wrong plug emits its effect
  // with the box open or closed, while a right one emits none.
  const Case cases[] = {
      {"adim", {{"adim", 1}, {"hazir", false}, {"renk", "KIRMIZI"}, {"sembol", "YILDIZ"}}, false, {"DOĞRU!"}, {}},
      {"adim", {{"adim", 4}, {"hazir", true}}, false, {"ŞALTERİ KALDIR"}, {}},
      {"yanlis", {{"hak", 2}}, false, {"KISA DEVRE!"}, {"yanlis"}},
      {"yanlis", {{"hak", 1}}, true, {}, {"yanlis"}},
      {"adim", {{"adim", 2}}, true, {}, {}},
  };
  for (const auto& c : cases) {
    g->clear_flashes();
    frames(1);
    fx.clear();
    if (c.open) g->open_box();
    else if (box()) box()->closed.emit();
    g->on_devre(devre(c.olay, c.extra));
    EXPECT_EQ(flashes(), c.flash) << c.olay << (c.open ? " open" : " closed");
    EXPECT_EQ(fx, c.fx) << c.olay;
  }
  EXPECT_EQ(g->_box_state["hak"], 1);
  ASSERT_TRUE(box());
  EXPECT_EQ(box()->lives, 1) << "the open box got the verdict";
  EXPECT_EQ((*g->_box_plugged)["KIRMIZI"], "YILDIZ") << "a closed-box plug is in the record";
}

TEST_F(GameUiDevreTest, AReopenedBoxStartsFromTheRecordAndRepeatsOfTheEndDoNothing) {
  working();
  g->on_devre(devre("adim", {{"adim", 1}, {"hak", 3}, {"renk", "SARI"}, {"sembol", "ÜÇGEN"}}));
  // Both events come before the box is opened, so what it shows then can come only from the
  // record: one step done, two lives left, SARI in ÜÇGEN.
  g->on_devre(devre("yanlis", {{"adim", 1}, {"hak", 2}}));
  g->open_box();
  ASSERT_TRUE(box());
  EXPECT_EQ(box()->done_steps, 1);
  EXPECT_EQ(box()->lives, 2);
  EXPECT_EQ((*box()->connected)["SARI"], "ÜÇGEN");
  EXPECT_EQ(box()->connected, g->_box_plugged) << "one map, not a copy";
  frames(40);
  // Box and controller hold the same map, so a plug made in the box is in the record at once,
  // without copying back.
  box()->set_result("adim", 2, "MAVİ", "KARE");
  EXPECT_EQ((*g->_box_plugged)["MAVİ"], "KARE");

  fx.clear();
  g->on_devre(devre("tamir", {{"adim", 4}, {"hak", 2}}));
  EXPECT_EQ(fx, std::vector<std::string>{"tamir"});
  EXPECT_EQ(box()->status, "tamir");
  box()->sounds.clear();
  g->on_devre(devre("tamir", {{"adim", 4}, {"hak", 2}}));
  EXPECT_EQ(fx.size(), 1u) << "a repeated repair does nothing";
  EXPECT_TRUE(box()->sounds.empty()) << "not even a call to the box";
  EXPECT_FALSE(g->hedef(false).has_value()) << "no marker on a repaired box";
}

TEST_F(GameUiDevreTest, TheBannerCountsComeFromTheStateUntilTheFirstStatus) {
  g->on_secret(gizli(1));
  g->on_state(oyun("calisma", {{"onarilan", 1}, {"toplam", 3}}));
  EXPECT_EQ(g->_banner->info->get_text(), "Ara: Can · 1/3 onarıldı");
  EXPECT_EQ(g->_banner->tag->get_text(), "KUTUNU ONAR");
  // From here on the status counts win. The state that follows says 0 of 3, and taking it would
  // set the banner back from 2 to 0.
  g->on_devre_status({{"onarilan", 2}, {"toplam", 3}});
  EXPECT_EQ(g->_banner->info->get_text(), "Ara: Can · 2/3 onarıldı");
  g->on_state(oyun("calisma", {{"onarilan", 0}, {"toplam", 3}}));
  EXPECT_EQ(g->_banner->info->get_text(), "Ara: Can · 2/3 onarıldı") << "a status once came";
  ASSERT_TRUE(g->hedef(false).has_value());
  EXPECT_EQ(g->hedef(false)->name, "kutu");
}

TEST_F(GameUiDevreTest, ARefreshedRecordRebuildsAnOpenSchematicOnlyWhileWorking) {
  for (const char* phase : {"calisma", "anons"}) {
    g->on_secret(gizli(1));
    g->on_state(oyun("calisma"));
    g->open_board();
    auto* first = dynamic_cast<DevreSema*>(g->_panel.get());
    ASSERT_TRUE(first) << phase;
    // The phase is written straight into the state, because a real anons message would also run
    // the steps of entering that phase.
    if (std::string(phase) == "anons") g->state["phase"] = "anons";
    board.clear();
    // The round is unchanged, so this is the same game with a new helper. The board is written
    // again and a strip announces it in both phases; what differs is the fate of the open
    // schematic.
    g->on_secret(gizli(1, {{"yenilendi", true}, {"yardim_ad", "Efe"}}));
    EXPECT_EQ(board, std::vector<std::string>{"EFE İÇİN\nMOR >> 2 NOLU\nSARI >> KARE"});
    auto* now = dynamic_cast<DevreSema*>(g->_panel.get());
    ASSERT_TRUE(now);
    if (std::string(phase) == "calisma") {
      EXPECT_NE(now, first);
      EXPECT_EQ(now->kimin, "Efe");
    } else {
      EXPECT_EQ(now, first) << "outside the working phase the open schematic stays";
    }
    EXPECT_EQ(flashes(), std::vector<std::string>{"TAHTAN DEĞİŞTİ"});
    // Window, handle and strip are cleared by hand so that the second pass finds nothing left from
    // the first.
    g->_clear(g->_panel.get());
    g->_panel = nullptr;
    g->clear_flashes();
    frames(1);
  }
}

TEST_F(GameUiDevreTest, TheLastResultClosesTheBoxAndBringsTheLightsBackWithoutARoundEndScreen) {
  working();
  g->open_box();
  ASSERT_TRUE(open(g->_box));
  // Game 2 of 2 must still emit "bitti", since the lights have to return even when no round-end
  // screen follows.
  g->on_result({{"t", "sonuc"}, {"task", "devre"}, {"round", 2}, {"rounds", 2}, {"hepsi", true}});
  EXPECT_FALSE(open(g->_box));
  EXPECT_EQ(fx, std::vector<std::string>{"bitti"});
  EXPECT_FALSE(open(g->_overlay));

  fx.clear();
  g->on_secret(gizli(1));
  g->on_state(oyun("calisma"));
  g->on_result({{"t", "sonuc"}, {"task", "devre"}, {"round", 1}, {"rounds", 2}, {"onarilan", 2}, {"toplam", 3}});
  EXPECT_EQ(fx, std::vector<std::string>{"bitti"});
  EXPECT_TRUE(open(g->_overlay)) << "the round-end screen of a game that is not the last";
}

TEST_F(GameUiDevreTest, TheRoleCardComesLaterOnlyIfTheGameAndPhaseStillHold) {
  struct Case {
    const char* why;
    std::function<void(GameUI*)> between;
    bool card;
  };
  const Case cases[] = {
      {"still the game's blackout", [](GameUI*) {}, true},
      {"the next game's record came", [](GameUI* u) { u->secret["round"] = 2; }, false},
      {"the game moved on to its result", [](GameUI* u) { u->state["phase"] = "sonuc"; }, false},
  };
  for (const auto& c : cases) {
    g->_clear(g->_card.get());
    g->_card = nullptr;
    frames(1);
    // Round 7 differs from the 2 that the second case writes into the secret, which is how the
    // delayed card can tell that its game is over.
    g->on_secret(gizli(7));
    g->on_state(oyun("anons"));
    c.between(g);
    // These 210 frames are 3.5 s, enough for the delayed card. Game and phase have to be compared
    // when the card is due, not when it is planned, or the old game's card would open over the new
    // one.
    frames(210);
    EXPECT_EQ(open(g->_card), c.card) << c.why;
    // Emptying both records makes the next pass start anew; otherwise its round 7 could pass for
    // the game already begun.
    g->state = json::object();
    g->secret = json::object();
  }
}
