// The rooms: the default room name, the settings dialog's prefill and confirm paths, and the rooms
// list's reply handling, friends' rooms merge, redraw summary and join progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"
#include "scripts/menus/odalar.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/account_link.h"

namespace {

using Json = nlohmann::json;
using volkaro::test::FakeLink;
using volkaro::test::Wire;

// Walks the tree depth first and puts a node before its children, so the results come in tree
// order. button() and field() below take the first match and depend on that order.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// Returns the first button, in tree order, whose label has exactly this text, or null when there
// is none. Disabled buttons are found too, which lets the tests ask for their state.
eng::Button* button(eng::Node* root, const std::string& text) {
  std::vector<eng::Button*> bs;
  collect(root, bs);
  for (auto* b : bs)
    if (auto* l = UI::label_of(b); l && l->get_text() == text) return b;
  return nullptr;
}

// Only a label that is visible in the tree counts, so a hidden error line with the right text
// gives false.
bool shows(eng::Node* root, const std::string& text) {
  std::vector<eng::Label*> ls;
  collect(root, ls);
  for (auto* l : ls)
    if (l->get_text() == text && l->is_visible_in_tree()) return true;
  return false;
}

// The last vowel picks the suffix vowel and a name that ends in a vowel gets an extra n: "Koç" has
// o and ends in a consonant, so it takes 'un, while "Gökyüzü" takes 'nün. With no vowel at all, as
// in "XYZ", the suffix is 'in. Outer spaces are dropped first, and an empty name gives plain
// "Oda".
TEST(VarsayilanAd, FollowsTheGenitiveRulesAndTheLanguage) {
  eng::TranslationServer::get().set_locale("tr");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kaptan", "Kaptan'ın odası"},   {"Usta", "Usta'nın odası"},      {"Reis", "Reis'in odası"},
      {"Koç", "Koç'un odası"},         {"Kuzu", "Kuzu'nun odası"},      {"Bülbül", "Bülbül'ün odası"},
      {"Gökyüzü", "Gökyüzü'nün odası"}, {"ISPANAK", "ISPANAK'ın odası"}, {"İSKELE", "İSKELE'nin odası"},
      {"kedi_34", "kedi_34'in odası"}, {"XYZ", "XYZ'in odası"},         {"  Reis  ", "Reis'in odası"},
      {"", "Oda"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Odalar::varsayilan_ad(in), out) << in;
  eng::TranslationServer::get().set_locale("en");
  EXPECT_EQ(Odalar::varsayilan_ad("Kaptan"), "Kaptan's room");
  // The translation server is one shared object, so the locale is put back for whatever runs next
  // in this process.
  eng::TranslationServer::get().set_locale("tr");
}

// The limit is held between 4 and 8, so 12 becomes 8 and 2 becomes 4, and a missing one becomes 8.
// An unknown "gor" falls back to "arkadas". "oda_ad" wins over "ad" whenever it is present, even
// when empty, which is why "Eski" is not used in the last case.
TEST(OdaAyari, PrefillClampsTheLimitAndReadsEitherNameKey) {
  struct Case {
    Json in;
    const char* gor;
    int max;
    const char* ad;
  } cases[] = {
      {{{"max", 12}}, "arkadas", 8, ""},
      {{{"max", 2}, {"gor", "herkes"}}, "herkes", 4, ""},
      {Json::object(), "arkadas", 8, ""},
      {{{"gor", "kimse"}, {"max", 6}, {"ad", "Avlu"}}, "arkadas", 6, "Avlu"},
      {{{"oda_ad", ""}, {"ad", "Eski"}}, "arkadas", 8, ""},
  };
  for (const auto& c : cases) {
    const Json r = Odalar::_on_ayar(c.in);
    EXPECT_EQ(r["gor"], c.gor) << c.in.dump();
    EXPECT_EQ(r["max"], c.max) << c.in.dump();
    EXPECT_EQ(r["ad"], c.ad) << c.in.dump();
  }
}

struct DialogTest : ::testing::Test {
  // Each link the account makes gets its own Wire, shared with the test, so the test can still
  // change the state after the link has been handed over. The last entry is the current link.
  std::vector<std::shared_ptr<Wire>> wires;
  eng::SceneTree tree;
  Account* a = nullptr;
  std::vector<Json> results;

