// The end-to-end test driver's shared plumbing: the event line writer, the command table that each
// area's ops file registers its commands in, and the records that make up the "state" answer.
//
// A command is {"op": <name>, ...} on standard input; it answers with one event line when it has
// taken effect (the room commands answer through the room-client events they cause). A command
// that cannot be carried out answers {"ev":"error","op":<name>,"m":<why>} and changes nothing.
//
// Every driven game runs on the fixed-step clock, turned on at start-up by register_clock_ops()
// (the user argument "sabit_adim=0" leaves measured frame times): each frame advances the game by
// exactly 1/60 s whatever its wall time, paced to 60 frames a wall second. "wait" then counts game
// time exactly (s * 60 frames, rounded up), "frames" runs a number of frames (and commands at its start
// and end), "hold" holds keys for a number of frames; see ops_clock.cpp. A forced frame cost
// ("frame_cost", ops_core.cpp) turns it off, so the frame-rate governor sees the late frames.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/transform.h"

namespace eng {
class Control;
class Gui;
class Renderer;
class SceneTree;
class Window;
}  // namespace eng
class Main;

namespace driver {

using nlohmann::json;

// What a command can reach: the tree, and the window, interface and renderer when the offscreen
// display is there (null without one).
struct Context {
  eng::SceneTree& tree;
  eng::Renderer* renderer = nullptr;
  eng::Window* window = nullptr;
  eng::Gui* gui = nullptr;
};

// One event line on standard output.
void emit(json ev);
// The error answer of a command; `op` may be empty where the command is not known.
void error(const std::string& op, const std::string& why);
// A point given as [x, y, z] (three numbers) into `out`; false, `out` untouched, otherwise.
bool vec3_of(const json& v, eng::Vec3& out);

// A command runs with the ready root scene; one registered with `needs_main` false also runs
// before it is ready (its `m` is then null).
using Op = std::function<void(Context&, Main* m, const json& c)>;
void add_op(const std::string& name, Op fn, bool needs_main = true);
// Runs one command as if it had come on standard input (for commands that carry others).
void run(Context& ctx, const json& c);
// Presses `button` (an engine mouse button) at the centre of `find`'s control once it has the
// same place in two frames running, releases it there in the next frame and calls `done` a frame
// later; `done(false)` when the control is gone meanwhile. For buttons that may still be sliding in.
void press_when_still(eng::SceneTree& tree, std::function<eng::Control*()> find, int button,
                      std::function<void(bool)> done);

// A record of the "state" answer: the function adds what it knows of the root scene to `s`, under
// its own key (the room client's record was there first and sits at the top level).
using StateRecord = std::function<void(const Main& m, json& s)>;
void add_state(StateRecord fn);
json state_of(const Main& m);

// Called once for every new root scene (the first, and one after each reload) once it is ready.
using SceneHook = std::function<void(Main& m)>;
void on_new_scene(SceneHook fn);
// Called once for every new root scene as soon as its account client exists, early in its
// start-up: the account client's first signals (the first identity) come before the scene is
// ready, and a hook connected only then would miss them.
void on_new_account(SceneHook fn);

// The root scene's situation as the flow leaves it, the "flow" record that several events carry.
json flow_of(const Main& m);
// Every cell's live state, for the flow record's "cells".
json cells_of(const Main& m);
// The interaction target, the telephone and the remote avatars, merged into the flow record.
json play_of(const Main& m);

// Each area's file registers its commands, records and hooks here; driver.cpp calls them all.
void register_room_ops();
void register_screen_ops();
void register_voice_ops();
void register_ui_ops();
void register_ui_demo_ops();
void register_core_ops();
void register_world_ops();
void register_fx_ops();
void register_input_ops();
void register_settings_ops();
void register_game_ui_ops();
void register_play_ops();
void register_player_ops();
void register_mac_sonu_ops();
void register_account_ops();
void register_menu_ops();
void register_desktop_ops();
void register_c4_ops();
void register_kacis_ops();
void register_rulet_ops();
// Also turns the fixed-step clock on (ops_clock.cpp).
void register_clock_ops();
void register_modes_ops();
void register_friends_ops();
// The desktop controls, the objective marker and the open tip, for the flow record.
json desktop_flow_of(const Main& m);
// The account glue's part of the flow record: the login screen, the rules prompt, the gems.
json account_flow_of(const Main& m);
// The hosted searchlight yard's part of the flow record (ops_modes.cpp); null without it.
json projektor_flow_of(const Main& m);
// The roulette table's part of the flow record; null while another game is hosted.
json rulet_flow_of(const Main& m);

}  // namespace driver
