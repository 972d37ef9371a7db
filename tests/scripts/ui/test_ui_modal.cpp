/*
 * Exercises dialogs, back-key handling, toasts, safe-area offsets, touch scrolling, backgrounds
 * and the design board on a bare scene tree. Time passes only when a test calls frames(), so
 * fades, slides and the limit of one back action per frame can be stepped exactly. The BackKey
 * tests send Escape or a go-back notification and compare counters to see which handler took it.
 * Handlers form a stack: the newest usable one wins, and hidden or closing owners let the press
 * fall to the one below. Nodes that free themselves are watched through eng::Ref, because a raw
 * pointer to them dangles afterwards.
 */
#include "engine/input/input_events.h"
#include "engine/input/input_map.h"
#include "engine/input/keys.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "tests/scripts/ui_fixture.h"

using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

// Counts the Escape presses that reach unhandled input after the back-key handlers.
struct EscapeListener : eng::Node {
  int seen = 0;
  void _unhandled_input(const eng::InputEvent& e) override {
    if (eng::event_is_action_pressed(e, eng::InputMap::UI_CANCEL)) ++seen;
  }
};

// Puts a screen with a counting back handler under whatever a test opens. A press that a dialog
// takes leaves screen_backs alone, and a press that falls through raises it by one.
struct BackKey : UiFixture {
  int screen_backs = 0;
  eng::Control* screen = nullptr;

  void SetUp() override {
    UiFixture::SetUp();
    // Must follow the base SetUp, which resets the OS singleton and could undo this setting. The
    // tests need go-back to reach the handlers without asking the application to quit.
    eng::OS::singleton().set_quit_on_go_back(false);
    screen = tree.get_root()->make_child<eng::Control>();
    UI::geri_tusu(screen, [this] { ++screen_backs; });
  }
  // Sends the press alone, with no release. The handlers run inside push_input, so counters can be
  // checked straight after the call.
  void escape() { tree.push_input(*eng::InputEventKey::physical(eng::KEY_ESCAPE, true)); }
  // The root owns the dialog and the returned pointer is only borrowed. It is dead once the fade
  // ends, so take an eng::Ref first when a test runs that long.
  UI::Modal* open(const std::string& title = "Pencere") {
    return static_cast<UI::Modal*>(tree.get_root()->add_child(UI::modal(title)));
  }
};

}  // namespace

TEST_F(BackKey, FirstPressClosesTheDialogTheNextRunsTheScreenEvenWhileItFades) {
  UI::Modal* m = open();
  eng::Ref<UI::Modal> ref(m);
  int closed = 0;
  m->closed.connect([&] { ++closed; });
  frames(2);
  escape();
  EXPECT_TRUE(m->kapaniyor());
  EXPECT_EQ(screen_backs, 0);
  // One frame is needed between the presses, since a second back action in the same frame would be
  // dropped. It is also short enough, 1/60 s, for the fade to be still running.
  frames(1);
  ASSERT_TRUE(ref.valid()) << "still fading out";
  escape();
  EXPECT_EQ(screen_backs, 1);
  // 30 frames are half a second, enough for the fade to end and the dialog to free itself. From
  // here on m must not be touched.
  frames(30);
  EXPECT_FALSE(ref.valid());
  EXPECT_EQ(closed, 1);
}

TEST_F(BackKey, TwoTriggersInOneFrameRunOneAction) {
  auto* listener = tree.get_root()->make_child<EscapeListener>();
  // Index 0 places the listener ahead of the screen among the root's children, where it gets only
  // what the back handlers leave over.
  tree.get_root()->move_child(listener, 0);
  frames(1);
  escape();
  EXPECT_EQ(listener->seen, 0) << "the handler marks Escape as used";
  // Still the same frame as the Escape above, so this second trigger adds nothing and the count
  // stays at 1. After the next frame the same call counts again and gives 2.
  eng::OS::singleton().notify_go_back();
  EXPECT_EQ(screen_backs, 1);
  frames(1);
  eng::OS::singleton().notify_go_back();
  EXPECT_EQ(screen_backs, 2);
  // With no visible handler the key does nothing and goes on.
  screen->hide();
  // Starts a new frame, so that the hidden screen, and not the once-per-frame limit, is what keeps
  // the count at 2.
  frames(1);
  escape();
  eng::OS::singleton().notify_go_back();
  EXPECT_EQ(screen_backs, 2);
  EXPECT_EQ(listener->seen, 1);
}

