// The HUD's face of the telephone: contact cards, the call strip read from the root scene's fixed
// texts, the ringing text, the drop-in and fade, the subtitle panel, hang-up and the report path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/control.h"
#include "engine/ui/gui_event.h"
#include "engine/ui/label.h"
#include "scripts/ui/dil.h"
#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "tests/scripts/hud_fixture.h"

namespace {

using eng::Vec2;
using nlohmann::json;
using volkaro::test::HudTest;

// Drives a built, visible HUD through the calls and label texts the game uses, steps some frames,
// then compares the strip's state fields with the widgets on screen. The Phone fixture supplies
// the steps: show_call, set_call_bar, show_busy or the ring label sets a state, frames() lets the
// HUD act on it, and small readers return what the strip shows. Table tests call reset() before a
// row where the previous state would otherwise decide the result. Players and the own id are
// written straight into the shared net object, and outgoing messages are read back from hud->sent.
void click(eng::Button* b) {
  // A fatal assertion in a void helper returns from the helper only, so a null button is recorded
  // as a failure while the calling test runs on.
  ASSERT_TRUE(b);
  // A card or dialog may have been created a moment ago, so its layout is settled before the point
  // (5, 5) is delivered to it.
  eng::flush_layout();
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
}

struct Phone : HudTest {
  void SetUp() override {
    HudTest::SetUp();
    build();
    hud->show();
    frames(1);
  }
  // Cards queued for deletion are still children until they are freed, so they are skipped.
  // Otherwise a second show_contacts would seem to hold the cards of both lists.
  std::vector<Hud::Kisi*> cards() {
    std::vector<Hud::Kisi*> out;
    for (eng::Node* c : hud->contact_list->get_children())
      if (auto* k = dynamic_cast<Hud::Kisi*>(c); k && !k->is_queued_for_deletion()) out.push_back(k);
    return out;
  }
  // Returns null for an id with no live card. The tests use the result unchecked, so they must ask
  // for ids in the list last shown.
  Hud::Kisi* card(int id) {
    for (Hud::Kisi* k : cards())
      if (k->id == id) return k;
    return nullptr;
  }
  // Only the fixed prefix goes through the translation; the name is appended as it stands. The
  // frame at the end gives the HUD a step in which to notice the changed label.
  void ring(const std::string& who, bool on) {
    hud->ring_label->set_text(Dil::t("Telefon çalıyor: ") + who);
    hud->ring_label->set_visible(on);
    frames(1);
  }
  // Back to no call, the strip hidden after its fade.
  void reset() {
    // The ring label has to go as well: left visible, it would bring the ringing state back as
    // soon as no call shows.
    hud->ring_label->hide();
    hud->hide_call();
    // Twenty frames outlast the strip's fade, which the hide test below finds finished after
    // fifteen.
    frames(20);
    ASSERT_EQ(hud->_call_state, "");
    ASSERT_FALSE(hud->_pill->is_visible());
  }
  std::string status() const { return hud->_pill_durum->get_text(); }
  bool hangup() const { return hud->_pill_kapat->is_visible(); }
  bool report() const { return hud->_pill_sikayet->is_visible(); }
  // my_id names the entry that counts as the player; with the default of 1 it is the "Ben" row the
  // tests put in the list.
  void room_with(json players, int my_id = 1) {
    net->players = std::move(players);
    net->my_id = my_id;
    hud->ana.online = true;
  }
};

// A "(hücre N)" at the end of a name is split off into its own upper-case line, even with spaces
// after it: "Ayşe Nur  (hücre 3)  " gives "Ayşe Nur" and "HÜCRE 3". With a word after the bracket
// the whole name stays the title. One entry takes one column, two take two.
TEST_F(Phone, ContactCardsColumnsNamesAndCellLines) {
  struct Case {
    json list;
    int columns;
    const char* title;
    const char* cell;  // "" for none
  } cases[] = {
      {json::array({{{"id", 2}, {"name", "Ali  (hücre 12)"}}}), 1, "Ali", "HÜCRE 12"},
      {json::array({{{"id", 2}, {"name", "Ayşe Nur  (hücre 3)  "}}, {{"id", 3}, {"name", "B"}}}), 2, "Ayşe Nur",
       "HÜCRE 3"},
      {json::array({{{"id", 2}, {"name", "Ali (hücre 12) kaçtı"}}, {{"id", 3}, {"name", "B"}}}), 2,
       "Ali (hücre 12) kaçtı", ""},
      {json::array({{{"id", 2}, {"name", "Hat 2"}}}), 1, "Hat 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    hud->show_contacts(c.list);
    EXPECT_TRUE(hud->contacts->is_visible());
    EXPECT_EQ(hud->contact_list->get_columns(), c.columns);
    ASSERT_EQ(cards().size(), c.list.size());
    Hud::Kisi* k = cards()[0];
    EXPECT_EQ(k->ad->get_text(), c.title);
    // A card without a cell line may have no label at all, so a null pointer is read as an empty
    // text.
    EXPECT_EQ(k->hucre ? k->hucre->get_text() : "", c.cell);
    EXPECT_FALSE(k->mesgul) << "an entry without mesgul starts free";
  }
}

TEST_F(Phone, BusyCardsTakeNoPressAndAFreeCardDialsOnceAndCloses) {
  std::vector<int> chosen;
  hud->contact_chosen.connect([&](int id) { chosen.push_back(id); });
  hud->show_contacts(json::array(
      {{{"id", 3}, {"name", "Ali"}, {"mesgul", true}}, {{"id", 4}, {"name", "Can"}}, {{"id", 5}, {"name", "Ece"}}}));
  frames(2);
  ASSERT_TRUE(card(3)->mesgul);
  EXPECT_TRUE(card(3)->mesgul_yazi->is_visible());
  click(card(3));
  EXPECT_TRUE(chosen.empty()) << "a busy card cannot be pressed";

  // The ids given are the whole busy set, not an addition to it: card 3, busy since the list was
  // shown, is missing from {4, 5} and so becomes free.
  hud->mark_busy({4, 5});
  EXPECT_EQ((std::vector<bool>{card(3)->mesgul, card(4)->mesgul, card(5)->mesgul}),
            (std::vector<bool>{false, true, true}));
  hud->mark_busy({});
  for (Hud::Kisi* k : cards()) EXPECT_FALSE(k->mesgul || k->is_disabled() || k->mesgul_yazi->is_visible());

  click(card(4));
  // The card still exists while the dialog closes, so a second press can reach it; it must not
  // dial again.
  click(card(4));
  EXPECT_EQ(chosen, std::vector<int>{4});
  frames(20);
  EXPECT_FALSE(hud->contacts->is_visible());
  // Marking goes on while the dialog is closed.
  hud->mark_busy({5});
  EXPECT_TRUE(card(5)->mesgul);
}

TEST_F(Phone, EveryContractTextSetsItsStripState) {
  room_with(json::array({{{"id", 1}, {"name", "Ben"}}, {{"id", 5}, {"name", "Ali"}}}));
  // The peer is a reportable player in every row, so the report button's absence while dialling,
  // ringing or busy comes from the state alone.
  hud->ana.phone_peer = 5;
  // show_call and set_call_bar phrase the same states differently and must end alike. From "● Ali
  // Veli aranıyor…" the name is what stands between the dot and the last word; from "● Hatta: Ali
  // Veli   1:05" the time is cut off the end, leaving a name with a space in it.
  struct Case {
    const char* name;
    std::function<void()> apply;
    const char* state;
    const char* who;
    std::string status;  // what the line begins with
    bool hangup, report;
  } cases[] = {
      {"dialling", [&] { hud->show_call("Ali", "Çalıyor…"); }, "ariyor", "Ali", "ARANIYOR", true, false},
      {"bar while idle", [&] { hud->set_call_bar("● Ali Veli aranıyor…"); }, "ariyor", "Ali Veli", "ARANIYOR", true,
       false},
      {"ringing", [&] { ring("Ali", true); }, "caliyor", "Ali", "SENİ ARIYOR", false, false},
      {"connecting", [&] { hud->show_call("Ali", "Bağlanıyor…"); }, "baglaniyor", "Ali", "BAĞLANIYOR", true, false},
      {"on the line", [&] { hud->show_call("Ali", "Konuşuyorsunuz  0:23"); }, "hatta", "Ali", "● HATTA  0:23", true,
       true},
      {"bar on the line, two words", [&] { hud->set_call_bar("● Hatta: Ali Veli   1:05"); }, "hatta", "Ali Veli",
       "● HATTA  1:05", true, true},
      {"busy", [&] { hud->show_busy("Ali"); }, "mesgul", "Ali", "MEŞGUL", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.apply();
    frames(1);
    EXPECT_EQ(hud->_call_state, c.state);
    EXPECT_EQ(hud->_call_who, c.who);
    // rfind with position 0 tests for a prefix, so anything the strip adds after the word does not
    // matter.
    EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
    EXPECT_TRUE(hud->_pill->is_visible());
    EXPECT_EQ(hangup(), c.hangup);
    EXPECT_EQ(report(), c.report);
    EXPECT_FALSE(hud->call_panel->is_visible());
  }
  // These checks rely on the busy row being the last of the table, as the strip still shows it
  // here.
  EXPECT_EQ(hud->_pill_durum->get_font_size(), 36) << "the busy line is large";
  EXPECT_EQ(hud->_pill_durum->get_theme_color("font_color"), UI::KIRMIZI);
  hud->set_call_bar("");
  EXPECT_EQ(hud->_call_state, "");
}

TEST_F(Phone, AnUntimedLineIsASubtitleAndTheStripCountsItsOwnTime) {
  hud->show_call("Murat", "Konuşuyorsunuz");
  EXPECT_EQ(hud->_call_state, "hatta");
  EXPECT_TRUE(hud->call_panel->is_visible());
  EXPECT_EQ(hud->call_text->get_text(), "Konuşuyorsunuz");
  frames(1);
  EXPECT_EQ(status(), "● HATTA  0:00");
  // With the frame already run above, sixty more bring the strip's own count just past one second.
  frames(60, 1.0 / 60.0);
  EXPECT_EQ(status(), "● HATTA  0:01");

  // The same line every frame fades in once; "…" hides the panel.
  for (int i = 0; i < 30; ++i) {
    hud->show_call("Murat", "Alo? Beni duyabiliyor musun?");
    frames(1);
  }
  // Were the fade begun anew by each of the thirty calls, the panel would still be nearly
  // transparent here.
  EXPECT_FLOAT_EQ(hud->call_panel->get_modulate().a, 1.0f);
  EXPECT_EQ(hud->call_title->get_text(), "MURAT");
  hud->show_call("Murat", "…");
  EXPECT_FALSE(hud->call_panel->is_visible());
}

// The ring label has the lowest rank: in each row a call already shows, and a ring from "Zeki"
// changes neither the state nor the name.
TEST_F(Phone, RingingTextOnlyWhileNothingElseShowsAndItsHideEndsTheRing) {
  struct Case {
    const char* state;
    std::function<void()> apply;
  } cases[] = {
      {"ariyor", [&] { hud->show_call("Ali", "Çalıyor…"); }},
      {"baglaniyor", [&] { hud->show_call("Ali", "Bağlanıyor…"); }},
      {"hatta", [&] { hud->show_call("Ali", "Konuşuyorsunuz  0:02"); }},
      {"mesgul", [&] { hud->show_busy("Ali"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    reset();
    c.apply();
    ring("Zeki", true);
    EXPECT_EQ(hud->_call_state, c.state);
    EXPECT_EQ(hud->_call_who, "Ali");
  }
  reset();
  // A name made of asterisks is kept as it is in _call_who, but offers no initial, so the avatar
  // falls back to "?".
  ring("****", true);
  EXPECT_EQ(hud->_call_who, "****");
  auto* av = hud->_pill_av->find_child("Avatar", false);
  ASSERT_TRUE(av);
  EXPECT_EQ(av->find_child_of_type<eng::Label>()->get_text(), "?");
  ring("****", false);
  EXPECT_EQ(hud->_call_state, "");
}

TEST_F(Phone, HideDuringTheDropInFadesOutAndANewStateKeepsTheStrip) {
  hud->show_call("Ali", "Çalıyor…");
  frames(3);
  hud->hide_call();
  frames(5);
  EXPECT_TRUE(hud->_pill->is_visible()) << "still fading";
  frames(10);
  EXPECT_FALSE(hud->_pill->is_visible());

  hud->show_call("Ali", "Çalıyor…");
  frames(3);
  hud->hide_call();
  frames(3);
  hud->show_busy("Ali");
  // The strip was three frames into its fade when the busy state came. Thirty frames go well past
  // the point where that fade would have hidden it, so an old fade still running would show up
  // here.
  frames(30);
  EXPECT_TRUE(hud->_pill->is_visible());
  EXPECT_EQ(hud->_call_state, "mesgul");
  EXPECT_FLOAT_EQ(hud->_pill->get_modulate().a, 1.0f);
}

TEST_F(Phone, HangUpGoesToTheRootSceneUnlessSomeoneListens) {
  hud->kok = true;
  hud->show_call("Ali", "Çalıyor…");
  // With kok set and nobody connected to hangup_pressed, the press is passed on and counted in
  // kapatilan. Once a listener exists it alone gets the press, and the count stays at 1.
  hud->_pill_kapat->pressed.emit();
  EXPECT_EQ(hud->kapatilan, 1);
  int heard = 0;
  hud->hangup_pressed.connect([&] { ++heard; });
  hud->_pill_kapat->pressed.emit();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(hud->kapatilan, 1);
}

TEST_F(Phone, ReportOnlyAnotherHumanOfTheRoomAndSendItOverTheRoomWithTheId) {
  room_with(json::array({{{"id", 1}, {"name", "Ben"}},
                         {{"id", 5}, {"name", "Ali"}},
                         {{"id", 6}, {"name", "Bot"}, {"bot", true}}}));
  // The call text is the same in each row, so only the peer and the online flag decide: 901 is not
  // in the player list, 6 is marked as a bot, 1 equals my_id, and 5 fails once offline.
  struct Case {
    const char* name;
    int peer;
    bool online, report;
  } cases[] = {
      {"a player of the room", 5, true, true}, {"a mode's line", 901, true, false}, {"a bot", 6, true, false},
      {"the own id", 1, true, false},         {"solo play", 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hud->ana.phone_peer = c.peer;
    hud->ana.online = c.online;
    hud->show_call("Ali", "Konuşuyorsunuz  0:05");
    frames(1);
    EXPECT_EQ(report(), c.report);
  }

  // The last row left the game offline, which hides the button, so both values are set again
  // before it is clicked.
  hud->ana.phone_peer = 5;
  hud->ana.online = true;
  net->room_code = "KM4P";
  frames(1);
  click(hud->_pill_sikayet.get());
  auto* dialog = dynamic_cast<UI::Modal*>(hud->_tel_kok->find_child_of_type<UI::Modal>());
  ASSERT_TRUE(dialog) << "the dialog opens on the phone layer";
  // "hile" picks the reason and "gonder" sends it; the id in the message is the phone_peer set
  // above. If a button is not found, the cast gives null and click() reports it.
  click(dynamic_cast<eng::Button*>(dialog->find_child("hile")));
  click(dynamic_cast<eng::Button*>(dialog->find_child("gonder")));
  ASSERT_FALSE(hud->sent.empty());
  EXPECT_EQ(hud->sent.back(), (json{{"t", "sikayet"}, {"neden", "hile"}, {"id", 5}}));

  // The room sender: none for an id of 0 or less or without a room client.
  EXPECT_FALSE(hud->_oda_gonder(0).gecerli());
  EXPECT_FALSE(hud->_oda_gonder(-3).gecerli());
  // The sender is bound to one id and adds it to whatever it is given: {"t": "engelle"} leaves
  // with "id": 7.
  auto send = hud->_oda_gonder(7);
  ASSERT_TRUE(send.gecerli());
  send({{"t", "engelle"}});
  EXPECT_EQ(hud->sent.back(), (json{{"t", "engelle"}, {"id", 7}}));
  // Removing the room client has to follow the sends above, which need it.
  hud->ana.net = nullptr;
  EXPECT_FALSE(hud->_oda_gonder(7).gecerli());
  EXPECT_EQ(&Hud::_re("sure", ""), &Hud::_re("sure", "")) << "compiled once";
}

}  // namespace
