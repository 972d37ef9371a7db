// Input to controls: mouse filters, the scroll drag dead zone, buttons, text fields counting
// characters, focus and the scene tree's GUI hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/os/display.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/slider.h"
#include "tests/engine/ui/ui_test_env.h"

using namespace eng;

namespace {

// The window has the size of the design canvas, 1280 x 720, so event positions and control rects
// use the same numbers unless a test resizes it. The tree owns the root node; the raw pointer is
// valid until TearDown.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volkaro::test::use_source_font_map();
    tree = std::make_unique<SceneTree>();
    gui = std::make_unique<Gui>(tree.get());
    gui->set_window_size(1280, 720);
    root = tree->get_root()->make_child<Node>();
  }
  // The Gui was built on a raw pointer to the tree, so it has to go first.
  void TearDown() override {
    gui.reset();
    tree.reset();
  }
  // Both events are sent before the results are combined. Writing the calls inside the || would
  // drop the release whenever the press was consumed.
  bool click(Vec2 p) {
    bool a = gui->input(GuiEvent::mouse_button(p, MOUSE_BUTTON_LEFT, true));
    bool b = gui->input(GuiEvent::mouse_button(p, MOUSE_BUTTON_LEFT, false));
    return a || b;
  }
  std::unique_ptr<SceneTree> tree;
  std::unique_ptr<Gui> gui;
  Node* root = nullptr;
};

}  // namespace

TEST_F(InputTest, MouseFilterStopConsumesAndPassLetsTheParentSee) {
  auto* parent = root->make_child<Control>();
  parent->set_rect({0, 0, 400, 400});
  auto* child = parent->make_child<Control>();
  child->set_rect({100, 100, 100, 100});
  // Press and release are both MOUSE_BUTTON events, so one click adds 2 to a counter.
  int parent_seen = 0, child_seen = 0;
  parent->gui_input.connect([&](const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_BUTTON) parent_seen++;
  });
  child->gui_input.connect([&](const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_BUTTON) {
      child_seen++;
      EXPECT_NEAR(e.position.x, 50, 1e-3f) << "positions arrive in the child's space";
    }
  });

  child->set_mouse_filter(MouseFilter::STOP);
  EXPECT_TRUE(click({150, 150}));
  EXPECT_EQ(child_seen, 2);
  EXPECT_EQ(parent_seen, 0);

  // With PASS the child still gets the event and its parent gets it afterwards: 2 more for each.
  child->set_mouse_filter(MouseFilter::PASS);
  parent->set_mouse_filter(MouseFilter::STOP);
  click({150, 150});
  EXPECT_EQ(child_seen, 4);
  EXPECT_EQ(parent_seen, 2);

  // The child is now left out of picking, so the parent is hit directly and its count goes from 2
  // to 4.
  child->set_mouse_filter(MouseFilter::IGNORE);
  click({150, 150});
  EXPECT_EQ(child_seen, 4) << "an ignoring control is not picked";
  EXPECT_EQ(parent_seen, 4);

  // A pass-through control over nothing leaves the event unconsumed.
  parent->set_mouse_filter(MouseFilter::PASS);
  child->set_mouse_filter(MouseFilter::PASS);
  EXPECT_FALSE(click({150, 150}));
}

TEST_F(InputTest, HigherLayersAndLaterSiblingsAreOnTop) {
  auto* low = root->make_child<CanvasLayer>(10);
  auto* high = root->make_child<CanvasLayer>(60);
  // Created later but on a lower layer number: still below.
  auto* lower = root->make_child<CanvasLayer>(5);
  auto make = [](Node* parent) {
    auto* c = parent->make_child<Control>();
    c->set_rect({0, 0, 100, 100});
    return c;
  };
  Control* a = make(low);
  Control* b = make(high);
  Control* d = make(lower);
  EXPECT_EQ(gui->pick({50, 50}), b);
  high->hide();
  EXPECT_EQ(gui->pick({50, 50}), a);
  // Moving low from 10 to 1 puts it beneath lower, which is at 5.
  low->set_layer(1);
  EXPECT_EQ(gui->pick({50, 50}), d);
  auto* later = low->make_child<Control>();
  later->set_rect({0, 0, 100, 100});
  // With equal numbers the layer that comes later in the tree is on top, so d wins over both
  // controls of low. At 6 the number decides again, and within low the later sibling wins.
  low->set_layer(5);  // same number as `lower`, created before it
  EXPECT_EQ(gui->pick({50, 50}), d);
  low->set_layer(6);
  EXPECT_EQ(gui->pick({50, 50}), later);
  // A layer's offset moves its controls.
  low->set_offset({500, 0});
  // The control sits at x 0 to 100 in its layer, so with the offset of 500 it is hit at x 550.
  EXPECT_EQ(gui->pick({550, 50}), later);
}

TEST_F(InputTest, ClippedContentIsNotPickedOutsideItsContainer) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 100});
  auto* list = scroll->make_child<VBoxContainer>();
  std::vector<Button*> rows;
  for (int i = 0; i < 6; ++i) {
    auto* b = list->make_child<Button>("Satır " + std::to_string(i));
    b->set_custom_minimum_size({0, 40});
    rows.push_back(b);
  }
  // The rows get their rects from the container's layout, so it must run before anything is
  // picked.
  flush_layout();
  EXPECT_TRUE(scroll->is_clipping_contents());
  // Row 3 sits at y ~ 132..172: outside the 100 px window, so nothing is picked there.
  Control* at = gui->pick({100, 150});
  EXPECT_NE(at, rows[3]);
  scroll->set_v_scroll(100);
  // Scrolled by 100, row 3 moves from y 132..172 to about 32..72, which puts y 50 inside it.
  flush_layout();
  EXPECT_EQ(gui->pick({100, 50}), rows[3]);
}

