// The scripted match run: one client makes a room, lets bots fill it, plays a whole match (and,
// with tekrar=1, a second one after play-again) and saves a numbered series of pictures of every
// game's cards, panels, 3D views, events and results. It plays for the player where a game needs
// a decision, through the same operations a player's taps reach.
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/rng.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/ui/gui.h"
#include "engine/os/os.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "scripts/audio/voice.h"
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/modlar/kimkim_ui.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/modlar/ortalama_ui.h"
#include "scripts/modlar/yalanci_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/devre_box.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/ui/dil.h"
#include "scripts/world/cell.h"
#include "scripts/world/lobby3d.h"

using nlohmann::json;
using harness::metin;
using harness::sayi;
using harness::tam;

namespace {

// Factor from degrees to radians. The helpers here take angles in degrees and multiply by this at
// the last step, so -90 reaches the player as about -1.571.
constexpr float DEG = eng::PI<float> / 180.0f;
// The end pictures' times after the match end, one wait after the other.
const std::vector<double> MAC_SONU = {1.2, 3.5, 6.0, 7.2, 8.2, 9.2, 10.4, 13.0};
// The shorter list for a run with play-again. Its last entry, 10.4, is also written into tekrar(),
// which adds its own waiting time to it for the log, so the two must change together.
const std::vector<double> TEKRAR_SONU = {3.5, 7.2, 10.4};

// Exact match against the ids played through a ModUI. on_secret and on_state branch on it: "devre"
// and the board task are not in the list and take their own paths. For "projektor" and "kacis" the
// card is pictured and closed, but auto_state has no branch for them.
bool mode_task(const std::string& t) {
  for (const char* m : {"kimkim", "yalanci", "rulet", "c4", "ortalama", "projektor", "kacis"})
    if (t == m) return true;
  return false;
}

// Reads a string without throwing: a missing key, a value of another type or a record that is no
// object gives "". Calling value() with a string default would throw on a number under the same
// key.
std::string s_of(const json& d, const char* k) {
  const auto it = d.find(k);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One run's state, shared by its handlers (each a coroutine of its own).
struct Run {
  // Not owned. _auto_oyun sets it to the Main it runs on, and the handlers are started as tasks of
  // that same Main.
  Main* m = nullptr;
  harness::Args a;
  std::string klasor;
  // Number of the last picture. shot() raises it before building the name, so the first picture is
  // 1, and a picture that could not be saved still uses up its number.
  int sayac = 0;
  // The "task/phase" pairs whose microphone check was already started. A state that comes again
  // for the same pair starts no second check.
  std::set<std::string> mik_keys;
  bool mik_mesgul = false;  // a microphone check is tapping
  bool mik_test_yapildi = false;
  // Counts of signals, raised by the connections in _auto_oyun. Waiters remember the count first
  // and then wait for a larger one, which tells the second match from the first: with over at 1,
  // the wait ends at 2.
  int over = 0, started = 0, connected = 0;
  // Sent unchanged as "hiz" in the start message of both matches.
  double hiz = 0.2;
  json oyunlar = json::array();
  bool tekrar = false;
  bool ustten = false;  // the roulette's top view is taken once a run
};

// The comma list of game ids, empty parts dropped.
json game_list(const std::string& v) {
  // "rulet,,c4" gives ["rulet","c4"], and an empty argument gives an empty array, which goes into
  // the start message as it is.
  json out = json::array();
  for (const auto& g : eng::str::split(v, ","))
    if (!g.empty()) out.push_back(g);
  return out;
}

// Null while there is no game UI or no mode in it. Handlers call it again after their waits
// instead of trusting an earlier pointer, since the mode can change while they sleep.
ModUI* mode(const Main* m) { return m->game_ui ? m->game_ui->mod.get() : nullptr; }

// The next drawn frame saved as the next numbered picture.
eng::Task<void> shot(std::shared_ptr<Run> r, std::string name) {
  // The shared pointer and the name are taken by value, so the coroutine holds its own copies
  // while it is suspended.
  Main* m = r->m;
  eng::Renderer* rd = eng::Renderer::instance();
  // The wait comes before the counter is raised. From there to the save nothing suspends, so
  // handlers that overlap each get a number of their own, in the order their frames arrive.
  co_await m->_harness_drawn_frame();
  ++r->sayac;
  const std::string path = harness::resim_adi(r->klasor, r->sayac, name);
  const auto target = harness::resim_yolu(path, eng::paths::user_dir());
  // No usable path, no renderer and a failed save end alike: a warning and the failed mark on
  // Main, after which the run goes on to its next picture.
  if (!target || !rd || !rd->save_screenshot(*target)) {
    eng::log_info("[test] uyarı: görüntü yazılamadı: {}", path);
    m->_harness_failed = true;
  }
  // The presence of "olc" is enough, whatever its value. The renderer is tested again because a
  // failed picture also comes through here.
  if (r->a.count("olc") && rd) {
    const eng::FrameStats& st = rd->stats();
    int nodes = 0;
    // Counts the root and everything below it. It is a std::function because the lambda has to
    // call itself by name.
    std::function<void(eng::Node*)> say = [&](eng::Node* n) {
      ++nodes;
      for (int i = 0; i < n->get_child_count(); ++i) say(n->get_child(i));
    };
    if (eng::SceneTree* t = m->get_tree()) say(t->get_root());
    char buf[256];
    std::snprintf(buf, sizeof buf, "[olc] %-22s | %5d cizim | %7.1fk ucgen | %5.0f MB vram | %5.0f MB bellek | %d dugum",
                  name.c_str(), st.draw_calls, static_cast<double>(st.primitives) / 1000.0,
                  static_cast<double>(st.video_memory) / (1024.0 * 1024.0),
                  static_cast<double>(eng::OS::singleton().get_static_memory_usage()) / (1024.0 * 1024.0), nodes);
    eng::log_info("{}", buf);
  }
}

// The position is relative to the player's own cell and the angles are in degrees. The cell's
// position is simply added, and without a cell the same numbers are used as world coordinates.
void place_own(Main* m, const eng::Vec3& p, float yaw, float pitch = 0.0f) {
  Player* pl = m->player.get();
  if (!pl) return;
  const Cell* c = m->cell_at(m->my_cell);
  pl->set_global_position(c ? c->get_global_position() + p : p);
  pl->set_rotation(eng::Vec3(0.0f, yaw * DEG, 0.0f));
  pl->set_pitch(pitch * DEG);
}

// Sends a decision through the game UI's own signal. The shape depends on the game: an object such
// as {"oy": 3} for a vote, a bare string for the board's word. Without a game UI the decision is
// dropped.
void decide(Main* m, const json& v) {
  if (m->game_ui) m->game_ui->decided.emit(v);
}

// Class name of the node's real type without its namespace, so eng::Button gives "Button". The
// demangled text is allocated by the library and must be freed here; on failure the pointer is
// null, which free() accepts, and the raw name is used. The node must not be null.
std::string kind_of(const eng::Node* n) {
  const char* raw = typeid(*n).name();
  int st = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &st);
  std::string out = st == 0 && d ? d : raw;
  std::free(d);
  if (const auto p = out.rfind("::"); p != std::string::npos) out = out.substr(p + 2);
  return out;
}

// --- the secret, the state and the events -------------------------------------------------------

RuletUI* rulet(const Main* m) { return dynamic_cast<RuletUI*>(mode(m)); }

// Hands a mode a way to take pictures in the run's own numbered series. The lambda holds the
// shared pointer, so the Run lives as long as the mode keeps the function.
RuletUI::ShotFn shot_fn(std::shared_ptr<Run> r) {
  return [r](std::string name) { return shot(r, std::move(name)); };
}

// The player's roulette turn: after `wait` seconds, the mode aims, takes its picture and pulls,
// when the player holds the gun, the mode is not busy and the player lives.
eng::Task<void> rulet_turn(std::shared_ptr<Run> r, double wait) {
  // The wait comes first and everything is read after it, so a turn that has passed on meanwhile
  // is dropped. This lets several events ask for a turn: the call that finds the gun elsewhere, or
  // the mode busy, simply returns.
  co_await eng::seconds(wait);
  Main* m = r->m;
  RuletUI* ru = rulet(m);
  const int me = m->net ? m->net->my_id : 0;
  if (!ru || ru->holder != me || ru->busy || std::find(ru->alive.begin(), ru->alive.end(), me) == ru->alive.end())
    co_return;
  co_await ru->auto_sira(shot_fn(r));
}

// The record is copied because the handler outlives the signal that delivered it. It takes one of
// three paths: a mode's card, the circuit's two intro pictures, or the board's card named for the
// writer or the guesser.
eng::Task<void> on_secret(std::shared_ptr<Run> r, json d) {
  Main* m = r->m;
  const std::string task = s_of(d, "task");
  if (mode_task(task)) {
    co_await eng::seconds(1.6);
    co_await shot(r, "kart_" + harness::guvenli_ad(task));
    // The mode is looked up after the picture, not before, since the wait and the drawn frame may
    // have outlasted it. Closing the card clears the view for the pictures of the phases that
    // follow.
    if (ModUI* md = mode(m)) md->close_card();
  } else if (task == "devre") {
    co_await eng::seconds(0.45);
    co_await shot(r, "devre_simsek");
    co_await eng::seconds(0.9);
    co_await shot(r, "devre_yazi");
  } else {
    co_await eng::seconds(0.5);
    co_await shot(r, std::string("kart_") + (d.value("yazan", false) ? "yazan" : "tahminci"));
  }
}

// Presses the centre of the microphone indicator with an injected mouse button and compares the
// mute flag before and after. The log line says TAMAM when the flag turned and ULASMADI when it
// did not, followed by the controls that overlap the indicator. A hidden indicator is logged and
// does not count as a failure.
eng::Task<void> mik_dokun_bak(std::shared_ptr<Run> r, std::string key) {
  Main* m = r->m;
  Hud* h = m->hud.get();
  eng::Control* b = h ? h->mik.get() : nullptr;
  if (!b || !b->is_visible_in_tree()) {
    eng::log_info("[mik] {} gizli (ses açık: {})", key, m->voice && m->voice->active ? "true" : "false");
    co_return;
  }
  const eng::Rect2 rect = b->get_global_rect();
  // The mute state before the press. It decides the result, and it is the value put back at the
  // end.
  const bool once = h->mik_kapali;
  // What takes a press at the indicator's centre now (itself, when nothing covers it).
  eng::Control* alan = eng::Gui::current() ? eng::Gui::current()->pick(rect.center()) : nullptr;
  const std::string alan_adi = alan && alan != b ? kind_of(alan) + ":" + alan->get_name() : std::string();
  eng::Input& in = eng::Input::singleton();
  in.inject_mouse_button(rect.center(), 1, true);
  // Press and release are kept two frames apart, and two more pass before the flag is read, so
  // each is met by a frame of its own.
  co_await eng::next_frame();
  co_await eng::next_frame();
  in.inject_mouse_button(rect.center(), 1, false);
  co_await eng::next_frame();
  co_await eng::next_frame();
  if (!m->hud) co_return;
  const bool tamam = m->hud->mik_kapali != once;
  std::vector<std::string> ortu;
  // Collects the visible controls that take the mouse and overlap the indicator, leaving out the
  // indicator and its ancestors. The test is by rectangle and not by drawing order, so a control
  // lying underneath can be listed too.
  std::function<void(eng::Node*)> gez = [&](eng::Node* n) {
    if (auto* c = dynamic_cast<eng::Control*>(n); c && c != b && c->is_visible_in_tree() &&
                                                   c->get_mouse_filter() != eng::MouseFilter::IGNORE &&
                                                   c->get_global_rect().intersects(rect) && !c->is_ancestor_of(b))
      ortu.push_back(kind_of(c) + ":" + c->get_name());
    for (int i = 0; i < n->get_child_count(); ++i) gez(n->get_child(i));
  };
  if (eng::SceneTree* t = m->get_tree()) gez(t->get_root());
  // The control picked before the press is the likeliest to have taken it, so it goes to the front
  // when the walk did not find it. If it is in the list already, it keeps its place.
  if (!alan_adi.empty() && std::find(ortu.begin(), ortu.end(), alan_adi) == ortu.end()) ortu.insert(ortu.begin(), alan_adi);
  std::string liste;
  for (std::size_t i = 0; i < ortu.size(); ++i) liste += (i ? ", " : "") + ortu[i];
  eng::log_info("[mik] {} {} {}", key, tamam ? "TAMAM" : "ULASMADI", liste);
  // A press that arrived has changed the player's mute state, so it is put back. One that did not
  // arrive has left nothing to undo.
  if (tamam) m->hud->mik_kapat(once);
}

// One check at a time, and each tap past the indicator's double-tap guard of the one before:
// when two phases change within a few slow frames, their checks would otherwise tap into each
// other, and the second tap would be taken for the first one's twin.
eng::Task<void> mik_denetle(std::shared_ptr<Run> r, std::string key) {
  while (r->mik_mesgul) co_await eng::next_frame();
  // Nothing suspends between the end of the loop and this line, so when two checks wait for the
  // same flag, the first to resume takes it and the other goes on waiting.
  r->mik_mesgul = true;
  co_await mik_dokun_bak(r, key);
  // Milliseconds to seconds plus 0.05 s of margin, spent with the flag still raised. Lowering it
  // earlier would let the next check tap inside the guard time.
  co_await eng::seconds(static_cast<double>(Hud::MIK_ARA_MS) / 1000.0 + 0.05);
  r->mik_mesgul = false;
}

eng::Task<void> mik_sonra(std::shared_ptr<Run> r, std::string key) {
  co_await eng::seconds(0.7);
  co_await mik_denetle(r, key);
}

// Sends one tap as a touch and as a mouse button together, twice over, and logs the mute flag
// after each. If each pair counts as one tap, the flag turns on the first and turns back on the
// second. If touch and mouse both counted, it would read the same after either tap as before it.
eng::Task<void> mik_test(std::shared_ptr<Run> r, json d) {
  Main* m = r->m;
  co_await eng::seconds(4.5);
  if (!m->hud || !m->hud->mik) co_return;
  const eng::Vec2 at = m->hud->mik->get_global_rect().center();
  eng::Input& in = eng::Input::singleton();
  // Both taps use the position measured before the loop. The HUD and its indicator are tested
  // again after each tap, because 0.6 s and three frames have passed.
  for (int k = 1; k <= 2; ++k) {
    in.inject_touch(0, at, true);
    in.inject_mouse_button(at, 1, true);
    for (int i = 0; i < 3; ++i) co_await eng::next_frame();
    in.inject_touch(0, at, false);
    in.inject_mouse_button(at, 1, false);
    co_await eng::seconds(0.6);
    if (!m->hud || !m->hud->mik) co_return;
    eng::log_info("[test] mik dokunus {}: kapali={} gorunur={} ({} {})", k, m->hud->mik_kapali ? "true" : "false",
                  m->hud->mik->is_visible_in_tree() ? "true" : "false", s_of(d, "task"), s_of(d, "phase"));
    co_await shot(r, "mik_" + std::to_string(k));
  }
}

// Pictures of the circuit's work phase: the box and the board in 3D, the open panel, a
// connection's result at 0.35 s and again 1.2 s later, and then the schematic. The game UI is
// tested again after the waits before it is used.
eng::Task<void> devre_calisma(std::shared_ptr<Run> r) {
  Main* m = r->m;
  GameUI* g = m->game_ui.get();
  co_await eng::seconds(0.3);
  if (!m->game_ui) co_return;
  GameUI::_clear(g->_card.get());
  // Clearing the node and dropping the pointer go together, so the game UI does not go on holding
  // a card that has been cleared. The card must be gone for the 3D pictures.
  g->_card = nullptr;
  place_own(m, {0.6f, 0.0f, 1.85f}, -90.0f, -5.0f);
  co_await eng::seconds(0.5);
  co_await shot(r, "devre_kutu3d");
  place_own(m, {0.35f, 0.0f, -1.6f}, 0.0f, 10.0f);
  co_await eng::seconds(2.5);
  co_await shot(r, "devre_tahta3d");
  if (!m->game_ui) co_return;
  g->open_box();
  co_await eng::seconds(0.3);
  co_await shot(r, "devre_panel");
  if (!m->game_ui) co_return;
  if (auto* box = dynamic_cast<DevreBox*>(g->_box.get())) {
    const json& s = g->secret;
    // The keys are tested with contains() first because operator[] on a const record must not be
    // given a missing key. The first cable is then joined to the first symbol, whether or not they
    // match; the two pictures that follow show whatever result comes.
    if (s.contains("kablolar") && s["kablolar"].is_array() && !s["kablolar"].empty() && s.contains("semboller") &&
        s["semboller"].is_array() && !s["semboller"].empty())
      box->action.emit(json{{"islem", "bagla"}, {"renk", s["kablolar"][0]}, {"sembol", s["semboller"][0]}});
  }
  co_await eng::seconds(0.35);
  co_await shot(r, "devre_sonuc_aninda");
  co_await eng::seconds(1.2);
  co_await shot(r, "devre_sonuc_sonra");
  if (!m->game_ui) co_return;
  // The box is taken away before the schematic opens, so that the next picture does not show both.
  if (auto* box = dynamic_cast<DevreBox*>(g->_box.get())) {
    GameUI::_clear(box);
    g->_box = nullptr;
  }
  g->_devre_open();
  co_await eng::seconds(0.3);
  co_await shot(r, "devre_sema");
  if (m->game_ui && g->_panel) {
    GameUI::_clear(g->_panel.get());
    g->_panel = nullptr;
  }
}

// Plays the board's writer: pictures the open panel, closes it, then writes a word and pictures it
// on the cell's wall.
eng::Task<void> tahta_telefon(std::shared_ptr<Run> r) {
  Main* m = r->m;
  co_await eng::seconds(0.8);
  GameUI* g = m->game_ui.get();
  if (!g) co_return;
  g->open_board();
  co_await eng::seconds(0.3);
  co_await shot(r, "tahta_panel");
  if (!m->game_ui) co_return;
  if (g->_panel) {
    GameUI::_clear(g->_panel.get());
    g->_panel = nullptr;
  }
  // The word follows the interface language. The board shows it in capitals, "ELMA", while the
  // decision carries it as written here, "elma".
  const std::string word = Dil::tr_mi() ? "elma" : "apple";
  g->written = eng::str::to_upper(word);
  // The written field is set just before this, so whatever reads it during the signal or the
  // banner update finds the new word.
  g->board_written.emit(g->written);
  decide(m, word);
  g->_update_banner();
  place_own(m, {0.35f, 0.0f, -1.2f}, 0.0f, 8.0f);
  co_await eng::seconds(0.6);
  co_await shot(r, "tahta_3d");
}

// Plays one phase of a mode. The task and phase together pick the branch, and a pair without a
// branch does nothing after the first 0.4 s.
eng::Task<void> auto_state(std::shared_ptr<Run> r, json d) {
  Main* m = r->m;
  co_await eng::seconds(0.4);
  ModUI* md = mode(m);
  if (!md) co_return;
  // After a wait this reference tells whether the mode is still there. It is tested before the
  // plain pointers md, k, y and o are used again.
  eng::Ref<ModUI> ref = md;
  const std::string task = s_of(d, "task"), ph = s_of(d, "phase");
  if (task == "kimkim" && ph == "telefon") {
    auto* k = dynamic_cast<KimkimUI*>(md);
    if (!k) co_return;
    k->close_card();
    m->_open_contacts();
    co_await eng::seconds(0.4);
    co_await shot(r, "kimkim_rehber");
    if (!ref) co_return;
    if (m->hud && m->hud->contacts) m->hud->contacts->hide();
    // Without candidates there is nothing to match, so the phase ends here with no board picture
    // and no decision.
    const json adaylar = k->secret.value("adaylar", json::array());
    if (!adaylar.is_array() || adaylar.empty()) co_return;
    const json rehber = k->contacts();
    int i = 0;
    if (rehber.is_array())
      for (const json& c : rehber) {
        const int line = c.value("id", 0) - 100;
        // Candidates are dealt out in turn and start over when they run out: five lines and three
        // candidates give 0, 1, 2, 0, 1. The list was found non-empty above, which the remainder
        // needs. A candidate may be a record with an id or a bare number, and anything else counts
        // as 0.
        const json& ad = adaylar[static_cast<std::size_t>(i++) % adaylar.size()];
        k->picks[line] = ad.is_object() ? ad.value("id", 0) : ad.is_number_integer() ? ad.get<int>() : 0;
      }
    k->open_board();
    co_await eng::seconds(0.4);
    co_await shot(r, "kimkim_tahta");
    if (!ref) co_return;
    k->_open_chooser(k->my_line() == 1 ? 2 : 1, {});
    co_await eng::seconds(0.3);
    co_await shot(r, "kimkim_secici");
    if (!ref) co_return;
    json es = json::object();
    for (const auto& [line, id] : k->picks) es[std::to_string(line)] = id;
    decide(m, {{"eslesme", es}});
    k->close_panel();
  } else if (task == "yalanci" && ph == "telefon") {
    auto* y = dynamic_cast<YalanciUI*>(md);
    if (!y) co_return;
    y->close_card();
    place_own(m, {-0.35f, 0.0f, -0.2f}, 90.0f, -12.0f);
    co_await eng::seconds(0.5);
    if (!ref) co_return;
    y->do_action("dolap");
    co_await eng::seconds(0.9);
    if (!ref) co_return;
    // The card is closed for the 3D picture and opened again by _item_card for the next one.
    y->close_card();
    co_await shot(r, "yalanci_dolap3d");
    if (!ref) co_return;
    y->_item_card();
    co_await shot(r, "yalanci_esya");
    if (!ref) co_return;
    y->close_card();
    y->_wear(true);
    place_own(m, {-0.75f, 0.0f, 1.05f}, 90.0f, 4.0f);
    co_await eng::seconds(1.0);
    co_await shot(r, "yalanci_ayna");
  } else if (task == "yalanci" && ph == "oylama") {
    co_await eng::seconds(0.6);
    co_await shot(r, "yalanci_oylama");
    const int me = m->net ? m->net->my_id : 0;
    // Votes for the first player in the list who is neither the player nor id 0, then stops: with
    // own id 1 and players 1, 2, 3 the vote goes to 2. Entries may be records or bare ids.
    if (d.contains("players") && d["players"].is_array())
      for (const json& p : d["players"]) {
        const int id = p.is_object() ? p.value("id", 0) : p.is_number_integer() ? p.get<int>() : 0;
        if (id != me && id != 0) {
          decide(m, {{"oy", id}});
          break;
        }
      }
  } else if (task == "rulet" && ph == "oyun") {
    md->close_card();
    co_await eng::seconds(0.3);
    co_await shot(r, "rulet_basla");
    co_await rulet_turn(r, 0.6);
  } else if (task == "c4" && ph == "anons") {
    co_await eng::seconds(0.3);
    co_await shot(r, "c4_alarm");
  } else if (task == "c4" && ph == "bomba") {
    md->close_card();
    place_own(m, {1.0f, 0.0f, 0.5f}, -90.0f);
    co_await eng::seconds(1.2);
    co_await shot(r, "c4_kapilar");
    // Asked for anew, since the waits may have outlasted the mode found at the start. Only the
    // holder of the bomb can pass it on, so the rest is skipped for anyone else.
    auto* c = dynamic_cast<C4UI*>(mode(m));
    if (c && m->net && c->holder == m->net->my_id) {
      co_await eng::seconds(0.8);
      if (!m->player || !m->net) co_return;
      const Cell* own = m->cell_at(m->my_cell);
      // World coordinates this time, not cell-relative ones: x 3.9 beside the player's own cell,
      // with z taken from that cell. The move comes before the decision to hand the bomb over.
      m->player->set_global_position(eng::Vec3(3.9f, 0.0f, own ? own->get_global_position().z : 0.0f));
      decide(m, {{"ver", m->_other_id()}});
    }
  } else if (task == "ortalama" && eng::str::starts_with(ph, "yaz")) {
    auto* o = dynamic_cast<OrtalamaUI*>(md);
    if (!o) co_return;
    o->close_card();
    co_await eng::seconds(0.3);
    if (!ref) co_return;
    const int n = static_cast<int>(eng::global_rng().randi_range(10, 39));
    // The digits are set before the board opens so that the panel is pictured with the number in
    // it. The same number then goes into the decision, the saved value and the cell's wall.
    o->number = std::to_string(n);
    o->open_board();
    co_await eng::seconds(0.3);
    if (ph == "yaz1") co_await shot(r, "ortalama_tuslar");
    if (!ref) co_return;
    decide(m, {{"sayi", n}});
    o->saved = n;
    if (Cell* own = m->cell_at(m->my_cell)) own->set_board_text(std::to_string(n));
    o->close_panel();
    if (ph == "yaz1") {
      place_own(m, {0.35f, 0.0f, -0.9f}, 0.0f, 8.0f);
      co_await eng::seconds(0.8);
      co_await shot(r, "ortalama_tahta3d");
    }
  }
}

// Runs for each state that arrives. The microphone checks are started as separate tasks, and then
// the task and phase choose the steps to play.
eng::Task<void> on_state(std::shared_ptr<Run> r, json d) {
  Main* m = r->m;
  const std::string task = s_of(d, "task"), ph = s_of(d, "phase");
  if (r->a.count("mik_denet") && metin(r->a, "mik_denet") == "1") {
    const std::string key = task + "/" + ph;
    // Beside the phase's own steps, not before them: a short phase on the room's clock would
    // otherwise end while the check waits its turn, before the phase's pictures were taken.
    if (r->mik_keys.insert(key).second) m->start(mik_sonra(r, key));
  }
  if (metin(r->a, "mik_test") == "1" && !r->mik_test_yapildi && ph != "baslangic" && ph != "anons" && !ph.empty()) {
    // Raised before the task starts. The test sleeps 4.5 s first, and a state arriving in that
    // time would otherwise start a second one.
    r->mik_test_yapildi = true;
    m->set_meta("mik_test_yapildi", true);
    m->start(mik_test(r, d));
  }
  if (mode_task(task)) {
    m->start(auto_state(r, d));
  } else if (task == "devre") {
    if (ph == "calisma") co_await devre_calisma(r);
    else if (ph == "oylama") {
      co_await eng::seconds(0.4);
      co_await shot(r, "devre_oylama");
    }
  } else if (ph == "telefon") {
    co_await tahta_telefon(r);
  }
}

// Handles the events inside a mode. The spin test stands apart from the chain below it, so one
// event can both start the spin's pictures and match a "tur" branch.
eng::Task<void> on_event(std::shared_ptr<Run> r, json d) {
  Main* m = r->m;
  const std::string task = s_of(d, "task"), tur = s_of(d, "tur");
  if (task == "rulet" && d.value("cevir", false)) {
    // The mode takes the spin's pictures; the turn follows the spin.
    if (RuletUI* ru = rulet(m)) m->start(ru->auto_cevir(d, shot_fn(r), [r, m] { m->start(rulet_turn(r, 0.3)); }));
  }
  // Tension at 0.9 s, then the outcome a second later, named "bam" or "tik". A victim other than
  // the player adds a picture of the body; the player's own death adds one of the spectator's view
  // after 5 s.
  if (task == "rulet" && tur == "atis") {
    co_await eng::seconds(0.9);
    co_await shot(r, "rulet_gerilim");
    co_await eng::seconds(1.0);
    const bool fired = d.value("patladi", false);
    co_await shot(r, std::string("rulet_") + (fired ? "bam" : "tik"));
    const int me = m->net ? m->net->my_id : 0;
    const int dead = d.value("olen", 0);
    if (fired && dead != 0 && dead != me) {
      co_await eng::seconds(1.6);
      co_await shot(r, "rulet_ceset");
      Player* pl = m->player.get();
      if (!r->ustten && pl && pl->head) {
        // Set before the waits, so a later shot cannot start a second top view while this one is
        // still being taken.
        r->ustten = true;
        const eng::Vec3 was = pl->head->get_position();
        const float pitch = pl->pitch();
        pl->head->set_position(eng::Vec3(was.x, 2.5f, was.z));
        pl->set_pitch(-40.0f * DEG);
        co_await eng::seconds(0.3);
        co_await shot(r, "rulet_ustten");
        // The pointer was taken before two waits, so the head and pitch are put back only if the
        // same player is still in place.
        if (m->player.get() == pl) {
          pl->head->set_position(was);
          pl->set_pitch(pitch);
        }
      }
    } else if (fired && dead == me && me != 0) {
      co_await eng::seconds(5.0);
      co_await shot(r, "rulet_izleyici");
    }
    // Follows each shot, whoever fired. rulet_turn itself returns when the gun is not with the
    // player.
    co_await rulet_turn(r, 1.3);
  } else if (task == "rulet" && tur == "sira") {
    co_await rulet_turn(r, 0.8);
  } else if (task == "c4" && tur == "verdin") {
    co_await eng::seconds(0.15);
    co_await shot(r, "c4_isinlan");
  } else if (task == "c4" && tur == "verdi") {
    if (m->net && d.value("kime", 0) == m->net->my_id) {
      co_await eng::seconds(0.5);
      co_await shot(r, "c4_bomba_sende");
      co_await eng::seconds(1.5);
      auto* c = dynamic_cast<C4UI*>(mode(m));
      // Checked again after the 1.5 s, because the bomb may have moved on during the pictures.
      if (c && m->net && c->holder == m->net->my_id) decide(m, {{"ver", m->_other_id()}});
    }
  } else if (task == "c4" && tur == "patlama") {
    co_await eng::seconds(0.12);
    co_await shot(r, "c4_patlama_a");
    co_await eng::seconds(0.45);
    co_await shot(r, "c4_patlama_b");
    co_await eng::seconds(1.2);
    co_await shot(r, "c4_patlama_c");
  } else if (task == "ortalama" && tur == "goster" && d.value("el", 0) == 1) {
    co_await eng::seconds(3.0);
    co_await shot(r, "ortalama_sonuc");
  }
}

eng::Task<void> on_result(std::shared_ptr<Run> r, json d) {
  const double sure = d.contains("sonuc_sure") && d["sonuc_sure"].is_number() ? d["sonuc_sure"].get<double>() : 2.0;
  // Aims at 0.4 s before the result goes away, within limits: a length of 2 s waits 1.6 s, one of
  // 0.6 s waits 0.5 s and one of 5 s waits 3.2 s.
  co_await eng::seconds(std::clamp(sure - 0.4, 0.5, 3.2));
  // The task comes from the server: only safe characters reach the file name.
  co_await shot(r, "sonuc_" + harness::guvenli_ad(s_of(d, "task")));
}

// Answers a ringing telephone in the "kimkim" game and lets any other ring pass. It pictures the
// ring, answers, pictures the open line and hangs up 2 s later.
eng::Task<void> on_ring(std::shared_ptr<Run> r, int caller) {
  Main* m = r->m;
  ModUI* md = mode(m);
  if (!md || md->task != "kimkim") co_return;
  co_await eng::seconds(0.8);
  std::string busy;
  if (m->net)
    for (std::size_t i = 0; i < m->net->busy_ids.size(); ++i) busy += (i ? ", " : "") + std::to_string(m->net->busy_ids[i]);
  eng::log_info("[test] kimkim: çalıyor, no {}, görünen '{}', meşgul [{}]", caller, m->_display_name(caller), busy);
  co_await shot(r, "kimkim_caliyor");
  // Remembered before answering, so a connection made during _answer() itself still counts as new.
  const int c0 = r->connected;
  m->_answer();
  if (!co_await eng::wait_until([rp = r.get(), c0] { return rp->connected > c0; }, 30.0)) co_return;
  co_await eng::seconds(0.6);
  auto* k = dynamic_cast<KimkimUI*>(mode(m));
  const bool anons = k && k->_kimim && k->_kimim->is_playing();
  eng::log_info("[test] kimkim: bağlandı, görünen '{}', 'ben kimim' anonsu: {}, robot süzgeci: {}", m->_peer_name(),
                anons ? "true" : "false", m->voice && m->voice->robot ? "true" : "false");
  if (ModUI* md2 = mode(m)) md2->close_panel();
  co_await shot(r, "kimkim_hatta");
  co_await eng::seconds(2.0);
  m->_hang_up();
}

// --- the end of the match ------------------------------------------------------------------------

bool in_hall(const Main* m) { return m->in_lobby; }

// Names what a match has left behind; an empty list means a clean hall. tekrar() uses it both as
// the condition to wait for and as the text of its log line, so a wait that runs out still shows
// the reason.
std::vector<std::string> kalinti(const Main* m) {
  std::vector<std::string> out;
  if (!in_hall(m)) out.push_back("salonda değil");
  const GameUI* g = m->game_ui.get();
  if (m->game_on || (g && (g->is_visible() || g->mod || g->mac_sonu_acik()))) out.push_back("oyun ekranı");
  if (!m->hud || !m->hud->lobby_panel || !m->hud->lobby_panel->is_visible_in_tree()) out.push_back("HUD salon düzeninde değil");
  if (m->phone_state != Phone::IDLE) out.push_back("telefon");
  for (std::size_t i = 0; i < m->cells.size(); ++i) {
    const Cell* c = m->cells[i].get();
    if (c && (c->door_open || !c->power || c->fuse_state != "normal" || c->ringing || !c->handset_home || c->locker_open ||
              !c->board_text.empty() || c->locked))
      out.push_back("hücre " + std::to_string(i));
  }
  if (m->player && (m->player->seated || m->player->busy || m->player->crouched)) out.push_back("oyuncu durumu");
  if (m->player && m->lobby) {
    const eng::Vec3 d = m->player->get_global_position() - m->lobby->spawn_point(m->my_cell);
    // Distance on the floor, height left out. An offset of 2 and 2 is 2.83 and passes, while 3 and
    // 1 is 3.16 and is reported.
    if (std::sqrt(d.x * d.x + d.z * d.z) > 3.0f) out.push_back("oyuncu salonda değil");
  }
  return out;
}

std::string liste(const std::vector<std::string>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
  return s + "]";
}

// The times count from the match end and must rise. Each wait is the difference from the one
// before, so 1.2 and 3.5 wait 1.2 s and then 2.3 s. The frames spent on pictures come on top,
// while the file name keeps the planned time.
eng::Task<void> end_pictures(std::shared_ptr<Run> r, std::vector<double> times) {
  double prev = 0.0;
  for (double t : times) {
    co_await eng::seconds(t - prev);
    prev = t;
    co_await shot(r, harness::bitti_adi(t));
  }
}

// The match's end screen with its row of buttons fully shown.
bool row_ready(const Main* m) {
  // The row counts as shown once its fade has reached 0.99. Each pointer on the way is tested, so
  // a missing end screen reads as not ready.
  const GameUI* g = m->game_ui.get();
  const MacSonu* s = g ? g->_mac_sonu.get() : nullptr;
  return s && s->_btns && s->_btns->is_visible_in_tree() && s->_btns->get_modulate().a >= 0.99f;
}

// How long the play-again steps wait for the state they picture (game seconds; on a busy machine
// the room's wall clock only brings it sooner).
constexpr double TEKRAR_BEKLE_S = 30.0;

// Play-again: the end screen's buttons, back in a clean hall, everyone there, the second match's
// start and its end screen; each picture once the state it shows is there.
eng::Task<void> tekrar(std::shared_ptr<Run> r) {
  Main* m = r->m;
  co_await end_pictures(r, TEKRAR_SONU);
  double bekledi = 0.0;
  // Looks every 0.2 s for up to 8 s, and the picture is taken either way. Three rounds add 0.6 s,
  // which the log gives as 11.0.
  while (!row_ready(m) && bekledi < 8.0) {
    co_await eng::seconds(0.2);
    bekledi += 0.2;
  }
  co_await shot(r, "bitti_dugmeler");
  const std::string buf = eng::format("{:.1f}", 10.4 + bekledi);
  eng::log_info("[test] maç sonu: düğmeler {} ({} sn sonra), ÇIKIŞ '{}', TEKRAR '{}'", row_ready(m) ? "true" : "false", buf,
                Dil::t("ÇIKIŞ"), Dil::t("TEKRAR OYNA"));
  if (GameUI* g = m->game_ui.get())
    if (MacSonu* s = g->_mac_sonu.get(); s && s->_again_btn) s->_again_btn->pressed.emit();
  // The outcome of this wait is not tested: when the time runs out, the picture and the log line
  // are still made and the leftovers are listed there. The waits for the second match's start and
  // end are strict and stop the run.
  co_await eng::wait_until([m] { return kalinti(m).empty(); }, TEKRAR_BEKLE_S);
  co_await shot(r, "lobi_donus");
  std::string oyuncular;
  if (m->net)
    for (const json& p : m->net->players) {
      // Builds a list such as "Sen*, Selin(bot)". The star marks a record that still has "ms" set,
      // the flag the next wait needs cleared for everyone.
      if (!oyuncular.empty()) oyuncular += ", ";
      oyuncular += p.value("name", "?");
      if (p.value("ms", false)) oyuncular += "*";
      if (p.value("bot", false)) oyuncular += "(bot)";
    }
  const int cocuk = m->game_ui && m->game_ui->_root ? m->game_ui->_root->get_child_count() : 0;
  eng::log_info("[test] salona dönüş: kalıntı {}, oyun ekranı çocukları {}, kod {}, kurucu {}, oyuncular [{}]",
                liste(kalinti(m)), cocuk, m->net ? m->net->room_code : "", m->net && m->net->is_host ? "true" : "false",
                oyuncular);
  auto anyone_ms = [m] {
    if (!m->net) return false;
    for (const json& p : m->net->players)
      if (p.value("ms", false)) return true;
    return false;
  };
  co_await eng::wait_until([m, anyone_ms] { return !anyone_ms() && kalinti(m).empty(); }, TEKRAR_BEKLE_S);
  co_await shot(r, "lobi_hepsi");
  // Both counts are taken before the start message. The first match has already raised them, so a
  // plain test for more than zero would pass at once.
  const int st0 = r->started, over0 = r->over;
  if (m->net) m->net->send({{"t", "basla"}, {"hiz", r->hiz}, {"oyunlar", r->oyunlar}});
  if (!co_await eng::wait_until([rp = r.get(), st0] { return rp->started > st0; }, 30.0)) {
    m->_harness_timeout("2. maç başlangıcı");
    co_return;
  }
  // The start signal alone does not mean the scene has changed, so the picture also waits until
  // the game is on and the hall is left.
  co_await eng::wait_until([m] { return m->game_on && !in_hall(m); }, TEKRAR_BEKLE_S);
  co_await shot(r, "mac2_basla");
  std::vector<std::string> kilitli;
  for (std::size_t i = 0; i < m->cells.size(); ++i)
    if (m->cells[i] && m->cells[i]->locked) kilitli.push_back(std::to_string(i));
  eng::log_info("[test] 2. maç başladı: hücre {}, salonda {}, kilitli hücreler {}", m->my_cell,
                in_hall(m) ? "true" : "false", liste(kilitli));
  if (!co_await eng::wait_until([rp = r.get(), over0] { return rp->over > over0; }, 600.0)) {
    m->_harness_timeout("2. maç sonu");
    co_return;
  }
  eng::log_info("[test] 2. maç bitti");
  co_await eng::wait_until([m] { return row_ready(m); }, TEKRAR_BEKLE_S);
  co_await shot(r, "mac2_bitti");
}

}  // namespace

