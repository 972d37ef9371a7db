// The main menu: the play gate, the busy time-out, the code dialog, the rarity pill, the XP text,
// the presence reports; the friends card, invitations, rewards and gifts; the ambience, the 3D
// switch, the layout, the keyboard lift and the preview's look.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/cpu_particles_2d.h"
#include "engine/core/node3d.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/online/account.h"
#include "common/catalog.h"
#include "scripts/menus/giris.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/online/net.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds a real Menu with its Net, Account and Profile under a stub Main, then drives it through
// button signals, service signals and simulated frames. Tests change the services' public fields,
// emit the matching signal or call refresh_profile, and read the outcome from the menu's accessors
// or by searching the node tree for labels and names. Joins pass through a gate, account first and
// rules second, so tests that start one set both beforehand. User arguments, the cached insets and
// the main viewport's 3D switch are shared by the whole process, which is why the fixture resets
// the arguments and insets around each test.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// Stands in for the game's root node. open_login records the call instead of building an account
// screen, and the empty _enter_tree and _process keep Main's own versions from running, so the
// fixture decides which children exist.
class GateMain : public Main {
 public:
  int logins = 0;
  bool required = false;
  Giris* open_login(bool zorunlu, const std::string&) override {
    ++logins;
    required = zorunlu;
    return nullptr;
  }

 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

// The tree owns the nodes; m, menu, net, acc and prof are borrowed pointers that end with it. A
// test that removes the menu itself has to clear its pointer.
struct MenuTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  std::unique_ptr<eng::Gui> gui;
  GateMain* m = nullptr;
  Menu* menu = nullptr;
  Net* net = nullptr;
  Account* acc = nullptr;
  Profile* prof = nullptr;
  fs::path dir;

  void SetUp() override {
    dir = volkaro::test::make_temp_dir("menu");
    fs::create_directories(dir);
    // Set before any node is built, so user files go to this test's temporary folder.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    // Insets are read again after the arguments are cleared, so a value left by an earlier test
    // cannot shift the layout.
    UI::_centik_yeniden_oku();
    tree = std::make_unique<eng::SceneTree>();
    gui = std::make_unique<eng::Gui>(tree.get());
    gui->set_window_size(1280, 720);
    m = tree->get_root()->add_child(std::make_unique<GateMain>());
    net = m->add_child(std::make_unique<Net>());
    // A local address, so a join the tests set off does not reach a server elsewhere.
    net->server_url = "ws://127.0.0.1:9";
    acc = m->add_child(std::make_unique<Account>());
    prof = m->add_child(std::make_unique<Profile>());
    auto mn = std::make_unique<Menu>();
    // The three services are handed over before add_child, because the menu may use them as soon
    // as it enters the tree.
    mn->net = net;
    mn->account = acc;
    mn->profile = prof;
    menu = m->add_child(std::move(mn));
    tree->iteration(0.01);
  }
  void TearDown() override {
    // The Gui was built on a raw pointer to the tree, so it has to go first.
    gui.reset();
    tree.reset();
    eng::UserArgs::set_user_args({});
    UI::_centik_yeniden_oku();
    // With an error code, a folder that cannot be removed does not throw out of the tear-down.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Steps of 0.1 s, coarse enough for long time-outs; tests that need finer timing call iteration
  // themselves.
  void run(double s) {
    for (int i = 0; i < static_cast<int>(s * 10); ++i) tree->iteration(0.1);
  }
  // Frames with the interface laid out after each, as the game's loop does before drawing.
  void laid_out(double s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) {
      tree->iteration(1.0 / 60);
      gui->update();
    }
  }
  // Writes the setting without emitting a change signal; the gate reads it at the next action.
  void consent(bool on) { prof->settings["kurallar"] = on; }
  // Finds a button by its exact label text, depth first, and gives the first match or null. Tests
  // look buttons up again after a dialog opens, since these are new nodes.
  static eng::Button* button(eng::Node* root, const std::string& text) {
    std::vector<eng::Button*> bs;
    collect(root, bs);
    for (auto* b : bs)
      if (auto* l = UI::label_of(b); l && l->get_text() == text) return b;
    return nullptr;
  }
  // The code dialog must be open, because collect dereferences the node it is given.
  eng::LineEdit* kod_field() const {
    std::vector<eng::LineEdit*> es;
    collect(menu->kod_modal(), es);
    return es.empty() ? nullptr : es[0];
  }
};

