// The in-game UI controller, the mode UI base and the chalkboard word task, driven by recorded
// room-server messages.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/ui/line_edit.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/online/net.h"
#include "scripts/round/tur_sonu.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;

namespace {

// What the test mode's hooks saw.
struct ModLog {
  int created = 0, cleanups = 0, states = 0, secrets = 0, events = 0, results = 0;
  std::vector<bool> entered;
};
// Kept outside the mode UI because the controller creates and frees that object itself, and
// cleanups is still read after it is gone. SetUp clears it, or counts would run on from one test
// to the next.
ModLog g_log;

struct TestMod : ModUI {
  TestMod() { ++g_log.created; }
  void on_state(const Json& d, bool entered) override {
    state = d;
    ++g_log.states;
    g_log.entered.push_back(entered);
  }
  void on_secret(const Json& d) override {
    secret = d;
    ++g_log.secrets;
  }
  void on_event(const Json&) override { ++g_log.events; }
  void on_result(const Json& d) override {
    ++g_log.results;
    // Passing the result on to the base opens the real round-end screen, which the tests look for
    // in g->_overlay. The other hooks stop at recording.
    ModUI::on_result(d);
  }
  void cleanup() override { ++g_log.cleanups; }
};

json oyun(const std::string& task, const std::string& phase, const std::string& title = "DENEME") {
  return {{"t", "oyun"}, {"task", task}, {"phase", phase}, {"title", title}};
}
// Keys in extra replace the defaults of the same name. The round number matters: together with the
// task it tells a new game's record from a refreshed one.
json gizli(const std::string& task, int round, json extra = json::object()) {
  json d = {{"t", "gizli"}, {"task", task}, {"round", round}};
  d.update(extra);
  return d;
}
// A result whose round equals rounds stands for the last game of the match, which gets no
// round-end screen: (1, 3) opens one, (2, 2) does not.
json sonuc(const std::string& task, int round, int rounds, json extra = json::object()) {
  json d = {{"t", "sonuc"}, {"task", task}, {"round", round}, {"rounds", rounds}, {"title", "KARA TAHTA"}};
  d.update(extra);
  return d;
}

struct GameUiTest : UiFixture {
  GameUI* g = nullptr;
  std::vector<std::string> board;
  std::vector<json> decisions;

  void SetUp() override {
    UiFixture::SetUp();
    g_log = {};
    // MODS is a table shared by the whole process, so the entry has to be there before the first
    // message names "deneme", and TearDown takes it out again.
    GameUI::MODS()["deneme"] = [] { return std::make_unique<TestMod>(); };
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = 1;
    g->board_written.connect(g, [this](const std::string& t) { board.push_back(t); });
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
  }
  void TearDown() override {
    GameUI::MODS().erase("deneme");
    eng::TranslationServer::get().set_locale("tr");
    UiFixture::TearDown();
  }
  TestMod* mod() const { return dynamic_cast<TestMod*>(g->mod.get()); }
  // The writer (or another player) of a chalkboard game in the given phase.
  void tahta(bool writer, const std::string& phase, int round = 1) {
    // The secret goes first because it carries the role: entering telefon opens the input by
    // itself for the writer alone, so the role must be known when the state arrives. The 2 in
    // hedef is the number shown as "× 2" and "tam 2 kişi bilsin".
    g->on_secret(gizli("tahta", round, {{"yazan", writer}, {"hedef", 2}}));
    g->on_state(oyun("tahta", phase, "KARA TAHTA"));
  }
  void type_and_submit(const std::string& text) {
    // A failed ASSERT here leaves just this helper, not the test that called it, so the checks
    // after the call still run.
    ASSERT_TRUE(g->_field) << "the word input is open";
    g->_field->set_text(text);
    g->_tahta_submit();
  }
  template <class T>
  static bool open(const eng::Ref<T>& r) {
    // A window queued for deletion can still be reached through its handle, so a filled handle
    // alone does not mean that the window is open.
    return r && !r->is_queued_for_deletion();
  }
};

}  // namespace

