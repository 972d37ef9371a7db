// The settings' account tab over a scripted account socket: the rows with and without an account,
// the blocked list and its lifts, the handle dialog, the legal links and the account's deletion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/audio/voice.h"
#include "scripts/menus/settings.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/kit_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using volkaro::test::FakeLink;
using volkaro::test::Wire;

// Walks depth first and takes a parent before its children, so results follow tree order, which
// the blocked-list test relies on to pair buttons with rows. Nodes queued for deletion are still
// collected; callers filter them out.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// The tree owns the nodes, so m, profile and acc are borrowed pointers that end with it. online is
// read when a link is made, so it has to be set before connect().
struct HesapTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  volkaro::test::KitWorld* m = nullptr;
  Profile* profile = nullptr;
  Account* acc = nullptr;
  std::vector<std::shared_ptr<Wire>> wires;
  fs::path dir;
  bool online = true;

  void SetUp() override {
    eng::AudioServer::get().reset(48000.0f);
    eng::AudioServer::get().add_bus_named("Efekt");
    dir = fs::temp_directory_path() / ("volkaro_hesap_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Set before the Profile exists, so what the tests load and save stays in a directory named
    // after this process.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    // The fixture shares each Wire with the link given to the account, which lets a test change
    // the connection's state later through wires.back().
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      wires.back()->state = online ? Account::Link::OPEN : Account::Link::CONNECTING;
      return std::make_unique<FakeLink>(wires.back());
    };
    tree = std::make_unique<eng::SceneTree>();
    m = tree->get_root()->add_child(std::make_unique<volkaro::test::KitWorld>());
    profile = m->add_child(std::make_unique<Profile>());
    m->profile = profile;
  }
  // The tree goes first, while the factory and the directory its nodes may use are still there.
  // The factory captures this fixture and must not outlive it. With the error code, a failed
  // removal doesn't throw.
  void TearDown() override {
    tree.reset();
    Account::link_factory = nullptr;
    eng::UserArgs::set_user_args({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Each call adds another Account and points acc at it, so sent() then counts from the new
  // account's own record.
  void connect() {
    acc = m->add_child(std::make_unique<Account>());
    acc->start("ws://127.0.0.1:1", profile->token);
    run(0.05);
  }
  // Hands the message straight to the account's handler, past the wire. No frame runs here, so a
  // test calls run() when the effect needs one.
  void feed(const json& d) { acc->handle_text(d.dump()); }
  void sign_in(const std::string& handle = "kedi_34") {
    feed({{"t", "ben"}, {"handle", handle}, {"hesap", true}, {"eposta_var", false}});
  }
  Settings* open_tab() {
    auto s = std::make_unique<Settings>();
    s->profile = profile;
    s->account = acc;
    s->voice = m->voice.get();
    s->baglam = "menu";
    // Tab 4 is the account tab; the fields are filled in before add_child so that the node enters
    // the tree complete.
    s->sekme = 4;
    Settings* raw = m->add_child(std::move(s));
    run(0.05);
    return raw;
  }
  // Steps the tree at 60 frames a second without sleeping. The count is rounded to the nearest
  // frame: 0.05 s gives 3.5, cut to 3 frames.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) tree->iteration(1.0 / 60.0);
  }
  // Replaced rows stay in the tree until they are freed, so labels queued for deletion are left
  // out.
  static std::vector<std::string> texts(eng::Node* n) {
    std::vector<std::string> out;
    std::vector<eng::Label*> labels;
    collect(n, labels);
    for (auto* l : labels)
      if (!l->is_queued_for_deletion()) out.push_back(l->get_text());
    return out;
  }
  static bool shows(eng::Node* n, const std::string& t) {
    for (const auto& s : texts(n))
      if (s == t) return true;
    return false;
  }
  // Matches on the text of the button's label, in tree order; a button without a label is skipped.
  static std::vector<eng::Button*> buttons(eng::Node* n, const std::string& text) {
    std::vector<eng::Button*> all, out;
    collect(n, all);
    for (auto* b : all)
      if (UI::label_of(b) && UI::label_of(b)->get_text() == text && !b->is_queued_for_deletion()) out.push_back(b);
    return out;
  }
  static eng::Button* button(eng::Node* n, const std::string& text) {
    auto all = buttons(n, text);
    return all.empty() ? nullptr : all.front();
  }
  // Filters the account's record in sending order. It is never emptied here, so tests compare
  // counts before and after a step.
  std::vector<json> sent(const std::string& t) const {
    std::vector<json> out;
    for (const auto& d : acc->sent)
      if (d.value("t", "") == t) out.push_back(d);
    return out;
  }
  // Every toast is on a layer of its own under the tree's root.
  bool toast_shows(const std::string& t) const { return shows(tree->get_root(), t); }
  template <class T>
  static T* named(eng::Node* n, const std::string& name) {
    std::vector<T*> all;
    collect(n, all);
    for (auto* c : all)
      if (c->get_name() == name && !c->is_queued_for_deletion()) return c;
    return nullptr;
  }
};

TEST_F(HesapTest, WithoutAnAccountTheTabOffersSignInTheListTheLegalRowsAndDeletion) {
  connect();
  feed({{"t", "ben"}, {"hesap", false}});
  Settings* s = open_tab();
  EXPECT_TRUE(shows(s, "Giriş yapılmadı"));
  EXPECT_TRUE(button(s, "GİRİŞ / KAYIT"));
  EXPECT_FALSE(shows(s, "Kullanıcı adı"));
  EXPECT_FALSE(button(s, "ÇIKIŞ YAP"));
  EXPECT_TRUE(shows(s, "ENGELLENENLER"));
  EXPECT_TRUE(shows(s, "Kimseyi engellemedin."));
  for (const char* t : {"Gizlilik politikası", "Kullanım koşulları", "Hesap silme sayfası", "Hesabı sil"})
    EXPECT_TRUE(shows(s, t)) << t;
  // One button for each of the three pages; the deletion row has none with this text.
  EXPECT_EQ(buttons(s, "AÇ").size(), 3u);
  EXPECT_EQ(sent("engeller").size(), 1u) << "asked for at every build";
  // Leaving the tab and coming back builds it again, which asks for the list a second time.
  s->_sec(0);
  s->_sec(4);
  EXPECT_EQ(sent("engeller").size(), 2u);
}

TEST_F(HesapTest, BlockedRowsListAccountsFirstAndLiftByHandleOrByTheGuestsNumber) {
  connect();
  sign_in();
  Settings* s = open_tab();
  // The guests cover an entry with name and number, one without a number and one without a name.
  // They are shown as "Misafir 12", "Adsız" and "?", and lifted with k 41, 0 and 7.
  feed({{"t", "engeller"},
        {"liste", {"zeyno", "ali.k"}},
        {"misafir", {{{"ad", "Misafir 12"}, {"k", 41}}, {{"ad", "Adsız"}}, {{"k", 7.0}}}}});
  run(0.05);
  std::vector<std::string> shown;
  std::vector<eng::Label*> labels;
  collect(named<eng::Node>(s, "engel_listesi"), labels);
  for (auto* l : labels)
    if (!l->is_queued_for_deletion() && l->get_name() == "ad") shown.push_back(l->get_text());
  EXPECT_EQ(shown, (std::vector<std::string>{"@zeyno", "@ali.k", "Misafir 12", "Adsız", "?"}));
  auto lifts = buttons(s, "KALDIR");
  ASSERT_EQ(lifts.size(), 5u);
  // JSON numbers compare by value, so a k of 7 matches whether it is sent as an integer or as 7.0.
  const json want[] = {{{"t", "engel_kaldir"}, {"handle", "zeyno"}},
                       {{"t", "engel_kaldir"}, {"handle", "ali.k"}},
                       {{"t", "engel_kaldir"}, {"k", 41}},
                       {{"t", "engel_kaldir"}, {"k", 0}},
                       {{"t", "engel_kaldir"}, {"k", 7}}};
  // The buttons were gathered before the loop, and a press only disables its own; the rows stay
  // until the server's next list. The count of i + 1 shows that one press sends one message.
  for (std::size_t i = 0; i < lifts.size(); ++i) {
    lifts[i]->pressed.emit();
    EXPECT_TRUE(lifts[i]->is_disabled());
    ASSERT_EQ(sent("engel_kaldir").size(), i + 1);
    EXPECT_EQ(sent("engel_kaldir").back(), want[i]);
  }
  // The server's next list replaces the rows.
  feed({{"t", "engeller"}, {"liste", json::array()}, {"misafir", json::array()}});
  run(0.05);
  EXPECT_TRUE(buttons(s, "KALDIR").empty());
  EXPECT_TRUE(shows(s, "Kimseyi engellemedin."));
}

TEST_F(HesapTest, HandleDialogCleansChecksAndClosesOnTheNewHandle) {
  connect();
  sign_in();
  Settings* s = open_tab();
  struct Case {
    std::string typed;
    std::string error;  // "" when it is sent or closes
    bool sends;
  } cases[] = {
      {"ab", Account::handle_error("ab"), false},
      {" @KEDI_34 ", "", false},  // the old handle: closes, sends nothing
      {"@Kedi_35 ", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    s->_ad_degistir_ac();
    auto* d = named<UI::Modal>(s, "ad_degistir_dlg");
    ASSERT_TRUE(d);
    auto* e = named<eng::LineEdit>(d, "yeni_ad");
    EXPECT_EQ(e->get_text(), "kedi_34");
    EXPECT_EQ(e->get_max_length(), 16);
    e->set_text(c.typed);
    const std::size_t before = sent("ad_degistir").size();
    button(d, "KAYDET")->pressed.emit();
    EXPECT_EQ(named<eng::Label>(d, "hata")->get_text(), c.error);
    EXPECT_EQ(sent("ad_degistir").size(), before + (c.sends ? 1 : 0));
    if (c.sends) {
      // "@Kedi_35 " goes out without the @ and the trailing space, in lower case.
      EXPECT_EQ(sent("ad_degistir").back()["handle"], "kedi_35");
      EXPECT_TRUE(button(d, "KAYDET")->is_disabled());
      // The server refuses: its text goes into the error line and the button comes back.
      feed({{"t", "hata"}, {"m", "Bu kullanıcı adı alınmış."}});
      EXPECT_EQ(named<eng::Label>(d, "hata")->get_text(), "Bu kullanıcı adı alınmış.");
      EXPECT_FALSE(button(d, "KAYDET")->is_disabled());
      // Acceptance comes as an ordinary "ben" message carrying the new handle; that is what closes
      // the dialog.
      sign_in("kedi_35");
      run(0.5);
      EXPECT_FALSE(named<UI::Modal>(s, "ad_degistir_dlg"));
      EXPECT_TRUE(toast_shows("Kullanıcı adın değişti"));
      EXPECT_TRUE(shows(s, "@kedi_35"));
    } else if (c.error.empty()) {
      run(0.5);
      EXPECT_FALSE(named<UI::Modal>(s, "ad_degistir_dlg")) << "an unchanged handle closes silently";
    } else {
      // A rejected entry leaves the dialog open, so it is closed by hand; otherwise the next
      // lookup by name could find this one.
      d->close();
      run(0.5);
    }
  }
  // Offline, nothing goes out and the line says why.
  wires.back()->state = Account::Link::CLOSED;
  // The flag is set by hand and no frame runs before the press, so the account can't react to the
  // closed link in between.
  acc->connected = false;
  s->_ad_degistir_ac();
  auto* d = named<UI::Modal>(s, "ad_degistir_dlg");
  named<eng::LineEdit>(d, "yeni_ad")->set_text("kedi_99");
  const std::size_t before = sent("ad_degistir").size();
  button(d, "KAYDET")->pressed.emit();
  EXPECT_EQ(named<eng::Label>(d, "hata")->get_text(), Settings::CEVRIMDISI);
  EXPECT_EQ(sent("ad_degistir").size(), before);
}

TEST_F(HesapTest, LegalLinksOpenTheSitesPageInTheInterfacesLanguage) {
  const std::string log = (dir / "opened.txt").string(), opener = (dir / "opener.sh").string();
  {
    std::ofstream o(opener);
    o << "#!/bin/sh\necho \"$1\" >> '" << log << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  eng::OS::singleton().set_url_opener(opener);
  connect();
  Dil::ayarla(*profile, "en");
  Settings* s = open_tab();
  auto* b = named<eng::Button>(s, "ac/kosullar");
  ASSERT_TRUE(b);
  b->pressed.emit();
  std::string opened;
  // The opener's output may come late, so this polls in real time, at most 300 times 10 ms, or 3
  // s. A missing or empty log leaves the string empty and the loop goes on.
  for (int i = 0; i < 300 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::getline(in, opened);
  }
  EXPECT_EQ(opened, "https://volkaro.quorvex.com/kosullar#en");
  Dil::ayarla(*profile, "tr");
  EXPECT_EQ(Settings::yasal_adres("/gizlilik"), "https://volkaro.quorvex.com/gizlilik");
  // The opener is set on a singleton and the script is deleted in TearDown, so a later test would
  // be left with a path that no longer exists.
  eng::OS::singleton().set_url_opener("xdg-open");
}

TEST_F(HesapTest, DeletionWipesTheDeviceOnlyWhenTheServerConfirms) {
  enum Answer { DELETED_AFTER_1S, ERROR, SILENCE, OFFLINE };
  // All four rounds share one profile, so its fields are filled again each time and the token is
  // read anew: the first round replaces it.
  for (Answer answer : {DELETED_AFTER_1S, ERROR, SILENCE, OFFLINE}) {
    SCOPED_TRACE(static_cast<int>(answer));
    profile->hesap_adi = "kedi_34";
    profile->owned = {"sapka_1"};
    profile->last_daily = "2026-12-31";
    profile->settings["giris_soruldu"] = true;
    profile->gems = 120;
    profile->save();
    const std::string token = profile->token;
    online = answer != OFFLINE;
    connect();
    sign_in();
    Settings* s = open_tab();
    s->_confirm_delete();
    auto* d = named<UI::Modal>(s, "hesap_sil_dlg");
    ASSERT_TRUE(d);
    eng::Button* sil = named<eng::Button>(d, "sil_evet");
    sil->pressed.emit();
    if (answer == OFFLINE) {
      EXPECT_TRUE(toast_shows(Settings::CEVRIMDISI));
      EXPECT_FALSE(sil->is_disabled());
      EXPECT_TRUE(sent("hesap_sil").empty());
    } else {
      ASSERT_EQ(sent("hesap_sil").size(), 1u);
      EXPECT_TRUE(sil->is_disabled());
      EXPECT_TRUE(button(d, "VAZGEÇ")->is_disabled());
      EXPECT_EQ(UI::label_of(sil)->get_text(), "SİLİNİYOR…");
      EXPECT_FALSE(d->perde_kapatir);
      run(1.0);
      if (answer == DELETED_AFTER_1S) feed({{"t", "hesap_silindi"}});
      if (answer == ERROR) feed({{"t", "hata"}, {"m", "Bir hata oldu."}});
      run(0.05);
      if (answer == DELETED_AFTER_1S) {
        EXPECT_TRUE(s->silindi());
        EXPECT_TRUE(toast_shows("Hesabın silindi"));
      }
      if (answer == ERROR) {
        EXPECT_TRUE(toast_shows("Bir hata oldu."));
      }
      // 1.0 + 0.05 + 3.0 s makes 4.05 s since the press, just over the wait.
      run(3.0);  // past the 4 s wait
      // The error ends the wait: no second toast follows it.
      EXPECT_EQ(toast_shows("Cevap yok. Tekrar dene."), answer == SILENCE);
    }
    if (answer == DELETED_AFTER_1S) {
      EXPECT_NE(profile->token, token);
      EXPECT_EQ(profile->token.size(), 32u);
      EXPECT_EQ(profile->hesap_adi, "");
      EXPECT_TRUE(profile->owned.empty());
      EXPECT_EQ(profile->last_daily, "");
      EXPECT_FALSE(profile->settings["giris_soruldu"].get<bool>());
      EXPECT_EQ(profile->gems, 120) << "everything else stays";
      // A second Profile loads from the user directory, so an equal token proves that the new one
      // reached the disk.
      Profile reread;
      reread.load_profile();
      EXPECT_EQ(reread.token, profile->token) << "saved";
    } else {
      EXPECT_FALSE(s->silindi());
      EXPECT_EQ(profile->token, token);
      EXPECT_EQ(profile->hesap_adi, "kedi_34");
      EXPECT_EQ(profile->owned.size(), 1u);
      if (answer != OFFLINE) {
        EXPECT_FALSE(sil->is_disabled()) << "the dialog can be used again";
        EXPECT_EQ(UI::label_of(sil)->get_text(), "SİL");
        EXPECT_TRUE(d->perde_kapatir);
      }
    }
    // The screen may already have queued itself for deletion.
    if (!s->is_queued_for_deletion()) s->queue_free();
    acc->queue_free();
    // Gives old nodes and toasts time to go; toast_shows searches from the root and would also
    // find one left from an earlier round.
    run(3.0);
  }
}

}  // namespace
