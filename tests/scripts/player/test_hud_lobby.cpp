// The lobby panel: who may start and who holds the start up, the ready count, the strip's order
// and which cards animate, the public countdown, the own microphone mark and the room code copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/display.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/gui_event.h"
#include "engine/ui/label.h"
#include "scripts/player/hud.h"
#include "tests/scripts/hud_fixture.h"

namespace {

using eng::Vec2;
using nlohmann::json;
using volkaro::test::HudTest;

// Keys in extra are merged last, so one that repeats id, name or cell replaces the base value.
json entry(int id, const std::string& name, int cell, json extra = json::object()) {
  json e = {{"id", id}, {"name", name}, {"cell", cell}};
  e.update(extra);
  return e;
}

// Each test starts with a shown HUD that has run one frame. The lobby panel does not exist yet at
// that point, which the copy test checks before it calls show_lobby.
struct Lobby : HudTest {
  void SetUp() override {
    HudTest::SetUp();
    build();
    hud->show();
    frames(1);
  }
  // Returns the cards in child order, so index 0 is the player's own card. Buttons queued for
  // deletion stay children until they are freed, and counting them would shift the indexes. Call
  // it again after each change to the lobby rather than keeping the pointers.
  std::vector<eng::Button*> cards() {
    std::vector<eng::Button*> out;
    for (eng::Node* c : hud->_lobby_strip->get_children())
      if (auto* b = dynamic_cast<eng::Button*>(c); b && !b->is_queued_for_deletion()) out.push_back(b);
    return out;
  }
  std::string ready_text() { return UI::label_of(hud->_lobby_hazir.get())->get_text(); }
};

// The host's own entry never carries "r", yet it does not hold the start up, and neither do bots.
// In the match-end row id 2 has "r" but also "ms", so it blocks, while id 3 with "r" alone does
// not. With two blockers the names are joined by a comma.
TEST_F(Lobby, TheHostStartsOnceEveryOtherHumanIsReadyAndOffTheMatchEnd) {
  struct Case {
    const char* name;
    json players;
    bool host;
    bool start_shown, start_disabled;
    const char* blocked;  // "" when nobody holds the start up
    const char* ready_kind;
  } cases[] = {
      {"alone", json::array({entry(1, "Ali", 0, {{"host", true}})}), true, true, false, "", "ikincil"},
      {"with bots only",
       json::array({entry(1, "Ali", 0, {{"host", true}}), entry(2, "Bot 1", 1, {{"bot", true}}),
                    entry(3, "Bot 2", 2, {{"bot", true}})}),
       true, true, false, "", "ikincil"},
      {"another still on the match end",
       json::array({entry(1, "Ali", 0, {{"host", true}}), entry(2, "Can", 1, {{"r", true}, {"ms", true}}),
                    entry(3, "Ece", 2, {{"r", true}})}),
       true, true, true, "Can", "ikincil"},
      {"two not ready",
       json::array({entry(1, "Ali", 0, {{"host", true}}), entry(2, "Can", 1), entry(3, "Ece", 2)}), true, true,
       true, "Can, Ece", "ikincil"},
      {"not the host", json::array({entry(1, "Ali", 0), entry(2, "Can", 1, {{"host", true}})}), false, false, true,
       "", "ana"},
  };
  // The rows share one HUD, so each update also has to undo what the previous row left on the
  // buttons.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hud->update_lobby("KM4P", c.players, 1, c.host);
    hud->show_lobby(true);
    frames(1);
    eng::Button* start = hud->_lobby_baslat.get();
    EXPECT_EQ(start->is_visible(), c.start_shown);
    if (c.start_shown) {
      EXPECT_EQ(start->is_disabled(), c.start_disabled);
    }
    EXPECT_EQ(hud->_lobby_hazir->get_extra("kind"), c.ready_kind);
    if (!c.host) continue;
    int started = 0;
    // The handler holds a reference to a local of this iteration. It is disconnected after the
    // click, or the next row's click would write to a variable that is gone.
    auto id = hud->lobby_start.connect([&] { ++started; });
    const std::size_t before = hud->toasts.size();
    eng::flush_layout();
    // A press and a release go through the button's input handling. Emitting pressed directly
    // would bypass the disabled state that the blocked rows test.
    start->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
    start->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
    hud->lobby_start.disconnect(id);
    if (std::string(c.blocked).empty()) {
      EXPECT_EQ(started, 1);
      EXPECT_EQ(hud->toasts.size(), before);
    } else {
      EXPECT_EQ(started, 0) << "a disabled start never emits";
      // Press and release together may add just one toast. The assertion also guards the back()
      // calls below, which need a non-empty list.
      ASSERT_EQ(hud->toasts.size(), before + 1);
      EXPECT_EQ(hud->toasts.back().text, std::string("Herkes hazır değil: ") + c.blocked);
      EXPECT_EQ(hud->toasts.back().kind, "hata");
    }
  }
}