// Leads the whole run: joins, adds bots, starts the match, connects the handlers and waits for the
// end, then takes the end pictures and quits. A wait that runs out reports its stage through
// _harness_timeout and returns.
eng::Task<void> Main::_auto_oyun(HarnessArgs a, std::string code) {
  Net* n = net.get();
  if (!n) co_return;
  // Shared because the signal connections and every started handler hold it, and some of them may
  // still be running when this coroutine moves on.
  auto r = std::make_shared<Run>();
  r->m = this;
  r->a = a;
  r->klasor = metin(a, "klasor", "oyun_test");
  r->hiz = sayi(a, "hiz", 0.2);
  r->tekrar = metin(a, "tekrar") == "1";
  r->oyunlar = game_list(metin(a, "oyunlar"));
  auto welcomed = std::make_shared<int>(0);
  // These connections come before join(), so the welcome cannot arrive unheard.
  n->welcomed.connect(this, [welcomed] { ++*welcomed; });
  n->started.connect(this, [r] { ++r->started; });
  n->call_connected.connect(this, [r](int) { ++r->connected; });
  n->game_over.connect(this, [r](const Json&) { ++r->over; });

  n->join(code, "Sen", true);
  if (!co_await eng::wait_until([w = welcomed.get()] { return *w > 0; }, 20.0)) {
    _harness_timeout("karşılama");
    co_return;
  }
  eng::log_info("[test] oda kuruldu {}", n->room_code);
  for (int i = tam(a, "botlar"); i > 0; --i) {
    n->send({{"t", "bot_ekle"}});
    co_await eng::seconds(0.3);
  }
  // Every entry in the room's list counts here, bots included, so "n" must not exceed the players
  // that will really be there or the wait ends in a time-out.
  const int want = tam(a, "n", 3);
  if (!co_await eng::wait_until([this, want] { return net && static_cast<int>(net->players.size()) >= want; }, 60.0)) {
    _harness_timeout("oyuncular");
    co_return;
  }
  const int st0 = r->started;
  n->send({{"t", "basla"}, {"hiz", r->hiz}, {"oyunlar", r->oyunlar}});
  // Each message starts a task of its own, so a handler sleeping between two pictures does not
  // hold up the next message. The handlers may therefore overlap, and the Run's flags and counter
  // are what keep them in step.
  n->game_secret.connect(this, [this, r](const Json& d) { start(on_secret(r, d)); });
  n->mode_event.connect(this, [this, r](const Json& d) { start(on_event(r, d)); });
  n->game_state.connect(this, [this, r](const Json& d) { start(on_state(r, d)); });
  n->game_result.connect(this, [this, r](const Json& d) { start(on_result(r, d)); });
  n->ringing.connect(this, [this, r](int id) { start(on_ring(r, id)); });
  if (!co_await eng::wait_until([rp = r.get(), st0] { return rp->started > st0; }, 30.0)) {
    _harness_timeout("maç başlangıcı");
    co_return;
  }
  if (!co_await eng::wait_until([rp = r.get()] { return rp->over > 0; }, 900.0)) {
    _harness_timeout("maç sonu");
    co_return;
  }
  set_meta("test_bitti", true);
  if (r->tekrar) co_await tekrar(r);
  else co_await end_pictures(r, MAC_SONU);
  eng::log_info("[test] oyun bitti, goruntu: {}", r->sayac);
  _harness_quit(0);
}