// --- the mode UI base -----------------------------------------------------------------------------

TEST_F(GameUiTest, NameSuffixesFollowVowelHarmonyAfterTurkishLoweringAndStayPlainInEnglish) {
  struct Case {
    const char* name;
    const char* loc;
    const char* abl;
    const char* gen;
  };
  // The last vowel picks the suffix vowel: e or a for loc and abl, one of four for gen. A hard
  // final consonant turns d into t, as in Kurt'ta, and a final vowel adds n in gen, as in
  // Kedi'nin. IŞIK must lower to ışık, not işik, or it would get 'te. In "Oyuncu 3" the u decides
  // and the digit counts as neither vowel nor hard consonant, giving 'da and 'un. An empty name
  // gets the e and i forms.
  const Case cases[] = {
      {"Kedi", "Kedi'de", "Kedi'den", "Kedi'nin"},         {"Kurt", "Kurt'ta", "Kurt'tan", "Kurt'un"},
      {"Aslan", "Aslan'da", "Aslan'dan", "Aslan'ın"},      {"IŞIK", "IŞIK'ta", "IŞIK'tan", "IŞIK'ın"},
      {"KEDİ", "KEDİ'de", "KEDİ'den", "KEDİ'nin"},         {"Oyuncu 3", "Oyuncu 3'da", "Oyuncu 3'dan", "Oyuncu 3'un"},
      {"", "'de", "'den", "'in"},                           {"Bülbül", "Bülbül'de", "Bülbül'den", "Bülbül'ün"},
      {"Köpek", "Köpek'te", "Köpek'ten", "Köpek'in"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ModUI::loc(c.name), c.loc) << c.name;
    EXPECT_EQ(ModUI::abl(c.name), c.abl) << c.name;
    EXPECT_EQ(ModUI::gen(c.name), c.gen) << c.name;
  }
  EXPECT_EQ(ModUI::up("iı"), "İI");
  // The suffixes are Turkish grammar, so in English the three helpers hand the name back
  // unchanged, and up turns both i and ı into a plain I.
  eng::TranslationServer::get().set_locale("en");
  for (const char* n : {"Kedi", "IŞIK", "Oyuncu 3", ""}) {
    EXPECT_EQ(ModUI::loc(n), n);
    EXPECT_EQ(ModUI::abl(n), n);
    EXPECT_EQ(ModUI::gen(n), n);
  }
  EXPECT_EQ(ModUI::up("iı"), "II");
}

TEST_F(GameUiTest, AModeThatOverridesNothingShowsTitleBannerAndAPlainResult) {
  auto net = std::make_unique<Net>();
  g->net = net.get();
  ModUI base;
  base.g = g;
  EXPECT_EQ(base.banner(), std::make_pair(std::string(), std::string())) << "no banner while state is empty";
  EXPECT_EQ(base.tahta_yazisi(), "Tahtaya yaz");
  EXPECT_FALSE(base.tahta_var());
  EXPECT_FALSE(base.sadece_kendi().has_value()) << "an absent capability";
  EXPECT_FALSE(base.hedef(false).has_value());
  EXPECT_EQ(base.pname(3), "?") << "an id not in the room";
  ModUI alone;
  EXPECT_EQ(alone.pname(3), "Oyuncu 3") << "no host, no room client";

  base.state = oyun("kimkim", "yaz1", "KİM KİM?");
  EXPECT_EQ(base.banner().first, "KİM KİM?");

  // The default result: the round-end screen headed "SÜRE BİTTİ" in gold with no lines; it
  // replaces the host's overlay and closes the mode's panel and card.
  g->show_help();
  // Plain pointers to the replaced windows stay readable here because no frame runs in between:
  // they are queued for deletion, not yet destroyed.
  eng::Control* help = g->_overlay.get();
  ASSERT_TRUE(help);
  base.role_card("BİR", ModUI::GOLD, "satır");
  eng::Control* first = base.card.get();
  base.role_card("İKİ", ModUI::GOLD, "satır");
  EXPECT_TRUE(first->is_queued_for_deletion()) << "role_card twice leaves one card";
  base.chalk_modal("Tahta");
  ASSERT_TRUE(base.panel);
  base.on_result(sonuc("kimkim", 1, 3));
  auto* ts = dynamic_cast<TurSonu*>(g->_overlay.get());
  ASSERT_TRUE(ts);
  EXPECT_EQ(ts->head, "SÜRE BİTTİ");
  EXPECT_EQ(ts->head_col, ModUI::GOLD);
  EXPECT_TRUE(ts->lines.empty());
  EXPECT_TRUE(help->is_queued_for_deletion());
  EXPECT_FALSE(base.panel);
  EXPECT_FALSE(base.card);
  base.cleanup();
  base.cleanup();
}

