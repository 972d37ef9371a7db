// The friends screen over a scripted account socket: the invite-or-join rule, the search, the add
// box's checks, what each row button sends, the invitation lock, the menu's block and unfriend,
// joining a friend's room, the panel for a player without a handle, and rebuilding only in the tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/core/profile.h"
#include "scripts/menus/friends.h"
#include "scripts/menus/giris.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/kit_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using volkaro::test::FakeLink;
using volkaro::test::Wire;

// Visits the node itself, then its children in order, and appends to out without clearing it.
// Nodes waiting to be freed are included, so callers filter them out.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// The name key is left out when empty, not sent as "", so the rows also meet a friend who has no
// name field at all.
json friend_(const std::string& handle, bool online, const std::string& room = "", bool oyun = false,
             const std::string& name = "") {
  json f = {{"handle", handle}, {"online", online}, {"room", room}, {"oyun", oyun}};
  if (!name.empty()) f["name"] = name;
  return f;
}

// Runs the friends screen on a real Account whose socket is a FakeLink. Server messages go in
// through feed, and requests are read back from acc->sent. The tree owns every node, so the raw
// pointers here are valid until TearDown resets it.
struct FriendsTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  volkaro::test::KitWorld* m = nullptr;
  Profile* profile = nullptr;
  Account* acc = nullptr;
  Net* net = nullptr;
  // One entry for each link made. Shared with the link, so a test can still change the state of a
  // socket that the account owns; back() is the newest.
  std::vector<std::shared_ptr<Wire>> wires;
  fs::path dir;

  void SetUp() override {
    // The audio server is shared by the whole process, so each test starts it afresh with the one
    // bus added here.
    eng::AudioServer::get().reset(48000.0f);
    eng::AudioServer::get().add_bus_named("Efekt");
    // The process id keeps test programs running side by side out of each other's directory. Tests
    // within one process reuse the name, which is why TearDown removes it.
    dir = fs::temp_directory_path() / ("volkaro_friends_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    // Must be in place before acc->start. The wire is already OPEN when the link is handed over,
    // so no connecting phase has to be played.
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      wires.back()->state = Account::Link::OPEN;
      return std::make_unique<FakeLink>(wires.back());
    };
    tree = std::make_unique<eng::SceneTree>();
    m = tree->get_root()->add_child(std::make_unique<volkaro::test::KitWorld>());
    profile = m->add_child(std::make_unique<Profile>());
    // KitWorld skips the start-up, so the profile has to be hung on the root scene by hand.
    m->profile = profile;
    net = m->add_child(std::make_unique<Net>());
    net->server_url = "ws://127.0.0.1:1";
    acc = m->add_child(std::make_unique<Account>());
    acc->start("ws://127.0.0.1:1", profile->token);
    run(0.05);
  }
  void TearDown() override {
    // The tree goes first, while the factory and the directory still exist. The factory captures
    // this fixture, so it must not outlive it.
    tree.reset();
    Account::link_factory = nullptr;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Turns seconds into whole frames, rounded to the nearest: 0.05 gives 3 and 4.8 gives 288.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) tree->iteration(1.0 / 60.0);
  }
  // Hands the text straight to the account, past the socket, so its handling is done when this
  // returns; screens may still need a frame to redraw.
  void feed(const json& d) { acc->handle_text(d.dump()); }
  void sign_in(const std::string& handle = "kedi_34") {
    feed({{"t", "ben"}, {"handle", handle}, {"hesap", true}, {"eposta_var", false}});
  }
  // Lists as vectors: a braced list of one object would make the object itself, not an array of it.
  void friends(const std::vector<json>& list, const std::vector<json>& in = {}, const std::vector<json>& out = {}) {
    feed({{"t", "liste"}, {"friends", json(list)}, {"incoming", json(in)}, {"outgoing", json(out)}});
  }
  // The three pointers are set before add_child, because entering the tree can already start the
  // screen. The frames afterwards let it send its first requests and draw.
  Friends* open() {
    auto f = std::make_unique<Friends>();
    f->account = acc;
    f->profile = profile;
    f->net = net;
    Friends* raw = m->add_child(std::move(f));
    run(0.05);
    return raw;
  }
  // The log in acc->sent keeps growing, so a test notes its size before an action and passes it as
  // from to see just what that action sent.
  std::vector<std::string> sent_types(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < acc->sent.size(); ++i) out.push_back(acc->sent[i].value("t", ""));
    return out;
  }
  // The row points into a static copy of the list, so it is valid until the next call of this
  // function, which replaces the copy. Null when no row matches.
  static const Friends::Satir* row(Friends* f, const std::string& kind, const std::string& handle) {
    static std::vector<Friends::Satir> keep;
    keep = f->satirlar();
    for (const auto& r : keep)
      if (r.kind == kind && r.handle == handle) return &r;
    return nullptr;
  }
  // The button itself belongs to the tree, not to the copied row, so it outlives the next row()
  // call, but not a rebuild of the list. Null when the row or the button is absent.
  static eng::Button* button(Friends* f, const std::string& kind, const std::string& handle, const std::string& b) {
    const Friends::Satir* r = row(f, kind, handle);
    if (!r) return nullptr;
    for (const auto& d : r->dugmeler)
      if (d.ad == b) return d.b.get();
    return nullptr;
  }
  // A replaced label can stay in the tree until it is freed, so those queued for deletion are left
  // out; otherwise a text already gone would still count as shown.
  std::vector<std::string> shown(eng::Node* n) const {
    std::vector<eng::Label*> ls;
    collect(n, ls);
    std::vector<std::string> out;
    for (auto* l : ls)
      if (!l->is_queued_for_deletion()) out.push_back(l->get_text());
    return out;
  }
  bool shows(eng::Node* n, const std::string& t) const {
    for (const auto& s : shown(n))
      if (s == t) return true;
    return false;
  }
  // Finds a button by its visible text, for buttons that are not part of a row's list.
  static eng::Button* labelled(eng::Node* n, const std::string& text) {
    std::vector<eng::Button*> all;
    collect(n, all);
    for (auto* b : all)
      if (UI::label_of(b) && UI::label_of(b)->get_text() == text && !b->is_queued_for_deletion()) return b;
    return nullptr;
  }
};

