// The telephone state machine: dialling from the own cell, ringing, answering, busy lines, the call
// until the cord snaps or someone hangs up, and the scripted caller of solo play.
//
// The call strip and call bar texts are read back by the HUD ("Çalıyor…", "Bağlanıyor…",
// "Konuşuyorsunuz  m:ss", "● Hatta: name   m:ss", "● name aranıyor…"), so they go to it as written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/tree.h"
#include "engine/ui/label.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/telemetri.h"
#include "scripts/ui/titresim.h"
#include "scripts/audio/voice.h"

namespace {

// Replaces just the first "%s"; a text without one comes back unchanged. Templates that also hold
// "%d" keep it, and the caller fills it in a second step.
std::string fill(std::string text, const std::string& value) {
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The form needs two "%d", with a "%s" before them when who is not empty, because the arguments
// follow that order. Negative times count as 0 and fractions are cut: 75.9 becomes 1:15. A text
// longer than the buffer is cut at 159 bytes.
std::string clock_text(const char* form, const std::string& who, double t) {
  const int s = static_cast<int>(std::floor(std::max(0.0, t)));
  char buf[160];
  if (who.empty()) std::snprintf(buf, sizeof buf, form, s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, form, who.c_str(), s / 60, s % 60);
  return buf;
}

// Null when there is no game UI or when its mode is not a ModUI, so callers test the result and
// fall back to the plain player list.
ModUI* mode_of(const Main& m) { return m.game_ui ? dynamic_cast<ModUI*>(m.game_ui->mod.get()) : nullptr; }

void show_ring(Main& m, const std::string& who) {
  if (!m.hud || !m.hud->ring_label) return;
  // The text is already translated and holds a player's name, so the label must not run it through
  // translation again.
  m.hud->ring_label->set_auto_translate(false);
  m.hud->ring_label->set_text(fill(Dil::t("Telefon çalıyor: %s"), who));
  m.hud->ring_label->show();
}

void hide_ring(Main& m) {
  if (m.hud && m.hud->ring_label) m.hud->ring_label->hide();
}

// Keeps the pair it has shown in _call_strip, so that _update_phone can compare against it and
// touch the HUD just when the text changes. It works without a HUD too; the pair is then merely
// remembered.
void strip(Main& m, const std::string& who, const std::string& text) {
  m._call_strip = nlohmann::json::array({who, text});
  m._busy_strip = false;
  if (m.hud) m.hud->show_call(who, text);
}

void toast(Main& m, const std::string& text) {
  if (m.hud) m.hud->show_toast(text);
}

}  // namespace

// --- names ----------------------------------------------------------------------------------------

std::string Main::_display_name(int id) const {
  // During a game the mode may give players other names, and a name it returns wins over the
  // network name. An empty one means the mode has none for this id.
  if (game_on)
    if (ModUI* m = mode_of(*this)) {
      std::string n = m->contact_name(id);
      if (!n.empty()) return n;
    }
  return net ? net->player_name(id) : "?";
}

std::string Main::_peer_name() const { return online ? _display_name(phone_peer) : SOLO_PARTNER; }

// --- contacts and dialling ------------------------------------------------------------------------

void Main::_open_contacts() {
  Json list = Json::array();
  if (online) {
    const int me = net ? net->my_id : 0;
    const bool alive_me = std::find(game_alive.begin(), game_alive.end(), me) != game_alive.end();
    // Whoever is not in game_alive gets the toast and no contact list while a game runs. Outside a
    // game the check does not apply.
    if (game_on && !alive_me) {
      toast(*this, Dil::t("Sonradan geldin, izleyicisin."));
      return;
    }
    Json from_mode;
    if (game_on)
      if (ModUI* m = mode_of(*this)) from_mode = m->contacts();
    // A filled list from the mode replaces the player list as a whole; the two are not merged. An
    // empty or non-array answer falls through to the room's players.
    if (from_mode.is_array() && !from_mode.empty()) {
      list = from_mode;
    } else if (net) {
      for (const Json& p : net->players) {
        if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) continue;
        const int id = p["id"].get<int>();
        if (id == me) continue;
        // During a game, players who are no longer alive are left out of the list.
        if (game_on && std::find(game_alive.begin(), game_alive.end(), id) == game_alive.end()) continue;
        std::string name;
        if (game_on) {
          name = _display_name(id);
        } else {
          name = fill(Dil::t("%s  (hücre %d)"), p.value("name", std::string("?")));
          // The shown cell number is the index plus 11, so index 1 reads as 12; an entry without a
          // cell counts as index 0 and reads as 11.
          if (auto at = name.find("%d"); at != std::string::npos)
            name.replace(at, 2, std::to_string(11 + p.value("cell", 0)));
        }
        list.push_back({{"id", id}, {"name", name}});
      }
    }
    // Plain code-point order: byte order of UTF-8 texts is code-point order.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
      return a.value("name", std::string()) < b.value("name", std::string());
    });
  } else {
    std::string name = fill(Dil::t("%s  (hücre %d)"), SOLO_PARTNER);
    if (auto at = name.find("%d"); at != std::string::npos) name.replace(at, 2, "12");
    list.push_back({{"id", 2}, {"name", name}});
  }
  if (list.empty()) {
    toast(*this, Dil::t("Arayacak kimse yok."));
    return;
  }
  // Filled after the sort, so position i here is the id of row i in the list the HUD gets. Sorting
  // or filtering the list later than this would pair rows with the wrong ids.
  _contacts_shown.clear();
  for (const Json& e : list) _contacts_shown.push_back(e.value("id", 0));
  if (hud) {
    hud->show_contacts(list);
    if (online && net) hud->mark_busy(net->busy_ids);
  }
  if (online) _room_send({{"t", "hatlar"}});
}