TEST_F(InputTest, ScrollDragStartsAfterTheDeadZoneAndCancelsThePress) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  Button* first = nullptr;
  for (int i = 0; i < 10; ++i) {
    auto* b = list->make_child<Button>("Satır");
    b->set_custom_minimum_size({0, 60});
    if (!first) first = b;
  }
  flush_layout();
  int presses = 0, started = 0;
  first->pressed.connect([&] { presses++; });
  scroll->scroll_started.connect([&] { started++; });

  // The same gesture runs once as mouse and once as touch. Counters and scroll position are reset
  // for each round because the controls are shared.
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "mouse");
    presses = 0;
    started = 0;
    scroll->set_v_scroll(0);
    auto press = [&](Vec2 p, bool down) {
      return touch ? gui->input(GuiEvent::touch(0, p, down))
                   : gui->input(GuiEvent::mouse_button(p, MOUSE_BUTTON_LEFT, down));
    };
    auto move = [&](Vec2 p, Vec2 rel) {
      return touch ? gui->input(GuiEvent::drag(0, p, rel)) : gui->input(GuiEvent::mouse_motion(p, rel, 1));
    };
    // Small wobble inside the dead zone: still a click on the button.
    press({100, 30}, true);
    // The finger ends 13 px from where it went down and that still counts as a click, while the 15
    // px move further down starts a drag. The limit lies between the two.
    move({100, 38}, {0, 8});
    move({100, 30 + 13}, {0, 5});
    EXPECT_EQ(scroll->get_v_scroll(), 0);
    EXPECT_FALSE(scroll->is_dragging());
    press({100, 43}, false);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(started, 0);

    // Past the dead zone the container takes over: it scrolls, the button is not pressed.
    press({100, 150}, true);
    move({100, 135}, {0, -15});
    EXPECT_TRUE(scroll->is_dragging());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(first->get_draw_mode(), Button::DrawMode::NORMAL) << "the press was cancelled";
    move({100, 85}, {0, -50});
    // The 15 px spent on leaving the dead zone are not scrolled: of the 65 px moved in total, the
    // later 50 count.
    EXPECT_NEAR(scroll->get_v_scroll(), 50, 0.5f);
    press({100, 85}, false);
    EXPECT_FALSE(scroll->is_dragging());
    EXPECT_EQ(presses, 1);
  }
}

TEST_F(InputTest, ButtonSignalsStatesAndToggle) {
  auto* b = root->make_child<Button>("Başla");
  b->set_rect({10, 10, 120, 40});
  int pressed = 0, down = 0, up = 0;
  std::vector<bool> toggles;
  b->pressed.connect([&] { pressed++; });
  b->button_down.connect([&] { down++; });
  b->button_up.connect([&] { up++; });
  b->toggled.connect([&](bool on) { toggles.push_back(on); });

  // Motion without a press is enough for HOVER, so the state does not depend on a click having
  // happened.
  gui->input(GuiEvent::mouse_motion({50, 20}));
  EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::HOVER);
  gui->input(GuiEvent::mouse_button({50, 20}, MOUSE_BUTTON_LEFT, true));
  EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::PRESSED);
  EXPECT_EQ(down, 1);
  EXPECT_EQ(pressed, 0) << "pressed fires on release";
  // Released outside: no press.
  gui->input(GuiEvent::mouse_motion({500, 500}, {}, 1));
  gui->input(GuiEvent::mouse_button({500, 500}, MOUSE_BUTTON_LEFT, false));
  EXPECT_EQ(pressed, 0);
  // Letting go outside still ends the press, so button_up fires while pressed stays at 0. Code
  // that pairs button_down with button_up can rely on this.
  EXPECT_EQ(up, 1);

  click({50, 20});
  EXPECT_EQ(pressed, 1);

  // In toggle mode a click emits pressed as well as toggled. These two clicks bring pressed from 1
  // to 3, which is the value checked after the button is disabled.
  b->set_toggle_mode(true);
  click({50, 20});
  click({50, 20});
  EXPECT_EQ(toggles, (std::vector<bool>{true, false}));

  b->set_disabled(true);
  click({50, 20});
  EXPECT_EQ(pressed, 3);
  EXPECT_EQ(b->get_draw_mode(), Button::DrawMode::DISABLED);
}

