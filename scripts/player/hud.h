#pragma once
// The in-game heads-up display: one overlay with the touch stick and look, the circular action,
// crouch, emote, push-to-talk and settings buttons, the microphone and connection indicators,
// the frame counter, the game timer, the centre dot and the emote panel; it switches the
// microphone and tells the root scene what the player pressed through its signals. Toasts, the
// call strip, contacts and the lobby panel hang in the same frame.
//
// Definitions by concern: hud.cpp (the frame, buttons, indicators, touch), hud_toast.cpp (the
// toast queue and the match countdown), hud_phone.cpp (contacts, call strip, subtitles, report),
// hud_lobby.cpp (the lobby panel), hud_isaret.cpp (the objective marker and the one-time tips).
//
// The root scene's situation (room client, voice, in-game windows, telephone) is read every
// frame from the parent; without one each feature stays off.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/config_file.h"
#include "engine/core/regex.h"
#include "engine/core/signal.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "scripts/ui/oyuncu_ui.h"
#include "scripts/ui/ui.h"

namespace eng {
class Label;
class ScrollContainer;
class AudioStreamPlayer;
class Tween;
class InputEvent;
}  // namespace eng
class Player;
class Net;
class Voice;
class GameUI;
class Account;

class Hud : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  using Vec2 = eng::Vec2;
  using Color = eng::Color;
  Hud();
  ~Hud() override;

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
  // The game timer pill at the top centre (offset from the top centre, size before it grows).
  static inline const Vec2 SAYAC_OFS{-68.0f, 12.0f};
  static inline const Vec2 SAYAC_PX{136.0f, 58.0f};
  // The largest pulse of the urgent timer: what lies under the pill keeps clear of it.
  static constexpr float SAYAC_NABIZ = 1.32f;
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

  // Toasts.
  static constexpr int BILDIRIM_MAX = 2;
  static constexpr double BILDIRIM_SURE = 2.8;
  static constexpr float BILDIRIM_GEN = 640.0f;
  static constexpr std::size_t BILDIRIM_SIRA = 4;
  static constexpr std::size_t TOAST_KAYIT = 32;
  // The call strip's avatar.
  static constexpr float PILL_AV = 66.0f;

  // Drawn pieces.
  class Dalga;
  class Sinyal;
  class Mik;
  class Joy;
  // One toast panel and one contact card.
  class Bildirim;
  class Kisi;
  // The objective marker and a tip's full-screen root with its pointer.
  class Isaret;
  class IpucuKok;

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
  // The contacts dialog and its grid of cards.
  eng::Ref<eng::Control> contacts;
  eng::Ref<eng::GridContainer> contact_list;
  // Never drawn: the root scene writes the ringing text here and shows it while the phone rings.
  eng::Ref<eng::Label> ring_label;
  // The subtitle panel, its name line and its text.
  eng::Ref<eng::PanelContainer> call_panel;
  eng::Ref<eng::Label> call_title, call_text;
  // None until the lobby is first shown, updated or counted down.
  eng::Ref<eng::Control> lobby_panel;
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
  eng::Ref<eng::CanvasLayer> _mik_kat, _tel, _ipucu_kat;
  // The phone layer's full-screen root: the call strip, and the dialogs opened from it.
  eng::Ref<eng::Control> _tel_kok;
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
  // Forgets every reached objective and the call key (after a match).
  void hedef_sifirla();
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
  // The report dialog on `host` (the top overlay when none); a player id above 0 sends it over
  // the room.
  void open_report(const std::string& ad, const std::string& handle = "", const std::string& oda = "",
                   eng::Node* host = nullptr, int oyuncu_id = 0);
  // The small readiness plate of a player card.
  static std::unique_ptr<eng::PanelContainer> hazir_rozet(bool on);
  void set_ptt(bool on);
  void mik_kapat(bool on);
  void emote_tusu();
  // Asks for the one-time tip `anahtar`: `metin` (Turkish source) with the icon `ikon`, pointing at
  // `hedef` from the side `yan` ("ust", "sag", anything else left), with a tapping hand when
  // `el`. True when it shows now.
  bool ipucu(const std::string& anahtar, const std::string& metin, const std::string& ikon, eng::Control* hedef,
             const std::string& yan = "sol", bool el = true);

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
    Account* account = nullptr;
    int phone_state = 0;
    int phone_peer = 0;
    bool game_on = false;
    bool in_lobby = false;
    bool playing = false;
    bool online = false;
    std::string current_target;
    bool hucre_var = false;  // my_cell indexes the cells
  };
  virtual Ana _ana() const;
  // Sends a room message through the room client (dropped when the room is not open).
  virtual void _gonder(const Json& d);
  // Hangs up through the root scene; false when there is none.
  virtual bool _ana_kapat();
  // World points of the objective marker: the own cell's "telefon", "tahta", "kutu" and "dolap";
  // a remote player's root plus 2.05 m. Nothing when there is no such thing.
  virtual std::optional<eng::Vec3> _hucre_noktasi(const std::string& ad) const;
  virtual std::optional<eng::Vec3> _oyuncu_noktasi(int id) const;
  // The microphone indicator's tap, with its debounce.
  void _mik_dokun();
  // Milliseconds on the clock the tap debounce reads; tests put their own in.
  static inline std::function<std::uint64_t()> saat;

  // --- what the display shows, as other units, the driver and tests read it -------------------
  struct Toast {
    std::string text, kind, key;
  };
  std::vector<Toast> toasts;  // every toast given, as given, newest last, the last TOAST_KAYIT
  int gems = 0;
  // The players' avatar row at the top right (own one ringed, those out of the game greyed) and
  // the gem count under it; both hide while the lobby panel shows.
  eng::Ref<eng::HBoxContainer> oyuncu_sirasi;
  eng::Ref<eng::PanelContainer> elmas_sayac;
  static constexpr float SIRA_AV = 44.0f;
  // A lobby player card's column (88 px card, 4 px sides) and its readiness plate's margins.
  static constexpr float KART_ICI_W = 80.0f;
  static constexpr float ROZET_PAY = 2.0f;
  static constexpr float ROZET_YAZI_W = KART_ICI_W - 2 * ROZET_PAY - 2 * 2.0f;
  // The ids on the row, in its order, and which of them are greyed.
  std::vector<int> sira_idleri() const;
  std::vector<int> sira_soluk() const;
  std::vector<std::string> emotes;
  std::string action_text;
  bool muted = false;
  // The number of the match countdown on show, 0 when none.
  int countdown() const;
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

  // --- toasts ---------------------------------------------------------------------------------
  struct Bekleyen {
    std::string metin, kind, ikon, anahtar;
  };
  std::vector<Bekleyen> _bildirim_sira;              // waiting, oldest first
  std::vector<eng::Ref<Bildirim>> _bildirim_acik;    // on screen, oldest on top
  eng::Ref<Bildirim> _toast;                         // the toast built last
  void _bildirim_isle();
  void _bildirim_diz();
  Bildirim* _bildirim_kur(const std::string& metin, const std::string& kind, const std::string& ikon,
                          const std::string& anahtar);
  void _bildirim_kapat(Bildirim* p, bool hemen);

  // --- contacts, call strip, subtitles ----------------------------------------------------------
  std::string _call_state;  // "", ariyor, caliyor, baglaniyor, hatta, mesgul
  std::string _call_who;
  std::string _call_time_text;  // the time the root scene gives, "" while the strip counts
  double _call_t = 0.0;
  eng::Ref<eng::PanelContainer> _pill;
  eng::Ref<eng::Control> _pill_av;
  eng::Ref<Dalga> _pill_dalga;
  eng::Ref<eng::Label> _pill_ad, _pill_durum;
  eng::Ref<eng::Button> _pill_sikayet, _pill_kapat;
  bool _pill_soluyor = false;
  struct KisiAd {
    std::string ad, hucre;  // hucre "" when the name has no cell
  };
  static KisiAd _kisi_ad(const std::string& s);
  void _build_contacts();
  void _contacts_kapat();
  std::unique_ptr<Kisi> _contact_card(const Json& c);
  void _kart_mesgul(Kisi* b, bool on);
  void _build_phone_strip();
  void _pill_kur(const std::string& state, const std::string& who);
  void _pill_gizle();
  void _update_ring();
  void _kapat_basildi();
  void _build_subtitle();
  void _subtitle(const std::string& who, const std::string& text);
  Account* _account() const;
  OyuncuUI::OdaGonder _oda_gonder(int oyuncu_id);
  // Compiled once per name for the whole program.
  static const eng::RegEx& _re(const std::string& name, const std::string& pattern);
  // The call partner can be reported: another human of the room, not a mode's line.
  bool _rapor_olur() const;

  // --- objective marker and tips ---------------------------------------------------------------
  struct Hedef {
    std::string name, label, icon;
    Color col{1.0f, 0.69f, 0.125f, 1.0f};
    bool continuous = false;
  };
  struct Secim {
    eng::Vec3 nokta{0.0f};
    std::string metin, ikon;
    Color renk;
  };
  struct Yer {
    bool kenar = false;
    Vec2 nokta{0.0f}, yon{0.0f, 1.0f};
  };
  eng::Ref<Isaret> _isaret;
  std::set<std::string> _ulasilan;
  std::string _aradi;
  std::optional<Hedef> _hedef_test;
  eng::Ref<IpucuKok> _ipucu_acik;
  std::unique_ptr<eng::ConfigFile> _ipucu_cfg;
  bool _ipucu_hep = false, _ipucu_yok = false;
  // The objective of this frame (the choice's steps), nothing when none.
  std::optional<Secim> _hedef_sec();
  // Where the marker of a world point goes in a view of `boyut` pixels: in view at the point's
  // projection, or on the safe rectangle's border toward it.
  static Yer _yerlestir(const glm::mat4& view, const glm::mat4& proj, const eng::Vec3& p, Vec2 boyut,
                        const UI::Insets& pay);
  void _isaret_adim(double delta);
  void _isaret_kur();
  eng::ConfigFile& _ipucu_dosyasi();
  static std::string _ipucu_yolu();
  void _ipucu_kapat(IpucuKok* k);
  // What the driver reads.
  bool marker_shown() const;
  bool marker_edge() const;
  Vec2 marker_at() const;
  std::string marker_label() const;
  std::string tip_open() const;
  eng::Control* tip_bubble() const;

  // --- lobby panel ----------------------------------------------------------------------------
  struct LobiSon {
    bool var = false;
    std::string code;
    Json players = Json::array();
    int my_id = 0;
    bool is_host = false;
  };
  LobiSon _lobby_son;
  bool _lobby_host = false;
  std::string _lobby_code_text;
  bool _ready_on = false;
  std::vector<int> _lobby_ids;
  double _public_left = -1.0;
  double _public_total = 30.0;
  eng::Ref<eng::PanelContainer> _lobby_card;
  eng::Ref<eng::Label> _lobby_code, _lobby_ready_line;
  eng::Ref<eng::Button> _lobby_oda;
  eng::Ref<eng::Control> _lobby_sayac, _lobby_sayi_satir;
  eng::Ref<eng::Label> _lobby_sayi, _lobby_bekle;
  eng::Ref<UI::Cubuk> _lobby_cubuk;
  eng::Ref<eng::HBoxContainer> _lobby_strip, _lobby_bar;
  eng::Ref<eng::Button> _lobby_davet, _lobby_hazir, _lobby_baslat;
  void _build_lobby();
  std::unique_ptr<eng::Button> _player_card(const Json& p, bool me, bool yeni);
  std::vector<std::string> _hazir_olmayanlar() const;
  void _hazir_gorunum();

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& e) override;

 private:
  void _build();
  void _kural();
  void _mik_duyur();
  void _timer_style(bool urgent);
  void _tik_cal(float db, float pitch);
  void _sayi_goster(int i);
  void _strip_step(double delta);
  void _lobby_step(double delta);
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
  eng::Ref<eng::Label> _sayi;
  int _sayi_n = 0;
  std::shared_ptr<eng::Tween> _pill_tw, _contacts_tw;
  bool _contacts_kapaniyor = false;
  eng::Ref<eng::PanelContainer> _contacts_box;
  eng::Ref<eng::Control> _ahize;
  eng::Ref<eng::Control> _sub_av;
  std::string _sub_av_ad;
  bool _sub_av_var = false;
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

// One toast: what it shows and where the stack put it.
class Hud::Bildirim : public eng::PanelContainer {
 public:
  std::string metin, anahtar, kind;
  float h = 0.0f;         // measured when built
  float y = 0.0f;         // its target top, once placed
  bool yerli = false;     // placed at least once
  bool kapaniyor = false;
};

// One card of the contacts dialog.
class Hud::Kisi : public eng::Button {
 public:
  int id = -1;
  bool mesgul = false;
  std::shared_ptr<eng::StyleBoxFlat> normal, basili, mesgul_st;
  eng::Ref<eng::Label> ad, hucre, mesgul_yazi;
  eng::Ref<eng::Control> rozet;
};
