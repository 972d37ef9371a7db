// The main menu: the play gate, the busy time-out, the code dialog, the rarity pill, the XP text
// and the presence reports.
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
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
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

template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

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

struct MenuTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  GateMain* m = nullptr;
  Menu* menu = nullptr;
  Net* net = nullptr;
  Account* acc = nullptr;
  Profile* prof = nullptr;
  fs::path dir;

  void SetUp() override {
    dir = volkaro::test::make_temp_dir("menu");
    fs::create_directories(dir);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    tree = std::make_unique<eng::SceneTree>();
    m = tree->get_root()->add_child(std::make_unique<GateMain>());
    net = m->add_child(std::make_unique<Net>());
    net->server_url = "ws://127.0.0.1:9";
    acc = m->add_child(std::make_unique<Account>());
    prof = m->add_child(std::make_unique<Profile>());
    auto mn = std::make_unique<Menu>();
    mn->net = net;
    mn->account = acc;
    mn->profile = prof;
    menu = m->add_child(std::move(mn));
    tree->iteration(0.01);
  }
  void TearDown() override {
    tree.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void run(double s) {
    for (int i = 0; i < static_cast<int>(s * 10); ++i) tree->iteration(0.1);
  }
  void consent(bool on) { prof->settings["kurallar"] = on; }
  static eng::Button* button(eng::Node* root, const std::string& text) {
    std::vector<eng::Button*> bs;
    collect(root, bs);
    for (auto* b : bs)
      if (auto* l = UI::label_of(b); l && l->get_text() == text) return b;
    return nullptr;
  }
  eng::LineEdit* kod_field() const {
    std::vector<eng::LineEdit*> es;
    collect(menu->kod_modal(), es);
    return es.empty() ? nullptr : es[0];
  }
};

TEST_F(MenuTest, LayerAndTheGate) {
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
  acc->has_account = true;
  consent(true);
  menu->_on_join("abcd");
  EXPECT_EQ(menu->son_kod(), "ABCD");
  EXPECT_EQ(menu->durum_metni(), "Bağlanılıyor…");
  run(19.5);
  EXPECT_GT(menu->mesgul(), 0);
  run(0.7);
  EXPECT_EQ(menu->durum_metni(), "Cevap yok. Tekrar dene.");
  EXPECT_TRUE(menu->durum_hata());
  EXPECT_FALSE(menu->play_button()->is_disabled());
  // A failed code join re-opens the code dialog with the text and the code.
  menu->show_error("Oda yok ya da dolu.");
  ASSERT_NE(menu->kod_modal(), nullptr);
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
  for (auto* l : ls) error |= l->get_text() == "Oda kodu 4 harf olmalı." && l->is_visible();
  EXPECT_TRUE(error);
  eng::LineEdit* f = kod_field();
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
  for (const auto& c : cases) EXPECT_EQ(Menu::_kademe(c.price), c.tier) << c.price;

  // The pill follows the look's priciest item; a look of free items shows none.
  const char* NAMES[] = {"", "NADİR", "EPİK", "EFSANE"};
  auto pill = [this]() -> std::string {
    auto* p = dynamic_cast<eng::Control*>(menu->find_child("nadirlik", true));
    if (!p || !p->is_visible()) return "";
    auto* l = UI::label_of(p);
    return l ? l->get_text() : "";
  };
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
  net->room_code = "ABCD";
  net->in_game = false;
  net->welcomed.emit();
  EXPECT_EQ(acc->room, "ABCD");
  EXPECT_FALSE(acc->room_game);
  net->started.emit();
  EXPECT_TRUE(acc->room_game);
  net->game_over.emit(Json::object());
  EXPECT_FALSE(acc->room_game);
  menu->hide();
  net->connected = false;
  net->failed.emit("x");
  EXPECT_EQ(acc->room, "");
}

}  // namespace