TEST(FriendsRules, InviteOrJoinButton) {
  struct Case {
    const char* what;
    bool odada;
    json f;
    const char* want;
  };
  const Case cases[] = {
      {"in a room: online, no room", true, friend_("a", true), "DAVET"},
      {"in a room: in another room's lobby", true, friend_("a", true, "ZZZZ"), "DAVET"},
      {"in a room: in the own room", true, friend_("a", true, "ABCD"), ""},
      {"in a room: in a match", true, friend_("a", true, "ZZZZ", true), ""},
      {"in a room: offline with a stale room", true, friend_("a", false, "ZZZZ"), ""},
      {"in the menu: online, no room", false, friend_("a", true), ""},
      {"in the menu: in a room's lobby", false, friend_("a", true, "ZZZZ"), "KATIL"},
      {"in the menu: in the own room's code", false, friend_("a", true, "ABCD"), "KATIL"},
      {"in the menu: in a match", false, friend_("a", true, "ZZZZ", true), "İZLE"},
      {"in the menu: offline with a stale room", false, friend_("a", false, "ZZZZ"), ""},
  };
  // The own room code is passed only for the cases in a room. So "ABCD" gives no button there,
  // while in the menu, where the own code is empty, the same friend reads KATIL.
  for (const Case& c : cases) EXPECT_EQ(Friends::katil_dugmesi(c.odada, c.odada ? "ABCD" : "", c.f), c.want) << c.what;
}

