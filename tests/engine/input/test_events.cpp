/*
 * Tests which events Input sends out for each one fed in, their order, and the state they leave.
 * Mouse and touch can imitate each other, so one injected event may reach the recorder as two, the
 * real one first and its synthetic twin right after. Events go through the scene tree one at a
 * time, and one fed during a delivery waits for it to end. The last test needs no tree: it checks
 * the key lookups by scancode, name and SDL keycode.
 */
#include "input_fixture.h"

namespace input_test {

TEST_F(InputTest, LeftMouseButtonIsAlsoTouchZero) {
  // Turns off the opposite direction, so this test sees only touches made from the mouse.
  input().set_emulate_mouse_from_touch(false);
  input().inject_mouse_button(Vec2(100, 200), MOUSE_LEFT, true);
  input().inject_mouse_motion(Vec2(110, 195), Vec2(10, -5));
  input().inject_mouse_button(Vec2(110, 195), MOUSE_LEFT, false);
  // Three mouse events give six entries, each followed at once by its touch twin.
  EXPECT_EQ(rec->texts(), (std::vector<std::string>{"Mouse 1", "Touch 0", "Mouse motion", "Drag 0", "Mouse 1",
                                                    "Touch 0"}));
  auto touches = rec->of<InputEventScreenTouch>();
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0]->index, 0);
  EXPECT_TRUE(touches[0]->pressed);
  EXPECT_EQ(touches[0]->position, Vec2(100, 200));
  EXPECT_TRUE(touches[0]->synthetic);
  EXPECT_FALSE(touches[1]->pressed);
  auto drags = rec->of<InputEventScreenDrag>();
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0]->index, 0);
  EXPECT_EQ(drags[0]->relative, Vec2(10, -5));
  EXPECT_FALSE(input().is_touch_pressed(0));
}

TEST_F(InputTest, OtherButtonsHoverAndSwitchedOffEmulationGiveNoTouch) {
  input().inject_mouse_motion(Vec2(5, 5), Vec2(1, 1));  // hovering
  input().inject_mouse_button(Vec2(5, 5), MOUSE_RIGHT, true);
  input().inject_mouse_button(Vec2(5, 5), MOUSE_RIGHT, false);
  // Until here emulation is on, and it is hovering and the right button that give no touch. From
  // here the switch alone keeps the left button from giving one.
  input().set_emulate_touch_from_mouse(false);
  input().inject_mouse_button(Vec2(5, 5), MOUSE_LEFT, true);
  input().inject_mouse_motion(Vec2(6, 6), Vec2(1, 1));
  EXPECT_TRUE(rec->of<InputEventScreenTouch>().empty());
  EXPECT_TRUE(rec->of<InputEventScreenDrag>().empty());
}

TEST_F(InputTest, FirstTouchIsAlsoTheLeftButtonButNotEmulatedTwice) {
  input().inject_touch(0, Vec2(40, 50), true);
  input().inject_touch(1, Vec2(400, 50), true);  // a second finger is no mouse
  input().inject_drag(0, Vec2(45, 50), Vec2(5, 0));
  input().inject_touch(0, Vec2(45, 50), false);
  input().inject_touch(1, Vec2(400, 50), false);
  // Finger 0's three events are doubled and finger 1's two are not, which makes eight. A made-up
  // mouse event is not turned back into a touch, or the list would be longer.
  EXPECT_EQ(rec->texts(), (std::vector<std::string>{"Touch 0", "Mouse 1", "Touch 1", "Drag 0", "Mouse motion",
                                                    "Touch 0", "Mouse 1", "Touch 1"}));
  // The made-up motion carries the left button, as the finger that drags counts as holding it.
  EXPECT_EQ(rec->of<InputEventMouseMotion>()[0]->button_mask, mouse_button_mask(MOUSE_LEFT));
  EXPECT_FALSE(input().is_mouse_button_pressed(MOUSE_LEFT));
}

TEST_F(InputTest, TouchesAreTrackedByIndex) {
  input().inject_touch(0, Vec2(1, 1), true);
  input().inject_touch(3, Vec2(9, 9), true);
  input().inject_drag(3, Vec2(12, 9), Vec2(3, 0));
  // Indices may have gaps: 0 and 3 are listed as they are, not renumbered. A drag also moves the
  // stored position, and lifting the finger removes it.
  EXPECT_EQ(input().get_pressed_touches(), (std::vector<int>{0, 3}));
  EXPECT_EQ(input().get_touch_position(3), Vec2(12, 9));
  input().inject_touch(3, Vec2(12, 9), false);
  EXPECT_FALSE(input().get_touch_position(3).has_value());
}

TEST_F(InputTest, EventsTakeTheTreePathAndAreSeenFirst) {
  struct Unhandled : Node {
    int got = 0;
    void _unhandled_input(const InputEvent&) override { ++got; }
  };
  auto* late = tree.get_root()->make_child<Unhandled>();
  int seen = 0;
  tree.input_event_seen.connect([&](const InputEvent&) { ++seen; });
  rec->consume = true;
  input().inject_key(KEY_Q, true);
  // The signal fires although the recorder consumes the event; consuming only keeps it from
  // _unhandled_input further on.
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(rec->seen.size(), 1u);
  EXPECT_EQ(late->got, 0);  // handled in _input
  rec->consume = false;
  input().inject_key(KEY_Q, false);
  EXPECT_EQ(late->got, 1);
}

