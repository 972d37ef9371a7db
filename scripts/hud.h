#pragma once
// The in-game heads-up display: touch stick and look, action and emote buttons, push-to-talk,
// indicators, toasts, the call strip, contacts and the lobby panel.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Label;
class Control;
}  // namespace eng
class Player;

class Hud : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  Hud();

  eng::Ref<Player> player;
  eng::Vec2 move{0.0f};
  bool sprint = false;
  bool floating_joy = false;
  eng::Ref<eng::Label> ring_label;
  eng::Ref<eng::Control> contacts;

  eng::Signal<> action_pressed;
  eng::Signal<int> contact_chosen;
  eng::Signal<> settings_pressed;
  eng::Signal<std::string> emote_chosen;
  eng::Signal<> crouch_pressed;
  eng::Signal<bool> ptt_changed;
  eng::Signal<bool> lobby_ready;
  eng::Signal<> lobby_start;
  eng::Signal<bool> lobby_bot;
  eng::Signal<> lobby_invite;
  eng::Signal<> lobby_leave;
  eng::Signal<> hangup_pressed;

  void show_toast(const std::string& text);
  void _toast_ver(const std::string& text, const std::string& kind, const std::string& icon = "",
                  const std::string& key = "");
  void bildirim(const std::string& kind, const std::string& text);
  void refresh_gems(int n);
  void set_emotes(const std::vector<std::string>& ids);
  void set_fps_visible(bool on);
  void set_players(const Json& list, int my_id);
  void set_alive(const std::vector<int>& ids);
  void show_lobby(bool on);
  void update_lobby(const std::string& code, const Json& players, int my_id, bool is_host);
  void set_public_countdown(int seconds);
  void geri_sayim(int n = 3);
  void set_action(const std::string& text, bool phone = false);
  void set_timer(double seconds);
  void set_game_timer(double seconds);
  void show_contacts(const Json& list);
  void mark_busy(const std::vector<int>& ids);
  void show_call(const std::string& who, const std::string& text);
  void show_busy(const std::string& who);
  void hide_call();
  void set_call_bar(const std::string& text);
  void set_ptt(bool on);
  void mik_kapat(bool on);

  // What the display shows now, as other units and tests read it.
  struct Toast {
    std::string text, kind, key;
  };
  std::vector<Toast> toasts;  // every toast given, newest last
  int gems = 0;
  std::vector<std::string> emotes;
  std::vector<int> busy_ids;
  std::string action_text;
  bool lobby_shown = false;
  int public_countdown = 0;
  bool muted = false;

 protected:
  void _ready() override;
};