// --- the controller -------------------------------------------------------------------------------

TEST_F(GameUiTest, TwoGamesOfOneModeShareOneUiWithoutCleanupOrBoardWipe) {
  // The secret arrives before the first state and starts the game: it wipes the board, and the
  // state that follows enters the phase with entered set to true.
  g->on_secret(gizli("deneme", 1));
  g->on_state(oyun("deneme", "yaz1"));
  TestMod* first = mod();
  ASSERT_TRUE(first);
  EXPECT_TRUE(g->is_visible());
  EXPECT_EQ(board, std::vector<std::string>{""}) << "the new task wiped the board once, on the secret";
  EXPECT_EQ(g_log.entered, std::vector<bool>{true});
  g->on_state(oyun("deneme", "yaz1"));
  EXPECT_EQ(g_log.entered, (std::vector<bool>{true, false}));

  g->on_result(sonuc("deneme", 1, 2));
  EXPECT_EQ(g_log.results, 1);
  ASSERT_TRUE(dynamic_cast<TurSonu*>(g->_overlay.get()));
  eng::Control* screen = g->_overlay.get();
  g->on_state({{"t", "oyun"}, {"task", "deneme"}, {"phase", "sonuc"}, {"sonraki", "KİM KİM?"}});
  EXPECT_EQ(first->state["phase"], "sonuc");

  // Round 2 makes this a new game, so the mode's on_secret runs again, but the task is unchanged
  // and the mode UI must live on. Building another one would raise created to 2.
  g->on_secret(gizli("deneme", 2));
  g->on_state(oyun("deneme", "oylama"));
  EXPECT_EQ(mod(), first);
  EXPECT_EQ(g_log.created, 1);
  EXPECT_EQ(g_log.cleanups, 0);
  EXPECT_EQ(g_log.secrets, 2);
  EXPECT_EQ(board, std::vector<std::string>{""}) << "no board_written(\"\") between games of one task";
  EXPECT_TRUE(screen->is_queued_for_deletion()) << "the next game's first phase frees the round-end screen";
}

TEST_F(GameUiTest, SameGameSecretIsKeptSilentlyAndARecordWithoutRoundIsAlwaysNew) {
  // Task and round match in both records, so the second is stored without calling the hook.
  // TestMod copies the secret only inside that hook, so puan can be 4 only if the controller wrote
  // it into the mode.
  g->on_secret(gizli("deneme", 1, {{"puan", 1}}));
  g->on_secret(gizli("deneme", 1, {{"puan", 4}}));
  EXPECT_EQ(g_log.secrets, 1);
  EXPECT_EQ(mod()->secret["puan"], 4) << "the mode's copy follows";
  const json no_round = {{"t", "gizli"}, {"task", "deneme"}};
  g->on_secret(no_round);
  g->on_secret(no_round);
  EXPECT_EQ(g_log.secrets, 3);
}