TEST_F(MenuTest, LayerAndTheGate) {
  // The three stages follow the order of the gate: account, rules, then the match itself. Status
  // text and pending match are checked at the earlier stages to show that nothing started behind
  // the dialog.
  EXPECT_EQ(menu->get_layer(), 10);
  // No account: the account screen opens required and nothing starts.
  menu->_on_quick();
  EXPECT_EQ(m->logins, 1);
  EXPECT_TRUE(m->required);
  EXPECT_EQ(menu->durum_metni(), "");
  EXPECT_FALSE(net->quick_match_pending());
  // An account, the rules not accepted: the consent dialog asks and the status stays empty.
  acc->has_account = true;
  consent(false);
  menu->_on_quick();
  ASSERT_NE(menu->find_child("KurallarOnayi", true), nullptr);
  // "SONRA" drops the action: no status, the buttons stay enabled.
  ASSERT_NE(button(menu, "SONRA"), nullptr);
  button(menu, "SONRA")->pressed.emit();
  run(0.5);
  EXPECT_EQ(menu->durum_metni(), "");
  EXPECT_FALSE(menu->play_button()->is_disabled());
  EXPECT_FALSE(net->quick_match_pending());
  // "KABUL EDİYORUM" lets the quick match go out and the play buttons wait.
  menu->_on_quick();
  ASSERT_NE(button(menu, "KABUL EDİYORUM"), nullptr);
  button(menu, "KABUL EDİYORUM")->pressed.emit();
  run(0.2);
  EXPECT_EQ(menu->durum_metni(), "Oyuncu aranıyor…");
  EXPECT_TRUE(menu->play_button()->is_disabled());
}

TEST_F(MenuTest, BusyTimesOutAndALateWelcomeStillCounts) {
  // With the account and the rules in place the join passes the gate at once and the busy clock
  // starts.
  acc->has_account = true;
  consent(true);
  menu->_on_join("abcd");
  EXPECT_EQ(menu->son_kod(), "ABCD");
  EXPECT_EQ(menu->durum_metni(), "Bağlanılıyor…");
  // 19.5 s is still within the wait; the 0.7 s that follow bring it to 20.2 s, past the 20 s
  // limit.
  run(19.5);
  EXPECT_GT(menu->mesgul(), 0);
  run(0.7);
  EXPECT_EQ(menu->durum_metni(), "Cevap yok. Tekrar dene.");
  EXPECT_TRUE(menu->durum_hata());
  EXPECT_FALSE(menu->play_button()->is_disabled());
  // A failed code join re-opens the code dialog with the text and the code.
  menu->show_error("Oda yok ya da dolu.");
  ASSERT_NE(menu->kod_modal(), nullptr);
  // The time-out has left son_kod in place, which is how an error arriving later can still refill
  // the field. Showing the error uses the code up, so it is empty afterwards.
  EXPECT_EQ(kod_field()->get_text(), "ABCD");
  EXPECT_FALSE(button(menu->kod_modal(), "KATIL")->is_disabled());
  EXPECT_EQ(menu->son_kod(), "");
}

TEST_F(MenuTest, CodeDialogUpperCasesAndEnablesAtFour) {
  menu->_on_join(" ab ");  // a malformed code: the dialog with the error, no account check
  EXPECT_EQ(m->logins, 0);
  ASSERT_NE(menu->kod_modal(), nullptr);
  std::vector<eng::Label*> ls;
  collect(menu->kod_modal(), ls);
  bool error = false;
  // The error label may exist while hidden, so its visibility counts as well as its text.
  for (auto* l : ls) error |= l->get_text() == "Oda kodu 4 harf olmalı." && l->is_visible();
  EXPECT_TRUE(error);
  eng::LineEdit* f = kod_field();
  // The test sets the text and emits text_changed itself, as typing would. The handler rewrites
  // the field in capitals and must leave the caret behind the last letter, or the next letter
  // would land in the wrong place.
  f->set_text("abc");
  f->text_changed.emit("abc");
  EXPECT_EQ(f->get_text(), "ABC");
  EXPECT_EQ(f->get_caret_column(), 3);
  EXPECT_TRUE(button(menu->kod_modal(), "KATIL")->is_disabled());
  f->set_text("ABCd");
  f->text_changed.emit("ABCd");
  EXPECT_EQ(f->get_text(), "ABCD");
  EXPECT_FALSE(button(menu->kod_modal(), "KATIL")->is_disabled());
  // The back key closes the dialog and opens no exit dialog.
  UI::GeriTusu::geri_istendi();
  EXPECT_EQ(menu->cikis_modal(), nullptr);
}