TEST_F(BackKey, HiddenOrClosingOwnersPassTheKeyOn) {
  auto* hidden = tree.get_root()->make_child<eng::Control>();
  int hidden_backs = 0;
  // Registered after the screen's handler and therefore above it. If hidden owners were not
  // skipped, this one would take the press before the screen.
  UI::geri_tusu(hidden, [&] { ++hidden_backs; });
  hidden->hide();
  // A hidden layer above hides its handlers too.
  auto* layer = tree.get_root()->make_child<eng::CanvasLayer>(5);
  auto* in_layer = layer->make_child<eng::Control>();
  int layer_backs = 0;
  UI::geri_tusu(in_layer, [&] { ++layer_backs; });
  layer->hide();
  frames(1);
  escape();
  EXPECT_EQ(hidden_backs, 0);
  EXPECT_EQ(layer_backs, 0);
  EXPECT_EQ(screen_backs, 1);

  // The closing convention: a control ignoring pointer input with `_kapaniyor` set.
  auto* closing = tree.get_root()->make_child<eng::Control>();
  int closing_backs = 0;
  UI::geri_tusu(closing, [&] { ++closing_backs; });
  // Both marks are set here: the extra value and, on the next line, the IGNORE filter. The control
  // stays visible, so the skip can't come from the visibility rule.
  closing->set_extra("_kapaniyor", true);
  closing->set_mouse_filter(eng::MouseFilter::IGNORE);
  frames(1);
  escape();
  EXPECT_EQ(closing_backs, 0);
  EXPECT_EQ(screen_backs, 2);

  // A handler that enters the tree again goes to the top again.
  layer->show();
  // The layer's handler was registered after the screen's and kept its place while hidden, so it
  // takes this press and screen_backs stays at 2.
  frames(1);
  escape();
  EXPECT_EQ(layer_backs, 1);
  // remove_child hands ownership back, and the local pointer keeps the screen alive until it is
  // added again. Entering the tree lifts its handler above the layer's, so the next press goes to
  // the screen: 2 becomes 3.
  auto owned = screen->get_parent()->remove_child(screen);
  tree.get_root()->add_child(std::move(owned));
  frames(1);
  escape();
  EXPECT_EQ(screen_backs, 3);
}

TEST_F(BackKey, DialogClosesOnceWhateverClosesIt) {
  UI::Modal* m = open();
  eng::Ref<UI::Modal> ref(m);
  int closed = 0;
  m->closed.connect([&] { ++closed; });
  frames(1);
  // The button starts the closing and the direct close() then finds it under way. The signal must
  // still fire once only, which the count of 1 after a full second confirms.
  m->close_button->pressed.emit();
  m->close();
  escape();  // the dialog is closing: the screen gets this one
  frames(60);
  EXPECT_FALSE(ref.valid());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(screen_backs, 1);
}

TEST_F(BackKey, AFadingDialogTakesNoPresses) {
  eng::Gui gui(&tree);
  gui.set_window_size(1280, 720);
  auto* layer = tree.get_root()->make_child<eng::CanvasLayer>(50);
  auto* m = static_cast<UI::Modal*>(layer->add_child(UI::modal("Pencere")));
  auto* b = m->body->add_child(UI::button("TAMAM", "ana", UI::BTN_H, UI::FS_ORTA, "", 200));
  int pressed = 0;
  b->pressed.connect([&] { ++pressed; });
  // Containers place their children during layout, so the button's centre is meaningful only after
  // these frames and the flush.
  frames(30);
  eng::flush_layout();
  const Vec2 at = b->get_global_rect().center();
  // A zero width would mean that the layout never ran, and the clicks below would then prove
  // nothing.
  ASSERT_GT(b->get_size().x, 0.0f);
  // Sends press and release at the stored point, so both clicks hit the same spot whatever the
  // dialog does in between.
  auto click = [&] {
    gui.input(eng::GuiEvent::mouse_button(at, eng::MOUSE_BUTTON_LEFT, true));
    gui.input(eng::GuiEvent::mouse_button(at, eng::MOUSE_BUTTON_LEFT, false));
  };
  click();
  EXPECT_EQ(pressed, 1) << "the open dialog's button takes the press";
  m->close();
  // One frame into the fade the button still exists under the pointer. The count staying at 1
  // therefore shows that a closing dialog refuses input, not that the button is gone.
  frames(1);
  click();
  EXPECT_EQ(pressed, 1);
}