TEST_F(GameUiTest, ANewTaskRunsTheGameChangeOnceAndClosesThePreviousGamesWindows) {
  g->on_secret(gizli("deneme", 1));
  g->on_state(oyun("deneme", "yaz1"));
  g->_flash("ŞİMDİ", "", ModUI::GOLD);
  g->on_result(sonuc("deneme", 1, 3));
  eng::Control* screen = g->_overlay.get();
  // The controller handles the chalkboard itself, which is why mod ends up empty and not holding
  // another mode UI. The board is wiped three times: by the deneme secret, by the tahta secret and
  // by entering anons.
  tahta(false, "anons");
  EXPECT_EQ(g_log.cleanups, 1) << "the other task's mode UI is cleaned up and freed";
  EXPECT_FALSE(g->mod);
  EXPECT_EQ(board, (std::vector<std::string>{"", "", ""})) << "secret change, then the chalkboard's anons";
  EXPECT_TRUE(screen->is_queued_for_deletion());
  int flashes = 0;
  for (eng::Node* c : g->get_children())
    if (auto* k = dynamic_cast<eng::Control*>(c); k && k->has_extra("flash") && !k->is_queued_for_deletion()) ++flashes;
  EXPECT_EQ(flashes, 0);
}

TEST_F(GameUiTest, ASonucPhaseStateLeavesTheHeldStateAndShowsTheNextGame) {
  tahta(false, "telefon");
  g->on_state({{"t", "oyun"}, {"task", "tahta"}, {"phase", "sonuc"}, {"sonraki", "KISA DEVRE"}});
  EXPECT_EQ(g->state["phase"], "telefon");
  EXPECT_TRUE(g->tahta_var()) << "answers for the phase before it";
  ASSERT_TRUE(g->_banner->is_visible());
  EXPECT_EQ(g->_banner->tag->get_text(), "SIRADAKİ");
  EXPECT_EQ(g->_banner->info->get_text(), "KISA DEVRE");
  g->on_state({{"t", "oyun"}, {"task", "tahta"}, {"phase", "sonuc"}});
  EXPECT_EQ(g->_banner->info->get_text(), "hazırlanıyor...");
}

TEST_F(GameUiTest, TheLastResultAndTheMatchEndCleanUpAndASecondRunChangesNothing) {
  g->on_secret(gizli("deneme", 2));
  g->on_state(oyun("deneme", "yaz1"));
  // Game 2 of 2 is the last: the controller calls cleanup in place of the mode's on_result and
  // keeps the mode UI until on_over, which runs cleanup a second time and frees it. A mode's
  // cleanup must therefore bear being run twice.
  g->on_result(sonuc("deneme", 2, 2));
  EXPECT_EQ(g_log.cleanups, 1);
  EXPECT_EQ(g_log.results, 0);
  EXPECT_FALSE(g->_overlay) << "no round-end screen after the last game";
  g->on_over({{"t", "bitti"}, {"winner", 1}});
  EXPECT_EQ(g_log.cleanups, 2);
  EXPECT_FALSE(g->mod);
  ASSERT_TRUE(g->mac_sonu_acik());
  EXPECT_EQ(g->_overlay.get(), g->_mac_sonu.get());
  int left = 0, again = 0;
  g->leave_game.connect(g, [&] { ++left; });
  g->play_again.connect(g, [&] { ++again; });
  g->_mac_sonu->again.emit();
  g->_mac_sonu->back.emit();
  EXPECT_EQ(again, 1);
  EXPECT_EQ(left, 1);
  g->mac_sonu_oyuncular(json::array({{{"id", 1}}}));
  EXPECT_TRUE(g->mac_sonu_acik());
  EXPECT_TRUE(g->is_visible()) << "the layer stays shown";

  // The chalkboard's last game: no round-end screen either.
  g->reset_after_match();
  // The secret says round 1 while the result says 3 of 3: the result's own numbers decide that
  // this was the last game.
  tahta(true, "telefon");
  g->on_result(sonuc("tahta", 3, 3, {{"word", "KALEM"}}));
  EXPECT_FALSE(g->_overlay);
}