  void SetUp() override {
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    // The factory must be set before start() and the first frame, otherwise the account would not
    // get a FakeLink.
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    a = tree.get_root()->add_child(std::make_unique<Account>());
    a->start("ws://127.0.0.1:9", "0123456789abcdef0123456789abcdef");
  }
  // link_factory is static and its lambda holds this fixture's pointer, so it must not outlive the
  // test.
  void TearDown() override { Account::link_factory = nullptr; }
  // Opens the newest wire between two frames so that the account can notice the change, then sets
  // connected by hand because no server answers here. The ASSERT leaves only this helper, not the
  // test that called it.
  void online() {
    tree.iteration(0.01);
    ASSERT_FALSE(wires.empty());
    wires.back()->state = Account::Link::OPEN;
    tree.iteration(0.01);
    a->connected = true;
  }
  // Steps at 60 frames a second and drops any part of a frame: 0.5 gives 30 steps.
  void run(double s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) tree.iteration(1.0 / 60.0);
  }
  // Adds the dialog for a player called "Kaptan", so its default room name is "Kaptan'ın odası".
  // Each confirmed result lands in results, which the tests clear between dialogs.
  UI::Modal* open(const Json& on, bool duzenle = false) {
    auto d = Odalar::kur_penceresi(on, duzenle, "Kaptan", [this](const Json& r) { results.push_back(r); }, a);
    auto* m = dynamic_cast<UI::Modal*>(tree.get_root()->add_child(std::move(d)));
    run(0.05);
    return m;
  }
  static eng::LineEdit* field(eng::Node* m) {
    std::vector<eng::LineEdit*> es;
    collect(m, es);
    return es.empty() ? nullptr : es[0];
  }
  // Counts the name questions the account has sent since it was made. The count is not reset
  // between dialogs in one test.
  int ad_kontrol_sent() const {
    int n = 0;
    for (const Json& d : a->sent)
      if (d.value("t", "") == "ad_kontrol") ++n;
    return n;
  }
};

TEST_F(DialogTest, ConfirmPathsHandOverOneResult) {
  // The default name gives "" and asks nothing, even online.
  online();
  // "botla" goes in as true but the result below expects false, while "gor" and "max" come back
  // unchanged.
  UI::Modal* m = open({{"gor", "herkes"}, {"max", 6}, {"botla", true}});
  ASSERT_NE(m, nullptr);
  ASSERT_NE(field(m), nullptr);
  ASSERT_NE(button(m, "ODA KUR"), nullptr);
  field(m)->set_text("Kaptan'ın odası");
  button(m, "ODA KUR")->pressed.emit();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (Json{{"gor", "herkes"}, {"max", 6}, {"oda_ad", ""}, {"botla", false}}));
  EXPECT_EQ(ad_kontrol_sent(), 0);
  run(0.5);

  // A refusal keeps the dialog with its error; a second Enter while pending is ignored.
  results.clear();
  // The empty braces make a null Json, not an empty object, so the dialog also has to cope with
  // having no settings to prefill. Edit mode shows as the KAYDET button.
  m = open({}, true);
  EXPECT_TRUE(button(m, "KAYDET"));
  field(m)->set_text("  Kötü ad ");
  // The signal carries an empty string, yet the field's text is what gets checked. The answer
  // below names "Kötü ad" without the outer spaces typed into the field.
  field(m)->text_submitted.emit("");
  field(m)->text_submitted.emit("");
  EXPECT_EQ(ad_kontrol_sent(), 1);
  EXPECT_TRUE(button(m, "KAYDET")->is_disabled());
  a->handle_text(R"({"t":"ad_kontrol","ad":"Kötü ad","ok":false})");
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(shows(m, "Bu oda adı kullanılamaz."));
  EXPECT_FALSE(m->kapaniyor());
  // Typing hides the error again; shows() tests visibility, so the label itself may stay in the
  // tree.
  field(m)->text_changed.emit("x");
  EXPECT_FALSE(shows(m, "Bu oda adı kullanılamaz."));

  // Accepted after two Enters: one result.
  field(m)->set_text("Avlu");
  field(m)->text_submitted.emit("");
  field(m)->text_submitted.emit("");
  // The single answer settles both Enters: one result is handed over and the dialog starts to
  // close.
  a->handle_text(R"({"t":"ad_kontrol","ad":"Avlu","ok":true})");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["oda_ad"], "Avlu");
  EXPECT_TRUE(m->kapaniyor());
  run(0.5);

  // An answer after dismissal is ignored.
  results.clear();
  m = open({});
  field(m)->set_text("Kapı");
  button(m, "ODA KUR")->pressed.emit();
  // Closes while the question is still open, so the positive answer that follows must not create a
  // room the player backed out of.
  m->close();
  a->handle_text(R"({"t":"ad_kontrol","ad":"Kapı","ok":true})");
  EXPECT_TRUE(results.empty());
}

