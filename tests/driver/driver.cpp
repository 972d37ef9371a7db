// The end-to-end test driver: one headless game instance (the real root scene, with its window,
// renderer and interface when the offscreen display is there) that takes commands as JSON lines on
// standard input and reports what the game does as JSON lines on standard output.
//
//   {"op":"join","code":"ABCD","name":"Ali","create":true,"ayar":{"max":4}}
//   {"op":"quick_match","name":"Ali"}   {"op":"send","msg":{"t":"bot_ekle"}}   {"op":"leave"}
//   {"op":"solo"}   {"op":"tekrar"} (the match-end again button)   {"op":"leave_game"} (its leave
//   button)   {"op":"lobby_leave"} (the lobby panel's)   {"op":"drop"}   {"op":"resume"}
//   {"op":"state"}   {"op":"shot","name":"lobby"}   {"op":"quit"}
//
// Every room-client signal becomes an event line {"ev": <signal>, ...}, sent after the root scene
// handled it, with the root scene's situation under "flow"; "state" answers with {"ev":"state",
// ...}. "shot" draws one frame and saves it as <user folder>/shots/<name>.png, answering
// {"ev":"shot","name":...,"path":...,"ok":...}. The first line is {"ev":"ready"} once the root
// scene's start-up has finished; after every reload of the root scene {"ev":"reloaded"} follows
// when the new one is ready.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/i18n.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/input/event_pump.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
#include "engine/render/label3d.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/label3d_text.h"
#include "engine/ui/raster.h"
#include "scripts/cell.h"
#include "scripts/game_ui.h"
#include "scripts/hud.h"
#include "scripts/lobby3d.h"
#include "scripts/main.h"
#include "scripts/menu.h"
#include "scripts/net.h"
#include "scripts/player.h"
#include "scripts/profile.h"

using nlohmann::json;