TEST_F(BackKey, CurtainClosesUnlessTold) {
  UI::Modal* keep = open();
  // The flag is looked at when the press arrives, so it can be changed while the dialog is open,
  // as is done further down.
  keep->perde_kapatir = false;
  frames(1);
  // Delivered straight to the curtain without a Gui, so no hit test takes part and the position is
  // of no importance.
  keep->perde()->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(3, 3), eng::MOUSE_BUTTON_LEFT, true));
  EXPECT_FALSE(keep->kapaniyor());
  keep->perde_kapatir = true;
  keep->perde()->deliver_gui_input(eng::GuiEvent::touch(0, Vec2(3, 3), true));
  EXPECT_TRUE(keep->kapaniyor());
  // Closing switches the dialog to IGNORE, which is half of the mark by which back handlers
  // recognise a closing owner.
  EXPECT_EQ(keep->get_mouse_filter(), eng::MouseFilter::IGNORE);
}

TEST_F(UiFixture, DialogIsBuiltFromPanelHeaderAndCloseButton) {
  auto m = UI::modal("Ayarlar", 500);
  ASSERT_TRUE(m->box && m->body && m->title_label && m->close_button);
  EXPECT_EQ(m->title_label->get_text(), "Ayarlar");
  EXPECT_FLOAT_EQ(m->box->get_custom_minimum_size().x, 500);
  EXPECT_EQ(m->body->get_separation(), UI::B_M);
  EXPECT_EQ(m->get_mouse_filter(), eng::MouseFilter::STOP);
  // The curtain reaches past every edge.
  EXPECT_FLOAT_EQ(m->perde()->get_offset(eng::SIDE_LEFT), -40);
  EXPECT_FLOAT_EQ(m->perde()->get_offset(eng::SIDE_BOTTOM), 8);
  // The back handler is a node inside the dialog, so it enters and leaves the tree together with
  // it.
  EXPECT_TRUE(m->find_child_of_type<UI::GeriTusu>(false));
}

TEST_F(UiFixture, ToastLivesItsSlideItsTimeAndItsFadeOnItsOwnLayer) {
  eng::Control* t = UI::toast("x");
  ASSERT_TRUE(t);
  auto* layer = dynamic_cast<eng::CanvasLayer*>(t->get_parent());
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->get_layer(), 120);
  EXPECT_EQ(layer->get_parent(), tree.get_root());
  // Watches the layer rather than the toast, because a toast without a parent makes its own layer
  // and has to take it along when it goes.
  eng::Ref<eng::CanvasLayer> ref(layer);
  auto* panel = dynamic_cast<eng::PanelContainer*>(t->get_child(0));
  ASSERT_TRUE(panel);
  auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(panel->get_theme_stylebox("panel"));
  EXPECT_NEAR(s->border_color.r, UI::AMBER.r, 1e-3);
  EXPECT_FLOAT_EQ(s->border_width[eng::SIDE_LEFT], 8);
  // 30 steps of 0.01 s make 0.3 s, by which time the slide has brought the panel to its resting
  // offset. The two checks that follow pin the whole life between 2.70 and 2.75 s.
  frames(30, 0.01);
  EXPECT_FLOAT_EQ(panel->get_offset(eng::SIDE_TOP), 92);
  frames(240, 0.01);  // 2.7 s
  EXPECT_TRUE(ref.valid());
  frames(5, 0.01);  // 2.75 s
  EXPECT_FALSE(ref.valid());

  // Any other kind is amber; with a parent the toast lives inside it and frees only itself.
  auto* host = tree.get_root()->make_child<eng::Control>();
  eng::Control* inside = UI::toast("y", host, 0.1f, "xyz");
  EXPECT_EQ(inside->get_parent(), host);
  auto s2 = std::dynamic_pointer_cast<eng::StyleBoxFlat>(
      static_cast<eng::Control*>(inside->get_child(0))->get_theme_stylebox("panel"));
  EXPECT_NEAR(s2->border_color.g, UI::AMBER.g, 1e-3);
  eng::Control* ok = UI::toast("z", host, 0.1f, "basari");
  auto s3 = std::dynamic_pointer_cast<eng::StyleBoxFlat>(
      static_cast<eng::Control*>(ok->get_child(0))->get_theme_stylebox("panel"));
  EXPECT_NEAR(s3->border_color.g, UI::YESIL.g, 1e-3);
  // One second outlasts both 0.1 s toasts with their slides and fades. The host stays, empty.
  frames(100, 0.01);
  EXPECT_EQ(host->get_child_count(), 0);
}