TEST_F(InputTest, TextFieldCountsCharactersNotBytes) {
  auto* field = root->make_child<LineEdit>();
  field->set_rect({0, 0, 300, 40});
  field->set_max_length(5);
  std::vector<std::string> changes;
  int rejected = 0;
  field->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  field->text_change_rejected.connect([&](const std::string&) { rejected++; });
  // The field must accept focus before the click, since typed text goes to the focused control.
  field->set_focus_mode(FocusMode::ALL);
  click({10, 10});
  ASSERT_TRUE(field->has_focus());

  gui->input(GuiEvent::typed("ğüşİı"));  // five letters, ten bytes
  EXPECT_EQ(field->get_text(), "ğüşİı");
  EXPECT_EQ(field->get_length(), 5);
  // The field already holds its maximum of 5 characters. The sixth is refused as a whole and
  // reported through text_change_rejected, with the text left as it was.
  gui->input(GuiEvent::typed("ç"));
  EXPECT_EQ(field->get_text(), "ğüşİı");
  EXPECT_EQ(rejected, 1);

  // Backspace takes the whole last letter, although it is two bytes in UTF-8.
  gui->input(GuiEvent::key(GUI_KEY_BACKSPACE, true));
  EXPECT_EQ(field->get_text(), "ğüşİ");
  // The caret is at 4 after the deletion, so two steps left put it at 2. The new letter goes in
  // between "ğü" and "şİ" and the caret ends at 3, counted in characters.
  gui->input(GuiEvent::key(GUI_KEY_LEFT, true));
  gui->input(GuiEvent::key(GUI_KEY_LEFT, true));
  gui->input(GuiEvent::typed("Ö"));
  EXPECT_EQ(field->get_text(), "ğüÖşİ");
  EXPECT_EQ(field->get_caret_column(), 3);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "ğüÖşİ");

  // Select all, copy, clear, paste back.
  gui->input(GuiEvent::key(GUI_KEY_A, true, true));
  EXPECT_EQ(field->get_selected_text(), "ğüÖşİ");
  gui->input(GuiEvent::key(GUI_KEY_C, true, true));
  EXPECT_EQ(gui->clipboard_get(), "ğüÖşİ");
  // Copying left the selection in place, so cutting removes the full text. That also makes room
  // under the limit of 5 for the paste that follows.
  gui->input(GuiEvent::key(GUI_KEY_X, true, true));
  EXPECT_EQ(field->get_text(), "");
  gui->input(GuiEvent::key(GUI_KEY_V, true, true));
  EXPECT_EQ(field->get_text(), "ğüÖşİ");

  std::string submitted;
  field->text_submitted.connect([&](const std::string& t) { submitted = t; });
  gui->input(GuiEvent::key(GUI_KEY_ENTER, true));
  EXPECT_EQ(submitted, "ğüÖşİ");

  // A read-only field keeps its text when typed input arrives.
  field->set_editable(false);
  gui->input(GuiEvent::typed("a"));
  EXPECT_EQ(field->get_text(), "ğüÖşİ");
}

TEST_F(InputTest, SliderSnapsToItsStepWhenDragged) {
  auto* s = root->make_child<HSlider>();
  s->set_rect({0, 0, 220, 30});
  s->set_min(0);
  s->set_max(10);
  s->set_step(1);
  std::vector<double> values;
  s->value_changed.connect([&](double v) { values.push_back(v); });
  // The press lands in the middle of the 220 px and the drag ends 1 px short of the right edge, so
  // reaching exactly 10 needs the snapping.
  gui->input(GuiEvent::mouse_button({110, 15}, MOUSE_BUTTON_LEFT, true));
  gui->input(GuiEvent::mouse_motion({219, 15}, {109, 0}, 1));
  gui->input(GuiEvent::mouse_button({219, 15}, MOUSE_BUTTON_LEFT, false));
  ASSERT_FALSE(values.empty());
  for (double v : values) EXPECT_EQ(v, std::round(v));
  EXPECT_EQ(s->get_value(), 10);
  // The setter snaps as well: with step 1 from 0, 3.4 becomes 3.
  s->set_value(3.4);
  EXPECT_EQ(s->get_value(), 3);
}

TEST_F(InputTest, LayerListenersSeeTouchesBeforeControlsAndMouseIsEmulatedAsTouch) {
  auto* b = root->make_child<Button>("Ateş");
  b->set_rect({0, 0, 200, 200});
  std::vector<GuiEvent::Type> seen;
  gui->event_seen.connect([&](const GuiEvent& e) { seen.push_back(e.type); });
  gui->emulate_touch_from_mouse = true;
  EXPECT_TRUE(gui->input(GuiEvent::mouse_button({50, 50}, MOUSE_BUTTON_LEFT, true)));
  // One mouse press reaches the listeners as two events, the original first and the emulated touch
  // right after it.
  EXPECT_EQ(seen, (std::vector<GuiEvent::Type>{GuiEvent::MOUSE_BUTTON, GuiEvent::TOUCH}));
  gui->input(GuiEvent::mouse_button({50, 50}, MOUSE_BUTTON_LEFT, false));
}

TEST_F(InputTest, SceneTreeRoutesEventsIntoControlsThroughTheGuiHook) {
  auto* b = root->make_child<Button>("Tamam");
  b->set_rect({0, 0, 200, 100});
  int pressed = 0;
  b->pressed.connect([&] { pressed++; });
  // From here on events enter through the tree, not through gui->input. They reach the button
  // because the Gui was constructed on this tree in SetUp.
  tree->push_input(GuiEvent::mouse_button({20, 20}, MOUSE_BUTTON_LEFT, true));
  tree->push_input(GuiEvent::mouse_button({20, 20}, MOUSE_BUTTON_LEFT, false));
  EXPECT_EQ(pressed, 1);
  // The engine's own events (what the event pump makes) arrive the same way.
  tree->push_input(*InputEventMouseButton::make({20, 20}, MOUSE_LEFT, true));
  tree->push_input(*InputEventMouseButton::make({20, 20}, MOUSE_LEFT, false));
  EXPECT_EQ(pressed, 2);
  auto t = InputEventScreenTouch::make(0, {30, 30}, true);
  tree->push_input(*t);
  // The same event object is sent again as the release, so index and position are sure to match
  // the press.
  t->pressed = false;
  tree->push_input(*t);
  EXPECT_EQ(pressed, 3);

  auto* field = root->make_child<LineEdit>();
  field->set_rect({0, 200, 300, 40});
  field->set_focus_mode(FocusMode::ALL);
  field->grab_focus();
  tree->push_input(*InputEventText::make("Çay"));
  // The key event carries an engine key code, not a GUI one, so this also covers the translation
  // between the two. The backspace removes the "y" and leaves "Ça".
  auto bs = InputEventKey::physical(KEY_BACKSPACE, true);
  tree->push_input(*bs);
  EXPECT_EQ(field->get_text(), "Ça");
}