TEST_F(GameUiTest, AnEventForAnotherTaskIsDropped) {
  g->on_secret(gizli("deneme", 1));
  g->on_event({{"t", "olay"}, {"task", "kimkim"}});
  g->on_event({{"t", "olay"}});
  EXPECT_EQ(g_log.events, 0);
  g->on_event({{"t", "olay"}, {"task", "deneme"}});
  EXPECT_EQ(g_log.events, 1);
}

TEST_F(GameUiTest, BackKeyClosesModePanelPanelModeCardCardInThatOrder) {
  EXPECT_FALSE(g->geri_kapat()) << "hidden: nothing";
  tahta(false, "telefon");
  g->_tahta_card();
  g->open_board();
  ASSERT_TRUE(open(g->_panel));
  // The chalkboard has no mode UI, so one is attached by hand to get four windows open at once:
  // the mode's panel and card beside the controller's own.
  ModUI* m = g->add_child(std::make_unique<ModUI>());
  m->g = g;
  m->task = "deneme";
  g->mod = m;
  m->chalk_modal("Mod");
  m->role_card("MOD", ModUI::GOLD, "");
  eng::Control* mp = m->panel.get();
  eng::Control* p = g->_panel.get();
  eng::Control* mc = m->card.get();
  eng::Control* c = g->_card.get();
  ASSERT_TRUE(mp && p && mc && c);
  EXPECT_TRUE(g->pencere_acik());
  const std::vector<eng::Control*> order = {mp, p, mc, c};
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(g->geri_kapat());
    // After the close numbered i, exactly windows 0 to i are queued. At i = 1 both panels are gone
    // and both cards still stand, so one key press closes one window.
    for (std::size_t j = 0; j < order.size(); ++j)
      EXPECT_EQ(order[j]->is_queued_for_deletion(), j <= i) << "after close " << i << ", window " << j;
  }
  EXPECT_FALSE(g->geri_kapat());
  EXPECT_FALSE(g->pencere_acik());
}

TEST_F(GameUiTest, ResetAfterMatchLeavesOnlyPillBannerAndMainButton) {
  tahta(true, "telefon");
  type_and_submit("kalem");
  g->on_result(sonuc("tahta", 1, 2, {{"word", "KALEM"}}));
  g->show_help();
  g->_flash("HEY", "", ModUI::GOLD);
  g->reset_after_match();
  // Queued nodes stay in the child lists until a frame has run; without this, kids could also name
  // windows that are already closed.
  frames(2);
  std::vector<std::string> kids;
  for (eng::Node* c : g->_root->get_children()) kids.push_back(c->get_name());
  EXPECT_EQ(kids, (std::vector<std::string>{"hap", "ust", "yaz"}));
  EXPECT_FALSE(g->is_visible());
  EXPECT_FALSE(g->_banner->is_visible());
  EXPECT_FALSE(g->_pill->is_visible());
  EXPECT_TRUE(g->state.empty() && g->secret.empty());
  EXPECT_EQ(g->written, "");
  EXPECT_EQ(g->_board_task, "");
  EXPECT_EQ(g->_box_state["status"], "acik");
  for (eng::Node* c : g->get_children()) {
    auto* k = dynamic_cast<eng::Control*>(c);
    EXPECT_FALSE(k && k->has_extra("flash"));
  }
}

TEST_F(GameUiTest, HelpOutsideAMatchShowsTheChalkboardStepsAndHidesTheLayerWhenClosed) {
  g->show_help();
  EXPECT_TRUE(g->is_visible());
  EXPECT_FALSE(g->_pill->is_visible());
  auto* m = dynamic_cast<UI::Modal*>(g->_overlay.get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title_label->get_text(), "KARA TAHTA");
  m->close();
  frames(40);
  EXPECT_FALSE(g->is_visible());
}

// --- the mends ------------------------------------------------------------------------------------

