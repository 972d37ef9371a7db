// The inventory: which items a tab lists and in what order, the collection counter and the empty
// state of a new player, wearing and taking off (saved at once), where the preview turns after a
// change, and emotes that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "engine/core/math_constants.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/core/node3d.h"
#include "scripts/core/profile.h"
#include "scripts/store/envanter.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

struct Inventory : volkaro::test::UiFixture {
  Profile* profile = nullptr;
  Envanter* inv = nullptr;
  std::vector<bool> closed;
  int store_asks = 0;

  void SetUp() override {
    UiFixture::SetUp();
    profile = tree.get_root()->add_child(std::make_unique<Profile>());
    profile->look = Catalog::DEFAULT_LOOK;
  }
  void open(std::vector<std::string> owned = {}) {
    profile->owned = std::move(owned);
    auto e = std::make_unique<Envanter>();
    e->profile = profile;
    inv = tree.get_root()->add_child(std::move(e));
    inv->closed.connect([this](bool c) { closed.push_back(c); });
    inv->open_store.connect([this] { ++store_asks; });
    frames(2);
  }
  std::vector<std::string> ids(const std::string& tab) const {
    std::vector<std::string> v;
    for (const Envanter::Item& it : inv->_owned(tab)) v.push_back(it.cat + ":" + it.id);
    return v;
  }
  Envanter::Item item(const std::string& cat, const std::string& id) const {
    return {cat, id, Catalog::item_name(cat, id), Catalog::price(cat, id)};
  }
  // Every label text under `n`.
  static bool has_text(eng::Node* n, const std::string& text) {
    if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == text) return true;
    for (eng::Node* c : n->get_children())
      if (has_text(c, text)) return true;
    return false;
  }
};

TEST_F(Inventory, OwnedOrderAndTabCounts) {
  open({"sapka:bere", "dovme:kaplan", "dovme:kalp", "sac:rasta", "sac:kut"});
  struct Case {
    const char* tab;
    std::vector<std::string> first;  // the list starts so
    int count;
  };
  const Case cases[] = {
      // Only priced items, dearest first, across categories.
      {"tumu", {"dovme:kaplan", "sac:rasta", "sac:kut", "dovme:kalp", "sapka:bere"}, 5},
      // The free "yok" comes first and counts.
      {"sapka", {"sapka:yok", "sapka:bere"}, 2},
      {"dovme", {"dovme:yok", "dovme:kaplan", "dovme:kalp"}, 3},
      // No "yok" among hair styles: the priced ones lead, the free ones follow.
      {"sac", {"sac:rasta", "sac:kut"}, -1},  // and every free style
  };
  int free_hair = 0;
  for (const auto& it : Catalog::category("sac")->items) free_hair += it.price == 0 ? 1 : 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    const auto got = ids(c.tab);
    ASSERT_GE(got.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first);
    const int want = c.count < 0 ? 2 + free_hair : c.count;
    EXPECT_EQ(static_cast<int>(got.size()), want);
    EXPECT_EQ(inv->_counts[c.tab], want);
  }
  EXPECT_EQ(inv->_have, 5);
}

TEST_F(Inventory, NewPlayerSeesAnEmptyCollection) {
  open();
  EXPECT_EQ(inv->_counts["tumu"], 0);
  EXPECT_EQ(inv->_have, 0);
  EXPECT_EQ(inv->_total, 140);
  auto* bar = dynamic_cast<UI::Cubuk*>(inv->_collection_bar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), "0 / 140");
  EXPECT_FLOAT_EQ(bar->value(), 0.0f);
  EXPECT_TRUE(inv->_cards.empty());
  ASSERT_NE(inv->_empty_btn, nullptr);
  EXPECT_TRUE(has_text(inv, "BURASI BOŞ"));
  // "KASA AÇ" leads to the store, after the close.
  inv->_empty_btn->pressed.emit();
  EXPECT_EQ(closed, std::vector<bool>{false});
  EXPECT_EQ(store_asks, 1);
  // Every other tab lists its free items, "yok" first where there is one.
  for (const std::string& tab : Envanter::ITEM_CATS) {
    const auto list = inv->_owned(tab);
    ASSERT_FALSE(list.empty()) << tab;
    for (const auto& it : list) EXPECT_EQ(it.price, 0) << tab << ":" << it.id;
    if (Catalog::has(tab, "yok")) {
      EXPECT_EQ(list.front().id, "yok") << tab;
    }
  }
}