// Being online is decided first, then the match, then the room: with online false, neither "ZZZZ"
// nor the match flag shows.
TEST(FriendsRules, PresenceIgnoresTheRoomOfAnOfflineFriend) {
  EXPECT_EQ(Friends::durum(friend_("a", true, "ZZZZ", true)), "MAÇTA");
  EXPECT_EQ(Friends::durum(friend_("a", true, "ZZZZ")), "ODADA");
  EXPECT_EQ(Friends::durum(friend_("a", true)), "ÇEVRİMİÇİ");
  EXPECT_EQ(Friends::durum(friend_("a", false, "ZZZZ", true)), "ÇEVRİMDIŞI");
  EXPECT_EQ(Friends::gorunen_ad(json::object()), "?");
  EXPECT_EQ(Friends::gorunen_ad({{"handle", "ali"}}), "ali");
}

TEST_F(FriendsTest, OpeningAsksForTheListsInOrderAndDrawsEveryKindOfRow) {
  sign_in();
  const std::size_t from = acc->sent.size();
  Friends* f = open();
  EXPECT_EQ(f->get_layer(), 16);
  // Compares the exact order, and that no other request goes out on opening.
  EXPECT_EQ(sent_types(from), (std::vector<std::string>{"liste", "engeller", "aktifler"}));
  feed({{"t", "aktifler"}, {"liste", {{{"handle", "aktif1"}, {"name", "Aktif"}, {"oyunda", true}}}}});
  friends({friend_("dost", true, "ZZZZ"), friend_("uzak", false)}, {{{"handle", "gelen1"}}}, {{{"handle", "giden1"}}});
  // Blocked players come as bare handle strings, unlike the other lists, which hold objects.
  feed({{"t", "engeller"}, {"liste", {"kotu"}}, {"misafir", json::array()}});
  run(0.05);
  std::vector<std::string> got;
  for (const auto& r : f->satirlar()) {
    // An empty state still leaves its two spaces, so the incoming row reads "gelen gelen1  : onay
    // kapat".
    std::string s = r.kind + " " + r.handle + " " + r.state + " :";
    for (const auto& d : r.dugmeler) s += " " + d.ad;
    got.push_back(s);
  }
  // Checks the order of the sections as well as their rows: active players, incoming, outgoing,
  // friends, blocked.
  EXPECT_EQ(got, (std::vector<std::string>{"aktif aktif1 ODADA : EKLE", "gelen gelen1  : onay kapat",
                                           "giden giden1 BEKLİYOR : İPTAL", "arkadas dost ODADA : KATIL •••",
                                           "arkadas uzak ÇEVRİMDIŞI : •••", "engelli kotu ENGELLİ : KALDIR"}));
  for (const char* t : {"ŞU AN OYUNDA", "GELEN İSTEKLER", "GÖNDERİLENLER", "ENGELLENENLER"}) EXPECT_TRUE(shows(f, t)) << t;
  // Names and handles are shown as they stand.
  std::vector<eng::Label*> ls;
  collect(f, ls);
  for (auto* l : ls)
    if (l->get_text() == "@dost" || l->get_text() == "Aktif") {
      // A handle or name that happens to equal a translatable text must not be translated.
      EXPECT_FALSE(l->is_auto_translating()) << l->get_text();
    }
}

TEST_F(FriendsTest, SearchMatchesHandleOrNameInAnyCaseAndHidesTheBlocked) {
  sign_in();
  Friends* f = open();
  friends({friend_("xabcx", true), friend_("zed", true, "", false, "KABCD"), friend_("other", true)});
  feed({{"t", "engeller"}, {"liste", {"kotu"}}, {"misafir", json::array()}});
  run(0.05);
  // The box's text and the signal are given separately here; the filter follows the text carried
  // by the signal.
  f->arama_kutusu()->set_text(" @Abc ");
  f->arama_kutusu()->text_changed.emit(" @Abc ");
  std::vector<std::string> handles;
  for (const auto& r : f->satirlar()) handles.push_back(r.kind + ":" + r.handle);
  // " @Abc " is searched as "abc": it is found in the handle xabcx and in the name KABCD, but not
  // in "other". The blocked row, there before, is gone while searching.
  EXPECT_EQ(handles, (std::vector<std::string>{"arkadas:xabcx", "arkadas:zed"}));
  // The text lives across a rebuild, and a search with no match names what was typed.
  friends({friend_("xabcx", true)});
  run(0.05);
  EXPECT_EQ(f->arama_kutusu()->get_text(), " @Abc ");
  // The box still holds " @Abc ", so the message proves that the signal's text is used. It is
  // trimmed for display but keeps its capital.
  f->arama_kutusu()->text_changed.emit(" Nobody ");
  EXPECT_TRUE(shows(f, "“Nobody” bulunamadı."));
  EXPECT_FALSE(row(f, "engelli", "kotu"));
  f->arama_kutusu()->text_changed.emit("");
  EXPECT_TRUE(row(f, "engelli", "kotu"));
  friends({});
  run(0.05);
  EXPECT_TRUE(shows(f, "HENÜZ ARKADAŞIN YOK"));
}