TEST_F(Lobby, ReadyCountOrderAndOnlyNewCardsAnimate) {
  const json five = json::array({entry(4, "Deniz", 5, {{"r", true}}), entry(2, "Can", 3),
                                 entry(9, "Bot", 1, {{"bot", true}, {"r", true}}),
                                 entry(1, "Ali", 6, {{"host", true}}), entry(7, "Ece", 0, {{"r", true}, {"ms", true}})});
  hud->update_lobby("KM4P", five, 1, true);
  // Ids 4, 9 and 7 carry "r" and ids 2 and 1 do not, which gives 3 of 5.
  EXPECT_EQ(hud->_lobby_ready_line->get_text(), "3/5 HAZIR") << "bots and match-end players count";
  // Id 1 leads in spite of its cell 6. The others follow by cells 0, 1, 3 and 5, although the list
  // arrives in another order.
  EXPECT_EQ(hud->_lobby_ids, (std::vector<int>{1, 7, 9, 2, 4})) << "own card first, then by cell";
  EXPECT_EQ(hud->_lobby_code->get_text(), "KM4P");
  for (eng::Button* b : cards()) EXPECT_FLOAT_EQ(b->get_scale().x, 1.0f) << "the first fill does not animate";
  // The match-end player keeps the marks of ready and shows the match end and "not ready".
  eng::Button* ece = cards()[1];
  EXPECT_TRUE(ece->find_child("MacSonu") && ece->find_child("Onay"));
  EXPECT_EQ(dynamic_cast<eng::Label*>(ece->find_child("HazirRozet")->find_child("Yazi"))->get_text(), "HAZIR DEĞİL");

  json six = five;
  six.push_back(entry(5, "Fuat", 2));
  hud->update_lobby("KM4P", six, 1, true);
  for (eng::Button* b : cards()) {
    SCOPED_TRACE(b->get_name());
    // No frame runs between the update and this check, so 0.7 is the new card's scale before its
    // animation has moved.
    EXPECT_FLOAT_EQ(b->get_scale().x, b->get_name() == "Kart_5" ? 0.7f : 1.0f);
  }

  // The own ready state follows the server, and the button shows it.
  six[3]["r"] = true;
  // Index 3 is the entry with id 1, the same id that is passed as the player's own.
  hud->update_lobby("KM4P", six, 1, true);
  EXPECT_EQ(ready_text(), "HAZIRSIN");
  EXPECT_EQ(hud->_lobby_hazir->get_extra("kind"), "yesil");
  // Starts as true so that only an emitted false can satisfy the check below. The label then
  // changes back without another update_lobby.
  bool said = true;
  hud->lobby_ready.connect([&](bool on) { said = on; });
  hud->_lobby_hazir->pressed.emit();
  EXPECT_FALSE(said);
  EXPECT_EQ(ready_text(), "HAZIRIM");
}