TEST_F(InputTest, EventsFedWhileDeliveringWaitTheirTurn) {
  struct Feeder : Node {
    std::vector<std::string>* order;
    void _input(const InputEvent& e) override {
      order->push_back(event_text(e));
      // Calls back into Input in the middle of a delivery. If B went out at once, a node that
      // comes after this one would get B before A. Testing for a pressed A keeps B from feeding
      // another event.
      if (auto* k = dynamic_cast<const InputEventKey*>(&e); k && k->physical_keycode == KEY_A && k->pressed)
        Input::singleton().inject_key(KEY_B, true);
    }
  };
  std::vector<std::string> order;
  auto* f = tree.get_root()->make_child<Feeder>();
  // The pointer has no initial value and _input uses it on every event, so it must be set before
  // the first key is injected.
  f->order = &order;
  rec->consume = false;
  input().inject_key(KEY_A, true);
  // The recorder (later in the tree) sees A before B, although B was fed during A.
  EXPECT_EQ(order, (std::vector<std::string>{"Key A", "Key B"}));
  EXPECT_EQ(rec->texts(), (std::vector<std::string>{"Key A", "Key B"}));
  EXPECT_TRUE(input().is_physical_key_pressed(KEY_B));
}

TEST_F(InputTest, LosingFocusLetsGoOfEverythingHeld) {
  register_game_actions();
  input().inject_key(KEY_V, true);  // push-to-talk held
  input().inject_key(KEY_W, true);
  input().inject_mouse_button(Vec2(3, 4), MOUSE_LEFT, true);
  input().inject_touch(2, Vec2(8, 8), true);
  // Held with no key behind it, so releasing keys and buttons alone would leave it down.
  input().action_press("egil");
  // Drops the presses, so that what is recorded from here on comes from the release itself.
  rec->seen.clear();
  input().release_pressed_events();
  EXPECT_FALSE(input().is_physical_key_pressed(KEY_V));
  EXPECT_FALSE(input().is_action_pressed("ileri"));
  EXPECT_FALSE(input().is_action_pressed("egil"));
  EXPECT_TRUE(input().get_pressed_touches().empty());
  EXPECT_EQ(input().get_mouse_button_mask(), 0);
  auto keys = rec->of<InputEventKey>();
  ASSERT_EQ(keys.size(), 2u);
  for (auto& k : keys) EXPECT_FALSE(k->pressed);
  auto touches = rec->of<InputEventScreenTouch>();
  ASSERT_EQ(touches.size(), 2u);  // touch 0 from the left button, then finger 2
  // canceled tells a forced release from a finger that was really lifted.
  for (auto& t : touches) EXPECT_TRUE(t->canceled);
  EXPECT_TRUE(rec->of<InputEventMouseButton>()[0]->canceled);
}

TEST_F(InputTest, PointerModeIsRememberedAndAnnounced) {
  std::vector<Input::MouseMode> modes;
  input().mouse_mode_changed.connect([&](Input::MouseMode m) { modes.push_back(m); });
  input().set_mouse_mode(Input::MouseMode::CAPTURED);
  // Choosing the mode already in force announces nothing, so three calls give two entries.
  input().set_mouse_mode(Input::MouseMode::CAPTURED);
  input().set_mouse_mode(Input::MouseMode::VISIBLE);
  EXPECT_EQ(input().get_mouse_mode(), Input::MouseMode::VISIBLE);
  EXPECT_EQ(modes, (std::vector<Input::MouseMode>{Input::MouseMode::CAPTURED, Input::MouseMode::VISIBLE}));
}

TEST_F(InputTest, WheelAndTextArriveAsEvents) {
  input().inject_mouse_wheel(Vec2(1, 1), -2.0f);
  input().inject_text("ğü");
  auto buttons = rec->of<InputEventMouseButton>();
  // A wheel step has no held state, so it arrives as a press and a release together and leaves the
  // button mask at 0. The sign of -2 picks the down button and its size goes into factor.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->button_index, MOUSE_WHEEL_DOWN);
  EXPECT_TRUE(buttons[0]->pressed);
  EXPECT_FALSE(buttons[1]->pressed);
  EXPECT_FLOAT_EQ(buttons[0]->factor, 2.0f);
  EXPECT_EQ(input().get_mouse_button_mask(), 0);
  EXPECT_EQ(rec->of<InputEventText>().at(0)->text, "ğü");
}

TEST(Keys, ScancodesNamesAndSides) {
  KeyLocation loc;
  EXPECT_EQ(physical_key_from_scancode(26 /* W */), KEY_W);
  EXPECT_EQ(physical_key_from_scancode(229 /* right shift */, &loc), KEY_SHIFT);
  EXPECT_EQ(loc, KeyLocation::RIGHT);
  EXPECT_EQ(physical_key_from_scancode(41), KEY_ESCAPE);
  EXPECT_EQ(physical_key_from_scancode(68), KEY_F11);
  EXPECT_EQ(physical_key_from_scancode(43), KEY_TAB);
  EXPECT_EQ(physical_key_from_scancode(0), KEY_NONE);
  // Round trips: key to scancode and back, then key to name and back. Both directions must agree
  // for each key listed.
  for (Key k : {KEY_W, KEY_0, KEY_SHIFT, KEY_ESCAPE, KEY_F11, KEY_TAB, KEY_SPACE, KEY_LEFT, KEY_KP_ENTER, KEY_DELETE}) {
    EXPECT_EQ(physical_key_from_scancode(scancode_from_physical_key(k)), k) << key_name(k);
    EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
  }
  EXPECT_EQ(key_from_name("shift"), KEY_SHIFT);
  EXPECT_EQ(key_from_name("Esc"), KEY_ESCAPE);
  // A name that is not known gives KEY_NONE, as scancode 0 does above.
  EXPECT_EQ(key_from_name("F13"), KEY_NONE);
  EXPECT_EQ(key_from_name("Foo"), KEY_NONE);
  EXPECT_EQ(key_from_sdl_keycode('W'), KEY_W);
}

}  // namespace input_test