TEST_F(FriendsTest, TheAddBoxChecksBeforeSending) {
  sign_in("kedi_34");
  Friends* f = open();
  struct Case {
    const char* typed;
    const char* toast;  // "" when it is sent
  };
  // The own name is recognised after trimming, dropping the @ and lowering the case, so three
  // spellings of kedi_34 get the same refusal. "ab" has two characters, one below the minimum.
  const Case cases[] = {
      {"   ", "Önce arkadaşının kullanıcı adını yaz."},
      {"kedi_34", "Kendine istek gönderemezsin."},
      {" @kedi_34", "Kendine istek gönderemezsin."},
      {"KEDI_34", "Kendine istek gönderemezsin."},
      {"ab", "Kullanıcı adı en az 3 karakter olmalı."},
      {" @Tekir ", ""},
  };
  for (const Case& c : cases) {
    const std::size_t from = acc->sent.size();
    f->ekle_kutusu()->set_text(c.typed);
    f->_istek_gonder();
    run(0.05);
    if (*c.toast) {
      EXPECT_TRUE(sent_types(from).empty()) << c.typed;
      EXPECT_TRUE(shows(tree->get_root(), c.toast)) << c.typed;
      // A refused entry stays in the box as typed, so the player can correct it.
      EXPECT_EQ(f->ekle_kutusu()->get_text(), c.typed);
    } else {
      // A sent request also asks for the active players again. The handle goes out cleaned, "
      // @Tekir " as "tekir", and the box is emptied.
      EXPECT_EQ(sent_types(from), (std::vector<std::string>{"istek", "aktifler"}));
      EXPECT_EQ(acc->sent[from]["handle"], "tekir");
      EXPECT_EQ(f->ekle_kutusu()->get_text(), "");
    }
  }
}

TEST_F(FriendsTest, RowButtonsSendTheirRequests) {
  sign_in();
  Friends* f = open();
  feed({{"t", "aktifler"}, {"liste", {{{"handle", "aktif1"}, {"oyunda", false}}}}});
  friends({}, {{{"handle", "gelen1"}}}, {{{"handle", "giden1"}}});
  feed({{"t", "engeller"}, {"liste", {"kotu"}}, {"misafir", json::array()}});
  run(0.05);
  struct Case {
    const char *kind, *handle, *button;
    std::vector<json> want;
  };
  // Withdrawing an own request uses the same "reddet" message as refusing someone else's; the
  // handle tells which one is meant.
  const std::vector<Case> cases = {
      {"aktif", "aktif1", "EKLE", {{{"t", "istek"}, {"handle", "aktif1"}}, {{"t", "aktifler"}}}},
      {"gelen", "gelen1", "onay", {{{"t", "kabul"}, {"handle", "gelen1"}}}},
      {"gelen", "gelen1", "kapat", {{{"t", "reddet"}, {"handle", "gelen1"}}}},
      {"giden", "giden1", "İPTAL", {{{"t", "reddet"}, {"handle", "giden1"}}}},
      {"engelli", "kotu", "KALDIR", {{{"t", "engel_kaldir"}, {"handle", "kotu"}}}},
  };
  for (const Case& c : cases) {
    eng::Button* b = button(f, c.kind, c.handle, c.button);
    ASSERT_TRUE(b) << c.button;
    const std::size_t from = acc->sent.size();
    b->pressed.emit();
    // Compares everything sent since the press, so an extra message fails as well as a wrong one.
    EXPECT_EQ(std::vector<json>(acc->sent.begin() + static_cast<long>(from), acc->sent.end()), c.want) << c.button;
  }
  // The screen changes no list itself: the rows stay until the server sends fresh ones.
  EXPECT_TRUE(row(f, "gelen", "gelen1"));
}