TEST_F(MenuTest, RarityPillAndXp) {
  // The tier of a price, the ceilings being inclusive.
  struct Case {
    int price;
    int tier;
  } cases[] = {{120, 1}, {121, 2}, {251, 3}, {60, 0}, {61, 1}, {0, 0}};
  // Read as ranges, tier 0 reaches up to 60, tier 1 runs from 61 to 120, and 121 already belongs
  // to tier 2.
  for (const auto& c : cases) EXPECT_EQ(Menu::_kademe(c.price), c.tier) << c.price;

  // The pill follows the look's priciest item; a look of free items shows none.
  const char* NAMES[] = {"", "NADİR", "EPİK", "EFSANE"};
  // A missing pill and a hidden one both give an empty string, which matches the empty name of
  // tier 0.
  auto pill = [this]() -> std::string {
    auto* p = dynamic_cast<eng::Control*>(menu->find_child("nadirlik", true));
    if (!p || !p->is_visible()) return "";
    auto* l = UI::label_of(p);
    return l ? l->get_text() : "";
  };
  // Walks the real catalog's "sac" items instead of fixed prices. Each look holds a single item,
  // so that item is also its priciest and its own tier must decide the pill.
  for (const auto& cat : Catalog::ITEMS) {
    if (cat.key != "sac") continue;
    for (const auto& it : cat.items) {
      prof->look = {{"sac", std::string(it.id)}};
      menu->refresh_profile();
      EXPECT_EQ(pill(), NAMES[Menu::_kademe(it.price)]) << it.id << " " << it.price;
    }
  }
  prof->look = Json::object();
  menu->refresh_profile();
  EXPECT_EQ(pill(), "");

  // A needed XP of 0 is shown as 1, so the text reads "30 / 1 XP".
  acc->eco = {{"seviye", 4}, {"xp_ic", 30}, {"xp_gerek", 0}, {"elmas", 1500}};
  menu->refresh_profile();
  std::vector<eng::Label*> ls;
  collect(menu, ls);
  std::vector<std::string> t;
  for (auto* l : ls) t.push_back(l->get_text());
  EXPECT_NE(std::find(t.begin(), t.end(), "SEVİYE 4"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "30 / 1 XP"), t.end());
}

TEST_F(MenuTest, PresenceFollowsTheRoomClient) {
  // The room fields are filled before the signal goes out, because the handler reads them when it
  // runs.
  net->room_code = "ABCD";
  net->in_game = false;
  net->welcomed.emit();
  EXPECT_EQ(acc->room, "ABCD");
  EXPECT_FALSE(acc->room_game);
  // in_game stays false here, so the report of a running match must come from the signal itself.
  net->started.emit();
  EXPECT_TRUE(acc->room_game);
  net->game_over.emit(Json::object());
  EXPECT_FALSE(acc->room_game);
  // The menu is hidden first: a lost connection has to clear the reported room even while the menu
  // is not on screen.
  menu->hide();
  net->connected = false;
  net->failed.emit("x");
  EXPECT_EQ(acc->room, "");
}


// --- the social layer ------------------------------------------------------------------------------

Json friend_entry(const std::string& handle, const std::string& name, bool online, const std::string& room,
                  bool oyun = false) {
  return {{"handle", handle}, {"name", name}, {"online", online}, {"room", room}, {"oyun", oyun}};
}

// Reduces the sorted entries to their handles, so a wrong order prints as a readable list.
std::vector<std::string> handles_of(const std::vector<kayit::Arkadas>& v) {
  std::vector<std::string> out;
  for (const auto& a : v) out.push_back(a.handle);
  return out;
}

// Matches names that begin with "toast", so several toasts showing together are all found; the
// text sits under the toast's first child. Callers compare counts before and after, as earlier
// toasts may still be up.
std::vector<std::string> toast_texts(eng::Node* root) {
  std::vector<eng::Control*> cs;
  collect(root, cs);
  std::vector<std::string> out;
  for (auto* c : cs)
    if (c->get_name().rfind("toast", 0) == 0)
      if (eng::Node* p = c->get_children().empty() ? nullptr : c->get_children()[0])
        if (auto* l = UI::label_of(p)) out.push_back(l->get_text());
  return out;
}