TEST_F(InputTest, WindowPixelsAreMappedOntoTheDesignCanvas) {
  gui->set_window_size(2560, 1440);
  auto* b = root->make_child<Button>("Tamam");
  b->set_rect({600, 300, 100, 100});
  int pressed = 0;
  b->pressed.connect([&] { pressed++; });
  click({1300, 700});  // 650, 350 on the canvas
  EXPECT_EQ(pressed, 1);
  // In window pixels this point maps to (325, 175) on the canvas, well outside the button, so the
  // count stays at 1.
  click({650, 350});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(gui->get_virtual_keyboard_height(), 0);
  // The safe area is given in window pixels, not in canvas units.
  EXPECT_EQ(gui->get_safe_area(), Rect2(0, 0, 2560, 1440));
}

TEST_F(InputTest, ScrollFlingKeepsGoingAfterReleaseOnlyWithInertia) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  // 40 rows of 50 px make at least 2000 px of content in a 200 px view, so the fling has room to
  // run out before it meets the end.
  for (int i = 0; i < 40; ++i) list->make_child<Control>()->set_custom_minimum_size({10, 50});
  flush_layout();
  for (bool inertia : {false, true}) {
    SCOPED_TRACE(inertia ? "inertia" : "no inertia");
    scroll->inertia = inertia;
    scroll->set_v_scroll(0);
    float y = 180;
    gui->input(GuiEvent::touch(0, {100, y}, true));
    // A frame passes between the drags so that the movement has a speed: 20 px per 1/60 s is 1200
    // px per second. The six moves add up to 120 px, of which the dead zone takes a part.
    for (int i = 0; i < 6; ++i) {
      y -= 20;
      gui->input(GuiEvent::drag(0, {100, y}, {0, -20}));
      tree->iteration(1.0 / 60.0);
    }
    gui->input(GuiEvent::touch(0, {100, y}, false));
    const float released_at = scroll->get_v_scroll();
    EXPECT_GT(released_at, 50);
    // 240 frames are four seconds, long enough for the fling to stop completely.
    for (int i = 0; i < 240; ++i) tree->iteration(1.0 / 60.0);
    if (inertia) {
      EXPECT_GT(scroll->get_v_scroll(), released_at + 100) << "a fast drag flings on";
      EXPECT_EQ(scroll->get_fling_velocity(), Vec2(0)) << "and comes to rest";
    } else {
      // Without inertia the position must stay exactly where the finger left it, hence no
      // tolerance.
      EXPECT_EQ(scroll->get_v_scroll(), released_at);
    }
  }
  // A touch stops a fling where it is.
  scroll->set_v_scroll(0);
  // Inertia is still on from the last round of the loop. Four moves of 25 px take the finger from
  // 180 to 80, where it is lifted.
  gui->input(GuiEvent::touch(0, {100, 180}, true));
  for (int i = 0; i < 4; ++i) {
    gui->input(GuiEvent::drag(0, {100, 180.0f - 25 * (i + 1)}, {0, -25}));
    tree->iteration(1.0 / 60.0);
  }
  gui->input(GuiEvent::touch(0, {100, 80}, false));
  tree->iteration(1.0 / 60.0);
  // One frame of fling has passed by now. The new touch has to freeze the list, so ten more frames
  // must not change the position read right after it.
  gui->input(GuiEvent::touch(0, {100, 80}, true));
  float held = scroll->get_v_scroll();
  for (int i = 0; i < 10; ++i) tree->iteration(1.0 / 60.0);
  EXPECT_EQ(scroll->get_v_scroll(), held);
  gui->input(GuiEvent::touch(0, {100, 80}, false));
}

TEST_F(InputTest, WheelOverAButtonScrollsTheListItIsIn) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  for (int i = 0; i < 20; ++i) list->make_child<Button>("Satır")->set_custom_minimum_size({0, 50});
  flush_layout();
  // The pointer is over a button, not over bare list. The button lets wheel events through to the
  // container, and the container's use of them makes input return true.
  EXPECT_TRUE(gui->input(GuiEvent::mouse_button({100, 100}, MOUSE_BUTTON_WHEEL_DOWN, true)));
  gui->input(GuiEvent::mouse_button({100, 100}, MOUSE_BUTTON_WHEEL_DOWN, false));
  EXPECT_GT(scroll->get_v_scroll(), 0);
  // Other presses still stop at the button.
  int seen = 0;
  scroll->gui_input.connect([&](const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) seen++;
  });
  click({100, 100});
  // The left click stops at the button, so the container's own signal does not see it, unlike the
  // wheel.
  EXPECT_EQ(seen, 0);
}

