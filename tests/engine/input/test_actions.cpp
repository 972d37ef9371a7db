/*
 * Tests how key, mouse and action events become action state through the bindings in InputMap.
 * Answers come from two sides: Input tells what is held now or changed during this frame, while
 * event_is_action_pressed and its relatives judge a single recorded event by itself. Actions are
 * registered before input is fed, and next_frame() marks where a frame ends.
 */
#include "input_fixture.h"

namespace input_test {

// The action also serves as the test's name suffix, so it must be unique in the list and use only
// letters, digits and underscores.
struct Binding {
  const char* action;
  Key key;
};

class GameActionTest : public InputTest, public ::testing::WithParamInterface<Binding> {};

TEST_P(GameActionTest, PhysicalKeyHoldsItsActionOnly) {
  register_game_actions();
  const Binding b = GetParam();
  input().inject_key(b.key, true);
  // Goes through the whole map, built-in ui actions included, so a key that also sets off some
  // other action fails here.
  for (const std::string& a : map().get_actions())
    EXPECT_EQ(input().is_action_pressed(a), a == b.action) << a;
  ASSERT_EQ(rec->of<InputEventKey>().size(), 1u);
  EXPECT_TRUE(event_is_action_pressed(*rec->seen[0], b.action));
  input().inject_key(b.key, false);
  EXPECT_FALSE(input().is_action_pressed(b.action));
  EXPECT_TRUE(event_is_action_released(*rec->seen.back(), b.action));
}

INSTANTIATE_TEST_SUITE_P(Keys, GameActionTest,
                         ::testing::Values(Binding{"ileri", KEY_W}, Binding{"geri", KEY_S}, Binding{"sol", KEY_A},
                                           Binding{"sag", KEY_D}, Binding{"kos", KEY_SHIFT},
                                           Binding{"etkilesim", KEY_E}, Binding{"egil", KEY_C},
                                           Binding{"ui_cancel", KEY_ESCAPE}),
                         [](const auto& info) { return std::string(info.param.action); });

TEST_F(InputTest, BindingsFollowTheKeyPositionNotTheLayout) {
  register_game_actions();
  // On a French layout the key where W sits types 'z'.
  auto e = std::make_shared<InputEventKey>();
  e->physical_keycode = KEY_W;
  e->keycode = KEY_Z;
  e->pressed = true;
  input().parse_input_event(e);
  EXPECT_TRUE(input().is_action_pressed("ileri"));
  // Held keys are tracked twice, by position and by layout meaning. This one event sets W in the
  // first and Z in the second, and the binding follows the first.
  EXPECT_TRUE(input().is_physical_key_pressed(KEY_W));
  EXPECT_TRUE(input().is_key_pressed(KEY_Z));
  EXPECT_FALSE(input().is_key_pressed(KEY_W));
}

TEST_F(InputTest, JustPressedAndJustReleasedLastOneFrame) {
  register_game_actions();
  input().inject_key(KEY_E, true);
  EXPECT_TRUE(input().is_action_just_pressed("etkilesim"));
  next_frame();  // the frame the press arrived in
  EXPECT_FALSE(input().is_action_just_pressed("etkilesim"));
  EXPECT_TRUE(input().is_action_pressed("etkilesim"));
  // A held key's repeats are no new press.
  input().inject_key(KEY_E, true, /*echo=*/true);
  EXPECT_FALSE(input().is_action_just_pressed("etkilesim"));
  // By default an echo does not count as a press of the action; allow_echo lets it through.
  EXPECT_FALSE(event_is_action_pressed(*rec->seen.back(), "etkilesim"));
  EXPECT_TRUE(event_is_action_pressed(*rec->seen.back(), "etkilesim", /*allow_echo=*/true));
  input().inject_key(KEY_E, false);
  EXPECT_TRUE(input().is_action_just_released("etkilesim"));
  next_frame();
  EXPECT_FALSE(input().is_action_just_released("etkilesim"));
  EXPECT_FALSE(input().is_action_pressed("etkilesim"));
}

TEST_F(InputTest, TapWithinOneFrameIsStillSeenAsJustPressed) {
  register_game_actions();
  input().inject_key(KEY_C, true);
  // Both changes fall in the same frame. The just-pressed mark outlives the release, so code that
  // polls once a frame does not miss the tap.
  input().inject_key(KEY_C, false);
  EXPECT_TRUE(input().is_action_just_pressed("egil"));
  EXPECT_TRUE(input().is_action_just_released("egil"));
  EXPECT_FALSE(input().is_action_pressed("egil"));
}

TEST_F(InputTest, ActionStaysHeldWhileAnyOfItsKeysIs) {
  map().add_action("ileri");
  map().action_add_physical_key("ileri", KEY_W);
  map().action_add_physical_key("ileri", KEY_UP);
  input().inject_key(KEY_W, true);
  input().inject_key(KEY_UP, true);
  // One of the two bound keys is still down, so the action stays pressed; it ends only when UP
  // goes up as well.
  input().inject_key(KEY_W, false);
  EXPECT_TRUE(input().is_action_pressed("ileri"));
  input().inject_key(KEY_UP, false);
  EXPECT_FALSE(input().is_action_pressed("ileri"));
}

TEST_F(InputTest, ModifiersHeldDoNotBlockPlainBindings) {
  register_game_actions();
  input().inject_key(KEY_SHIFT, true);
  input().inject_key(KEY_W, true);  // running forward
  EXPECT_TRUE(rec->of<InputEventKey>().back()->shift_pressed);
  EXPECT_TRUE(input().is_action_pressed("ileri"));
  EXPECT_TRUE(input().is_action_pressed("kos"));
  // A binding that needs Ctrl is not pressed by the key alone, and exact matching refuses extras.
  map().add_action("kopyala");
  auto ctrl_c = InputEventKey::physical(KEY_C);
  ctrl_c->ctrl_pressed = true;
  map().action_add_event("kopyala", ctrl_c);
  // Shift is still held from above, so this C event carries it. That is an extra modifier for the
  // plain "egil" binding: the loose match ignores it and the exact one refuses. "kopyala" stays up
  // because Ctrl is missing.
  input().inject_key(KEY_C, true);
  EXPECT_FALSE(input().is_action_pressed("kopyala"));
  EXPECT_TRUE(map().event_is_action(*rec->seen.back(), "egil"));
  EXPECT_FALSE(map().event_is_action(*rec->seen.back(), "egil", /*exact=*/true));
}

TEST_F(InputTest, VectorFromFourActionsIsAtMostUnitLength) {
  register_game_actions();
  input().inject_key(KEY_W, true);
  input().inject_key(KEY_D, true);
  // The arguments are negative x, positive x, negative y, positive y. W and D give (1, -1), whose
  // length of about 1.414 is scaled down to 1, leaving 0.7071 on each axis; forward is negative y.
  Vec2 v = input().get_vector("sol", "sag", "ileri", "geri");
  EXPECT_NEAR(v.x, 0.7071f, 1e-3);
  EXPECT_NEAR(v.y, -0.7071f, 1e-3);
  input().inject_key(KEY_S, true);  // forward and back cancel out
  EXPECT_FLOAT_EQ(input().get_axis("ileri", "geri"), 0.0f);
}

TEST_F(InputTest, ActionEventsAndDirectPressesDriveTheState) {
  register_game_actions();
  input().inject_action("etkilesim", true);
  EXPECT_TRUE(input().is_action_pressed("etkilesim"));
  EXPECT_TRUE(event_is_action_pressed(*rec->seen.back(), "etkilesim"));
  input().inject_action("etkilesim", false);
  EXPECT_FALSE(input().is_action_pressed("etkilesim"));
  // Sets the state directly with a partial strength, where inject_action above goes through event
  // delivery and reaches the recorder.
  input().action_press("kos", 0.8f);
  EXPECT_FLOAT_EQ(input().get_action_strength("kos"), 0.8f);
  input().action_release("kos");
  EXPECT_FALSE(input().is_action_pressed("kos"));
  EXPECT_EQ(rec->seen.size(), 2u);  // direct presses send no event
}

TEST_F(InputTest, MapKeepsActionsInOrderAndRefusesDuplicates) {
  EXPECT_TRUE(map().has_action(InputMap::UI_CANCEL));
  EXPECT_TRUE(map().action_has_event(InputMap::UI_CANCEL, *InputEventKey::physical(KEY_ESCAPE)));
  EXPECT_TRUE(map().add_action("ileri"));
  EXPECT_FALSE(map().add_action("ileri"));
  EXPECT_FALSE(map().add_action(""));
  map().action_add_physical_key("ileri", KEY_W);
  // Events are compared by content, not by pointer: a second, separately made W event is a
  // duplicate, and the erase below finds its target with yet another new object.
  map().action_add_physical_key("ileri", KEY_W);
  EXPECT_EQ(map().action_get_events("ileri").size(), 1u);
  EXPECT_EQ(map().get_actions(), (std::vector<std::string>{"ui_cancel", "ui_accept", "ileri"}));
  map().action_erase_event("ileri", *InputEventKey::physical(KEY_W));
  EXPECT_TRUE(map().action_get_events("ileri").empty());
  map().erase_action("ileri");
  EXPECT_FALSE(map().has_action("ileri"));
  // Input of an unknown action reads as released.
  EXPECT_FALSE(input().is_action_pressed("ileri"));
  EXPECT_FLOAT_EQ(input().get_action_strength("ileri"), 0.0f);
}

TEST_F(InputTest, MouseButtonsBindToActions) {
  map().add_action("ates");
  // Bound at (0, 0) but clicked at (5, 5): the position plays no part in matching. The release
  // also matches, although the bound event is a press.
  map().action_add_event("ates", InputEventMouseButton::make(Vec2(0), MOUSE_RIGHT, true));
  input().inject_mouse_button(Vec2(5, 5), MOUSE_RIGHT, true);
  EXPECT_TRUE(input().is_action_pressed("ates"));
  EXPECT_TRUE(input().is_mouse_button_pressed(MOUSE_RIGHT));
  input().inject_mouse_button(Vec2(5, 5), MOUSE_RIGHT, false);
  EXPECT_FALSE(input().is_action_pressed("ates"));
}

}  // namespace input_test
