// The end-to-end test driver: one headless game instance (the real root scene, with its window,
// renderer and interface when the offscreen display is there) that takes commands as JSON lines on
// standard input and reports what the game does as JSON lines on standard output.
//
// This file holds the loop, the command table and the event plumbing; each area's commands live in
// an ops_<area>.cpp beside it (the room commands in ops_room.cpp, pictures in ops_screen.cpp).
// The first line is {"ev":"ready"} once the root scene's start-up has finished; after every reload
// of the root scene {"ev":"reloaded"} follows when the new one is ready. "state" answers with
// {"ev":"state", ...}, each area's record under its own key; "quit" ends the program.
#include "tests/driver/driver.h"

#include "engine/audio/audio_server.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
#include "engine/net/uri.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/label3d_text.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"

namespace driver {

namespace {

struct Entry {
  Op fn;
  bool needs_main = true;
};

std::map<std::string, Entry>& ops() {
  static std::map<std::string, Entry> table;
  return table;
}
std::vector<StateRecord>& records() {
  static std::vector<StateRecord> list;
  return list;
}
std::vector<SceneHook>& scene_hooks() {
  static std::vector<SceneHook> list;
  return list;
}
std::vector<SceneHook>& account_hooks() {
  static std::vector<SceneHook> list;
  return list;
}

Main* current_main(eng::SceneTree& tree) { return dynamic_cast<Main*>(tree.get_current_scene()); }

// Request ids. A command may carry "req" (any JSON value); its answer and its error answer echo it,
// so that a test can tell the answer it waits for from a late answer to an earlier command. An
// answer is the first event of the command's answer name (the op's own name unless listed here)
// emitted while the command runs or, for a command that answers frames later, the first such event
// after the commands before it of the same answer name have had theirs.
const std::map<std::string, std::string>& answer_names() {
  static const std::map<std::string, std::string> names = {
      {"key", "input"},          {"click", "input"},         {"drag", "input"},        {"touch", "input"},
      {"type", "input"},         {"set_slider", "input"},    {"press", "pressed"},     {"wait", "waited"},
      {"open_login", "opened"},  {"kurallar_onayi", "opened"}, {"open_settings", "opened"},
      {"set_look", "look"},      {"voice_spatial", "voice"}, {"voice_set", "voice"},
      {"open_inventory", "opened"}, {"open_quests", "opened"}, {"open_road", "opened"},
      {"inv", "input"},          {"quests", "input"},        {"road", "input"},
  };
  return names;
}
// Commands that answer only through the room-client events they cause (or not at all): their
// events carry no request id.
bool answers_through_events(const std::string& op) {
  static const char* const OPS[] = {"join", "quick_match", "send", "leave", "drop", "solo",
                                    "tekrar", "leave_game", "lobby_leave", "resume", "quit"};
  for (const char* o : OPS)
    if (op == o) return true;
  return false;
}

struct Pending {
  std::string op, answer;
  json req;
};
std::deque<Pending> g_pending;  // commands with an id whose answer has not gone out yet
const Pending* g_running = nullptr;  // the command being run, while it runs

// Takes the pending entry the event `ev` (of name `name`, an error when `error_op` is set) answers;
// false when it answers none.
bool take_pending(const std::string& name, const std::string* error_op, json& req) {
  auto matches = [&](const Pending& p) { return error_op ? p.op == *error_op : p.answer == name; };
  auto it = g_pending.end();
  if (g_running && matches(*g_running)) {
    for (auto k = g_pending.begin(); k != g_pending.end(); ++k)
      if (&*k == g_running) it = k;
  } else if (!g_running) {
    for (auto k = g_pending.begin(); k != g_pending.end(); ++k)
      if (matches(*k)) {
        it = k;
        break;
      }
  }
  if (it == g_pending.end()) return false;
  req = it->req;
  if (&*it == g_running) g_running = nullptr;
  g_pending.erase(it);
  return true;
}

void run_op(Context& ctx, const json& c);

void run_command(Context& ctx, const json& c) {
  const bool tracked = c.contains("req") && c.contains("op") && c["op"].is_string() &&
                       !answers_through_events(c["op"].get<std::string>());
  if (!tracked) return run_op(ctx, c);
  const std::string op = c["op"].get<std::string>();
  auto an = answer_names().find(op);
  g_pending.push_back({op, an != answer_names().end() ? an->second : op, c["req"]});
  g_running = &g_pending.back();
  run_op(ctx, c);
  g_running = nullptr;
}

void run_op(Context& ctx, const json& c) {
  const json* opv = c.contains("op") ? &c["op"] : nullptr;
  if (!opv || !opv->is_string()) {
    error("", "a command needs \"op\" as a string");
    return;
  }
  const std::string op = opv->get<std::string>();
  auto it = ops().find(op);
  if (it == ops().end()) {
    error(op, "unknown op " + op);
    return;
  }
  Main* m = current_main(ctx.tree);
  if (it->second.needs_main && (!m || !m->hazir_mi || !m->net)) {
    error(op, "the root scene is not ready for " + op);
    return;
  }
  it->second.fn(ctx, m, c);
}

std::mutex g_mutex;
std::deque<std::string> g_lines;
std::atomic<bool> g_stdin_closed{false};

}  // namespace

bool vec3_of(const json& v, eng::Vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!v[i].is_number()) return false;
  out = eng::Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  return true;
}