// With Input emulating both ways, a left click reaches the tree as the mouse button and as touch
// 0 (and a touch as touch 0 and the left button). Controls must act on one of the pair, and the
// twin of an event a control used must not reach unhandled input as a second click.
TEST_F(InputTest, AClickAndItsEmulatedTouchActOnceWithBothEmulationsOn) {
  // Stands in for game code around the GUI. _input runs before the controls and can claim mouse
  // buttons; _unhandled_input counts the presses and releases that nothing has used.
  struct Counter : Node {
    int unhandled = 0;
    bool take_clicks = false;
    void _input(const InputEvent& e) override {
      if (take_clicks && dynamic_cast<const InputEventMouseButton*>(&e)) get_tree()->set_input_as_handled();
    }
    void _unhandled_input(const InputEvent& e) override {
      if (dynamic_cast<const InputEventMouseButton*>(&e) || dynamic_cast<const InputEventScreenTouch*>(&e))
        ++unhandled;
    }
  };
  Input& in = Input::singleton();
  // Input is shared by the whole process, so the test resets it at both ends to keep settings and
  // held buttons from leaking between tests.
  in.reset();  // both emulations on
  auto* game = tree->get_root()->make_child<Counter>();
  auto* b = root->make_child<Button>("Ateş");
  b->set_rect({0, 0, 200, 100});
  // With the PRESS mode the signal fires on the way down, so a twin that also acted would show up
  // at once as a second press.
  b->set_action_mode(Button::ActionMode::PRESS);
  int pressed = 0, down = 0, up = 0;
  b->pressed.connect([&] { pressed++; });
  b->button_down.connect([&] { down++; });
  b->button_up.connect([&] { up++; });
  std::vector<GuiEvent::Type> seen;
  gui->event_seen.connect([&](const GuiEvent& e) { seen.push_back(e.type); });

  // A mouse click with a drag inside the button.
  in.inject_mouse_button({50, 50}, MOUSE_LEFT, true);
  in.inject_mouse_motion({60, 50}, {10, 0});
  in.inject_mouse_button({60, 50}, MOUSE_LEFT, false);
  // One click gives one press, one down and one up. If the emulated touch acted too, the counters
  // would read 2.
  EXPECT_EQ(std::make_tuple(pressed, down, up), std::make_tuple(1, 1, 1));
  EXPECT_EQ(game->unhandled, 0);
  // Listeners still hear both kinds.
  EXPECT_EQ(seen, (std::vector<GuiEvent::Type>{GuiEvent::MOUSE_BUTTON, GuiEvent::TOUCH, GuiEvent::MOUSE_MOTION,
                                               GuiEvent::DRAG, GuiEvent::MOUSE_BUTTON, GuiEvent::TOUCH}));

  // A tap, its mouse copy following.
  in.inject_touch(0, {50, 50}, true);
  in.inject_drag(0, {55, 50}, {5, 0});
  in.inject_touch(0, {55, 50}, false);
  EXPECT_EQ(std::make_tuple(pressed, down, up), std::make_tuple(2, 2, 2));
  EXPECT_EQ(game->unhandled, 0);

  // A second finger has no twin and presses on its own.
  in.inject_touch(0, {500, 500}, true);
  // Finger 0 is held on an empty spot, so finger 1 is a true second touch. It has no mouse copy
  // that could press the button for it.
  in.inject_touch(1, {50, 50}, true);
  in.inject_touch(1, {50, 50}, false);
  in.inject_touch(0, {500, 500}, false);
  EXPECT_EQ(pressed, 3);
  // Away from every control both kinds stay unhandled, as before.
  EXPECT_EQ(game->unhandled, 4);

  // A click the game takes in _input never reaches the button through its touch copy.
  game->take_clicks = true;
  // The game claims the mouse event in _input, before the controls are asked. The emulated touch
  // must share that fate, so all three counters stay at 3.
  in.inject_mouse_button({50, 50}, MOUSE_LEFT, true);
  in.inject_mouse_button({50, 50}, MOUSE_LEFT, false);
  EXPECT_EQ(std::make_tuple(pressed, down, up), std::make_tuple(3, 3, 3));
  in.reset();
}

TEST_F(InputTest, WheelTurnsASidewaysRowThenHandsOnAtItsEnd) {
  auto* outer = root->make_child<ScrollContainer>();
  outer->set_rect({0, 0, 400, 300});
  auto* column = outer->make_child<VBoxContainer>();
  auto* bar = column->make_child<ScrollContainer>();
  // With vertical scrolling off, the bar can move sideways only, and so it uses an ordinary wheel
  // turn for that direction.
  bar->vertical_scroll_mode = ScrollMode::DISABLED;
  bar->set_custom_minimum_size({0, 60});
  auto* tabs = bar->make_child<HBoxContainer>();
  // Six tabs of 100 px need at least 600 px in a view of 400, which leaves 200 px or more to
  // scroll.
  for (int i = 0; i < 6; ++i) tabs->make_child<Button>("Sekme")->set_custom_minimum_size({100, 50});
  column->make_child<Control>()->set_custom_minimum_size({0, 900});
  flush_layout();
  ASSERT_GT(bar->get_max_scroll().x, 0);

  auto wheel = [&](int button, float notches) {
    GuiEvent e = GuiEvent::mouse_button({100, 30}, button, true);
    e.factor = notches;
    return gui->input(e);
  };
  EXPECT_TRUE(wheel(MOUSE_BUTTON_WHEEL_DOWN, 1));
  EXPECT_FLOAT_EQ(bar->get_h_scroll(), 50);  // 400 / 8
  EXPECT_TRUE(wheel(MOUSE_BUTTON_WHEEL_DOWN, 0.5f));  // a touchpad's half turn
  // Half a notch moves half a step: 50 + 25 = 75.
  EXPECT_FLOAT_EQ(bar->get_h_scroll(), 75);
  EXPECT_EQ(outer->get_v_scroll(), 0);
  // Three more notches would lead to 225, which is cut to the bar's maximum. The last one moves
  // the bar only part of the step but is still used up by it, so the page stays at 0.
  for (int i = 0; i < 3; ++i) wheel(MOUSE_BUTTON_WHEEL_DOWN, 1);
  EXPECT_EQ(bar->get_h_scroll(), bar->get_max_scroll().x);
  EXPECT_EQ(outer->get_v_scroll(), 0);
  wheel(MOUSE_BUTTON_WHEEL_DOWN, 1);
  EXPECT_GT(outer->get_v_scroll(), 0);  // the bar at its end: the page scrolls instead
  // Scrolling the page back puts the bar under the pointer at (100, 30) again for the next turn.
  outer->set_v_scroll(0);
  EXPECT_TRUE(wheel(MOUSE_BUTTON_WHEEL_LEFT, 1));
  EXPECT_LT(bar->get_h_scroll(), bar->get_max_scroll().x);
}

