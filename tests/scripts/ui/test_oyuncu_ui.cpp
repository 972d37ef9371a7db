/*
 * Drives the player avatar, long-press helper, popup menu, and report and block dialogs with
 * synthetic left-button events, then checks what they send and show. A dialog given a room channel
 * sends through it, and the messages land in the fixture's `room` list. A dialog without one sends
 * through the `Account` node, where they appear in `sent` once `connected` is true. User feedback
 * is read back by walking the tree for toasts. Both the account and the channel's owner are nodes
 * in the tree, so a test can free them while a dialog is still open.
 */
#include <algorithm>

#include "engine/ui/gui_event.h"
#include "scripts/online/account.h"
#include "scripts/ui/oyuncu_ui.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using nlohmann::json;
using volkaro::test::UiFixture;

namespace {

// Delivers press and release straight to the button, without hit testing, so overlapping dialogs
// do not matter. The assertion returns from this helper alone: after a null button the calling
// test carries on with a failure recorded.
void click(eng::Button* b) {
  ASSERT_TRUE(b);
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
}

// Gives null both for a missing name and for a node that is no button, which lets tests assert
// that a control is absent.
eng::Button* button(eng::Node* root, const std::string& name) {
  return dynamic_cast<eng::Button*>(root->find_child(name));
}

// The texts of the toasts now shown.
void toasts(eng::Node* n, std::vector<std::string>& out) {
  // A toast's text sits in a label inside its panel; a toast lacking either is skipped. The walk
  // is depth first, so the texts come out in tree order.
  if (n->get_name() == "toast")
    if (auto* p = n->find_child_of_type<eng::PanelContainer>())
      if (auto* l = UI::label_of(p)) out.push_back(l->get_text());
  for (eng::Node* c : n->get_children()) toasts(c, out);
}

// Holds both routes a dialog can send through. The tree owns the nodes behind these raw pointers,
// so they must not be used after a test frees the node and runs a frame.
struct Cards : UiFixture {
  eng::Control* host = nullptr;
  Account* account = nullptr;
  std::vector<json> room;
  // Stands for the scene that opened the dialog; the room channel is bound to its lifetime.
  eng::Node* room_owner = nullptr;

  void SetUp() override {
    UiFixture::SetUp();
    host = in_tree(std::make_unique<eng::Control>());
    host->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    account = tree.get_root()->make_child<Account>();
    room_owner = tree.get_root()->make_child<eng::Node>();
  }
  // Pairs the callback with its owner node. Once `room_owner` is freed the callback must no longer
  // run, even if a dialog still holds the channel.
  OyuncuUI::OdaGonder channel() {
    return OyuncuUI::OdaGonder(room_owner, [this](const json& m) { room.push_back(m); });
  }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    toasts(tree.get_root(), out);
    return out;
  }
  bool shows(const std::string& t) {
    const auto s = shown();
    return std::find(s.begin(), s.end(), t) != s.end();
  }
};

}  // namespace