// A lower number keeps the total: 25 then 24 fills the bar to 24/25 = 0.96. A higher one replaces
// it: 25 then 30 gives a total of 30 and a full bar. Neither -1 nor 0 touches the total of 30.
TEST_F(Lobby, PublicCountdownKeepsItsLengthUnlessAFreshOneStarts) {
  struct Case {
    const char* name;
    std::vector<int> given;
    double total;
    bool waiting;
    const char* number;
    float bar;
  } cases[] = {
      {"25 then 24", {25, 24}, 25, false, "24", 24.0f / 25},
      {"25 then 30", {25, 30}, 30, false, "30", 1.0f},
      {"wait for everyone", {-1}, 30, true, "0", 0.0f},
      {"zero", {0}, 30, false, "0", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both fields are reset for each row, or the second would begin with the 24 seconds left by
    // the first.
    hud->_public_left = -1;
    hud->_public_total = 30;
    for (int s : c.given) hud->set_public_countdown(s);
    EXPECT_DOUBLE_EQ(hud->_public_total, c.total);
    EXPECT_TRUE(hud->_lobby_sayac->is_visible());
    EXPECT_EQ(hud->_lobby_bekle->is_visible(), c.waiting);
    EXPECT_EQ(hud->_lobby_sayi_satir->is_visible(), !c.waiting);
    EXPECT_EQ(hud->_lobby_sayi->get_text(), c.number);
    // In the waiting row the bar is not compared, so the table's 0 there has no effect.
    if (!c.waiting) {
      EXPECT_NEAR(hud->_lobby_cubuk->value(), c.bar, 1e-4);
    }
  }
  // It runs down while the panel shows.
  hud->_public_left = -1;
  hud->set_public_countdown(10);
  hud->show_lobby(true);
  // 90 frames of 1/60 s take 1.5 s off the 10, leaving 8.5, which the label shows as 9. The bar at
  // 0.85 also proves that the total became 10, as the 30 left by the table would give about 0.28.
  frames(90, 1.0 / 60.0);
  EXPECT_EQ(hud->_lobby_sayi->get_text(), "9");
  EXPECT_NEAR(hud->_lobby_cubuk->value(), 8.5f / 10, 0.02);
}

// The other player's mark comes from "mk" in the list. The own one changes through mik_kapat with
// no new list in between, so the cards are fetched again for each check.
TEST_F(Lobby, OwnMicrophoneMarkFollowsTheSwitchAtOnce) {
  hud->update_lobby("KM4P", json::array({entry(1, "Ali", 0), entry(2, "Can", 1, {{"mk", true}})}), 1, false);
  hud->show_lobby(true);
  EXPECT_FALSE(cards()[0]->find_child("MikIsaret"));
  EXPECT_TRUE(cards()[1]->find_child("MikIsaret")) << "another player's mic-off mark";
  hud->mik_kapat(true);
  EXPECT_TRUE(cards()[0]->find_child("MikIsaret"));
  hud->mik_kapat(false);
  EXPECT_FALSE(cards()[0]->find_child("MikIsaret"));
}

TEST_F(Lobby, CopyPutsExactlyTheCodeOnTheClipboard) {
  EXPECT_FALSE(hud->lobby_panel);
  hud->show_lobby(true);
  EXPECT_EQ(hud->_lobby_code->get_text(), "----") << "before the first update";
  hud->update_lobby("ZX81", json::array({entry(1, "Ali", 0)}), 1, true);
  // Known old content makes sure that a code left on the clipboard earlier cannot pass the test.
  eng::Display::singleton().clipboard_set("eski");
  auto* copy = dynamic_cast<eng::Button*>(hud->lobby_panel->find_child("LobiKopyala"));
  ASSERT_TRUE(copy);
  copy->pressed.emit();
  EXPECT_EQ(eng::Display::singleton().clipboard_get(), "ZX81");
  EXPECT_EQ(hud->toasts.back().text, "Oda kodu kopyalandı: ZX81");
  EXPECT_EQ(hud->toasts.back().kind, "basari");
}

}  // namespace

TEST_F(Lobby, ReadinessPlatesFitInsideTheCardInBothLanguages) {
  // Without a loaded translation the "en" pass would measure the same texts as the "tr" pass.
  ASSERT_GE(eng::TranslationServer::get().load_folder(volkaro::test::source_dir() + "/assets/ceviri"), 1);
  for (const char* lang : {"tr", "en"}) {
    eng::TranslationServer::get().set_locale(lang);
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(lang) + (on ? " ready" : " not ready"));
      auto plate = Hud::hazir_rozet(on);
      auto* l = dynamic_cast<eng::Label*>(plate->find_child("Yazi"));
      ASSERT_TRUE(l && l->get_font());
      // Measures the displayed text, since its width depends on the language. The text has its own
      // limit, and the whole plate is then held to the card's inner width.
      const float text_w = l->get_font()->get_string_size(l->get_displayed_text(), l->get_font_size()).x;
      EXPECT_LE(text_w, Hud::ROZET_YAZI_W) << l->get_displayed_text() << " at " << l->get_font_size();
      EXPECT_LE(plate->get_combined_minimum_size().x, Hud::KART_ICI_W);
    }
  }
  // The translation server is shared by the whole process, so the locale would otherwise carry
  // over into later tests.
  eng::TranslationServer::get().set_locale("tr");
}