TEST_F(InputTest, TabMovesFocusOnAmongTheFieldsOfItsLayerAndScrollsThemIntoView) {
  auto* screen_field = root->make_child<LineEdit>();
  screen_field->set_rect({0, 0, 200, 40});
  auto* dialog = root->make_child<CanvasLayer>(60);
  auto* scroll = dialog->make_child<ScrollContainer>();
  scroll->set_rect({300, 0, 300, 100});
  auto* form = scroll->make_child<VBoxContainer>();
  auto* name = form->make_child<LineEdit>();
  auto* button = form->make_child<Button>("Gönder");
  auto* mail = form->make_child<LineEdit>();
  auto* pass = form->make_child<LineEdit>();
  // Four controls of 60 px need at least 240 px in a view of 100, so the last one starts out of
  // sight.
  for (Control* c : std::vector<Control*>{name, button, mail, pass}) c->set_custom_minimum_size({0, 60});
  flush_layout();
  // Returns whether the GUI used the key, which is how the test tells a focus move from a Tab left
  // to the game.
  auto tab = [&](bool shift) { return gui->input(GuiEvent::key(GUI_KEY_TAB, true, false, shift)); };

  EXPECT_FALSE(tab(false));  // nothing focused: Tab is the game's
  EXPECT_EQ(gui->get_focus_owner(), nullptr);
  name->grab_focus();
  // Focus follows the order of the children, and the button is a stop like the fields.
  tab(false);
  EXPECT_TRUE(button->has_focus());
  tab(false);
  EXPECT_TRUE(mail->has_focus());
  tab(false);
  EXPECT_TRUE(pass->has_focus());
  EXPECT_GT(scroll->get_v_scroll(), 0);  // brought into view
  EXPECT_EQ(pass->get_text(), "");       // the field took no tab character
  tab(false);
  EXPECT_TRUE(name->has_focus());  // round, never down to the screen below
  // Wrapping round to the first field scrolls the form back up to show it.
  EXPECT_EQ(scroll->get_v_scroll(), 0);
  // Shift+Tab goes backwards and wraps as well, from the first field to the last.
  tab(true);
  EXPECT_TRUE(pass->has_focus());
  screen_field->grab_focus();
  // With no other stop on its layer, focus stays put and Tab counts as unused.
  EXPECT_FALSE(tab(false));
  EXPECT_TRUE(screen_field->has_focus());  // alone on its layer
}

TEST_F(InputTest, FocusedTextFieldAsksForTheKeyboardOfItsKind) {
  Display& d = Display::singleton();
  d.reset();
  // Sets the height the display would report. The Gui still answers 0 below until a field has
  // actually brought the keyboard up.
  d.set_virtual_keyboard_height(300);
  auto* mail = root->make_child<LineEdit>();
  mail->virtual_keyboard_type = LineEdit::VirtualKeyboardType::EMAIL;
  auto* pass = root->make_child<LineEdit>();
  pass->virtual_keyboard_type = LineEdit::VirtualKeyboardType::PASSWORD;
  auto* code = root->make_child<LineEdit>();
  code->set_editable(false);
  auto* ok = root->make_child<Button>("Tamam");
  ok->set_focus_mode(FocusMode::ALL);

  EXPECT_EQ(gui->get_virtual_keyboard_height(), 0);
  mail->grab_focus();
  EXPECT_TRUE(d.is_virtual_keyboard_shown());
  EXPECT_EQ(d.get_virtual_keyboard_type(), Display::KeyboardType::EMAIL);
  EXPECT_EQ(gui->get_virtual_keyboard_height(), 300);  // the display's, while shown
  pass->grab_focus();  // field to field: the keyboard stays, in the new kind
  EXPECT_TRUE(d.is_virtual_keyboard_shown());
  EXPECT_EQ(d.get_virtual_keyboard_type(), Display::KeyboardType::PASSWORD);
  // A button can hold focus but takes no text, so the keyboard goes away.
  ok->grab_focus();
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  code->grab_focus();  // read-only: no keyboard
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  // The field already has focus, so becoming editable is enough to bring the keyboard up without a
  // new grab_focus.
  code->set_editable(true);
  EXPECT_TRUE(d.is_virtual_keyboard_shown());
  // The returned pointer keeps the removed field alive, so it is leaving the tree that hides the
  // keyboard, not the field's destruction.
  auto gone = root->remove_child(code);  // a focused field leaving the tree takes the keyboard with it
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  gui->set_virtual_keyboard_height(120);  // tests may pin it
  // The set value counts even though no keyboard is shown, and it takes the place of the display's
  // 300.
  EXPECT_EQ(gui->get_virtual_keyboard_height(), 120);
  d.reset();
}