TEST_F(GameUiTest, ARepeatedStateRunsThePhaseStepsOnceButAResultReArmsThem) {
  tahta(true, "anons");
  g->open_board();
  type_and_submit("kalem");
  frames(30);  // the window goes 0.35 s after the word
  ASSERT_EQ(board.back(), "KALEM");
  const std::size_t n = board.size();
  // Entering anons wipes the board and the written word, so running its steps again on a repeat
  // would erase KALEM in the middle of the game.
  g->on_state(oyun("tahta", "anons", "KARA TAHTA"));  // the server repeats its state
  EXPECT_EQ(board.size(), n) << "the board keeps the word";
  EXPECT_EQ(g->written, "KALEM");
  g->on_state(oyun("tahta", "telefon", "KARA TAHTA"));
  g->on_state(oyun("tahta", "telefon", "KARA TAHTA"));
  EXPECT_FALSE(open(g->_panel)) << "a written word keeps the input closed";

  // The next game of the same task starts with the same phase name: its steps run again.
  g->on_result(sonuc("tahta", 1, 2, {{"word", "KALEM"}}));
  g->on_secret(gizli("tahta", 2, {{"yazan", true}}));
  g->on_state(oyun("tahta", "telefon", "KARA TAHTA"));
  EXPECT_FALSE(open(g->_card)) << "telefon's steps freed the card";
  g->on_result(sonuc("tahta", 2, 3, {{"word", "KALEM"}}));
  g->on_state(oyun("tahta", "telefon", "KARA TAHTA"));
  g->on_state(oyun("tahta", "anons", "KARA TAHTA"));
  EXPECT_EQ(board.back(), "") << "the new game's anons wipes the board";
  EXPECT_EQ(g->written, "");
}

TEST_F(GameUiTest, TheReopenedFieldShowsTheWordAsTyped) {
  tahta(true, "telefon");
  ASSERT_TRUE(open(g->_panel)) << "the writer's input opens by itself at telefon";
  type_and_submit("Kırmızı");
  // The capitals in written are for the board, and the typed form cannot be rebuilt from them, so
  // the typed text has to be kept separately for the field and for sending.
  EXPECT_EQ(g->written, "KIRMIZI");
  frames(40);
  EXPECT_FALSE(open(g->_panel)) << "freed 0.35 s after the word";
  g->open_board();
  ASSERT_TRUE(g->_field);
  EXPECT_EQ(g->_field->get_text(), "Kırmızı");
  g->_tahta_submit();
  EXPECT_EQ(decisions.back(), json("Kırmızı")) << "an unchanged re-submission sends the same word";
}

// --- the chalkboard task --------------------------------------------------------------------------

TEST_F(GameUiTest, TheWordInputRefusesShortWordsAndWritesCapitalsByLanguage) {
  tahta(false, "telefon");
  EXPECT_FALSE(open(g->_panel)) << "only the writer's input opens by itself";
  g->open_board();
  // Blanks at the ends do not count: " a " is one letter and is refused with the window left open,
  // while " ab " is sent as "ab" and written as "AB".
  type_and_submit(" a ");
  EXPECT_TRUE(decisions.empty());
  EXPECT_EQ(g->_hint->get_text(), "En az 2 harf");
  EXPECT_TRUE(open(g->_panel));
  type_and_submit(" ab ");
  EXPECT_EQ(decisions, std::vector<json>{json("ab")});
  EXPECT_EQ(board.back(), "AB");
  EXPECT_EQ(g->_hint->get_text(), "Tahtaya yazıldı!");
  frames(30);
  EXPECT_FALSE(open(g->_panel));
  EXPECT_EQ(g->_banner->info->get_text(), "Tahtanda: AB");
  g->on_written("kelime");
  EXPECT_EQ(g->_banner->info->get_text(), "Tahtanda: AB") << "a guesser has nothing to tell by phone";

  struct Case {
    const char* locale;
    const char* board;
  };
  // Turkish pairs i with İ and ı with I, while English writes both as I. No frame runs between the
  // passes, so the second open_board comes while the first window is still waiting to go.
  for (const Case c : {Case{"tr", "İI"}, Case{"en", "II"}}) {
    eng::TranslationServer::get().set_locale(c.locale);
    g->open_board();
    type_and_submit("iı");
    EXPECT_EQ(board.back(), c.board) << c.locale;
  }
}

