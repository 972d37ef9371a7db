// The driver's room commands and events: joining, quick match, sending, leaving and dropping the
// room connection, the solo and match-end buttons, and every room-client signal as an event line
// {"ev": <signal>, ...}, sent after the root scene handled it, with its situation under "flow".
//
//   {"op":"join","code":"ABCD","name":"Ali","create":true,"ayar":{"max":4}}
//   {"op":"quick_match","name":"Ali"}   {"op":"send","msg":{"t":"bot_ekle"}}   {"op":"leave"}
//   {"op":"solo"}   {"op":"tekrar"} (the match-end again button)   {"op":"leave_game"} (its leave
//   button)   {"op":"lobby_leave"} (the lobby panel's)   {"op":"drop"}   {"op":"resume"}
#include "tests/driver/driver.h"

#include "engine/os/os.h"
#include "engine/ui/label.h"
#include "scripts/world/cell.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/ui/ui.h"

namespace driver {

namespace {

// The cell whose floor the point stands on (-1 outside every cell).
int cell_under(const Main& m, const eng::Vec3& p) {
  // The result is the position in m.cells, so an empty slot is skipped but still counts: with slot
  // 0 null, a point in the next cell gives 1. The first match wins, which settles a point lying on
  // an edge two cells share.
  for (std::size_t k = 0; k < m.cells.size(); ++k) {
    const Cell* c = m.cells[k].get();
    if (!c) continue;
    // Taking the point into the cell's own frame lets one box test serve every cell, wherever it
    // is placed or turned. The box is 4 wide and 6 deep around the cell's origin, edges included:
    // local x 1.5, z -2.9 is inside, x 2.1 is not. Height is ignored, so a point above or below
    // the floor also counts.
    const eng::Vec3 local = c->to_local(p);
    if (local.x >= -2.0f && local.x <= 2.0f && local.z >= -3.0f && local.z <= 3.0f) return static_cast<int>(k);
  }
  return -1;
}

// Every connection is owned by the room client: it ends when a reload frees the root scene.
void wire(Main& m) {
  // The room client is dereferenced without a test, so the scene must already have created it when
  // this runs; room_state, by contrast, copes with a missing one.
  Net& net = *m.net;
  Main* mp = &m;
  // Passing &net to connect is what ties a handler to the room client. The handlers hold mp and
  // net as bare references to the scene, so one connected without that owner could run after they
  // are freed.
  auto on = [&net](auto& sig, auto fn) { sig.connect(&net, std::move(fn)); };
  on(net.welcomed, [mp, &net] {
    // flow_of runs when the signal fires, not when the handler is connected, so each line carries
    // the scene as it stands at that moment.
    emit({{"ev", "welcomed"}, {"id", net.my_id}, {"cell", net.my_cell}, {"host", net.is_host}, {"flow", flow_of(*mp)}});
  });
  // The signal brings no list of its own; the handler reads the room client's current one, as
  // lines_changed does with busy_ids.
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

// The room client's own record, which the first tests read at the top level of "state".
void room_state(const Main& m, json& s) {
  // These keys are merged into the top level of the record, replacing any of the same name.
  // Without a room client they are absent, not null, while "flow" is still written.
  if (const Net* n = m.net.get()) {
    s.update({{"connected", n->connected}, {"id", n->my_id},          {"cell", n->my_cell},
              {"host", n->is_host},        {"code", n->room_code},    {"players", n->players},
              {"in_game", n->in_game},     {"ping_ms", n->ping_ms},   {"bitti", n->baglanti_bitti()}});
  }
  // This replaces the whole "flow" object. A state writer that adds a key inside it, as the
  // settings one does with "sensitivity", has to run after this one or its key is lost.
  s["flow"] = flow_of(m);
}

// A missing label and a blank one both read as "", so a test can't tell them apart by the text.
json text_of(const eng::Label* l) { return l ? l->get_text() : ""; }
bool shown(const eng::Control* c) { return c && c->is_visible_in_tree(); }

// The lobby panel as the player sees it; null before it exists.
json hud_lobby(const Hud& h) {
  if (!h.lobby_panel) return nullptr;
  json cards = json::array();
  // Only children whose name starts with "Kart_" count, and the number after the prefix is
  // reported: "Kart_12" gives 12. The prefix must be followed by a number, since std::stoi throws
  // otherwise. Children queued for deletion are still in the tree, so without that test a removed
  // card would show up beside its replacement.
  if (h._lobby_strip)
    for (const eng::Node* c : h._lobby_strip->get_children())
      if (!c->is_queued_for_deletion() && c->get_name().rfind("Kart_", 0) == 0) cards.push_back(std::stoi(c->get_name().substr(5)));
  // May be null. "start_disabled" is then false, just as for an enabled button, so it means
  // something only together with "start_shown".
  const eng::Button* start = h._lobby_baslat.get();
  return {{"shown", h.lobby_panel->is_visible()},
          {"code", text_of(h._lobby_code.get())},
          {"ready_line", text_of(h._lobby_ready_line.get())},
          {"ready_text", h._lobby_hazir ? text_of(UI::label_of(h._lobby_hazir.get())) : ""},
          {"start_shown", shown(start)},
          {"start_disabled", start && start->is_disabled()},
          {"cards", cards}};
}

json hud_call(const Hud& h) {
  return {{"state", h._call_state},
          {"who", h._call_who},
          {"status", text_of(h._pill_durum.get())},
          {"hangup", shown(h._pill_kapat.get())},
          {"report", shown(h._pill_sikayet.get())}};
}

json hud_contacts(const Hud& h) {
  json cards = json::array();
  // The cast keeps the contact rows and passes over other children. Rows are listed even while the
  // panel is hidden; "shown" tells that apart.
  if (h.contact_list)
    for (const eng::Node* c : h.contact_list->get_children())
      if (auto* k = dynamic_cast<const Hud::Kisi*>(c); k && !k->is_queued_for_deletion())
        cards.push_back({{"id", k->id}, {"busy", k->mesgul}});
  return {{"shown", shown(h.contacts.get())}, {"cards", cards}};
}

}  // namespace

// Builds the snapshot shared by the event lines and the "state" record. Parts that depend on an
// object, such as the player, HUD or menu, leave their keys out when it doesn't exist, so a reader
// must allow for missing keys.
json flow_of(const Main& m) {
  json f = {{"playing", m.playing},   {"online", m.online},       {"in_lobby", m.in_lobby},
            {"game_on", m.game_on},   {"my_cell", m.my_cell},     {"game_left", m.game_left},
            {"game_alive", m.game_alive}, {"menu_cam", static_cast<bool>(m.menu_cam)}};
  // Both lists hold positions in m.cells, the same numbering cell_under returns for "in_cell".
  json locked = json::array(), detailed = json::array();
  for (std::size_t k = 0; k < m.cells.size(); ++k) {
    const Cell* c = m.cells[k].get();
    if (!c) continue;
    if (c->locked) locked.push_back(k);
    if (c->detailed) detailed.push_back(k);
  }
  // The task of the in-game interface's hosted mode UI; "" without one.
  f["mode"] = m.game_ui && m.game_ui->mod ? m.game_ui->mod->task : "";
  f["rulet"] = rulet_flow_of(m);
  f["locked"] = locked;
  f["detailed"] = detailed;
  f["cells"] = cells_of(m);
  if (const Player* p = m.player.get()) {
    const eng::Vec3 at = p->get_global_position();
    f["player"] = {at.x, at.y, at.z};
    f["in_cell"] = cell_under(m, at);
    bool in_hall = false;
    // The same kind of test as cell_under, with a 14 by 12 box around the lobby's origin: local x
    // 6.5, z -5 is inside, z 6.1 is not. It stays false when there is no lobby.
    if (const Lobby3d* l = m.lobby.get()) {
      const eng::Vec3 local = l->to_local(at);
      in_hall = local.x >= -7.0f && local.x <= 7.0f && local.z >= -6.0f && local.z <= 6.0f;
    }
    f["in_hall"] = in_hall;
    f["physics"] = p->is_physics_processing();
    f["eye"] = p->eye();
    f["yaw"] = p->yaw();
    f["pitch"] = p->pitch();
    f["crouched"] = p->crouched;
    f["seated"] = p->seated;
    f["busy"] = p->busy;
    f["phone_step"] = p->phone_step;
    f["on_call"] = p->on_call;
    f["hands_full"] = p->hands_full();
    f["cord_tension"] = p->cord_tension;
    f["emote_active"] = p->emote_active;
  }
  if (const Hud* h = m.hud.get()) {
    f["hud"] = h->is_visible();
    f["lobby_panel"] = h->lobby_panel && h->lobby_panel->is_visible();
    json toasts = json::array();
    for (const auto& t : h->toasts) toasts.push_back(t.text);
    f["toasts"] = toasts;
    f["lobby"] = hud_lobby(*h);
    f["call"] = hud_call(*h);
    f["countdown"] = h->countdown();
    f["contacts"] = hud_contacts(*h);
    f["hud_layer"] = h->get_layer();
    f["hud_action"] = h->action_shown();
    f["mik_state"] = h->mik_state();
  }
  if (const Menu* mn = m.menu.get()) {
    f["menu"] = mn->is_visible();
    f["menu_error"] = mn->durum_metni();
  }
  if (const Lobby3d* l = m.lobby.get()) {
    f["hall_code"] = l->code;
    f["hall_count"] = l->count_text();
  }
  f["reconnect"] = m._reconnect && m._reconnect->is_visible();
  f["pending_menu"] = m._menuye_donuyor;
  // The update calls merge their keys into the top level and overwrite equal names set earlier, so
  // a new key in one of those records must not repeat a name used above.
  f.update(account_flow_of(m));
  f.update(desktop_flow_of(m));
  f["projektor"] = projektor_flow_of(m);
  f.update(play_of(m));
  return f;
}

void register_room_ops() {
  on_new_scene(wire);
  add_state(room_state);
  add_op("join", [](Context&, Main* m, const json& c) {
    // Absent keys take the defaults here: {"op":"join","name":"Ali","create":true} joins with an
    // empty code and rejoin, public and liste false, and an empty ayar.
    m->net->join(c.value("code", ""), c.value("name", "Oyuncu"), c.value("create", false), c.value("rejoin", ""),
                 c.value("public", false), c.value("ayar", json::object()), c.value("liste", false));
  });
  add_op("quick_match", [](Context&, Main* m, const json& c) { m->net->quick_match(c.value("name", "Oyuncu")); });
  // The message is handed on as given, with no check of its content; without "msg" an empty object
  // is sent.
  add_op("send", [](Context&, Main* m, const json& c) { m->net->send(c.value("msg", json::object())); });
  add_op("leave", [](Context&, Main* m, const json&) { m->net->leave(); });
  add_op("drop", [](Context&, Main* m, const json&) { m->net->drop_connection(); });
  // Emits the menu's own signal, so whatever is connected to it runs as for a press. With no menu
  // nothing happens and no line answers, so a test has to watch the flow; the next three commands
  // work alike.
  add_op("solo", [](Context&, Main* m, const json&) {
    if (m->menu) m->menu->solo.emit();
  });
  add_op("tekrar", [](Context&, Main* m, const json&) {
    if (m->game_ui) m->game_ui->play_again.emit();
  });
  add_op("leave_game", [](Context&, Main* m, const json&) {
    if (m->game_ui) m->game_ui->leave_game.emit();
  });
  add_op("lobby_leave", [](Context&, Main* m, const json&) {
    if (m->hud) m->hud->lobby_leave.emit();
  });
  // Goes through the engine's resume notice and not the room client, so whatever listens for that
  // notice reacts too.
  add_op("resume", [](Context&, Main*, const json&) { eng::OS::singleton().notify_resumed(); });
}

}  // namespace driver