TEST_F(InputTest, ASidewaysDragOnASliderInAnUpAndDownListStaysTheSliders) {
  auto* scroll = root->make_child<ScrollContainer>();  // both axes on AUTO
  scroll->set_rect({0, 0, 300, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  auto* s = list->make_child<HSlider>();
  s->set_custom_minimum_size({0, 40});
  list->make_child<Control>()->set_custom_minimum_size({0, 600});
  flush_layout();
  // The content is no wider than the view, so the container has nothing to gain from a sideways
  // drag and must leave it to the slider, even with its horizontal axis on.
  ASSERT_EQ(scroll->get_max_scroll().x, 0);
  gui->input(GuiEvent::touch(0, {30, 20}, true));
  // 170 px sideways against 4 px down is far beyond the dead zone, so distance alone must not
  // start the scroll; the direction counts.
  gui->input(GuiEvent::drag(0, {200, 24}, {170, 4}));
  EXPECT_FALSE(scroll->is_dragging());
  gui->input(GuiEvent::touch(0, {200, 24}, false));
  EXPECT_GT(s->get_value(), 50);
  // Up and down it is the list's.
  const double v = s->get_value();
  gui->input(GuiEvent::touch(0, {150, 100}, true));
  gui->input(GuiEvent::drag(0, {150, 60}, {0, -40}));
  EXPECT_TRUE(scroll->is_dragging());
  gui->input(GuiEvent::drag(0, {150, 30}, {0, -30}));
  gui->input(GuiEvent::touch(0, {150, 30}, false));
  // The list took this gesture over, so the slider's value must be exactly what it was before.
  EXPECT_EQ(s->get_value(), v);
  EXPECT_GT(scroll->get_v_scroll(), 0);
}

TEST_F(InputTest, TheMouseDragsAShownScrollBarButAFingerPressesTheRowUnderIt) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  // Without gaps the content is exactly 8 x 100 = 800 px, which the bar arithmetic below depends
  // on.
  list->add_theme_constant_override("separation", 0);
  std::vector<Button*> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(list->make_child<Button>("Satır"));
    rows.back()->set_custom_minimum_size({0, 100});
  }
  flush_layout();
  ASSERT_TRUE(scroll->is_bar_shown(true));
  int pressed = 0;
  rows[0]->pressed.connect([&] { pressed++; });
  // Track 196 high, grabber a quarter of it (49), content 800 in a view of 200: max scroll 600.
  const float bar_x = 195;
  gui->input(GuiEvent::mouse_button({bar_x, 10}, MOUSE_BUTTON_LEFT, true));
  EXPECT_EQ(rows[0]->get_draw_mode(), Button::DrawMode::NORMAL);  // the row never saw the press
  // The press at y 10 was on the grabber, which covers 2 to 51. Moving it 49 px of its free run of
  // 196 - 49 = 147 is one third of the way, so the list moves 600 / 3 = 200.
  gui->input(GuiEvent::mouse_motion({bar_x, 10 + 49}, {0, 49}, 1));
  EXPECT_NEAR(scroll->get_v_scroll(), 600.0f * 49 / (196 - 49), 0.5f);  // the grabber follows the mouse
  // The mouse goes far below the view and the position is held at the maximum of 600.
  gui->input(GuiEvent::mouse_motion({bar_x, 400}, {0, 341}, 1));
  EXPECT_EQ(scroll->get_v_scroll(), 600);
  gui->input(GuiEvent::mouse_button({bar_x, 400}, MOUSE_BUTTON_LEFT, false));
  EXPECT_FALSE(scroll->is_dragging());
  // A click on the track above the grabber jumps there.
  gui->input(GuiEvent::mouse_button({bar_x, 30}, MOUSE_BUTTON_LEFT, true));
  gui->input(GuiEvent::mouse_button({bar_x, 30}, MOUSE_BUTTON_LEFT, false));
  // The grabber's centre jumps to the click. The track starts at 2 and half a grabber is 24.5, so
  // its top is 3.5 px down the run: 600 x 3.5 / 147 is about 14.3.
  EXPECT_NEAR(scroll->get_v_scroll(), 600.0f * (30 - 2 - 24.5f) / (196 - 49), 0.5f);
  EXPECT_EQ(pressed, 0);

  scroll->set_v_scroll(0);
  // The same spot as the mouse press, but by finger: the bar ignores it, so the row below is
  // pressed and the list does not move.
  gui->input(GuiEvent::touch(0, {bar_x, 10}, true));
  gui->input(GuiEvent::touch(0, {bar_x, 10}, false));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(scroll->get_v_scroll(), 0);
}

// Losing the window's focus lets go of a held finger through the left button first, its touch
// copy second; the scroll drag the finger held must still end.
TEST_F(InputTest, LettingGoOfEverythingEndsAFingersScrollDrag) {
  Input& in = Input::singleton();
  in.reset();
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  std::vector<Button*> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(list->make_child<Button>("Satır"));
    rows.back()->set_custom_minimum_size({0, 100});
  }
  // The bar is hidden, but the list can still be scrolled by dragging.
  scroll->vertical_scroll_mode = ScrollMode::SHOW_NEVER;
  flush_layout();
  int pressed = 0;
  rows[1]->pressed.connect([&] { pressed++; });
  in.inject_touch(0, {100, 150}, true);
  // 30 px is past the dead zone, so the finger now scrolls and no longer presses the row it
  // started on.
  in.inject_drag(0, {100, 120}, {0, -30});
  in.inject_drag(0, {100, 100}, {0, -20});
  ASSERT_TRUE(scroll->is_dragging());
  in.release_pressed_events();
  EXPECT_FALSE(scroll->is_dragging());
  // The forced release ends a scroll and must not count as a tap on the row.
  EXPECT_EQ(pressed, 0);
  scroll->set_v_scroll(0);
  // An ordinary tap afterwards shows that no state of the interrupted drag was left behind to
  // swallow it.
  in.inject_touch(0, {100, 150}, true);
  in.inject_touch(0, {100, 150}, false);
  EXPECT_EQ(pressed, 1);
  in.reset();
}