void Main::_dial(int id) {
  // Dialling starts from IDLE alone; a request during a ring, a dial, a busy tone or a call is
  // ignored.
  if (phone_state != Phone::IDLE) return;
  phone_state = Phone::DIALING;
  phone_peer = id;
  phone_t = 0.0;
  if (player) {
    player->lift_handset(cell_at(my_cell));
    player->line_tone("calma_sesi");
  }
  if (voice) voice->zil = true;
  // _peer_name reads phone_peer when online, so this has to come after the peer is set above.
  const std::string who = _peer_name();
  strip(*this, who, "Çalıyor…");
  _set_call_bar(fill("● %s aranıyor…", who));
  // In solo play nothing is sent; _update_phone connects the call by itself after 2.5 s.
  if (online) _room_send({{"t", "ara"}, {"to", id}});
}

// --- messages from the server ---------------------------------------------------------------------

void Main::_on_ringing(int from_id) {
  // While the busy tone still runs, the state is DIALING, but that dial has already failed. It is
  // therefore ended in full, handset included, before the new ring takes over.
  if (_mesgul_kalan > 0.0) {
    _end_call_local();
  } else if (phone_state == Phone::DIALING || phone_state == Phone::CALL) {
    // A ring over an own dial or call: that line is given up here, but the handset stays lifted.
    if (player) player->line_tone("");
    if (voice) voice->phone_line = false;
    if (muzik) muzik->set_call(false);
    if (hud) hud->set_ptt(false);
    if (hud) hud->hide_call();
    _call_strip = Json::array();
    _busy_strip = false;
    _set_call_bar("");
  }
  Titresim::zil();
  phone_state = Phone::RINGING;
  if (voice) voice->zil = true;
  phone_peer = from_id;
  phone_t = 0.0;
  show_ring(*this, _display_name(from_id));
}

// Online the state stays RINGING after this, and _on_call_connected makes it CALL once the server
// confirms. Solo play has no such reply, so the state changes here and the clock starts at 0.
void Main::_answer() {
  Cell* own = cell_at(my_cell);
  if (own) own->set_ringing(false);
  if (player) player->lift_handset(own);
  hide_ring(*this);
  if (online) {
    strip(*this, _peer_name(), "Bağlanıyor…");
    _room_send({{"t", "cevap"}});
  } else {
    phone_state = Phone::CALL;
    phone_t = 0.0;
  }
}

// Both the caller and the one who answered arrive here, from DIALING or RINGING. Setting phone_t
// to 0 makes the shown call time count from the connection, not from the first ring.
void Main::_on_call_connected(int with_id) {
  if (player) player->line_tone("");
  if (voice) voice->phone_line = true;
  if (muzik) muzik->set_call(true);
  if (hud && voice) hud->set_ptt(voice->ptt_enabled);
  phone_state = Phone::CALL;
  phone_peer = with_id;
  phone_t = 0.0;
  if (voice) {
    if (!voice->active) voice->start();
    voice->hat_acildi();
  }
  _arama_olc();
}