TEST(MenuSort, RankThenNameByCharacterCode) {
  // Having a room weighs more than being online: D, offline with a room, comes before B, online
  // without one. Names compare by character code, so Y precedes z and both precede Ş. The entry
  // with an empty name comes first; sorting it by its handle "e" would have put it after Yusuf. A
  // null list gives no rows.
  struct Case {
    const char* what;
    Json friends;
    std::vector<std::string> order;
  } cases[] = {
      {"rooms first, online next",
       Json::array({friend_entry("c", "C", false, ""), friend_entry("b", "B", true, ""),
                    friend_entry("d", "D", false, "QWER"), friend_entry("a", "A", true, "ABCD")}),
       {"a", "d", "b", "c"}},
      {"capitals before small letters, Ş after both",
       Json::array({friend_entry("s", "Şule", true, ""), friend_entry("z", "zeki", true, ""),
                    friend_entry("y", "Yusuf", true, ""), friend_entry("e", "", true, "")}),
       {"e", "y", "z", "s"}},
      {"a match counts as a room", Json::array({friend_entry("o", "O", true, ""), friend_entry("m", "M", true, "KLMN", true)}),
       {"m", "o"}},
      {"no list", Json(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(handles_of(Menu::sirala(c.friends)), c.order) << c.what;
}

TEST_F(MenuTest, FriendsCardRowsButtonsAndRequests) {
  // Empty: the empty state and no request row.
  EXPECT_TRUE(menu->sosyal_satirlar().empty());
  EXPECT_NE(menu->friends_list->find_child("bos", false), nullptr);
  EXPECT_EQ(menu->istek_sayisi(), 0);

  // Dilek is offline yet has a room. Among entries with a room the online ones come first, so
  // Dilek stands behind Ece although D precedes E, and still ahead of Bora, who is online without
  // a room.
  acc->friends = Json::array({friend_entry("cem", "Cem", false, ""), friend_entry("bora", "Bora", true, ""),
                              friend_entry("dilek", "Dilek", false, "ZZZZ"),
                              friend_entry("ayse", "Ayşe", true, "abcd", true), friend_entry("ece", "Ece", true, "EFGH")});
  acc->incoming = Json::array({{{"handle", "x"}}, {{"handle", "y"}}});
  // Filling the lists alone redraws nothing; the card is rebuilt when this signal arrives.
  acc->list_changed.emit();
  struct Row {
    const char* handle;
    const char* sub;
    const char* button;
  } want[] = {{"ayse", "Maçta", "İZLE"},
              {"ece", "Odada", "KATIL"},
              {"dilek", "Çevrimdışı", ""},
              {"bora", "Çevrimiçi", ""},
              {"cem", "Çevrimdışı", ""}};
  // A button needs both a room and an online friend: Dilek has a room but gets none. "İZLE" stands
  // for a friend in a match, "KATIL" for one in a lobby.
  const auto rows = menu->sosyal_satirlar();
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].handle, want[i].handle) << i;
    EXPECT_EQ(rows[i].alt, want[i].sub) << i;
    EXPECT_EQ(rows[i].dugme, want[i].button) << i;
  }
  EXPECT_EQ(menu->friends_list->find_child("bos", false), nullptr);
  EXPECT_EQ(menu->istek_sayisi(), 2);
  // The header's pill counts the online friends.
  std::vector<eng::Label*> ls;
  collect(menu->find_child("cevrimici", true), ls);
  ASSERT_FALSE(ls.empty());
  // Bora, Ayşe and Ece are online; Dilek's room does not make her count.
  EXPECT_EQ(ls[0]->get_text(), "3");
  // Rows are equally high with or without a button.
  tree->iteration(0.01);
  std::vector<eng::Control*> kids;
  for (eng::Node* n : menu->friends_list->get_children()) kids.push_back(dynamic_cast<eng::Control*>(n));
  for (auto* k : kids) EXPECT_FLOAT_EQ(k->get_size().y, kids[0]->get_size().y) << k->get_name();

  // "İZLE" joins the match's room like a code join, at the moment of the press.
  acc->has_account = true;
  consent(true);
  // The first child is Ayşe's row. Her room was given as "abcd", so the join also turns the code
  // into capitals.
  button(kids[0], "İZLE")->pressed.emit();
  EXPECT_EQ(menu->son_kod(), "ABCD");

  // The request row hides when a list arrives without requests.
  acc->incoming = Json::array();
  acc->list_changed.emit();
  EXPECT_EQ(menu->istek_sayisi(), 0);
  // Requests and friends are drawn from separate lists, so emptying one leaves the five friend
  // rows.
  EXPECT_EQ(menu->sosyal_satirlar().size(), 5u);
}

TEST_F(MenuTest, ASecondInvitationReplacesTheCardAndTheOldTimerClosesNothing) {
  acc->has_account = true;
  consent(true);
  menu->_on_invited("ali", "Ali", "AAAA");
  EXPECT_EQ(menu->davet_kodu(), "AAAA");
  // The second card arrives at 10 s. After 6 s more the first card's timer would have run out at
  // 15 s while the second is only 6 s old; 9.5 s later the second is 15.5 s old and gone.
  run(10);
  menu->_on_invited("veli", "", "BBBB");
  EXPECT_EQ(menu->davet_kodu(), "BBBB");
  std::vector<eng::Control*> cards;
  collect(menu, cards);
  // Counting by name shows that the first card left the tree and is not lying beneath the new one.
  EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](eng::Control* c) { return c->get_name() == "davet_karti"; }), 1);
  run(6);  // past the first card's 15 s
  EXPECT_EQ(menu->davet_kodu(), "BBBB");
  run(9.5);  // past the second's
  EXPECT_EQ(menu->davet_kodu(), "");
  EXPECT_EQ(menu->davet_karti(), nullptr);

  // "KATIL" closes the card and, not connected, joins the invitation's room.
  menu->_on_invited("ali", "Ali", "cdef");
  ASSERT_NE(menu->davet_karti(), nullptr);
  // The account and consent set at the start let this press go through the gate; without them no
  // code would be remembered.
  button(menu->davet_karti(), "KATIL")->pressed.emit();
  EXPECT_EQ(menu->davet_kodu(), "");
  EXPECT_EQ(menu->son_kod(), "CDEF");
}