TEST_F(GameUiTest, InputOpensOnlyInItsPhasesAndTheWriterMayWriteDuringAnons) {
  struct Case {
    bool writer;
    const char* phase;
    bool opens;
  };
  // The writer may write from anons on, the guesser has to wait for telefon, and oylama shuts out
  // even the writer. In each case tahta_var must give the same answer as open_board.
  const Case cases[] = {{true, "anons", true}, {false, "anons", false}, {true, "telefon", true},
                        {false, "telefon", true}, {true, "oylama", false}};
  for (const auto& c : cases) {
    // Each case sends round 1 again, which without the reset would pass for a record of the same
    // game, and a phase equal to the last one would skip its steps.
    g->reset_after_match();
    tahta(c.writer, c.phase);
    g->open_board();
    EXPECT_EQ(open(g->_panel), c.opens) << c.writer << " " << c.phase;
    EXPECT_EQ(g->tahta_var(), c.opens) << c.writer << " " << c.phase;
  }
  EXPECT_EQ(g->tahta_yazisi(), "Tahtaya yaz");
}

TEST_F(GameUiTest, MarkersLeadToThePhoneBeforeACallAndToTheBoardAfterIt) {
  struct Case {
    bool writer;
    const char* phase;
    bool aradi;
    const char* name;  // "" for no marker
    const char* label;
  };
  // A guesser is led to the phone first and, once aradi is true, to the board. The writer is led
  // to the board with aradi false in anons and true in telefon.
  const Case cases[] = {{false, "telefon", false, "telefon", "ARA"}, {false, "telefon", true, "tahta", "TAHTANA YAZ"},
                        {true, "anons", false, "tahta", "TAHTANA YAZ"}, {true, "telefon", true, "tahta", "TAHTANA YAZ"},
                        {false, "anons", false, "", ""},                {false, "oylama", true, "", ""}};
  for (const auto& c : cases) {
    g->reset_after_match();
    tahta(c.writer, c.phase);
    const auto h = g->hedef(c.aradi);
    EXPECT_EQ(h.has_value(), *c.name != 0) << c.writer << c.phase << c.aradi;
    if (!h) continue;
    EXPECT_EQ(h->name, c.name);
    EXPECT_EQ(h->label, c.label);
    EXPECT_FALSE(h->continuous);
  }
  g->reset_after_match();
  tahta(false, "telefon");
  g->open_board();
  type_and_submit("kalem");
  EXPECT_FALSE(g->hedef(true)) << "no marker once a word is written";
  g->hide();
  EXPECT_FALSE(g->hedef(false));
}