namespace {

std::mutex g_mutex;
std::deque<std::string> g_lines;
std::atomic<bool> g_stdin_closed{false};

void emit(json ev) {
  std::string line = ev.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Main* current_main(eng::SceneTree& tree) { return dynamic_cast<Main*>(tree.get_current_scene()); }

// The cell whose floor the point stands on (-1 outside every cell).
int cell_under(const Main& m, const eng::Vec3& p) {
  for (std::size_t k = 0; k < m.cells.size(); ++k) {
    const Cell* c = m.cells[k].get();
    if (!c) continue;
    const eng::Vec3 local = c->to_local(p);
    if (local.x >= -2.0f && local.x <= 2.0f && local.z >= -3.0f && local.z <= 3.0f) return static_cast<int>(k);
  }
  return -1;
}

// The root scene's situation as the flow leaves it.
json flow_of(const Main& m) {
  json f = {{"playing", m.playing},   {"online", m.online},       {"in_lobby", m.in_lobby},
            {"game_on", m.game_on},   {"my_cell", m.my_cell},     {"game_left", m.game_left},
            {"game_alive", m.game_alive}, {"menu_cam", static_cast<bool>(m.menu_cam)}};
  json locked = json::array(), detailed = json::array();
  for (std::size_t k = 0; k < m.cells.size(); ++k) {
    const Cell* c = m.cells[k].get();
    if (!c) continue;
    if (c->locked) locked.push_back(k);
    if (c->detailed) detailed.push_back(k);
  }
  f["locked"] = locked;
  f["detailed"] = detailed;
  if (const Player* p = m.player.get()) {
    const eng::Vec3 at = p->get_global_position();
    f["player"] = {at.x, at.y, at.z};
    f["in_cell"] = cell_under(m, at);
    bool in_hall = false;
    if (const Lobby3d* l = m.lobby.get()) {
      const eng::Vec3 local = l->to_local(at);
      in_hall = local.x >= -7.0f && local.x <= 7.0f && local.z >= -6.0f && local.z <= 6.0f;
    }
    f["in_hall"] = in_hall;
    f["physics"] = p->is_physics_processing();
  }
  if (const Hud* h = m.hud.get()) {
    f["hud"] = h->is_visible();
    f["lobby_panel"] = h->lobby_shown;
    json toasts = json::array();
    for (const auto& t : h->toasts) toasts.push_back(t.text);
    f["toasts"] = toasts;
  }
  if (const Menu* mn = m.menu.get()) {
    f["menu"] = mn->is_visible();
    f["menu_error"] = mn->status_error;
  }
  if (const Lobby3d* l = m.lobby.get()) {
    f["hall_code"] = l->code;
    f["hall_count"] = l->count_text();
  }
  f["reconnect"] = m._reconnect && m._reconnect->is_visible();
  f["pending_menu"] = m._menuye_donuyor;
  return f;
}

json state_of(const Main& m) {
  json s = {{"ev", "state"}};
  if (const Net* n = m.net.get()) {
    s.update({{"connected", n->connected}, {"id", n->my_id},          {"cell", n->my_cell},
              {"host", n->is_host},        {"code", n->room_code},    {"players", n->players},
              {"in_game", n->in_game},     {"ping_ms", n->ping_ms},   {"bitti", n->baglanti_bitti()}});
  }
  s["flow"] = flow_of(m);
  return s;
}

// Every connection is owned by the room client: it ends when a reload frees the root scene.
void wire(Main& m) {
  Net& net = *m.net;
  Main* mp = &m;
  auto on = [&net](auto& sig, auto fn) { sig.connect(&net, std::move(fn)); };
  on(net.welcomed, [mp, &net] {
    emit({{"ev", "welcomed"}, {"id", net.my_id}, {"cell", net.my_cell}, {"host", net.is_host}, {"flow", flow_of(*mp)}});
  });
  on(net.players_changed, [&net] { emit({{"ev", "players_changed"}, {"players", net.players}}); });
  on(net.started, [mp] { emit({{"ev", "started"}, {"flow", flow_of(*mp)}}); });
  on(net.failed, [mp](const std::string& msg) { emit({{"ev", "failed"}, {"m", msg}, {"flow", flow_of(*mp)}}); });
  on(net.player_left, [](int id) { emit({{"ev", "player_left"}, {"id", id}}); });
  on(net.door, [](int c, bool o) { emit({{"ev", "door"}, {"cell", c}, {"open", o}}); });
  on(net.ringing, [](int id) { emit({{"ev", "ringing"}, {"from", id}}); });
  on(net.ring_cell, [](int c, bool v) { emit({{"ev", "ring_cell"}, {"cell", c}, {"on", v}}); });
  on(net.call_connected, [](int id) { emit({{"ev", "call_connected"}, {"with", id}}); });
  on(net.call_ended, [] { emit({{"ev", "call_ended"}}); });
  on(net.busy, [] { emit({{"ev", "busy"}}); });
  on(net.lines_changed, [&net] { emit({{"ev", "lines_changed"}, {"ids", net.busy_ids}}); });
  on(net.emote, [](int id, const std::string& e) { emit({{"ev", "emote"}, {"id", id}, {"e", e}}); });
  on(net.game_state, [mp](const json& d) { emit({{"ev", "game_state"}, {"d", d}, {"flow", flow_of(*mp)}}); });
  on(net.game_secret, [](const json& d) { emit({{"ev", "game_secret"}, {"d", d}}); });
  on(net.game_result, [](const json& d) { emit({{"ev", "game_result"}, {"d", d}}); });
  on(net.game_over, [mp](const json& d) { emit({{"ev", "game_over"}, {"d", d}, {"flow", flow_of(*mp)}}); });
  on(net.info, [](const std::string& msg) { emit({{"ev", "info"}, {"m", msg}}); });
  on(net.notice, [](const std::string& k, int id, const std::string& msg) {
    emit({{"ev", "notice"}, {"kind", k}, {"id", id}, {"m", msg}});
  });
  on(net.written, [](const std::string& k) { emit({{"ev", "written"}, {"ne", k}}); });
  on(net.devre_event, [](const json& d) { emit({{"ev", "devre_event"}, {"d", d}}); });
  on(net.devre_status, [](const json& d) { emit({{"ev", "devre_status"}, {"d", d}}); });
  on(net.mode_event, [](const json& d) { emit({{"ev", "mode_event"}, {"d", d}}); });
  on(net.reconnecting, [mp](double left) { emit({{"ev", "reconnecting"}, {"left", left}, {"flow", flow_of(*mp)}}); });
  on(net.rejoined, [mp, &net] {
    emit({{"ev", "rejoined"}, {"id", net.my_id}, {"cell", net.my_cell}, {"flow", flow_of(*mp)}});
  });
  on(net.lobby_back, [mp] { emit({{"ev", "lobby_back"}, {"flow", flow_of(*mp)}}); });
  on(net.public_countdown, [](int s) { emit({{"ev", "public_countdown"}, {"s", s}}); });
  on(net.room_settings_changed, [&net] { emit({{"ev", "room_settings_changed"}, {"oda_ayar", net.oda_ayar}}); });
}

// A picture name becomes a file name of letters, digits, '-' and '_' only.
std::string shot_name(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
  return out.substr(0, 64);
}

void take_shot(eng::SceneTree& tree, eng::Renderer* renderer, const json& c) {
  const std::string name = shot_name(c.value("name", ""));
  json ev = {{"ev", "shot"}, {"name", name}, {"ok", false}};
  if (name.empty()) {
    ev["m"] = "a picture needs a name of letters, digits, - or _";
  } else if (!renderer || !renderer->has_gpu()) {
    ev["m"] = "no renderer";
  } else {
    const std::filesystem::path dir = std::filesystem::path(eng::paths::user_dir()) / "shots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".png")).string();
    // Two frames: the first uploads what is new, the second shows it settled.
    renderer->render_frame(tree.get_root());
    renderer->render_frame(tree.get_root());
    ev["path"] = path;
    ev["ok"] = renderer->save_screenshot(path);
  }
  emit(ev);
}

void run_command(eng::SceneTree& tree, eng::Renderer* renderer, const json& c) {
  const std::string op = c.value("op", "");
  Main* m = current_main(tree);
  if (op == "quit") {
    tree.quit(0);
    return;
  }
  if (!m || !m->hazir_mi || !m->net) {
    emit({{"ev", "error"}, {"m", "the root scene is not ready for " + op}});
    return;
  }
  Net& net = *m->net;
  if (op == "join") {
    net.join(c.value("code", ""), c.value("name", "Oyuncu"), c.value("create", false), c.value("rejoin", ""),
             c.value("public", false), c.value("ayar", json::object()), c.value("liste", false));
  } else if (op == "quick_match") {
    net.quick_match(c.value("name", "Oyuncu"));
  } else if (op == "send") {
    net.send(c.value("msg", json::object()));
  } else if (op == "leave") {
    net.leave();
  } else if (op == "drop") {
    net.drop_connection();
  } else if (op == "solo") {
    if (m->menu) m->menu->solo.emit();
  } else if (op == "tekrar") {
    if (m->game_ui) m->game_ui->play_again.emit();
  } else if (op == "leave_game") {
    if (m->game_ui) m->game_ui->leave_game.emit();
  } else if (op == "lobby_leave") {
    if (m->hud) m->hud->lobby_leave.emit();
  } else if (op == "resume") {
    eng::OS::singleton().notify_resumed();
  } else if (op == "state") {
    emit(state_of(*m));
  } else if (op == "shot") {
    take_shot(tree, renderer, c);
  } else {
    emit({{"ev", "error"}, {"m", "unknown op " + op}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  eng::MainLoop loop(argc, argv);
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
  if (auto folder = eng::paths::asset_path("ceviri")) eng::TranslationServer::get().load_folder(*folder);
  if (auto map = eng::paths::asset_path("fonts/font_map.json"); map && eng::paths::file_exists(*map))
    eng::Font::load_font_map(*map);

  tree.set_current_scene([] { return std::make_unique<Main>(); });

  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lines.push_back(line);
    }
    g_stdin_closed = true;
  });
  reader.detach();

  eng::Ref<Main> wired;
  bool first = true;
  loop.add_frame_hook(eng::MainLoop::Phase::BEFORE_FRAME, [&](double) {
    // A new root scene (the first, or one after a reload) is wired once its start-up finished.
    Main* m = current_main(tree);
    if (m && m != wired.get() && m->hazir_mi && m->net) {
      wired = m;
      wire(*m);
      if (first) {
        emit({{"ev", "ready"}, {"token_len", m->profile ? m->profile->token.size() : 0}, {"drawing", drawing}});
        first = false;
      } else {
        emit({{"ev", "reloaded"}, {"flow", flow_of(*m)}});
      }
    }
    std::deque<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      lines.swap(g_lines);
    }
    for (const auto& l : lines) {
      json c = json::parse(l, nullptr, false);
      if (!c.is_object()) {
        emit({{"ev", "error"}, {"m", "not a JSON object"}});
        continue;
      }
      run_command(tree, drawing ? &renderer : nullptr, c);
    }
    // The test that started us is gone: nothing more will come.
    if (g_stdin_closed && lines.empty()) tree.quit(0);
  });
  const int code = loop.run();
  if (Main* m = current_main(tree))
    if (m->profile) m->profile->save();
  // Free the scene while the renderer and its context still live.
  eng::Node* root = tree.get_root();
  while (root->get_child_count() > 0) root->remove_child(root->get_child(0));
  canvas.detach();
  return code;
}