TEST_F(MenuTest, HiddenMenuInvitations) {
  // With the menu hidden a toast appears under three conditions together: connected, not in a
  // match, and in a room other than the inviting one. The rows break these one at a time, and no
  // case may open a card.
  struct Case {
    const char* what;
    bool connected, in_game;
    const char* room;
    bool toast;
  } cases[] = {
      {"in a match", true, true, "XYZW", false},
      {"in another room's lobby", true, false, "XYZW", true},
      {"in the inviting room", true, false, "ABCD", false},
      {"not connected", false, false, "", false},
  };
  menu->hide();
  for (const auto& c : cases) {
    net->connected = c.connected;
    net->in_game = c.in_game;
    net->room_code = c.room;
    // Searched from the root, so a toast is found wherever it hangs, not just under the hidden
    // menu.
    const auto before = toast_texts(tree->get_root()).size();
    menu->_on_invited("ali", "Ali", "ABCD");
    const auto texts = toast_texts(tree->get_root());
    EXPECT_EQ(texts.size(), before + (c.toast ? 1 : 0)) << c.what;
    if (c.toast) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Ali seni odasına çağırıyor (ABCD)"), texts.end());
    }
    EXPECT_EQ(menu->davet_karti(), nullptr) << c.what;
  }
}

TEST_F(MenuTest, RewardToasts) {
  // A null text means that no toast may appear. A message without a gem count is shown as +0,
  // while "mac_odul" is passed over here even with gems in it.
  struct Case {
    const char* what;
    bool visible;
    Json d;
    const char* text;
  } cases[] = {
      {"a reward while shown", true, {{"t", "odul"}, {"elmas", 25}, {"neden", "Günlük giriş"}},
       "+25 elmas  ·  Günlük giriş"},
      {"no gem count", true, {{"t", "odul"}, {"neden", "Davet"}}, "+0 elmas  ·  Davet"},
      {"a match reward", true, {{"t", "mac_odul"}, {"elmas", 10}, {"xp", 5}}, nullptr},
      {"while hidden", false, {{"t", "odul"}, {"elmas", 25}, {"neden", "Günlük giriş"}}, nullptr},
  };
  for (const auto& c : cases) {
    menu->set_visible(c.visible);
    const auto before = toast_texts(menu).size();
    acc->reward.emit(c.d);
    const auto texts = toast_texts(menu);
    if (!c.text) {
      EXPECT_EQ(texts.size(), before) << c.what;
      continue;
    }
    ASSERT_EQ(texts.size(), before + 1) << c.what;
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.what;
  }
}

// What a test needs from one gift layer. The pointers lead into the tree and hold only while that
// layer is open; the texts are copies.
struct Gift {
  eng::CanvasLayer* layer = nullptr;
  eng::TextureRect* picture = nullptr;
  Thumbs* thumbs = nullptr;
  std::vector<std::string> texts;
};

Gift last_gift(eng::Node* main) {
  Gift g;
  // Runs to the end without stopping at a match, so the layer added last wins when several gifts
  // are open.
  for (eng::Node* n : main->get_children())
    if (auto* l = dynamic_cast<eng::CanvasLayer*>(n); l && l->get_layer() == 60) g.layer = l;
  if (!g.layer) return g;
  g.picture = dynamic_cast<eng::TextureRect*>(g.layer->find_child("resim", true));
  g.thumbs = g.layer->find_child_of_type<Thumbs>(false);
  std::vector<eng::Label*> ls;
  collect(g.layer, ls);
  for (auto* l : ls) g.texts.push_back(l->get_text());
  return g;
}

bool has_text(const Gift& g, const std::string& t) { return std::find(g.texts.begin(), g.texts.end(), t) != g.texts.end(); }