TEST_F(GameUiTest, RoleCardsAndBannersFollowTheRole) {
  tahta(true, "anons");
  ASSERT_TRUE(open(g->_card));
  auto* title = dynamic_cast<eng::Label*>(g->_card->find_child("baslik"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->get_text(), "SEN YAZIYORSUN");
  auto* kac = dynamic_cast<eng::Label*>(g->_card->find_child("kac"));
  ASSERT_TRUE(kac);
  EXPECT_EQ(kac->get_text(), "× 2");
  EXPECT_EQ(g->_banner->tag->get_text(), "GİZLİ KELİMEN");
  EXPECT_EQ(g->_banner->info->get_text(), "Tahtana yaz");
  g->open_board();
  type_and_submit("kalem");
  frames(30);
  EXPECT_EQ(g->_banner->info->get_text(), "KALEM · tam 2 kişi bilsin");

  g->reset_after_match();
  tahta(false, "anons");
  title = dynamic_cast<eng::Label*>(g->_card->find_child("baslik"));
  EXPECT_EQ(title->get_text(), "KELİMEYİ BUL");
  EXPECT_EQ(g->_banner->info->get_text(), "Telefonla öğren");
  EXPECT_FALSE(g->_write_btn->is_visible());
}

TEST_F(GameUiTest, ResultHeadsAreTheWordInChalkOrTimeUpInGold) {
  struct Case {
    json d;
    const char* head;
    eng::Color col;
    std::vector<std::string> lines;
  };
  // Missing parts fall away one by one. An empty word gives the gold time-up head and no writer
  // line, a missing writer_name becomes "?", and a ben that is a string instead of an object, or
  // that holds an empty guess, adds no guess line.
  const Case cases[] = {
      {sonuc("tahta", 1, 2, {{"word", "KALEM"}, {"writer_name", "Ali"}, {"ben", {{"guess", "kalem"}}}}), "KALEM",
       OyunIci::CHALK, {"Ali tahtaya yazmıştı", "Senin tahminin: kalem"}},
      {sonuc("tahta", 1, 2, {{"word", ""}, {"ben", {{"guess", "elma"}}}}), "SÜRE BİTTİ", eng::Color::html("#ffcf8a"),
       {"Senin tahminin: elma"}},
      {sonuc("tahta", 1, 2, {{"word", "KAPI"}, {"ben", "bozuk"}}), "KAPI", OyunIci::CHALK, {"? tahtaya yazmıştı"}},
      // The server sends an empty guess for a player who wrote nothing.
      {sonuc("tahta", 1, 2, {{"word", "KAPI"}, {"writer_name", "Can"}, {"ben", {{"guess", ""}}}}), "KAPI",
       OyunIci::CHALK, {"Can tahtaya yazmıştı"}}};
  for (const auto& c : cases) {
    g->reset_after_match();
    tahta(false, "telefon");
    g->on_result(c.d);
    auto* ts = dynamic_cast<TurSonu*>(g->_overlay.get());
    ASSERT_TRUE(ts) << c.d.dump();
    EXPECT_EQ(ts->head, c.head);
    EXPECT_EQ(ts->head_col, c.col);
    EXPECT_EQ(ts->lines, c.lines);
    EXPECT_EQ(ts->mood, 0);
    EXPECT_FALSE(g->_banner->is_visible());
  }
}

TEST_F(GameUiTest, ServerTextsAreNeverReadAsFormats) {
  // Arguments are put in once and not scanned again, so a player named "Ali %s" comes out as
  // typed. A %d without an argument vanishes and leaves the two spaces around it.
  EXPECT_EQ(GameUI::_fmt("Tahtanda: %s", {"%d%s"}), "Tahtanda: %d%s");
  EXPECT_EQ(GameUI::_fmt("%s tahtaya yazmıştı", {"Ali %s"}), "Ali %s tahtaya yazmıştı");
  EXPECT_EQ(GameUI::_fmt("%s · tam %d kişi bilsin", {"A"}), "A · tam  kişi bilsin") << "a missing argument is empty";
}

TEST_F(GameUiTest, AnAcknowledgementBeforeTheWindowGoesStaysOnTheBanner) {
  tahta(true, "telefon");
  type_and_submit("kalem");
  // The text set by this acknowledgement has to outlast the window: when the window goes, the
  // banner must not fall back to its usual line. The repeated state further down is what brings
  // that line back.
  g->on_written("kelime");  // the server answers within the window's last 0.35 s
  frames(30);
  EXPECT_FALSE(open(g->_panel));
  EXPECT_EQ(g->_banner->info->get_text(), "KALEM · şimdi telefonla söyle");
  g->on_state(oyun("tahta", "telefon", "KARA TAHTA"));
  EXPECT_EQ(g->_banner->info->get_text(), "KALEM · tam 2 kişi bilsin") << "until the next refresh";
}