void emit(json ev) {
  json req;
  if (ev.contains("ev") && ev["ev"].is_string() && ev["ev"] != "error" && !ev.contains("req") &&
      take_pending(ev["ev"].get<std::string>(), nullptr, req))
    ev["req"] = req;
  std::string line = ev.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void error(const std::string& op, const std::string& why) {
  json ev = {{"ev", "error"}, {"m", why}};
  if (!op.empty()) ev["op"] = op;
  if (json req; take_pending("error", &op, req)) ev["req"] = req;
  emit(ev);
}

void add_op(const std::string& name, Op fn, bool needs_main) { ops()[name] = Entry{std::move(fn), needs_main}; }
void run(Context& ctx, const json& c) { run_command(ctx, c); }
void add_state(StateRecord fn) { records().push_back(std::move(fn)); }
void on_new_scene(SceneHook fn) { scene_hooks().push_back(std::move(fn)); }
void on_new_account(SceneHook fn) { account_hooks().push_back(std::move(fn)); }

json state_of(const Main& m) {
  json s = {{"ev", "state"}};
  for (const auto& r : records()) r(m, s);
  return s;
}

}  // namespace driver

int main(int argc, char** argv) {
  using driver::json;
  // The asset tree sits beside the game program, not beside this one: without VOLKARO_ASSETS the
  // build's tree is used.
  if (const char* a = std::getenv("VOLKARO_ASSETS"); !a || !*a) ::setenv("VOLKARO_ASSETS", VOLKARO_DRIVER_ASSETS, 1);
  // A driven instance talks to this machine only (its test's server), whatever else it would ask:
  // the update check of a phone build, a default address.
  ::setenv(eng::LOOPBACK_ONLY_ENV, "1", 1);
  eng::MainLoop loop(argc, argv);
  // A phone build when the environment asks for one, as the game program does.
  eng::OS::singleton().apply_test_os_env();
  loop.set_max_fps(60);
  eng::SceneTree& tree = loop.tree();

  // The game's window and renderer, as the game program makes them; frames are drawn only for
  // pictures, so several instances can share a machine.
  eng::Window window;
  eng::Renderer renderer;
  eng::Gui gui(&tree);
  eng::CanvasRenderer canvas;
  bool drawing = false;
  if (window.create("Volkaro", 1280, 720) && renderer.init(&window)) {
    gui.attach_window(&window);
    canvas.attach(renderer, gui);
    drawing = true;
  }
  eng::install_label3d_text();
  // The speakers, as the game opens them (the dummy driver when headless): voice output drains.
  eng::AudioServer::get().open_device();
  if (auto folder = eng::paths::asset_path("ceviri")) eng::TranslationServer::get().load_folder(*folder);
  if (auto map = eng::paths::asset_path("fonts/font_map.json"); map && eng::paths::file_exists(*map))
    eng::Font::load_font_map(*map);

  driver::Context ctx{tree, drawing ? &renderer : nullptr, drawing ? &window : nullptr, drawing ? &gui : nullptr};
  driver::add_op("quit", [](driver::Context& c, Main*, const json&) { c.tree.quit(0); }, false);
  driver::add_op("state", [](driver::Context&, Main* m, const json&) { driver::emit(driver::state_of(*m)); });
  driver::register_room_ops();
  driver::register_screen_ops();
  driver::register_voice_ops();
  driver::register_ui_ops();
  driver::register_ui_demo_ops();
  driver::register_core_ops();
  driver::register_world_ops();
  driver::register_fx_ops();
  driver::register_player_ops();
  driver::register_input_ops();
  driver::register_settings_ops();
  driver::register_game_ui_ops();
  driver::register_play_ops();
  driver::register_mac_sonu_ops();
  driver::register_account_ops();
  driver::register_menu_ops();
  driver::register_desktop_ops();
  driver::register_c4_ops();
  driver::register_kacis_ops();
  driver::register_rulet_ops();
  driver::register_clock_ops();
  driver::register_modes_ops();
  driver::register_friends_ops();

  tree.set_current_scene([] { return std::make_unique<Main>(); });

  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard<std::mutex> lock(driver::g_mutex);
      driver::g_lines.push_back(line);
    }
    driver::g_stdin_closed = true;
  });
  reader.detach();

  eng::Ref<Main> wired;
  eng::Ref<Account> wired_account;
  bool first = true;
  loop.add_frame_hook(eng::MainLoop::Phase::BEFORE_FRAME, [&](double) {
    Main* m = driver::current_main(tree);
    // A new root scene's account client is heard from the frame after it is made.
    if (m && m->account && m->account.get() != wired_account.get()) {
      wired_account = m->account.get();
      for (const auto& hook : driver::account_hooks()) hook(*m);
    }
    // A new root scene (the first, or one after a reload) is wired once its start-up finished.
    if (m && m != wired.get() && m->hazir_mi && m->net) {
      wired = m;
      for (const auto& hook : driver::scene_hooks()) hook(*m);
      if (first) {
        driver::emit({{"ev", "ready"}, {"token_len", m->profile ? m->profile->token.size() : 0}, {"drawing", drawing}});
        first = false;
      } else {
        driver::emit({{"ev", "reloaded"}, {"flow", driver::flow_of(*m)}});
      }
    }
    std::deque<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(driver::g_mutex);
      lines.swap(driver::g_lines);
    }
    for (const auto& l : lines) {
      json c = json::parse(l, nullptr, false);
      if (!c.is_object()) {
        driver::error("", "not a JSON object");
        continue;
      }
      driver::run_command(ctx, c);
    }
    // The test that started us is gone: nothing more will come.
    if (driver::g_stdin_closed && lines.empty()) tree.quit(0);
  });
  // The game lays its interface out every frame as it draws it; frames here are drawn only for
  // pictures, so the layout is settled after each frame instead, and what reads the controls'
  // places between pictures (a dialog rising above the keyboard, say) sees them as a player would.
  loop.add_frame_hook(eng::MainLoop::Phase::AFTER_FRAME, [&](double) { gui.update(); });
  const int code = loop.run();
  if (Main* m = driver::current_main(tree))
    if (m->profile) m->profile->save();
  // Free the scene while the renderer and its context still live.
  eng::Node* root = tree.get_root();
  while (root->get_child_count() > 0) root->remove_child(root->get_child(0));
  canvas.detach();
  return code;
}