TEST_F(MenuTest, GiftPopups) {
  // A tattoo shows its ink picture at once; a sender without a name shows as @handle.
  acc->gift_received.emit(Json{{"t", "hediye_geldi"}, {"kat", "dovme"}, {"id", "kalp"}, {"ad", ""}, {"handle", "zeyno"}});
  Gift g = last_gift(m);
  ASSERT_NE(g.layer, nullptr);
  EXPECT_EQ(g.layer->get_layer(), 60);
  ASSERT_NE(g.picture, nullptr);
  EXPECT_EQ(g.picture->get_texture(), ModelBody::ink_texture("kalp"));
  EXPECT_TRUE(has_text(g, "@zeyno SANA HEDİYE GÖNDERDİ!"));
  EXPECT_TRUE(has_text(g, Catalog::item_name("dovme", "kalp")));
  EXPECT_TRUE(has_text(g, std::string(Catalog::rarity(Catalog::price("dovme", "kalp")).label)));
  // The ink texture is fetched directly, so the thumbnail maker must not have drawn anything.
  EXPECT_EQ(g.thumbs->cizim_sayisi, 0);
  EXPECT_EQ(menu->hediye_katmani(), 1);

  // An item the catalog does not list: no picture, no thumbnail asked for, the first tier and the
  // id as the name.
  for (const char* bad : {"../../../etc/passwd", "yok_boyle_bir_sey"}) {
    acc->gift_received.emit(Json{{"kat", "sapka"}, {"id", bad}, {"ad", "Mert"}, {"handle", "mert"}});
    Gift u = last_gift(m);
    // The id comes from the message and may be any string, even one shaped like a path. It may
    // appear as text, but no picture source may be built from it, so son_kaynak stays empty. The
    // unlisted item gets the label of tier 0.
    ASSERT_NE(u.layer, nullptr);
    EXPECT_EQ(u.picture, nullptr) << bad;
    EXPECT_EQ(u.thumbs->son_kaynak, "") << bad;
    EXPECT_TRUE(has_text(u, "Mert SANA HEDİYE GÖNDERDİ!")) << bad;
    EXPECT_TRUE(has_text(u, bad)) << bad;
    EXPECT_TRUE(has_text(u, std::string(Catalog::rarity(0).label))) << bad;
  }
  // Gifts stack instead of replacing one another: the tattoo and the two unlisted items are all
  // still open.
  EXPECT_EQ(menu->hediye_katmani(), 3);
  // The hidden menu still shows them; a tap closes one and frees its layer.
  menu->hide();
  acc->gift_received.emit(Json{{"kat", "dovme"}, {"id", "kalp"}, {"ad", "Nur"}, {"handle", "nur"}});
  EXPECT_EQ(menu->hediye_katmani(), 4);
  Gift last = last_gift(m);
  run(0.5);
  auto* pop = dynamic_cast<eng::Control*>(last.layer->find_child("odul", false));
  ASSERT_NE(pop, nullptr);
  eng::GuiEvent tap;
  tap.type = eng::GuiEvent::MOUSE_BUTTON;
  tap.pressed = true;
  // Emitted straight on the popup, so this covers its reaction to a press and not the search for
  // the control under the pointer. The half second afterwards gives the layer time to go.
  pop->gui_input.emit(tap);
  run(0.5);
  EXPECT_EQ(menu->hediye_katmani(), 3);
}

// --- ambience, layout, lift, preview ----------------------------------------------------------------

TEST(MenuLayout, WorkedTable) {
  // In all four rows yer is half the width less kenar less 292: 640 - 32 - 292 = 316, 960 - 56 -
  // 292 = 612, 500 - 32 - 292 = 176 and 640 - 68 - 292 = 280. Where yer is smaller than a card's
  // usual width, both cards shrink to it, as at 1000 wide. The logo and ust values agree in the
  // three rows that are 720 high.
  struct Case {
    float w, h, left;
    float kenar, yer, sol, sag, logo, ust;
  } cases[] = {
      {1280, 720, 0, 32, 316, 290, 312, 200, 78},
      {1920, 1080, 0, 56, 612, 360, 382, 290, 186},
      {1000, 720, 0, 32, 176, 176, 176, 200, 78},
      {1280, 720, 60, 68, 280, 280, 280, 200, 78},
  };
  for (const auto& c : cases) {
    UI::Insets in;
    in.left = c.left;
    const Menu::Yerlesim y = Menu::yerlesim_hesapla(c.w, c.h, in);
    EXPECT_FLOAT_EQ(y.kenar, c.kenar) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(y.yer, c.yer) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(y.sol, c.sol) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(y.sag, c.sag) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(y.logo, c.logo) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(y.ust, c.ust) << c.w << "x" << c.h;
  }
}