// Takes the packet counters as they stand now and compares them six seconds into the call. With
// 100 packets sent at the start and 400 at the check, the event reports 300. The peak level is
// reset here so that it covers this call.
void Main::_arama_olc() {
  // The number marks this call. If another call connects within six seconds, the older timer finds
  // a different number and does nothing, so it cannot report on the wrong call.
  const int no = ++_arama_no;
  if (!voice) return;
  const int sent0 = voice->sent_packets, got0 = voice->received_packets;
  voice->tepe = 0.0f;
  eng::SceneTree* t = get_tree();
  if (!t) return;
  eng::Ref<Main> self = this;
  t->create_timer(6.0)->timeout.connect([self, no, sent0, got0] {
    Main* m = self.get();
    if (!m || m->_arama_no != no || m->phone_state != Phone::CALL || !m->voice) return;
    Voice& v = *m->voice;
    // Rounded to four decimals for the event, as 0.01236 to 0.0124. The silence test below uses
    // the unrounded value.
    const double tepe = std::round(static_cast<double>(v.tepe) * 10000.0) / 10000.0;
    if (m->telemetri)
      m->telemetri->event("arama_ses", {{"yollanan", v.sent_packets - sent0},
                                        {"gelen", v.received_packets - got0},
                                        {"tepe", tepe},
                                        {"cihaz", Telemetri::cihaz()},
                                        {"kapali", v.kapali},
                                        {"yol", v.yerel_durum()}});
    // A silent microphone is worth a warning just when the player has not switched it off: with
    // kapali or muted set, silence is expected.
    if (v.tepe < 0.0005f && !v.kapali && !v.muted && m->hud)
      m->hud->_toast_ver(Dil::t("Mikrofondan ses gelmiyor: izinleri kontrol et"), "hata", "", "mik");
  });
}

void Main::_on_call_ended() {
  // The "did not answer" toast belongs to a dial that ends before the timeout. At the timeout
  // _update_phone shows it and hangs up itself, which leaves IDLE, so a later end message does not
  // repeat it.
  if (phone_state == Phone::DIALING && phone_t < DIAL_TIMEOUT) toast(*this, fill(Dil::t("%s açmadı."), _peer_name()));
  _end_call_local();
}

// The state stays DIALING while the busy tone plays. _mesgul_kalan starts the countdown that
// _update_phone runs down before it ends the call. A busy message that comes after the dial was
// given up is dropped.
void Main::_on_busy() {
  if (phone_state != Phone::DIALING) return;
  const std::string who = _peer_name();
  _busy_strip = true;
  if (hud) hud->show_busy(who);
  if (player) player->line_tone("mesgul");
  _mesgul_kalan = MESGUL_SURE;
}

// --- ending ---------------------------------------------------------------------------------------

void Main::_hang_up(bool slip) {
  if (online) _room_send({{"t", "kapat"}});
  _end_call_local(slip);
}

// The state check keeps this to one toast per call: hanging up leaves IDLE, so further steps
// beyond the limit do nothing.
void Main::_on_cord_snapped() {
  if (phone_state != Phone::CALL && phone_state != Phone::DIALING) return;
  toast(*this, Dil::t("Volkaro."));
  _hang_up(true);
}

void Main::_end_call_local(bool slip) {
  // Cleared before the early return, so that no leftover countdown can make the next dial look
  // busy. The return itself makes a second call harmless, which matters because a local hang-up
  // may be followed by an end message.
  _mesgul_kalan = 0.0;
  if (phone_state == Phone::IDLE) return;
  if (muzik) muzik->set_call(false);
  if (voice) {
    voice->phone_line = false;
    voice->zil = false;
  }
  phone_state = Phone::IDLE;
  // In solo play the scripted caller rings again after 20 s of idling. Online the value is not
  // counted down.
  solo_ring_wait = 20.0;
  if (!online && voice) voice->stop();
  if (hud) hud->set_ptt(false);
  if (Cell* own = cell_at(my_cell)) own->set_ringing(false);
  if (player) player->hang_up_handset(slip);
  if (hud) hud->hide_call();
  _call_strip = Json::array();
  _busy_strip = false;
  _set_call_bar("");
  hide_ring(*this);
}

