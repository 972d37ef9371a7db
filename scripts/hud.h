#pragma once
// The in-game heads-up display: one overlay with the touch stick and look, the circular action,
// crouch, emote, push-to-talk and settings buttons, the microphone and connection indicators,
// the frame counter, the game timer, the centre dot and the emote panel; it switches the
// microphone and tells the root scene what the player pressed through its signals. Toasts, the
// call strip, contacts and the lobby panel hang in the same frame.
//
// The root scene's situation (room client, voice, in-game windows, telephone) is read every
// frame from the parent; without one each feature stays off.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"

namespace eng {
class Label;
class Button;
class PanelContainer;
class GridContainer;
class ScrollContainer;
class AudioStreamPlayer;
class Tween;
class InputEvent;
}  // namespace eng
class Player;
class Net;
class Voice;
class GameUI;

class Hud : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  using Vec2 = eng::Vec2;
  using Color = eng::Color;
  Hud();

  // --- constants ----------------------------------------------------------------------------
  static constexpr float HUD_KENAR = 20.0f;
  static constexpr float EYLEM_PX = 168.0f;
  static inline const Vec2 EYLEM_OFS{-200.0f, -216.0f};
  static constexpr float EGIL_PX = 104.0f;
  static inline const Vec2 EGIL_OFS{-350.0f, -150.0f};
  static constexpr float HAREKET_PX = 104.0f;
  static inline const Vec2 HAREKET_OFS{-296.0f, -334.0f};
  static constexpr float KONUS_PX = 124.0f;
  static inline const Vec2 KONUS_OFS{-178.0f, -380.0f};
  static constexpr float AYAR_PX = 76.0f;
  static constexpr float MIK_PX = 92.0f;
  static inline const Vec2 MIK_OFS{8.0f, 88.0f};
  static constexpr int MIK_KATMAN = 14;
  static constexpr int TEL_KATMAN = 30;
  static constexpr int IPUCU_KATMAN = 31;
  static constexpr std::uint64_t MIK_ARA_MS = 350;
  // Touch stick.
  static constexpr float JOY_R = 85.0f;
  static constexpr float JOY_PX = 240.0f;
  static inline const Vec2 JOY_HOME{50.0f, -280.0f};
  static constexpr float JOY_OLU = 0.12f;
  static constexpr float JOY_TAM = 0.92f;
  static constexpr float KOS_CIZGI = 1.95f * JOY_R;
  static constexpr float KOS_YAN = 80.0f;
  static constexpr float JOY_ERIM = 60.0f;
  static constexpr float BUTON_PAY = 10.0f;
  static constexpr int EMOTE_W = 176;
  static constexpr int EMOTE_GAP = 8;

  // Drawn pieces.
  class Dalga;
  class Sinyal;
  class Mik;
  class Joy;

  // --- fields -------------------------------------------------------------------------------
  eng::Ref<Player> player;
  bool masaustu = true;
  bool izleyici = false;
  bool mik_kapali = false;
  eng::Ref<Mik> mik;
  eng::Ref<eng::Button> action_btn, crouch_btn, emote_btn, ptt_btn, settings_btn;
  eng::Ref<eng::Control> dot;
  eng::Ref<eng::Label> fps_label;
  eng::Ref<eng::PanelContainer> timer_pill;
  eng::Ref<eng::Label> timer_label;
  eng::Ref<eng::PanelContainer> emote_panel;
  eng::Ref<eng::Control> contacts;
  eng::Ref<eng::Control> lobby_panel;
  eng::Ref<eng::Label> ring_label;
  std::vector<eng::Ref<eng::Control>> _tap_blockers;
  std::vector<eng::Ref<eng::Control>> _game_pills;
  double _t = 0.0;

  // Touch input.
  eng::Ref<Joy> joy;
  int joy_index = -1;
  int look_index = -1;
  Vec2 move{0.0f};
  bool sprint = false;
  bool floating_joy = true;

  // Hosts and layers.
  eng::Ref<eng::Control> _root;
  eng::Ref<eng::Control> _ust;
  eng::Ref<eng::Control> _toast_host;
  // The most recent toast or notice while it is on screen (none until the toast queue comes).
  eng::Ref<eng::Control> _toast;
  eng::Ref<eng::CanvasLayer> _mik_kat, _tel, _ipucu_kat;
  eng::Ref<Sinyal> _sinyal;
  eng::Ref<eng::GridContainer> _emote_grid;
  eng::Ref<eng::ScrollContainer> _emote_scroll;

  // --- signals ------------------------------------------------------------------------------
  eng::Signal<> action_pressed;
  eng::Signal<int> contact_chosen;
  eng::Signal<> settings_pressed;
  eng::Signal<std::string> emote_chosen;
  eng::Signal<> crouch_pressed;
  eng::Signal<bool> ptt_changed;
  eng::Signal<bool> lobby_ready;
  eng::Signal<> lobby_start;
  // Declared for the root scene's wiring; bot fill is a room setting and nothing emits it.
  eng::Signal<bool> lobby_bot;
  eng::Signal<> lobby_invite;
  eng::Signal<> lobby_leave;
  eng::Signal<> hangup_pressed;

  // --- operations the root scene and the modes call ------------------------------------------
  void show_toast(const std::string& text);
  void _toast_ver(const std::string& text, const std::string& kind, const std::string& icon = "",
                  const std::string& key = "");
  void bildirim(const std::string& kind, const std::string& text);
  // Forgets the objectives marked reached (nothing is marked until the objective marker comes).
  void hedef_sifirla() {}
  void refresh_gems(int n);
  void set_emotes(const std::vector<std::string>& owned_ids);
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
  void emote_tusu();
  // One-time tips; refused until the tips come.
  bool ipucu(const std::string& key, eng::Control* target = nullptr);

  // --- placement and building, shared by every part of the display ---------------------------
  void _place(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz);
  void _place_kenar(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz);
  void _guvenli_yenile();
  std::unique_ptr<eng::Button> _yuvarlak(float px, const std::string& icon_name, const std::string& yazi,
                                         const Color& disk = Color(0, 0, 0, 0));
  void _disk_renk(eng::Button* b, const Color& c, float glow = 0.0f);
  static std::shared_ptr<eng::StyleBoxFlat> _daire(const Color& c, const Color& kenar, float px, float glow = 0.0f,
                                                   float kenar_px = 0.0f);
  std::unique_ptr<eng::PanelContainer> _plaka(const std::string& text, int size = 18);
  void _kay(eng::Control* c, float dx, float dy, double sure = 0.38);
  void _pop(eng::Control* c);
  void _goster(eng::Control* c, bool on);
  static std::string _buyuk(const std::string& s);
  bool _ana_bool(const std::string& ad) const;
  Voice* _ses() const;
  void _emote_ac(bool on);

  // --- touch --------------------------------------------------------------------------------
  // Positions in interface pixels.
  void _touch(int index, Vec2 p, bool pressed);
  void _drag(int index, Vec2 p, Vec2 d);
  bool _joy_zone(Vec2 p) const;
  bool _on_button(Vec2 p) const;
  void _joy_from(Vec2 p);
  void _joy_release();
  void _release_all();
  Vec2 _view_size() const;

  // --- the root scene's situation -------------------------------------------------------------
  struct Ana {
    Net* net = nullptr;
    Voice* voice = nullptr;
    GameUI* game_ui = nullptr;
    int phone_state = 0;
    bool game_on = false;
    bool in_lobby = false;
  };
  virtual Ana _ana() const;
  // Sends a room message through the room client (dropped when the room is not open).
  virtual void _gonder(const Json& d);
  // The microphone indicator's tap, with its debounce.
  void _mik_dokun();
  // Milliseconds on the clock the tap debounce reads; tests put their own in.
  static inline std::function<std::uint64_t()> saat;

  // --- what the display shows, as other units, the driver and tests read it -------------------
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
  // "" while the indicator is hidden.
  std::string mik_state() const;
  // The action button's shown text, "" while it is hidden.
  std::string action_shown() const;
  std::string action_icon() const { return action_icon_; }
  Color action_color() const { return action_color_; }
  bool action_shaking() const;
  int action_pops() const { return action_pops_; }
  int action_builds() const { return action_builds_; }
  std::string timer_text() const;
  bool timer_urgent() const { return urgent_; }
  float timer_pulse() const { return pulse_to_; }
  struct Tik {
    float db = 0.0f, pitch = 1.0f;
  };
  std::vector<Tik> ticks;
  int emote_columns() const;
  int emote_rows_shown() const;
  int node_count() const;
  int connection_quality() const { return kalite_; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& e) override;

 private:
  void _build();
  void _kural();
  void _mik_duyur();
  void _timer_style(bool urgent);
  std::unique_ptr<eng::PanelContainer> _emote_panel_build();

  std::uint64_t _mik_dokunus = 0;
  bool _mik_dokundu = false;
  bool _ptt_zorla = false;
  std::string _action_text;
  std::shared_ptr<eng::Tween> _shake;
  int _last_sec = -1;
  eng::Ref<eng::AudioStreamPlayer> _tik;
  std::string _mik_test;
  int _ping_test = -1;
  bool _ptt_test = false;
  std::vector<eng::Ref<eng::Control>> _kenar_ogeler;
  std::string action_icon_;
  Color action_color_{0, 0, 0, 0};
  int action_pops_ = 0;
  int action_builds_ = 0;
  bool urgent_ = false;
  float pulse_to_ = 1.0f;
  int kalite_ = 0;
  float mik_seviye_ = 0.0f;
  bool built_ = false;
};