TEST_F(MenuTest, LayoutMovesTheCardsAndFollowsTheInsets) {
  run(1.0);  // past the entrance's slide
  struct Case {
    const char* centik;
    float w, h;
    float kenar, sol, sag;
  } cases[] = {{nullptr, 1920, 1080, 56, 360, 382}, {nullptr, 1000, 720, 32, 176, 176}, {"60,0,0,0", 1280, 720, 68, 280, 280}};
  for (const auto& c : cases) {
    eng::UserArgs::set_user_args(c.centik ? std::vector<std::string>{std::string("centik=") + c.centik}
                                          : std::vector<std::string>{});
    // Has to come after the arguments change and before _yerlesim, which would otherwise lay out
    // with the insets of the previous case.
    UI::_centik_yeniden_oku();
    menu->_yerlesim(c.w, c.h);
    auto* sol = dynamic_cast<eng::Control*>(menu->find_child("karakter_karti", true));
    auto* sag = dynamic_cast<eng::Control*>(menu->find_child("arkadas_karti", true));
    ASSERT_TRUE(sol && sag);
    // The left card is measured from the left edge and the right card from the right edge, hence
    // the negative offset. Both use the same margin, so an inset of 60 on the left alone moves the
    // right card in to -68 as well.
    EXPECT_FLOAT_EQ(sol->get_offset(eng::SIDE_LEFT), c.kenar) << c.w;
    EXPECT_FLOAT_EQ(sol->get_offset(eng::SIDE_RIGHT) - sol->get_offset(eng::SIDE_LEFT), c.sol) << c.w;
    EXPECT_FLOAT_EQ(sag->get_offset(eng::SIDE_RIGHT), -c.kenar) << c.w;
    EXPECT_FLOAT_EQ(sag->get_offset(eng::SIDE_RIGHT) - sag->get_offset(eng::SIDE_LEFT), c.sag) << c.w;
  }
}

TEST_F(MenuTest, FogAndDustFollowTheQuality) {
  struct Case {
    Json kalite;
    bool fog;
  } cases[] = {{0, false}, {1, true}, {2, true}, {Json(), true}};
  for (const auto& c : cases) {
    // The null case removes the key altogether, to test a profile that never chose a quality; it
    // must behave like the higher settings.
    if (c.kalite.is_null()) prof->settings.erase("kalite");
    else prof->settings["kalite"] = c.kalite;
    // A new menu is built for every case, with the setting already in place when it enters the
    // tree. The fixture's own menu stays beside it.
    auto mn = std::make_unique<Menu>();
    mn->net = net;
    mn->account = acc;
    mn->profile = prof;
    Menu* other = m->add_child(std::move(mn));
    EXPECT_EQ(other->sis() != nullptr, c.fog) << c.kalite;
    EXPECT_EQ(other->toz() != nullptr, c.fog) << c.kalite;
    EXPECT_NE(other->find_child("vinyet", true), nullptr);
    ASSERT_NE(other->onizleme_vp(), nullptr);
    EXPECT_EQ(other->onizleme_vp()->msaa_3d, c.fog ? eng::Viewport::Msaa::X4 : eng::Viewport::Msaa::X2);
    if (other->toz()) {
      // No frame has run since this menu was added, so the particles must have been started ahead
      // of time.
      EXPECT_GT(other->toz()->get_alive_count(), 15) << "the dust is there from the first frame";
    }
    // Drops the extra menu before the next case adds another; the pointer is not to be used after
    // this.
    m->remove_child(other);
  }
}

TEST_F(MenuTest, TheTubeFirstFlickersAt2_5s) {
  EXPECT_DOUBLE_EQ(menu->titreme_sonraki(), 2.5);
  auto* golge = dynamic_cast<eng::Control*>(menu->find_child("bg_golge", true));
  ASSERT_NE(golge, nullptr);
  // Hidden time does not count.
  menu->hide();
  run(5);
  EXPECT_DOUBLE_EQ(menu->titreme_sonraki(), 2.5);
  menu->show();
  // The ambience clock stands still while the menu is hidden, so the start is read after showing
  // it again.
  const double t0 = menu->ortam_t();
  double first = -1;
  float darkest = 0;
  // 300 frames of 0.01 s cover 3 s: the flicker at 2.5 s and its end. A change of the scheduled
  // time marks the first flicker, and the tolerance of 0.011 allows for one frame of delay. The
  // next flicker is then due 4 to 9 s later.
  for (int i = 0; i < 300; ++i) {
    tree->iteration(0.01);
    if (first < 0 && menu->titreme_sonraki() != 2.5) first = menu->ortam_t() - t0;
    // The shade darkens the room by becoming more opaque, so the highest alpha is the darkest
    // moment: 0.34 against 0.2 at rest.
    darkest = std::max(darkest, golge->get_modulate().a);
  }
  EXPECT_NEAR(first, 2.5, 0.011);
  EXPECT_GE(menu->titreme_sonraki(), t0 + 2.5 + 4.0);
  EXPECT_LE(menu->titreme_sonraki(), t0 + 2.5 + 9.0 + 0.011);
  // The room darkens while the tube fails, and is back to its shade afterwards.
  EXPECT_NEAR(darkest, 0.34f, 0.01f);
  EXPECT_NEAR(golge->get_modulate().a, 0.2f, 1e-3);
}

