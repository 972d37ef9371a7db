// The end-to-end test driver: one headless game instance that takes commands as JSON lines on
// standard input and reports what the game does as JSON lines on standard output.
//
//   {"op":"join","code":"ABCD","name":"Ali","create":true,"ayar":{"max":4}}
//   {"op":"quick_match","name":"Ali"}   {"op":"send","msg":{"t":"bot_ekle"}}   {"op":"leave"}
//   {"op":"state"}   {"op":"drop"}   {"op":"quit"}
//
// Every room-client signal becomes an event line {"ev": <signal>, ...}; "state" answers with
// {"ev":"state", ...}. The first line is {"ev":"ready"} once the profile is loaded.
#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/main_loop.h"
#include "engine/core/tree.h"
#include "scripts/net.h"
#include "scripts/profile.h"

using nlohmann::json;

namespace {

std::mutex g_mutex;
std::deque<std::string> g_lines;
std::atomic<bool> g_stdin_closed{false};

void emit(json ev) {
  std::string line = ev.dump();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void wire(Net& net) {
  net.welcomed.connect([&net] { emit({{"ev", "welcomed"}, {"id", net.my_id}, {"cell", net.my_cell}, {"host", net.is_host}}); });
  net.players_changed.connect([&net] { emit({{"ev", "players_changed"}, {"players", net.players}}); });
  net.started.connect([] { emit({{"ev", "started"}}); });
  net.failed.connect([](std::string m) { emit({{"ev", "failed"}, {"m", m}}); });
  net.player_left.connect([](int id) { emit({{"ev", "player_left"}, {"id", id}}); });
  net.door.connect([](int c, bool o) { emit({{"ev", "door"}, {"cell", c}, {"open", o}}); });
  net.ringing.connect([](int id) { emit({{"ev", "ringing"}, {"from", id}}); });
  net.ring_cell.connect([](int c, bool on) { emit({{"ev", "ring_cell"}, {"cell", c}, {"on", on}}); });
  net.call_connected.connect([](int id) { emit({{"ev", "call_connected"}, {"with", id}}); });
  net.call_ended.connect([] { emit({{"ev", "call_ended"}}); });
  net.busy.connect([] { emit({{"ev", "busy"}}); });
  net.lines_changed.connect([&net] { emit({{"ev", "lines_changed"}, {"ids", net.busy_ids}}); });
  net.emote.connect([](int id, std::string e) { emit({{"ev", "emote"}, {"id", id}, {"e", e}}); });
  net.game_state.connect([](json d) { emit({{"ev", "game_state"}, {"d", d}}); });
  net.game_secret.connect([](json d) { emit({{"ev", "game_secret"}, {"d", d}}); });
  net.game_result.connect([](json d) { emit({{"ev", "game_result"}, {"d", d}}); });
  net.game_over.connect([](json d) { emit({{"ev", "game_over"}, {"d", d}}); });
  net.info.connect([](std::string m) { emit({{"ev", "info"}, {"m", m}}); });
  net.notice.connect([](std::string k, int id, std::string m) { emit({{"ev", "notice"}, {"kind", k}, {"id", id}, {"m", m}}); });
  net.written.connect([](std::string k) { emit({{"ev", "written"}, {"ne", k}}); });
  net.devre_event.connect([](json d) { emit({{"ev", "devre_event"}, {"d", d}}); });
  net.devre_status.connect([](json d) { emit({{"ev", "devre_status"}, {"d", d}}); });
  net.mode_event.connect([](json d) { emit({{"ev", "mode_event"}, {"d", d}}); });
  net.reconnecting.connect([](double left) { emit({{"ev", "reconnecting"}, {"left", left}}); });
  net.rejoined.connect([&net] { emit({{"ev", "rejoined"}, {"id", net.my_id}, {"cell", net.my_cell}}); });
  net.lobby_back.connect([] { emit({{"ev", "lobby_back"}}); });
  net.public_countdown.connect([](int s) { emit({{"ev", "public_countdown"}, {"s", s}}); });
  net.room_settings_changed.connect([&net] { emit({{"ev", "room_settings_changed"}, {"oda_ayar", net.oda_ayar}}); });
}

json state_of(const Net& net) {
  return {{"ev", "state"},          {"connected", net.connected}, {"id", net.my_id},
          {"cell", net.my_cell},    {"host", net.is_host},        {"code", net.room_code},
          {"players", net.players}, {"in_game", net.in_game},     {"ping_ms", net.ping_ms},
          {"bitti", net.baglanti_bitti()}};
}

void run_command(eng::SceneTree& tree, Net& net, const json& c) {
  const std::string op = c.value("op", "");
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
  } else if (op == "state") {
    emit(state_of(net));
  } else if (op == "quit") {
    tree.quit(0);
  } else {
    emit({{"ev", "error"}, {"m", "unknown op " + op}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  eng::MainLoop loop(argc, argv);
  loop.set_max_fps(60);
  eng::SceneTree& tree = loop.tree();

  auto* profile = tree.get_root()->make_child<Profile>();
  auto* net = tree.get_root()->make_child<Net>();
  net->account_token = profile->token;
  wire(*net);

  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lines.push_back(line);
    }
    g_stdin_closed = true;
  });
  reader.detach();

  loop.add_frame_hook(eng::MainLoop::Phase::BEFORE_FRAME, [&](double) {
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
      run_command(tree, *net, c);
    }
    // The test that started us is gone: nothing more will come.
    if (g_stdin_closed && lines.empty()) tree.quit(0);
  });
  emit({{"ev", "ready"}, {"token_len", profile->token.size()}});
  const int code = loop.run();
  profile->save();
  return code;
}