TEST_F(Inventory, TappingTheWornItemTakesItOffOnlyWhereAFreeNoneExists) {
  struct Case {
    const char* cat;
    const char* worn;
    const char* tapped;
    const char* after;
    bool taken_off;
  };
  const Case cases[] = {
      {"sapka", "bere", "bere", "yok", true},     // off: the hat becomes "yok"
      {"sapka", "yok", "bere", "bere", false},    // on
      {"sapka", "yok", "yok", "yok", false},      // "yok" itself never toggles
      {"sac", "kut", "kut", "kut", false},        // no "yok" hair: the same hair is saved again
      {"dovme", "kalp", "kalp", "yok", true},
      {"kiyafet", "turuncu", "turuncu", "turuncu", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cat) + ":" + c.tapped);
    closed.clear();
    profile->look = Catalog::DEFAULT_LOOK;
    profile->look[c.cat] = c.worn;
    open({"sapka:bere", "sac:kut", "dovme:kalp"});
    inv->_select_tab(c.cat);
    inv->_equip(item(c.cat, c.tapped), nullptr);
    EXPECT_EQ(inv->_look[c.cat], c.after);
    // Saved at once: the profile holds it, and so does its file.
    EXPECT_EQ(profile->look[c.cat], c.after);
    Profile reread;
    reread.load_profile();
    EXPECT_EQ(reread.look.value(c.cat, std::string()), c.after);
    const std::string sub = inv->_info_sub->get_text();
    const std::string off = "  ·  çıkarıldı";
    EXPECT_EQ(sub.size() >= off.size() && sub.compare(sub.size() - off.size(), off.size(), off) == 0, c.taken_off)
        << sub;
    // The worn card is framed; a worn "yok" has no pill.
    for (const auto& card : inv->_cards) {
      const bool worn = card.id == c.after;
      EXPECT_EQ(UI::part(card.button, "sel") && static_cast<eng::Control*>(UI::part(card.button, "sel"))->is_visible(),
                worn)
          << card.id;
      auto* pill = static_cast<eng::Control*>(UI::part(card.button, "pill"));
      ASSERT_NE(pill, nullptr);
      EXPECT_EQ(pill->is_visible(), worn && card.id != "yok") << card.id;
    }
    inv->_close();
    EXPECT_EQ(closed, std::vector<bool>{true});
    frames(30);
  }
}

TEST_F(Inventory, ThePreviewTurnsByKindAndTattooPlace) {
  const float two_pi = 2.0f * eng::PI<float>;
  struct Case {
    const char* cat;
    const char* worn;
    const char* tapped;
    float goal;  // NAN: the yaw before plus a full turn
  };
  const Case cases[] = {
      {"kiyafet", "turuncu", "gri", NAN},
      {"dovme", "yok", "kalp", 0.9f},      // on the hand
      {"dovme", "yok", "gul", 1.15f},      // on the side of the head
      {"dovme", "yok", "gozyasi", 0.2f},   // on the face
      {"dovme", "kalp", "kalp", 0.35f},    // taken off
      {"sapka", "yok", "bere", 0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cat) + ":" + c.tapped);
    profile->look = Catalog::DEFAULT_LOOK;
    profile->look[c.cat] = c.worn;
    open({"sapka:bere", "dovme:kalp", "dovme:gul", "dovme:gozyasi"});
    const float before = inv->yaw();
    inv->_equip(item(c.cat, c.tapped), nullptr);
    const float goal = std::isnan(c.goal) ? before + two_pi : c.goal;
    EXPECT_NEAR(inv->_turn_goal, goal, 1e-4f);
    EXPECT_FLOAT_EQ(inv->_idle_t, 0.0f);
    frames(70);  // the turn is done within 0.8 s
    EXPECT_NEAR(std::remainder(inv->yaw() - goal, two_pi), 0.0f, 1e-3f);
    // The camera glides to the head for head categories.
    const bool head = std::string(c.cat) == "dovme" || std::string(c.cat) == "sapka";
    EXPECT_FLOAT_EQ(inv->_cam_pos.z, head ? -1.75f : -3.6f);
    inv->_close();
    frames(30);
  }
}

TEST_F(Inventory, AnEmotePlaysAndChangesNothing) {
  open();
  const json look = profile->look;
  inv->_select_tab("hareket");
  ASSERT_FALSE(inv->_cards.empty());
  const std::string id = inv->_cards.front().id;
  // Every emote card keeps its pill, none is framed.
  for (const auto& card : inv->_cards) EXPECT_TRUE(static_cast<eng::Control*>(UI::part(card.button, "pill"))->is_visible());
  inv->_turntable->set_rotation(eng::Vec3(0, 2.5f, 0));
  inv->_equip(item("hareket", id), nullptr);
  const std::string sub = inv->_info_sub->get_text();
  EXPECT_NE(sub.find("Hareket"), std::string::npos) << sub;
  frames(40);
  EXPECT_NEAR(inv->yaw(), 0.0f, 1e-3f);  // the short way to 0
  EXPECT_FALSE(inv->_changed);
  EXPECT_EQ(profile->look, look);
  inv->_close();
  inv->_close();  // a second close is ignored
  EXPECT_EQ(closed, std::vector<bool>{false});
}

TEST_F(Inventory, AfterAChangeTheStoreButtonClosesFirst) {
  open({"sapka:bere"});
  std::vector<std::string> order;
  inv->closed.connect([&](bool c) { order.push_back(c ? "closed(true)" : "closed(false)"); });
  inv->open_store.connect([&] { order.push_back("open_store"); });
  inv->_equip(item("sapka", "bere"), nullptr);
  inv->_store_btn->pressed.emit();
  EXPECT_EQ(order, (std::vector<std::string>{"closed(true)", "open_store"}));
  // Selecting "tumu" after a head tab keeps the camera on the head.
  frames(30);
  open({"sapka:bere"});
  inv->_select_tab("sac");
  inv->_select_tab("tumu");
  EXPECT_FLOAT_EQ(inv->_cam_pos.z, -1.75f);
}

}  // namespace