TEST_F(MenuTest, WorldDrawingFollowsVisibility) {
  tree->iteration(0.01);
  EXPECT_TRUE(eng::Viewport::main().disable_3d);
  // No frame runs between these calls and the checks, so the switch must follow visibility at
  // once. It belongs to the main viewport and outlives the menu, so removing a visible menu has to
  // turn world drawing on again.
  menu->hide();
  EXPECT_FALSE(eng::Viewport::main().disable_3d);
  menu->show();
  EXPECT_TRUE(eng::Viewport::main().disable_3d);
  m->remove_child(menu);  // frees it
  menu = nullptr;
  EXPECT_FALSE(eng::Viewport::main().disable_3d);
}

TEST_F(MenuTest, CodeDialogRisesAboveTheKeyboard) {
  // The lift keeps the lower of field and button 12 above the keyboard: at a visible height of 720
  // and a keyboard of 300 that is 408. A keyboard of 700 would leave only 8, which would push the
  // field off the top, so there the field stops at 12 from the upper edge instead.
  struct Case {
    int klavye;
    bool clamped;
  } cases[] = {{300, false}, {700, true}};
  for (const auto& c : cases) {
    eng::UserArgs::set_user_args({"klavye=" + std::to_string(c.klavye)});
    auto* d = dynamic_cast<UI::Modal*>(menu->_kod_penceresi());
    ASSERT_NE(d, nullptr);
    // Frames with layout are needed here, because the lift depends on where the controls lie and
    // glides there over time.
    laid_out(2.0);
    eng::LineEdit* f = kod_field();
    eng::Button* katil = button(d, "KATIL");
    ASSERT_TRUE(f && katil);
    EXPECT_TRUE(f->has_focus());
    EXPECT_GT(menu->kaldirma(), 0.0f);
    const float vis_h = gui->get_visible_rect().size.y;
    const float bottom = std::max(f->get_global_rect().end().y, katil->get_global_rect().end().y);
    if (c.clamped) EXPECT_NEAR(f->get_global_rect().position.y, 12.0f, 0.01f) << c.klavye;
    else EXPECT_NEAR(bottom, vis_h - c.klavye - 12.0f, 0.01f) << c.klavye;
    EXPECT_GE(f->get_global_rect().position.y, 12.0f - 0.01f);
    // Without the focus the dialog glides back to the centre.
    f->release_focus();
    laid_out(2.0);
    EXPECT_FLOAT_EQ(menu->kaldirma(), 0.0f);
    d->close();
    // Gives the closing dialog time to finish before the next case opens its own, so the lookups
    // do not meet the old one.
    run(1.0);
  }
}

TEST_F(MenuTest, PreviewGetsANewLookOnlyWhenItChanges) {
  ASSERT_NE(menu->onizleme(), nullptr);
  // look_verildi counts how often the preview was handed a look. Refreshes and change signals
  // arrive for other reasons too, so the same look must not be handed over again.
  const int before = menu->look_verildi;
  menu->refresh_profile();
  prof->changed.emit();
  EXPECT_EQ(menu->look_verildi, before);
  // Assigning the look has no effect on the preview by itself; the signal that follows makes the
  // menu compare and pass it on.
  prof->look = {{"sac", "kisa"}, {"ten", 1}};
  prof->changed.emit();
  EXPECT_EQ(menu->look_verildi, before + 1);
  EXPECT_EQ(menu->onizleme()->look.value("sac", ""), "kisa");
  EXPECT_EQ(menu->onizleme()->look.value("ten", 0), 1);
  prof->changed.emit();
  menu->refresh_profile();
  EXPECT_EQ(menu->look_verildi, before + 1);
  // The swing follows the menu's own clock.
  run(1.0);
  auto* tabla = dynamic_cast<eng::Node3D*>(menu->onizleme()->get_parent());
  ASSERT_NE(tabla, nullptr);
  // The parent node turns, not the model. The angle stays within 0.55 radians either way; at a
  // clock of 1 s it is 0.55 * sin(0.45), about 0.24. Taking the time from ortam_t ties the swing
  // to the clock that stops while the menu is hidden.
  EXPECT_NEAR(tabla->get_rotation().y, 0.55f * std::sin(0.45f * static_cast<float>(menu->ortam_t())), 1e-4f);
}

}  // namespace
