/*
 * Keeps what callers ask for in public fields that other code can read back. Toasts from
 * show_toast and bildirim meet in _toast_ver, which stores and logs them; the two callers differ
 * only in how they pick the kind.
 */
#include "scripts/hud.h"

#include "engine/core/log.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

// Stand-in: the display keeps what it was asked to show and logs toasts; the drawn interface comes
// with the HUD itself.
Hud::Hud() : eng::CanvasLayer(10) { set_name("Hud"); }

// ring_label and contacts are unset until this has run; both nodes start hidden.
void Hud::_ready() {
  auto* ring = make_child<eng::Label>();
  ring->set_name("RingLabel");
  ring->hide();
  ring_label = ring;
  auto* c = make_child<eng::Control>();
  c->set_name("Contacts");
  c->hide();
  contacts = c;
}

void Hud::show_toast(const std::string& text) {
  std::string kind = "bilgi";
  // "+5" is filed as "basari" and keeps its plus sign in the stored text.
  if (!text.empty() && text[0] == '+') kind = "basari";
  _toast_ver(text, kind);
}

void Hud::_toast_ver(const std::string& text, const std::string& kind, const std::string&, const std::string& key) {
  // Equal texts or keys are not merged: each call adds an entry.
  toasts.push_back({text, kind, key});
  eng::log_info("[hud] {}: {}", kind, text);
}

void Hud::bildirim(const std::string& kind, const std::string& text) {
  std::string k = "bilgi";
  // Only "koptu", "geri" and "katildi" are told apart; any other kind falls back to "bilgi".
  if (kind == "koptu") k = "hata";
  else if (kind == "geri" || kind == "katildi") k = "basari";
  _toast_ver(text, k);
}

void Hud::refresh_gems(int n) { gems = n; }
void Hud::set_emotes(const std::vector<std::string>& ids) { emotes = ids; }
void Hud::set_fps_visible(bool) {}
void Hud::set_players(const Json&, int) {}
void Hud::set_alive(const std::vector<int>&) {}
void Hud::show_lobby(bool on) { lobby_shown = on; }
void Hud::update_lobby(const std::string&, const Json&, int, bool) {}
void Hud::set_public_countdown(int seconds) { public_countdown = seconds; }
void Hud::geri_sayim(int) {}
void Hud::set_action(const std::string& text, bool) { action_text = text; }
void Hud::set_timer(double) {}
void Hud::set_game_timer(double) {}
void Hud::show_contacts(const Json&) {}
// Replaces the previous list, so an empty one clears every mark.
void Hud::mark_busy(const std::vector<int>& ids) { busy_ids = ids; }
void Hud::show_call(const std::string&, const std::string&) {}
void Hud::show_busy(const std::string&) {}
void Hud::hide_call() {}
void Hud::set_call_bar(const std::string&) {}
void Hud::set_ptt(bool) {}
void Hud::mik_kapat(bool on) { muted = on; }