TEST_F(UiFixture, CardAvatarsColourTheLowerCasedNameAndLetterItsFirstCharacter) {
  EXPECT_EQ(OyuncuUI::_renk_hash("abc"), 6597);
  EXPECT_EQ(OyuncuUI::renk("abc").to_html(false), "2f8f7f");
  // An empty name must still yield a colour.
  EXPECT_EQ(OyuncuUI::renk("").to_html(false), "c8892b");
  EXPECT_EQ(OyuncuUI::renk("Abc"), OyuncuUI::renk("abc"));
  // Spaces and a leading @ are stripped before the letter is taken, so "  @ali " gives A. If
  // nothing is left, or the first remaining character is no letter as in "*x", the result is a
  // question mark. The dotless ı takes two bytes in UTF-8, so the upper-casing has to work on
  // characters and not on bytes.
  const std::pair<const char*, const char*> letters[] = {
      {"@mavi", "M"}, {"mavi", "M"}, {"@", "?"}, {"   ", "?"}, {"*x", "?"}, {"  @ali ", "A"}, {"ıslak", "I"}};
  for (const auto& [name, letter] : letters) EXPECT_EQ(OyuncuUI::bas_harf(name), letter) << name;

  // The ring grows with the avatar but has a lower limit: 100 px gives 6, while 64 and 40 both
  // give 3.
  const std::pair<float, float> rings[] = {{64, 3}, {100, 6}, {40, 3}};
  for (const auto& [px, ring] : rings) {
    auto a = OyuncuUI::avatar("abc", px);
    auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(a->get_theme_stylebox("panel"));
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->border_width[0], ring) << px;
    EXPECT_FLOAT_EQ(s->corner_radius[0], static_cast<int>(px / 2));
    EXPECT_EQ(UI::label_of(a.get())->get_font_size(), static_cast<int>(px * 0.5f));
    const Color fill = OyuncuUI::renk("abc");
    EXPECT_NEAR(s->border_color.r, fill.r * 0.55f, 1e-4) << "no ring colour: the fill darkened";
  }
  auto ringed = OyuncuUI::avatar("abc", 62, UI::YESIL);
  auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(ringed->get_theme_stylebox("panel"));
  EXPECT_EQ(s->border_color, UI::YESIL);
  // `s` was fetched before this call, so seeing the new colour through it proves that the existing
  // style box is changed in place and not replaced.
  OyuncuUI::avatar_halka(ringed.get(), UI::AMBER);
  EXPECT_EQ(s->border_color, UI::AMBER);
}

TEST_F(UiFixture, ALongPressRunsOnceAndItsReleaseIsNotATap) {
  auto* b = static_cast<eng::Button*>(in_tree(std::make_unique<eng::Button>()));
  b->set_size(Vec2(100, 60));
  int longs = 0, taps = 0;
  OyuncuUI::uzun_bas(b, [&] { ++longs; });
  // `uzun_mu` is asked inside the pressed handler, because a long press still ends in an ordinary
  // release there; the handler has to tell the two apart itself.
  b->pressed.connect([&] {
    if (!OyuncuUI::uzun_mu(b)) ++taps;
  });
  // The expected counts are running totals over the four presses. Holds of 0.5 and 0.6 s count as
  // long, 0.3 and 0.1 s as taps, and the tap right after a long press shows that the long mark
  // does not stick.
  const struct {
    double held;
    int longs, taps;
  } cases[] = {{0.5, 1, 0}, {0.3, 1, 1}, {0.6, 2, 1}, {0.1, 2, 2}};
  for (const auto& c : cases) {
    b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
    // Adding 0.5 rounds to the nearest frame count: 0.6 / 0.02 may come out just under 30 and
    // would otherwise be cut to 29.
    frames(static_cast<int>(c.held / 0.02 + 0.5), 0.02);
    b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
    frames(30, 0.02);  // the stopped timer never fires late
    EXPECT_EQ(longs, c.longs) << c.held;
    EXPECT_EQ(taps, c.taps) << c.held;
  }
}

