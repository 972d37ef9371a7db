// The lobby's room button: hidden until the room's settings are known, the default name from the
// human host, the host-only settings icon and presses, and the player limit it reports.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "scripts/menus/odalar.h"
#include "tests/scripts/hud_fixture.h"

namespace {

using nlohmann::json;
using volkaro::test::HudTest;

struct LobiOda : HudTest {
  eng::Button* b = nullptr;
  void SetUp() override {
    HudTest::SetUp();
    build();
    hud->show_lobby(true);
    frames(1);
    b = hud->_lobby_oda.get();
    ASSERT_NE(b, nullptr);
  }
  std::string text(const char* part) const {
    auto* l = dynamic_cast<eng::Label*>(b->get_meta_node(part));
    return l ? l->get_text() : "";
  }
  bool shown(const char* part) const {
    auto* c = dynamic_cast<eng::Control*>(b->get_meta_node(part));
    return c && c->is_visible();
  }
};

TEST_F(LobiOda, FollowsTheServersSettingsAndOnlyTheHostMayPress) {
  const json players = json::array({{{"name", "Robot"}, {"host", true}, {"bot", true}}, {{"name", "Ece"}}});
  Odalar::lobi_bilgi_guncelle(b, players, true);
  EXPECT_FALSE(b->is_visible());
  EXPECT_EQ(Odalar::sinir(hud), Odalar::KISI_MAX);

  net->oda_ayar = {{"gor", "arkadas"}, {"max", 6}, {"ad", ""}, {"botla", true}};
  net->room_settings_changed.emit();
  EXPECT_TRUE(b->is_visible());
  EXPECT_EQ(text("ad"), "Oda");  // no human host: the default name of an empty name
  EXPECT_EQ(text("durum"), "ARKADAŞLARIM · 2/6");
  EXPECT_TRUE(shown("bot"));
  EXPECT_EQ(Odalar::sinir(hud), 6);

  // A guest sees it without the settings icon and its presses pass through.
  Odalar::lobi_bilgi_guncelle(b, json::array({{{"name", "Kaptan"}, {"host", true}}, {{"name", "Ece"}}}), false);
  EXPECT_EQ(text("ad"), "Kaptan'ın odası");
  EXPECT_FALSE(shown("ayar"));
  EXPECT_EQ(b->get_mouse_filter(), eng::MouseFilter::IGNORE);
  net->is_host = false;
  b->pressed.emit();
  EXPECT_EQ(hud->find_child("OdaAyari", true), nullptr);

  // The host opens the dialog in edit mode; its result goes out as "oda_ayar" with the name as "ad".
  net->is_host = true;
  net->oda_ayar["ad"] = "Avlu";
  Odalar::lobi_bilgi_guncelle(b, b->get_extra("oyuncular"), true);
  EXPECT_EQ(text("ad"), "Avlu");
  EXPECT_TRUE(shown("ayar"));
  b->pressed.emit();
  EXPECT_NE(hud->find_child("OdaAyari", true), nullptr);
}

}  // namespace
