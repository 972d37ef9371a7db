/*
 * Hands SDL events built by hand to the pump and checks what comes out: input events in the
 * recorder, held state in Input, or signals from OS and the main loop. Events go straight into
 * handle(), except in the last test, which queues them with SDL and drains them with poll(). The
 * pump remembers which fingers are down between calls, so down, motion and up must come in a
 * sensible order. It has no window here, so finger positions stay fractions from 0 to 1.
 */
#include <SDL.h>

#include "engine/core/main_loop.h"
#include "engine/input/event_pump.h"
#include "input_fixture.h"

namespace input_test {

namespace {

// sc is the key's place on the keyboard and sym what the layout makes of it. Modifiers are not
// worked out from earlier key events: a test that wants Shift on an event passes it in mod.
SDL_Event key_event(bool down, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event finger_event(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.dx = dx;
  e.tfinger.dy = dy;
  return e;
}

SDL_Event simple(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

}  // namespace

// Each test gets a new pump, so finger indices start again from 0.
class PumpTest : public InputTest {
 protected:
  EventPump pump;
};

TEST_F(PumpTest, KeysArriveByPositionWithLayoutMeaningAndModifiers) {
  register_game_actions();
  // AZERTY: the W position types 'z'.
  pump.handle(key_event(true, SDL_SCANCODE_W, SDLK_z, KMOD_LSHIFT));
  auto k = rec->of<InputEventKey>().at(0);
  EXPECT_EQ(k->physical_keycode, KEY_W);
  EXPECT_EQ(k->keycode, KEY_Z);
  // The keycode is a plain Z, but Shift in the event's modifiers turns the typed character from
  // 'z' into 'Z'.
  EXPECT_EQ(k->unicode, U'Z');
  EXPECT_TRUE(k->shift_pressed);
  EXPECT_FALSE(k->synthetic);
  EXPECT_TRUE(input().is_action_pressed("ileri"));
  pump.handle(key_event(true, SDL_SCANCODE_W, SDLK_z, 0, /*repeat=*/true));
  EXPECT_TRUE(rec->of<InputEventKey>().at(1)->echo);
  pump.handle(key_event(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT));
  EXPECT_EQ(rec->of<InputEventKey>().at(2)->location, KeyLocation::RIGHT);
  EXPECT_TRUE(input().is_action_pressed("kos"));
  pump.handle(key_event(false, SDL_SCANCODE_W, SDLK_z));
  EXPECT_FALSE(input().is_action_pressed("ileri"));
}

TEST_F(PumpTest, FingersGetTheSmallestFreeIndex) {
  pump.handle(finger_event(SDL_FINGERDOWN, 71, 0.1f, 0.2f));
  pump.handle(finger_event(SDL_FINGERDOWN, 93, 0.8f, 0.5f));
  pump.handle(finger_event(SDL_FINGERMOTION, 93, 0.85f, 0.5f, 0.05f, 0.0f));
  pump.handle(finger_event(SDL_FINGERUP, 71, 0.1f, 0.2f));
  pump.handle(finger_event(SDL_FINGERDOWN, 12, 0.3f, 0.3f));  // takes index 0 again
  pump.handle(finger_event(SDL_FINGERUP, 555, 0.3f, 0.3f));   // never went down: ignored
  auto touches = rec->of<InputEventScreenTouch>();
  // Down 71, down 93, up 71 and down 12 make four touches. The motion of 93 arrives as a drag
  // instead, and the unknown finger 555 adds nothing.
  ASSERT_EQ(touches.size(), 4u);
  EXPECT_EQ(touches[0]->index, 0);
  EXPECT_EQ(touches[1]->index, 1);
  EXPECT_EQ(touches[2]->index, 0);
  EXPECT_FALSE(touches[2]->pressed);
  EXPECT_EQ(touches[3]->index, 0);
  auto drag = rec->of<InputEventScreenDrag>().at(0);
  EXPECT_EQ(drag->index, 1);
  EXPECT_NEAR(drag->relative.x, 0.05f, 1e-6);  // no window: positions stay in window fractions
  EXPECT_EQ(pump.finger_index(12), 0);
  EXPECT_EQ(pump.finger_index(71), -1);
}

TEST_F(PumpTest, SdlMouseCopiesOfTouchesAreDropped) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL puts this id on mouse events it makes up from touches. The finger events arrive as well,
  // so letting these through would report one tap twice.
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  pump.handle(e);
  EXPECT_TRUE(rec->seen.empty());
  e.button.which = 0;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 7;
  e.button.y = 9;
  pump.handle(e);
  auto b = rec->of<InputEventMouseButton>().at(0);
  EXPECT_EQ(b->button_index, MOUSE_RIGHT);
  EXPECT_EQ(b->position, Vec2(7, 9));
}

TEST_F(PumpTest, CapturedMotionReportsRelativeMovement) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 320;
  e.motion.y = 240;
  e.motion.xrel = 14;
  e.motion.yrel = -3;
  // SDL's own button mask, which the pump has to translate into the engine's. The movement comes
  // from xrel and yrel, not from the position: there is no earlier position to subtract.
  e.motion.state = SDL_BUTTON_RMASK;
  pump.handle(e);
  auto m = rec->of<InputEventMouseMotion>().at(0);
  EXPECT_EQ(m->relative, Vec2(14, -3));
  EXPECT_EQ(m->button_mask, mouse_button_mask(MOUSE_RIGHT));
}

TEST_F(PumpTest, DragsCarryTheirSpeed) {
  pump.handle(finger_event(SDL_FINGERDOWN, 4, 0.5f, 0.5f));
  // Eleven motions over 100 ms. x stays at 0.5 while dx is 0.02, so the speed has to come from the
  // deltas and the timestamps.
  for (Uint32 t = 1000; t <= 1100; t += 10) {
    SDL_Event e = finger_event(SDL_FINGERMOTION, 4, 0.5f, 0.5f, 0.02f, 0.0f);
    e.tfinger.timestamp = t;
    pump.handle(e);
  }
  // 0.02 window widths every 10 ms: 2 widths a second (no window, so widths are the unit).
  EXPECT_NEAR(rec->of<InputEventScreenDrag>().back()->velocity.x, 2.0f, 0.05f);
  EXPECT_NEAR(rec->of<InputEventScreenDrag>().back()->velocity.y, 0.0f, 1e-6f);
}

TEST_F(PumpTest, PhoneBackButtonIsAGoBackRequestThatQuitsUnlessTurnedOff) {
  const char* argv[] = {"volkaro"};
  MainLoop loop(1, const_cast<char**>(argv));
  int requests = 0, closes = 0;
  OS::singleton().go_back_requested.connect([&] { ++requests; });
  loop.close_requested.connect([&] { ++closes; });
  // With quitting off, the back button only raises the signal. Once it is turned on below, the
  // same press also asks the loop to close and the tree to quit.
  OS::singleton().set_quit_on_go_back(false);
  pump.handle(key_event(true, SDL_SCANCODE_AC_BACK, SDLK_AC_BACK));
  // The release must not count as a second request, so requests is still 1 after the pair.
  pump.handle(key_event(false, SDL_SCANCODE_AC_BACK, SDLK_AC_BACK));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(loop.tree().is_quitting());
  OS::singleton().set_quit_on_go_back(true);
  pump.handle(key_event(true, SDL_SCANCODE_AC_BACK, SDLK_AC_BACK));
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(loop.tree().is_quitting());
}

TEST_F(PumpTest, ApplicationEventsReachTheOsSignals) {
  std::vector<std::string> log;
  OS& os = OS::singleton();
  os.application_paused.connect([&] { log.push_back("pause"); });
  os.application_resumed.connect([&] { log.push_back("resume"); });
  os.low_memory.connect([&] { log.push_back("memory"); });
  os.focus_out.connect([&] { log.push_back("focus out"); });
  os.focus_in.connect([&] { log.push_back("focus in"); });
  register_game_actions();
  // Held on purpose, so that losing focus below has something to let go of.
  pump.handle(key_event(true, SDL_SCANCODE_W, SDLK_w));
  pump.handle(simple(SDL_APP_WILLENTERBACKGROUND));
  EXPECT_TRUE(os.is_paused());
  pump.handle(simple(SDL_APP_DIDENTERFOREGROUND));
  pump.handle(simple(SDL_APP_LOWMEMORY));
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  pump.handle(w);
  EXPECT_FALSE(input().is_action_pressed("ileri"));  // let go while away
  w.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  pump.handle(w);
  EXPECT_EQ(log, (std::vector<std::string>{"pause", "resume", "memory", "focus out", "focus in"}));
  EXPECT_FALSE(os.is_paused());
}

TEST_F(PumpTest, QueuedSdlEventsAreDeliveredByPollAndQuitClosesTheLoop) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  const char* argv[] = {"volkaro"};
  MainLoop loop(1, const_cast<char**>(argv));
  // The loop's tree is now the current one: events go there.
  auto* in_loop = loop.tree().get_root()->make_child<Recorder>();
  // Starting the subsystem or earlier tests may have left events in SDL's queue; they would upset
  // the count of exactly 2 from poll().
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "ş");
  // SDL copies the event into its queue, so pushing a local is fine.
  SDL_PushEvent(&text);
  SDL_Event quit = simple(SDL_QUIT);
  SDL_PushEvent(&quit);
  EXPECT_EQ(pump.poll(), 2);
  ASSERT_EQ(in_loop->of<InputEventText>().size(), 1u);
  EXPECT_EQ(in_loop->of<InputEventText>()[0]->text, "ş");
  // The fixture's recorder sits in the other tree, which is no longer the current one, and so
  // hears nothing.
  EXPECT_TRUE(rec->seen.empty());
  EXPECT_TRUE(loop.tree().is_quitting());
  // Balances the SDL_InitSubSystem above, as SDL counts the starts of each subsystem.
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace input_test