// Without online() there is no server to ask, so the typed name is handed over in the same call,
// with no frame in between. The limit 5 is in range and passes unchanged.
TEST_F(DialogTest, OfflineANameClosesAtOnce) {
  UI::Modal* m = open({{"max", 5}});
  field(m)->set_text("Yemekhane");
  button(m, "ODA KUR")->pressed.emit();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["oda_ad"], "Yemekhane");
  EXPECT_EQ(results[0]["max"], 5);
  EXPECT_TRUE(m->kapaniyor());
}

// --- the rooms list -------------------------------------------------------------------------------

struct ListTest : ::testing::Test {
  eng::SceneTree tree;
  Account* a = nullptr;
  Odalar* o = nullptr;
  // The room code and flag of each katil signal, in the order they came.
  std::vector<std::pair<std::string, bool>> joins;

  void SetUp() override {
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    a = tree.get_root()->add_child(std::make_unique<Account>());
  }
  // The account and demo value are set before add_child so that they are in place when the screen
  // enters the tree. No net is given here; the join progress test builds its own screen for that.
  void open(const std::string& demo = "") {
    auto s = std::make_unique<Odalar>();
    s->account = a;
    s->demo = demo;
    o = tree.get_root()->add_child(std::move(s));
    o->katil.connect([this](const std::string& k, bool l) { joins.emplace_back(k, l); });
    tree.iteration(0.01);
  }
  static std::string reply(const Json& rows) { return Json{{"o", rows}, {"toplam", rows.size()}}.dump(); }
};

// The cases run in order on one screen, so each starts from the state the last one left. A 500
// with a proper body still draws the list, while a 200 whose body is an array and not an object
// counts as unreachable.
TEST_F(ListTest, RepliesAreAcceptedByTheirBodyWhateverTheStatus) {
  open();
  const Json row = {{"k", "ABCD"}, {"a", "Avlu"}, {"h", "Reis"}, {"n", 2}, {"x", 6}};
  struct Case {
    int result, status;
    std::string body;
    const char* durum;
  } cases[] = {
      {0, 429, "slow down", "yukleniyor"},  // before the first reply: the loading block stays
      {0, 500, reply(Json::array({row})), "liste"},
      {0, 429, "{}", "liste"},  // the list stays
      {0, 200, "[1,2]", "ulasilamadi"},
      {0, 200, reply(Json::array({row})), "liste"},
      {1, 0, "", "ulasilamadi"},
      {0, 200, reply(Json::array()), "bos"},
  };
  for (const auto& c : cases) {
    o->_cevap(c.result, c.status, c.body);
    EXPECT_EQ(o->durum(), c.durum) << c.status << " " << c.body;
  }
  // The last reply was empty, and creating a room must still be possible from there.
  EXPECT_TRUE(button(o, "ODA KUR") != nullptr);
}