// Three rings that grow out of a centre and fade, one every 0.37 s, while on.
class Hud::Dalga : public eng::Control {
 public:
  Dalga();
  Color renk{1, 1, 1, 1};
  bool acik = false;
  float taban = 26.0f;
  double saat = 0.0;

 protected:
  void _process(double delta) override;
  void _draw() override;
};

// Four connection bars, optionally struck through and on a dark disc.
class Hud::Sinyal : public eng::Control {
 public:
  Sinyal();
  int seviye = 4;
  Color renk;
  bool cizik = false;
  bool zemin = false;

 protected:
  void _draw() override;
};

// The microphone indicator: a disc in its state's colours with the microphone, struck through
// when off or muted, with sound arcs while the player is heard.
class Hud::Mik : public eng::Control {
 public:
  Mik();
  std::string durum = "acik";
  float seviye = 0.0f;
  double saat = 0.0;
  eng::Ref<Hud> hud;

 protected:
  void _process(double delta) override;
  void _draw() override;
  void _gui_input(const eng::GuiEvent& e) override;

 private:
  std::shared_ptr<eng::Texture> icon_;
  bool icon_read_ = false;
};

// The touch stick: base, arrows, the sprint target while held, and the knob.
class Hud::Joy : public eng::Control {
 public:
  Joy();
  Vec2 knob{0.0f};
  bool sprint = false;
  bool active = false;

 protected:
  void _draw() override;
};