TEST_F(Cards, MenuOpensAboveATargetNearTheBottomAndStaysEightPxFromTheRightEdge) {
  auto* low = host->make_child<eng::Control>();
  low->set_position(Vec2(600, 650));
  low->set_size(Vec2(80, 40));
  auto* right = host->make_child<eng::Control>();
  right->set_position(Vec2(1220, 100));
  right->set_size(Vec2(50, 40));
  // The targets' rectangles must be settled before the menu computes its position from them.
  eng::flush_layout();
  int ran = 0;
  const std::vector<OyuncuUI::MenuItem> items = {{"ŞİKAYET ET", "sikayet", "tehlike", [&] { ++ran; }},
                                                 {"ENGELLE", "engelle", "ikincil", nullptr}};
  // n = 2 x (64 + 8) + 24 = 168
  auto* m1 = OyuncuUI::menu(host, low, items, 262);
  auto* p1 = dynamic_cast<eng::Control*>(m1->find_child("panel"));
  // Below the target the panel would run from 696 to 864, so it goes above: 6 px of gap and its
  // own height of 168 put its top at 476.
  EXPECT_FLOAT_EQ(p1->get_position().y, 650 - 168 - 6);
  // Centred on the target: 600 + 80 / 2 = 640, less half of the panel width of 262.
  EXPECT_FLOAT_EQ(p1->get_position().x, 640 - 131);
  auto* m2 = OyuncuUI::menu(host, right, items, 262);
  auto* p2 = dynamic_cast<eng::Control*>(m2->find_child("panel"));
  // Centred on x = 1245 the panel would end at 1376, past the 1280 px screen, so it is pushed back
  // to 1010.
  EXPECT_FLOAT_EQ(p2->get_position().x, 1280 - 262 - 8);
  EXPECT_FLOAT_EQ(p2->get_position().y, 146) << "below: bottom + 6";

  // An entry closes the menu and runs its action; a second close does nothing.
  eng::Ref<eng::Control> r2(m2);
  click(p2->find_child_of_type<eng::Button>());
  EXPECT_EQ(ran, 1);
  // The mark is set at once while the node lives on until its closing animation ends, so input can
  // still arrive in between and has to be ignored.
  EXPECT_TRUE(m2->has_extra("kapaniyor"));
  m2->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(2, 2), eng::MOUSE_BUTTON_LEFT, true));
  frames(15, 0.02);
  EXPECT_FALSE(r2.valid());
  // A press outside the panel closes it.
  eng::Ref<eng::Control> r1(m1);
  m1->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(2, 2), eng::MOUSE_BUTTON_LEFT, true));
  frames(15, 0.02);
  EXPECT_FALSE(r1.valid());
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(UI::GeriTusu::ust(), nullptr) << "the menu takes no back key";
}

TEST_F(Cards, ReportOverTheRoomSendsTheReportThenTheBlock) {
  // The empty handle and room code do not matter here, as the channel already leads to the right
  // room.
  UI::Modal* m = OyuncuUI::sikayet(host, account, "Mavi", "", "", channel());
  auto* send = button(m, "gonder");
  ASSERT_TRUE(send);
  EXPECT_TRUE(send->is_disabled()) << "until a reason is chosen";
  click(button(m, "hile"));
  EXPECT_FALSE(send->is_disabled());
  EXPECT_EQ(button(m, "hile")->get_extra("kind"), "ana");
  click(button(m, "taciz"));
  EXPECT_EQ(button(m, "hile")->get_extra("kind"), "ikincil") << "the highlight moves";
  EXPECT_EQ(button(m, "taciz")->get_extra("kind"), "ana");
  auto* also = button(m, "ayrica_engelle");
  ASSERT_TRUE(also) << "a room channel shows the block switch";
  click(also);
  EXPECT_EQ(UI::label_of(also)->get_text(), "ENGELLENECEK");
  EXPECT_EQ(also->get_extra("kind"), "tehlike");
  click(send);
  ASSERT_EQ(room.size(), 2u);
  // Room messages name no target, unlike the account messages, which carry `hedef` or `handle`.
  EXPECT_EQ(room[0], (json{{"t", "sikayet"}, {"neden", "taciz"}}));
  EXPECT_EQ(room[1], (json{{"t", "engelle"}}));
  // The account is not connected here, yet the report succeeds: with a channel the account's state
  // plays no part.
  EXPECT_TRUE(account->sent.empty());
  EXPECT_TRUE(m->kapaniyor());
  // One toast for both messages; the block that goes along with a report adds none of its own.
  EXPECT_EQ(shown(), (std::vector<std::string>{OyuncuUI::ILETILDI}));
}