TEST_F(InputTest, AFieldPressedInAListAsksForTheKeyboardOnlyWhenTheTapEnds) {
  Display& d = Display::singleton();
  d.reset();
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 300, 200});
  auto* list = scroll->make_child<VBoxContainer>();
  auto* field = list->make_child<LineEdit>();
  field->set_custom_minimum_size({0, 50});
  // The spacer makes the content taller than the view, so the press can turn into a scroll.
  list->make_child<Control>()->set_custom_minimum_size({0, 600});
  flush_layout();

  // A press that becomes a scroll drag: no keyboard, and no focus left behind.
  gui->input(GuiEvent::touch(0, {100, 25}, true));
  // Focus comes with the press already, while the keyboard waits, because the press may still turn
  // out to be a scroll.
  EXPECT_TRUE(field->has_focus());
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  // 20 px upwards is past the dead zone, so the gesture becomes a scroll and gives up the focus it
  // took.
  gui->input(GuiEvent::drag(0, {100, 5}, {0, -20}));
  gui->input(GuiEvent::touch(0, {100, 5}, false));
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  EXPECT_FALSE(field->has_focus());  // it was no tap
  // A tap: the keyboard comes up as the finger lifts.
  scroll->set_v_scroll(0);
  gui->input(GuiEvent::touch(0, {100, 25}, true));
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  gui->input(GuiEvent::touch(0, {100, 25}, false));
  EXPECT_TRUE(d.is_virtual_keyboard_shown());
  // Focus given by code (or Tab) brings it up at once.
  field->release_focus();
  // Releasing focus hides the keyboard, so the check after grab_focus sees it come up anew.
  EXPECT_FALSE(d.is_virtual_keyboard_shown());
  field->grab_focus();
  EXPECT_TRUE(d.is_virtual_keyboard_shown());
  d.reset();
}

TEST_F(InputTest, DoubleClickSelectsTheWordUnderItAndAMaskedFieldWhole) {
  auto* field = root->make_child<LineEdit>();
  field->set_text("Gardiyan, düdüğü çaldı");
  // Columns are counted in characters. "Gardiyan" covers 0 to 7, "düdüğü" 10 to 15 and "çaldı" 17
  // to 21. Columns 8, 16 and 22 lie just behind a word and still select it, the last one at the
  // very end of the text.
  struct Case {
    int column;
    const char* selected;
  } cases[] = {{0, "Gardiyan"}, {4, "Gardiyan"}, {8, "Gardiyan"}, {12, "düdüğü"}, {16, "düdüğü"}, {22, "çaldı"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    field->select_word_at(c.column);
    EXPECT_EQ(field->get_selected_text(), c.selected);
  }
  field->set_text("a  b");
  // Column 2 has a space on either side, so there is no word to take.
  field->select_word_at(2);  // between two spaces: nothing
  EXPECT_FALSE(field->has_selection());
  field->set_secret(true);
  field->set_text("gizli söz");
  field->select_word_at(1);
  // The text is two words, 5 + 1 + 3 = 9 characters, and all of them are selected. Stopping at the
  // space would show where the words in a masked text end.
  EXPECT_EQ(field->get_selection_to() - field->get_selection_from(), 9);
}

TEST_F(InputTest, APlaceholderIsTranslatedButTheTypedTextIsNot) {
  auto en = std::make_shared<Translation>();
  en->set_locale("en");
  en->add_message("Ara…", "Search…");
  // The table has an entry for the very word that is typed later, so translating the content by
  // mistake would turn it into "Tea".
  en->add_message("Çay", "Tea");
  TranslationServer& ts = TranslationServer::get();
  ts.add_translation(en);
  auto* search = root->make_child<LineEdit>();
  search->set_placeholder("Ara…");
  // The locale changes after the placeholder was set, so the translation has to follow the current
  // locale and not the one at the time of setting.
  ts.set_locale("en");
  EXPECT_EQ(search->get_displayed_placeholder(), "Search…");
  search->set_text("Çay");
  EXPECT_EQ(search->get_text(), "Çay");
  search->set_auto_translate(false);
  EXPECT_EQ(search->get_displayed_placeholder(), "Ara…");
  ts.set_locale("tr");
  // The translation server is shared by all tests, so the table is removed and the locale set
  // back; otherwise later tests would see English texts.
  ts.clear_translations();
}

TEST_F(InputTest, ALabelRecordsAnUntranslatedTextOnlyOnceItCanShowIt) {
  auto en = std::make_shared<Translation>();
  en->set_locale("en");
  en->add_message("Hazır", "Ready");
  TranslationServer& ts = TranslationServer::get();
  ts.add_translation(en);
  ts.set_locale("en");
  // The list of missing keys is shared too, and it must start empty for the exact comparisons
  // below.
  ts.clear_missing_keys();
  // A name measured while being built, then marked as data before it is added: never looked up.
  auto name = std::make_unique<Label>();
  name->set_text("Gizli-Ad");
  (void)name->get_displayed_text();
  // The label was measured before this call, when it still counted as translatable. Noting the
  // miss at that moment would have put a name on the list.
  name->set_auto_translate(false);
  root->add_child(std::move(name));
  // A word the table lacks, measured before it is added, is recorded once it is in the tree.
  auto word = std::make_unique<Label>();
  word->set_text("Eksik söz");
  (void)word->get_displayed_text();
  // Both labels have been measured by now, but outside the tree, so nothing may be recorded yet.
  EXPECT_TRUE(ts.missing_keys().empty());
  auto* shown = root->add_child(std::move(word));
  (void)shown->get_displayed_text();
  using Missing = std::vector<std::pair<std::string, std::string>>;
  // The word was looked up both before and after it was added, yet it is listed once.
  EXPECT_EQ(ts.missing_keys(), (Missing{{"", "Eksik söz"}}));
  // A translated text shown again by a label that translates it once more is no miss.
  auto again = std::make_unique<Label>();
  // "Ready" is no key of the table, but it is the translation of one, so looking it up adds
  // nothing to the list.
  again->set_text("Ready");
  (void)root->add_child(std::move(again))->get_displayed_text();
  EXPECT_EQ(ts.missing_keys(), (Missing{{"", "Eksik söz"}}));
  ts.clear_missing_keys();
  ts.set_locale("tr");
  ts.clear_translations();
}