TEST_F(FriendsTest, InviteLocksItsButtonForFiveSecondsAndARebuildDrawsItEnabled) {
  sign_in();
  // Setting these two by hand puts the player in a room without a server, which is what makes the
  // friend's button read DAVET.
  net->connected = true;
  net->room_code = "ABCD";
  Friends* f = open();
  friends({friend_("dost", true)});
  run(0.05);
  eng::Button* b = button(f, "arkadas", "dost", "DAVET");
  ASSERT_TRUE(b);
  b->pressed.emit();
  EXPECT_EQ(acc->sent.back(), json({{"t", "davet"}, {"handle", "dost"}, {"oda", "ABCD"}}));
  EXPECT_TRUE(b->is_disabled());
  // 4.8 s is 288 frames, just short of the 300 that make five seconds; the further 0.3 s brings it
  // to 306.
  run(4.8);
  EXPECT_TRUE(b->is_disabled());
  run(0.3);
  EXPECT_FALSE(b->is_disabled());
  // Locks the button a second time, so that the rebuild happens in the middle of a lock. The lock
  // belongs to the button and not to the friend, so the new button starts enabled.
  b->pressed.emit();
  ASSERT_TRUE(b->is_disabled());
  friends({friend_("dost", true)});
  run(0.05);
  // Looked up again because the rebuild replaced the row; b must not be used after it.
  eng::Button* fresh = button(f, "arkadas", "dost", "DAVET");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->is_disabled());
}

TEST_F(FriendsTest, BlockingFromTheMenuSendsBlockThenRemoveAndUnfriendOnlyRemove) {
  sign_in();
  Friends* f = open();
  friends({friend_("dost", true, "", false, "Dost")});
  run(0.05);
  eng::Button* menu = button(f, "arkadas", "dost", "•••");
  ASSERT_TRUE(menu);
  menu->pressed.emit();
  run(0.05);
  eng::Button* engelle = labelled(f, "ENGELLE");
  ASSERT_TRUE(engelle);
  engelle->pressed.emit();
  run(0.3);
  // The block dialog's own button.
  std::vector<eng::Button*> all;
  collect(f, all);
  eng::Button* ok = nullptr;
  // Searched by node name, because the menu entry pressed before carries a text that the dialog
  // may show as well.
  for (auto* b : all)
    if (b->get_name() == "engelle" && !b->is_queued_for_deletion()) ok = b;
  ASSERT_TRUE(ok);
  std::size_t from = acc->sent.size();
  ok->pressed.emit();
  // The block goes out before the removal, and both from one press.
  EXPECT_EQ(sent_types(from), (std::vector<std::string>{"engelle", "sil"}));
  EXPECT_EQ(acc->sent.back()["handle"], "dost");
  run(0.5);

  // The row is still there, since no new list has been fed, so the same friend serves for the
  // second half.
  button(f, "arkadas", "dost", "•••")->pressed.emit();
  run(0.05);
  eng::Button* cikar = labelled(f, "ARKADAŞLIKTAN ÇIKAR");
  ASSERT_TRUE(cikar);
  from = acc->sent.size();
  cikar->pressed.emit();
  run(0.05);
  EXPECT_EQ(sent_types(from), (std::vector<std::string>{"sil"}));
  EXPECT_TRUE(shows(tree->get_root(), "@dost arkadaş listenden çıkarıldı."));
}