void Main::_set_call_bar(const std::string& text) {
  _call_bar = text;
  if (!hud) return;
  // The hang-up button is connected once, at the first call that finds a HUD. Without the flag
  // each new bar text would add another connection, and one press would hang up several times.
  if (!_hangup_bagli) {
    _hangup_bagli = true;
    hud->hangup_pressed.connect(this, [this] { _hang_up(); });
  }
  hud->set_call_bar(text);
}

// --- the per-frame step ---------------------------------------------------------------------------

void Main::_update_phone(double delta) {
  // The clock runs in every state; dialling, ringing and connecting each set it back to 0, so in
  // those states it holds the seconds since the state began.
  phone_t += delta;
  switch (phone_state) {
    case Phone::IDLE:
      if (!online) {
        solo_ring_wait -= delta;
        if (solo_ring_wait <= 0.0) {
          phone_state = Phone::RINGING;
          phone_peer = 2;
          phone_t = 0.0;
          if (Cell* own = cell_at(my_cell)) own->set_ringing(true);
          show_ring(*this, SOLO_PARTNER);
        }
      }
      break;
    case Phone::RINGING:
      if (hud && hud->ring_label) {
        eng::Color c = hud->ring_label->get_modulate();
        // The label pulses between 0.2 and 1.0 opacity, about once a second.
        c.a = static_cast<float>(0.6 + 0.4 * std::sin(6.0 * phone_t));
        hud->ring_label->set_modulate(c);
      }
      // An unanswered scripted ring gives up after 24 s. Online there is no limit here.
      if (!online && phone_t > 24.0) _end_call_local();
      break;
    case Phone::DIALING:
      // The busy countdown replaces the cord check and the dial timeout until it runs out.
      if (_mesgul_kalan > 0.0) {
        _mesgul_kalan -= delta;
        if (_mesgul_kalan <= 0.0) _end_call_local();
        break;
      }
      _cord_check(delta);
      // The cord check may have hung up just now. Without this test the solo branch could turn a
      // dropped dial into a call.
      if (phone_state != Phone::DIALING) break;
      if (!online) {
        if (phone_t >= 2.5) {
          phone_state = Phone::CALL;
          phone_t = 0.0;
          if (player) player->line_tone("");
        }
      } else if (phone_t >= DIAL_TIMEOUT) {
        toast(*this, fill(Dil::t("%s açmadı."), _peer_name()));
        _hang_up();
      }
      break;
    case Phone::CALL: {
      _cord_check(delta);
      if (phone_state != Phone::CALL) break;
      if (online) {
        const std::string who = _peer_name();
        const std::string text = clock_text("Konuşuyorsunuz  %d:%02d", "", phone_t);
        // The text changes once a second, so most frames leave the HUD alone.
        if (_call_strip != Json::array({who, text})) strip(*this, who, text);
        const std::string bar = clock_text("● Hatta: %s   %d:%02d", who, phone_t);
        // The second condition repeats the call until a HUD was there to connect the hang-up
        // button.
        if (bar != _call_bar || !_hangup_bagli) _set_call_bar(bar);
      } else {
        std::string line = "…";
        // The last line whose time has come wins, so the table has to be sorted by rising time.
        // Before the first one the strip shows "…".
        for (const CallLine& l : CALL_LINES)
          if (phone_t >= l.at) line = Dil::t(l.text);
        if (_call_strip != Json::array({std::string(SOLO_PARTNER), line})) strip(*this, SOLO_PARTNER, line);
        if (phone_t > 22.0) _hang_up();
      }
      break;
    }
  }
}

void Main::_cord_check(double delta) {
  _creak_t -= delta;
  Cell* own = cell_at(my_cell);
  // At most one creak per 1.1 s. The volume follows the tension: 0.5 gives 0.65, about -3.7 dB,
  // and 1.0 gives 0.95, about -0.4 dB.
  if (player && player->cord_tension > 0.45f && _creak_t <= 0.0) {
    _creak_t = 1.1;
    const float lin = 0.35f + 0.6f * player->cord_tension;
    if (own) own->_phone_snd("gerilme", 20.0f * std::log10(lin));
  }
  if (!player || !own) return;
  // The limits are measured in the cell's own axes, so they hold however the cell is placed. Only
  // the positive x side and both z sides snap the cord.
  const eng::Vec3 local = own->to_local(player->get_global_position());
  if (local.x > 1.95f || std::abs(local.z) > 3.0f) _on_cord_snapped();
}