TEST_F(ListTest, FriendsRoomsComeFirstOncePerCodeAndIdenticalRepliesRedrawNothing) {
  a->friends = Json::array({
      {{"handle", "ayse"}, {"name", "Ayşe"}, {"online", true}, {"room", "PRIV"}},
      {{"handle", "can"}, {"name", ""}, {"online", true}, {"room", "PRIV"}},
      {{"handle", "off"}, {"name", "Kapalı"}, {"online", false}, {"room", "GONE"}},
      {{"handle", "ece"}, {"name", "Ece"}, {"online", true}, {"room", "ABCD"}, {"oyun", false}},
      // Fields of the wrong kind count as missing and throw nothing.
      {{"handle", "bozuk"}, {"online", "evet"}, {"room", "BZKK"}},
      {{"handle", "sayi"}, {"online", true}, {"room", 42}},
      "not a row",
  });
  open();
  // Two friends are in PRIV but it appears once, under the first one's name. The offline friend,
  // the text "evet" in place of true, the numeric room and the bare string all drop out.
  EXPECT_EQ(o->_arkadas_odalari(), Json::parse(R"([["PRIV","Ayşe",false],["ABCD","Ece",false]])"));
  const std::string body = reply(Json::array({{{"k", "ABCD"}, {"h", "Ece"}, {"n", 2}, {"x", 6}}}));
  o->_cevap(0, 200, body);
  const Json shown = Json::parse(o->son())[0];
  // ABCD comes both from a friend and from the reply, so three entries make two rows.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (Json{{"k", "PRIV"}, {"ozel", true}, {"fa", "Ayşe"}, {"m", 0}}));
  EXPECT_EQ(shown[1]["k"], "ABCD");
  EXPECT_TRUE(shows(o, "Ayşe burada"));
  EXPECT_TRUE(shows(o, "Arkadaşlarına özel oda"));
  const int drawn = o->cizim_sayisi();
  // The same body a second time must leave the draw count alone, so an unchanged refresh does not
  // rebuild the rows.
  o->_cevap(0, 200, body);
  EXPECT_EQ(o->cizim_sayisi(), drawn);
  // The private row joins as an invited join; the listed one from the list.
  button(o, "KATIL")->pressed.emit();
  ASSERT_EQ(joins.size(), 1u);
  // Both rows can be joined, and button() returns the first, which is the friend's private room.
  // Its flag is false.
  EXPECT_EQ(joins[0], std::make_pair(std::string("PRIV"), false));
}

TEST_F(ListTest, JoinProgressDisablesEveryButtonAndAFailureBringsThemBack) {
  Net* n = tree.get_root()->add_child(std::make_unique<Net>());
  n->server_url = "ws://127.0.0.1:9";
  auto s = std::make_unique<Odalar>();
  s->net = n;
  s->account = a;
  o = tree.get_root()->add_child(std::move(s));
  tree.iteration(0.01);
  // One row for each state: 2 of 6 can be joined, 6 of 6 shows DOLU, and "m" 1 marks a match under
  // way.
  o->_cevap(0, 200, reply(Json::array({{{"k", "ABCD"}, {"h", "Reis"}, {"n", 2}, {"x", 6}},
                                       {{"k", "FULL"}, {"h", "Usta"}, {"n", 6}, {"x", 6}},
                                       {{"k", "MACT"}, {"h", "Koç"}, {"n", 3}, {"x", 6}, {"m", 1}}})));
  EXPECT_FALSE(button(o, "KATIL")->is_disabled());
  EXPECT_TRUE(button(o, "DOLU")->is_disabled());
  EXPECT_TRUE(shows(o, "MAÇTA"));
  // The row being joined changes its text to "…", so the next KATIL found belongs to another row.
  o->baglaniyor("ABCD");
  EXPECT_EQ(o->katiliyor(), "ABCD");
  EXPECT_TRUE(button(o, "…")->is_disabled());
  EXPECT_TRUE(button(o, "KATIL")->is_disabled());  // the room in a match
  EXPECT_TRUE(button(o, "DOLU")->is_disabled());
  n->failed.emit("Oda yok ya da dolu.");
  EXPECT_EQ(o->katiliyor(), "");
  EXPECT_TRUE(o->son().empty());  // a refresh was started and the next reply is drawn whole
  // A failure with no join under way changes nothing.
  o->_cevap(0, 200, reply(Json::array({{{"k", "ABCD"}, {"h", "Reis"}, {"n", 2}, {"x", 6}}})));
  // Here katiliyor() is already empty, so the signal must not clear the summary as it did above.
  const std::string before = o->son();
  n->failed.emit("x");
  EXPECT_EQ(o->son(), before);
}

TEST_F(ListTest, DemoModeDrawsWithoutARequest) {
  open("bos");
  EXPECT_EQ(o->durum(), "bos");
  EXPECT_TRUE(shows(o, "Açık oda yok"));
  EXPECT_FALSE(o->istekte());
  // queue_free() takes effect during a frame, so one is run before the second screen opens.
  o->queue_free();
  tree.iteration(0.01);
  open("x");
  EXPECT_EQ(o->durum(), "liste");
  // The first element of son() holds the drawn rows, six for this demo value.
  EXPECT_EQ(Json::parse(o->son())[0].size(), 6u);
}

}  // namespace