// The numbers run left, top, right, bottom. A wrong count or a negative number discards all four,
// while an unreadable one counts as 0 and leaves the rest in force.
TEST_F(UiFixture, TestInsetsComeFromFourNumbersAndAreFixedAtFirstUse) {
  struct Case {
    const char* arg;
    UI::Insets want;
  } cases[] = {{"centik=0,44,0,34", {0, 44, 0, 34}},
               {"centik=1,2,3", {}},
               {"centik=1,2,3,4,5", {}},
               {"centik=-1,2,3,4", {}},
               {"centik=a,2,3,4", {0, 2, 3, 4}},
               {"centik=12.5,0,8,0", {12.5f, 0, 8, 0}}};
  for (const Case& c : cases) {
    args({c.arg});
    EXPECT_EQ(UI::guvenli_pay(), c.want) << c.arg;
  }
  args({"centik=0,44,0,34"});
  UI::guvenli_pay();
  // Sets the arguments directly instead of through args(), which would also refresh the stored
  // insets. The old values must therefore survive.
  eng::UserArgs::set_user_args({"centik=9,9,9,9"});
  EXPECT_EQ(UI::guvenli_pay(), (UI::Insets{0, 44, 0, 34}));
}

TEST_F(UiFixture, SafeAreaOffsetsAreRecomputedFromTheirBase) {
  args({"centik=10,20,30,40"});
  auto c = std::make_unique<eng::Control>();
  c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_TOP}) c->set_offset(s, 5);
  for (eng::Side s : {eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) c->set_offset(s, -5);
  UI::guvenli(c.get());
  // The second call must not add the insets again: the left offset is 5 + 10 = 15 both times, not
  // 25. The right one is -5 - 30 = -35.
  UI::guvenli(c.get());
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_LEFT), 15);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_TOP), 25);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_RIGHT), -35);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_BOTTOM), -45);
  // The second argument acts as a least inset for the sides. Left becomes 5 + 16 = 21 because 16
  // exceeds the inset of 10, while right keeps its larger 30 and stays at -35.
  UI::guvenli(c.get(), UI::KENAR_PAYI - 16);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_LEFT), 21);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_RIGHT), -35);

  auto wide = std::make_unique<eng::Control>();
  // Top and bottom reach 8 past their insets: 20 + 8 = 28 and 40 + 8 = 48. The sides stay at 40,
  // as without insets, since 10 and 30 are too small to push them out.
  UI::tasir(wide.get());
  EXPECT_FLOAT_EQ(wide->get_offset(eng::SIDE_LEFT), -40);
  EXPECT_FLOAT_EQ(wide->get_offset(eng::SIDE_RIGHT), 40);
  EXPECT_FLOAT_EQ(wide->get_offset(eng::SIDE_TOP), -28);
  EXPECT_FLOAT_EQ(wide->get_offset(eng::SIDE_BOTTOM), 48);
}