TEST_F(FriendsTest, JoiningAFriendsRoomWaitsForTheRulesThenJoinsAndCloses) {
  sign_in("kedi_34");
  Friends* f = open();
  friends({friend_("dost", true, "KPRS")});
  run(0.05);
  // Tells whether the screen still exists without touching it, which the raw pointer f could not
  // do after the screen is freed.
  eng::Ref<Friends> fr(f);
  button(f, "arkadas", "dost", "KATIL")->pressed.emit();
  run(0.05);
  // The rules come first; nothing joins until they are accepted.
  EXPECT_EQ(net->room_code, "");
  std::vector<eng::Button*> all;
  collect(f, all);
  eng::Button* kabul = nullptr;
  for (auto* b : all)
    if (b->get_name() == "kabul") kabul = b;
  ASSERT_TRUE(kabul);
  kabul->pressed.emit();
  // Read at once: the unreachable test address fails the join a few frames later.
  EXPECT_EQ(net->room_code, "KPRS");
  // The screen starts closing at the same press that joins, but is freed some frames later; the
  // toast is looked for from the root, not in the screen.
  EXPECT_TRUE(f->kapaniyor());
  EXPECT_TRUE(shows(tree->get_root(), "Odaya bağlanılıyor…"));
  run(0.5);
  EXPECT_FALSE(fr.valid());
}

TEST_F(FriendsTest, WithoutAHandleAPanelLeadsToTheAccountScreensAndABenReplacesIt) {
  // No sign_in before opening, so the account has no handle and the panel takes the place of the
  // lists.
  Friends* f = open();
  ASSERT_TRUE(f->adsiz_panel());
  EXPECT_TRUE(shows(f, "KULLANICI ADINI SEÇ"));
  EXPECT_FALSE(shows(f, "Sunucuya bağlanılıyor…"));
  labelled(f, "HESAP AÇ / GİRİŞ YAP")->pressed.emit();
  run(0.05);
  EXPECT_TRUE(f->find_child_of_type<Giris>(false));
  // The identity arrives while the screen is open: the panel must go and the add box appear
  // without reopening.
  sign_in();
  run(0.05);
  EXPECT_FALSE(f->adsiz_panel());
  EXPECT_TRUE(f->ekle_kutusu());
}

TEST_F(FriendsTest, OfflineThePanelSaysItIsConnecting) {
  // Both the socket and the account's own flag are set, so the screen opens on an account that
  // counts as offline.
  wires.back()->state = Account::Link::CLOSED;
  acc->connected = false;
  Friends* f = open();
  EXPECT_TRUE(shows(f, "Sunucuya bağlanılıyor…"));
}

TEST_F(FriendsTest, OutOfTheTreeNoRebuildAndClosingRunsOnce) {
  sign_in();
  Friends* f = open();
  // Counts rebuilds, so an unchanged value shows that the list fed meanwhile caused none.
  const int n = f->yenileme();
  // Removing hands the ownership to held, which keeps the screen alive outside the tree. Adding it
  // back must draw the list that came in between.
  std::unique_ptr<eng::Node> held = m->remove_child(f);
  friends({friend_("dost", true)});
  EXPECT_EQ(f->yenileme(), n);
  m->add_child(std::move(held));
  run(0.05);
  EXPECT_TRUE(row(f, "arkadas", "dost"));
  eng::Ref<Friends> fr(f);
  f->_close();
  // The second call must neither restart the fade nor close again. At 0.1 s the screen still
  // exists, and at 0.4 s it is gone.
  f->_close();
  EXPECT_TRUE(f->kapaniyor());
  run(0.1);
  EXPECT_TRUE(fr.valid()) << "fades out first";
  run(0.3);
  EXPECT_FALSE(fr.valid());
}

TEST_F(FriendsTest, ServerTextsBecomeToastsByTheirKind) {
  sign_in();
  Friends* f = open();
  feed({{"t", "hata"}, {"m", "Böyle bir oyuncu yok."}});
  run(0.05);
  EXPECT_TRUE(shows(f, "Böyle bir oyuncu yok."));
  // The online count is shown only above zero.
  EXPECT_FALSE(shows(f, "   ● 1 çevrimiçi"));
  friends({friend_("dost", true)});
  run(0.05);
  EXPECT_TRUE(shows(f, "   ● 1 çevrimiçi"));
}

}  // namespace