TEST_F(Cards, ReportToTheAccountServerRefusesOfflineAndSendsTheHandleOrTheShownName) {
  UI::Modal* m = OyuncuUI::sikayet(host, account, "Mavi Kedi", "mavikedi", "AB12");
  click(button(m, "kufur"));
  click(button(m, "ayrica_engelle"));
  click(button(m, "gonder"));
  EXPECT_FALSE(m->kapaniyor()) << "offline: the dialog stays for a retry";
  EXPECT_EQ(shown(), (std::vector<std::string>{OyuncuUI::BAGLI_DEGIL}));
  EXPECT_TRUE(account->sent.empty());
  account->connected = true;
  // Nothing is chosen again before the retry, so the refused attempt must have kept both the
  // reason and the block switch.
  click(button(m, "gonder"));
  ASSERT_EQ(account->sent.size(), 2u);
  EXPECT_EQ(account->sent[0], (json{{"t", "sikayet"}, {"hedef", "mavikedi"}, {"oda", "AB12"}, {"neden", "kufur"}}));
  EXPECT_EQ(account->sent[1], (json{{"t", "engelle"}, {"handle", "mavikedi"}}));
  EXPECT_TRUE(m->kapaniyor());

  // A guest: no handle and no room channel, so no block switch, and the shown name is sent.
  account->sent.clear();
  UI::Modal* g = OyuncuUI::sikayet(host, account, "Misafir 12");
  EXPECT_FALSE(button(g, "ayrica_engelle"));
  click(button(g, "diger"));
  click(button(g, "gonder"));
  ASSERT_EQ(account->sent.size(), 1u);
  EXPECT_EQ(account->sent[0]["hedef"], "Misafir 12");
  EXPECT_EQ(account->sent[0]["oda"], "");
}

TEST_F(Cards, BlockGoesOverEitherChannelAndRunsItsFinishOnce) {
  int done = 0;
  UI::Modal* r = OyuncuUI::engelle(host, account, "Mavi", "mavikedi", [&] { ++done; }, channel());
  click(button(r, "engelle"));
  EXPECT_EQ(room, (std::vector<json>{json{{"t", "engelle"}}}));
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(r->kapaniyor());
  EXPECT_TRUE(shown().empty()) << "the room block shows no toast";
  // The closing dialog is still in the tree, so its button can still be pressed.
  click(button(r, "engelle"));
  EXPECT_EQ(done, 1) << "a closing dialog sends nothing more";

  UI::Modal* a = OyuncuUI::engelle(host, account, "Mavi", "mavikedi", [&] { ++done; });
  click(button(a, "engelle"));
  EXPECT_FALSE(a->kapaniyor());
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(shows(OyuncuUI::BAGLI_DEGIL));
  account->connected = true;
  click(button(a, "engelle"));
  EXPECT_EQ(account->sent, (std::vector<json>{json{{"t", "engelle"}, {"handle", "mavikedi"}}}));
  EXPECT_EQ(done, 2);
  // The earlier refusal toast may still be on screen, so this looks for one text and does not
  // compare the whole list.
  EXPECT_TRUE(shows("@mavikedi engellendi."));
}

TEST_F(Cards, APressAfterTheOpenersAreFreedReachesNothingFreed) {
  // The room channel's owner goes away (a scene reload) while the dialogs are still up.
  UI::Modal* m = OyuncuUI::sikayet(host, account, "Mavi", "", "", channel());
  UI::Modal* b = OyuncuUI::engelle(host, account, "Mavi", "mavi", nullptr, channel());
  room_owner->queue_free();
  // `queue_free` takes effect at the end of a frame, so one frame must pass before the owner is
  // really gone.
  frames(1);
  click(button(m, "hile"));
  click(button(m, "gonder"));
  click(button(b, "engelle"));
  EXPECT_TRUE(room.empty());
  // No toast either: a dialog whose channel has died does not fall back to the account, which
  // would have answered with the offline text.
  EXPECT_TRUE(shown().empty());
  // The account client goes away: the dialog refuses as offline and stays.
  UI::Modal* c = OyuncuUI::sikayet(host, account, "Mavi", "mavi");
  // Set before the account is freed, so the refusal below can come only from the missing node and
  // not from the flag.
  account->connected = true;
  account->queue_free();
  frames(1);
  click(button(c, "hile"));
  click(button(c, "gonder"));
  EXPECT_FALSE(c->kapaniyor());
  EXPECT_TRUE(shows(OyuncuUI::BAGLI_DEGIL));
}