TEST_F(UiFixture, WithoutInsetsTasirReachesTheEdgeMarginPastEverySide) {
  auto c = std::make_unique<eng::Control>();
  UI::tasir(c.get());
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_LEFT), -40);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_RIGHT), 40);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_TOP), -8);
  EXPECT_FLOAT_EQ(c->get_offset(eng::SIDE_BOTTOM), 8);
}

TEST_F(UiFixture, TouchScrollLetsEveryControlInsidePassItsInputOn) {
  auto* sc = tree.get_root()->make_child<eng::ScrollContainer>();
  auto* list = sc->make_child<eng::VBoxContainer>();
  auto* first = list->add_child(UI::button("Bir", "ana"));
  UI::touch_scroll(sc);
  EXPECT_EQ(sc->vertical_scroll_mode, eng::ScrollMode::SHOW_NEVER);
  EXPECT_EQ(first->get_mouse_filter(), eng::MouseFilter::PASS);
  // Added after touch_scroll ran, yet it gets PASS as well, so lists may be filled later without a
  // second call.
  auto* later = list->add_child(UI::button("İki", "ana"));
  EXPECT_EQ(later->get_mouse_filter(), eng::MouseFilter::PASS);
  auto* row = UI::row_of(later);
  EXPECT_EQ(row->get_mouse_filter(), eng::MouseFilter::IGNORE) << "ignoring controls stay as they are";
  // Outside the container nothing changes.
  auto* outside = tree.get_root()->add_child(UI::button("Dış", "ana"));
  EXPECT_EQ(outside->get_mouse_filter(), eng::MouseFilter::STOP);
}

TEST_F(UiFixture, BackgroundFallsBackToTheGroundColourUnderItsShade) {
  auto bg = UI::background("uretim/yok", 0.5f);
  ASSERT_EQ(bg->get_child_count(), 2);
  // Child order is drawing order, so the ground has to come first for the shade to darken it.
  auto* ground = dynamic_cast<eng::ColorRect*>(bg->get_child(0));
  auto* shade = dynamic_cast<eng::ColorRect*>(bg->get_child(1));
  ASSERT_TRUE(ground && shade);
  EXPECT_NEAR(ground->get_color().r, UI::ZEMIN.r, 1e-4);
  EXPECT_NEAR(shade->get_color().a, 0.5f, 1e-4);
  picture("uretim/acilis", 64, 36);
  auto pic = UI::background("uretim/acilis");
  EXPECT_TRUE(dynamic_cast<eng::TextureRect*>(pic->get_child(0)));
}

TEST_F(UiFixture, DesignBoardShowsEveryWidgetDrawnWithoutPictures) {
  auto* board = in_tree(UI::kit_board());
  frames(3);
  eng::flush_layout();
  int drawn = 0, buttons = 0, bars = 0, badges = 0;
  std::vector<std::string> texts;
  // A std::function, because the lambda has to call itself by name for each child.
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (dynamic_cast<UI::DrawnIcon*>(n)) ++drawn;
    if (dynamic_cast<eng::Button*>(n)) ++buttons;
    if (dynamic_cast<UI::Cubuk*>(n)) ++bars;
    if (auto* l = dynamic_cast<eng::Label*>(n)) texts.push_back(l->get_text());
    for (eng::Node* k : n->get_children()) walk(k);
  };
  walk(board);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("TASARIM TAKIMI"));
  EXPECT_TRUE(has("99+"));
  EXPECT_TRUE(has("Kaydedildi!"));
  EXPECT_TRUE(has("Pencere"));
  // Lower bounds, so the board can gain icons and buttons without breaking this test. The bars are
  // counted exactly.
  EXPECT_GE(drawn, 19 + 5);
  EXPECT_GE(buttons, 12 + 3 + 3);
  EXPECT_EQ(bars, 3);
  (void)badges;
  // Its dialog stays open when its curtain is pressed.
  auto* m = board->find_child_of_type<UI::Modal>();
  ASSERT_TRUE(m);
  m->perde()->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(3, 3), eng::MOUSE_BUTTON_LEFT, true));
  EXPECT_FALSE(m->kapaniyor());
}
