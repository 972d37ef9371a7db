#pragma once
// The root scene: the 3D world node made once per visit to the game. On entering the tree it runs
// one long start-up that creates every long-lived object of the visit as its own child, keeps a
// reference to each in a public field and wires them together by signals; then it switches the
// game on and emits `hazir`.
//
// The class carries several concerns, one .cpp each: start-up and input actions
// (main_startup.cpp), the signal wiring (main_wiring.cpp), the settings opener and the emote path
// (main_emote.cpp), the material set and environment (main_world.cpp), the corridor
// (main_corridor.cpp), menu/solo/lobby/match flow (main_flow.cpp), account glue and settings
// (main_account.cpp), remote players (main_remote.cpp), the per-frame step (main_frame.cpp), the
// telephone (main_phone.cpp) and the developer harness hand-off (main_harness.cpp).
//
// Handlers are virtual so that a test can stand in for a body and watch the wiring reach it.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/render/aabb.h"

namespace eng {
class Camera3D;
class CanvasLayer;
class Label;
class Environment;
class Material;
class ReflectionProbe;
class AudioStream;
class Font;
class MeshInstance3D;
class Texture;
class ImageTexture;
}  // namespace eng

class Profile;
class Isi;
class Acilis;
class Muzik;
class Lobby3d;
class Cell;
class Player;
class Net;
class Telemetri;
class Account;
class Voice;
class Hud;
class GameUI;
class Menu;
class Settings;
class ModelBody;
class Character;
class Envanter;
class Giris;

// Telephone states; 2 or more means the handset is in use.
enum class Phone : int { IDLE = 0, RINGING = 1, DIALING = 2, CALL = 3 };

// The root scene's record of one other player shown in the world.
struct RemoteEntry {
  eng::Ref<eng::Node3D> root;
  eng::Ref<ModelBody> model;
  eng::Ref<eng::Node3D> name_label;
  eng::Ref<eng::Node3D> ready_label;
  eng::Vec3 target{0.0f};
  float yaw = 0.0f;
  bool seated = false;
  bool in_call = false;
  eng::Ref<eng::Node3D> handset;
  eng::Ref<eng::Node3D> talk_icon;
  nlohmann::json extra = nlohmann::json::object();  // per-avatar keys of other units (footsteps)
  std::string look;                   // JSON text of the look last given to the model
  int cell = -1;                      // the player's cell, copied from the player entry
  float call_w = 0.0f;                // blend of the handset pose
  eng::Ref<eng::Node3D> mik;          // microphone-off or disconnected badge
  // What voice was last handed for this speaker: gain, pan, muffle, phone, echo.
  struct Mix {
    float gain = 0.0f, pan = 0.0f, muffle = 0.0f;
    bool phone = false;
    float echo = 0.0f;
  } mix;
};

class Main : public eng::Node3D {
 public:
  using Json = nlohmann::json;
  using MaterialPtr = std::shared_ptr<eng::Material>;

  // The items of the last `oyunlar=` user argument, for "basla" (the lobby's and the harness's).
  static Json _oyunlar_arg();

  // --- constants ------------------------------------------------------------------------------
  static constexpr float H = 3.2f;
  static constexpr int CELL_COUNT = 8;
  static constexpr float CELL_SPACING = 6.6f;
  static constexpr float CORRIDOR_X0 = 2.2f;
  static constexpr float CORRIDOR_X1 = 5.6f;
  static constexpr int CORRIDOR_HALF = 28;
  static constexpr float KORIDOR_SES_M = 40.0f;
  static inline const eng::Vec3 LOBBY_POS{-40.0f, 0.0f, 0.0f};
  static constexpr double ROUND_TIME = 90.0;
  static constexpr double DIAL_TIMEOUT = 30.0;
  static constexpr double MESGUL_SURE = 2.2;
  // The solo partner's first name: the HUD's player row, the contacts, the ring label, the call strip.
  static constexpr const char* SOLO_PARTNER = "Murat";
  struct CallLine {
    double at;
    const char* text;
  };
  // The solo partner's scripted call: seconds into the call and the subtitle shown.
  static constexpr CallLine CALL_LINES[4] = {
      {0.6, "Alo? Duyuyor musun beni?"},
      {3.5, "Bu tur ortağız. Ben paylaşacağım, söz veriyorum."},
      {8.0, "Koridorda Selim'i duydum: seni satacakmış, dikkat et."},
      {13.0, "Karar senin. Süre dolmadan bir daha ararım."},
  };

  Main();
  ~Main() override;

  // --- public state ---------------------------------------------------------------------------
  eng::Ref<Player> player;
  eng::Ref<Hud> hud;
  eng::Ref<Menu> menu;
  eng::Ref<Net> net;
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Ref<Voice> voice;
  eng::Ref<Muzik> muzik;
  eng::Ref<Telemetri> telemetri;
  eng::Ref<GameUI> game_ui;
  eng::Ref<Lobby3d> lobby;
  eng::Ref<Isi> isi;
  eng::Ref<Acilis> perde;  // the loading curtain while start-up runs
  eng::Ref<eng::Camera3D> menu_cam;
  std::vector<eng::Ref<Cell>> cells;
  // The cell of a number, or null outside 0..CELL_COUNT-1 (numbers come from the server).
  Cell* cell_at(int index) const;
  int my_cell = 0;
  bool online = false;
  bool in_lobby = false;
  bool playing = false;
  bool game_on = false;
  double game_left = 0.0;
  std::vector<int> game_alive;
  Phone phone_state = Phone::IDLE;
  int phone_peer = 0;
  double phone_t = 0.0;
  double solo_ring_wait = 5.0;
  std::map<int, RemoteEntry> remotes;
  std::string current_target;
  int current_cell = -1;
  bool hazir_mi = false;
  std::string _auto;  // set by the harness's automatic runs
  // The current game's deadline on the monotonic clock (milliseconds), set by each match state.
  std::uint64_t _game_end_tick = 0;
  // A return to the menu after a lost connection is pending.
  bool _menuye_donuyor = false;
  // The reconnect overlay, made on first use, then only shown or hidden.
  eng::Ref<eng::CanvasLayer> _reconnect;
  eng::Ref<eng::Label> _reconnect_label;
  // Seconds left of the busy signal on a dialled line; 0 when none.
  double _mesgul_kalan = 0.0;
  // The task whose music plays; forgotten on the return to the lobby.
  std::string _music_task;
  bool _siradaki_soylendi = false;  // "siradaki" said in this break between games
  // The player was last within reach of the own chalkboard.
  bool _near_board = false;
  // Seconds the game timer has stood at zero.
  double _stall_t = 0.0;
  // The account token whose cloud profile was last synced.
  std::string _cloud_token;
  // The login screen the gate opened, while it is open.
  eng::Ref<Giris> _giris_ekrani;
  // The rules prompt was shown during this life of the root scene.
  bool _kurallar_soruldu = false;
  // Seconds until the profile goes up to the account server; not running at 0 or below.
  double _push_t = -1.0;
  static constexpr double PUSH_DELAY = 1.5;
  // The first gate waits this long for the identity unless a handle is stored.
  static constexpr double HESAP_BEKLE = 2.5;
  // A burnt-out fuse box returns to normal this long after a circuit round.
  static constexpr double DEVRE_SONRA = 3.5;
  // The announcer names a game this long after its music starts.
  static constexpr double ANONS_SONRA = 0.6;
  // The mail domain of the harness's throw-away accounts (no mail is ever delivered there).
  static inline std::string test_posta = "test.volkaro.invalid";
  // The looping timer shown outside a match.
  double round_left = ROUND_TIME;
  double _menu_t = 0.0;     // menu camera clock
  double _puan_dk_t = 0.0;  // minute counter of the rating prompt
  double _creak_t = 0.0;    // cooldown of the cord's creak
  double _send_t = 0.0;     // position stream accumulator
  double _nabiz_t = 0.0;    // heartbeat counter of the position stream
  std::string _last_sent;   // JSON text of the last "konum" sent, without its `kp`
  // What the HUD was last handed, kept here so that it can be read back whatever the HUD does.
  std::string _action_text;
  bool _action_phone = false;
  Json _call_strip = Json::array();  // [who, text] of the last call strip; [] once hidden
  bool _busy_strip = false;
  std::string _call_bar;
  std::vector<int> _contacts_shown;
  bool _hangup_bagli = false;  // the HUD's hang-up button reaches _hang_up
  int _arama_no = 0;           // counts connections, so a late measurement of an older call is dropped

  // World kit: the shared materials by surface key, the environment, sounds.
  std::map<std::string, MaterialPtr> mats;
  std::shared_ptr<eng::Environment> env;
  eng::Ref<eng::ReflectionProbe> probe;
  MaterialPtr glow_window;
  std::shared_ptr<eng::AudioStream> ring_stream;
  std::shared_ptr<eng::AudioStream> snd_latch, snd_slam, snd_click, snd_creak;
  std::shared_ptr<eng::Font> chalk_font;

  // Emitted once when start-up has finished, with `hazir_mi` becoming true.
  eng::Signal<> hazir;

  // --- operations -----------------------------------------------------------------------------
  Settings* open_settings();
  // The character and inventory screens are returned so that their opener can feed them.
  virtual Character* open_character();
  virtual Envanter* open_inventory();
  virtual void open_friends();
  virtual void apply_settings();
  virtual void _do_emote(const std::string& id);
  virtual void _on_remote_emote(int id, const std::string& e);
  void _setup_input();
  virtual void _send_profile();
  virtual void _hang_up(bool slip = false);
  void _end_call_local(bool slip = false);
  // The player's camera shake for t seconds at amplitude amp, with vibration.
  void _shake(float t, float amp);
  // The login screen with its account and profile; `zorunlu` makes it a required step.
  virtual Giris* open_login(bool zorunlu = false, const std::string& ekran = "");
  // The harness's throw-away account on a local server.
  eng::Task<void> _test_hesabi();
  Json _player_entry(int id) const;
  bool is_bot(int id) const;
  void place_bots();
  // Reloads the whole root scene at the end of the frame.
  void _reload();

  // World kit recipes (every call makes a new material).
  MaterialPtr _flat(const eng::Color& c, float rough = 0.8f, float metal = 0.0f) const;
  MaterialPtr _glow(const eng::Color& c, float energy) const;
  // A textured set assets/textures/<id>/ under object-space triplanar mapping, `scale` repeats
  // per metre; a missing picture leaves its map off.
  MaterialPtr _pbr(const std::string& id, float scale, float rough = 1.0f,
                   const eng::Color& tint = eng::Color(1, 1, 1, 1), const std::string& diff = "diff.jpg",
                   float metal = 0.0f) const;
  // A 256 x 256 seamless fractal noise coloured from c1 (0) to c2 (1).
  std::shared_ptr<eng::Texture> _noise_tex(const eng::Color& c1, const eng::Color& c2, float freq, int sd) const;
  MaterialPtr _surface(const eng::Color& c, float rough, float scale, int sd) const;

  // World kit builders (main_kit.cpp). Positions are in the parent's space; the root scene is
  // the parent when none is given.
  eng::MeshInstance3D* box(const eng::Vec3& size, const eng::Vec3& pos, MaterialPtr mat, bool collide = true,
                           eng::Node* parent = nullptr);
  // A holder at `pos` turned by `yaw` holding the prop assets/models/<id>/<id>.gltf, centred in
  // x and z, its lowest point at the holder (or, with `top_y`, its highest point, the holder
  // raised to top_y). A missing prop leaves the holder empty (one warning).
  eng::Node3D* model(const std::string& id, const eng::Vec3& pos, float yaw = 0.0f, float scale = 1.0f,
                     float top_y = NAN, eng::Node* parent = nullptr);
  // The union of every mesh's bounds under `n`, in `rel`'s space (empty at the origin when none).
  eng::AABB _bounds(eng::Node* n, eng::Node3D* rel) const;
  void solid(const eng::Vec3& size, const eng::Vec3& pos, float yaw = 0.0f, eng::Node* parent = nullptr);
  eng::MeshInstance3D* _disc(eng::Node* parent, const eng::Vec3& pos, float radius, float depth, MaterialPtr mat);
  void _make_materials();
  void _build_environment();
  eng::Task<void> _build_corridor(Acilis* perde_ = nullptr);

  // --- handlers reached by the wiring ---------------------------------------------------------
  // Account glue.
  virtual void _on_account();
  virtual void _on_reward(const Json& d);
  virtual void _on_moderation(const std::string& kind, const std::string& text);
  virtual void _on_profile_changed();
  virtual void _on_devre_fx(const std::string& kind);
  virtual void _on_game_music(const Json& d);
  virtual eng::Task<void> _hesap_kapisi_ilk();
  virtual void _hesap_kapisi();
  virtual void _kurallar_ilk();
  // Flow.
  virtual void _build_menu_scene();
  virtual void _start_solo();
  virtual void _on_started();
  virtual void _on_net_failed(const std::string& msg);
  virtual void _on_reconnecting(double left);
  virtual void _on_rejoined();
  virtual void _on_welcomed();
  virtual void _tekrar_oyna();
  virtual void _on_lobby_back();
  virtual void _on_game_state(const Json& d);
  virtual void _on_game_result(const Json& d);
  virtual void _on_game_over(const Json& d);
  virtual void _enter_lobby();
  virtual void _begin(int cell);
  virtual void _lobby_back();
  virtual void _refresh_lobby();
  virtual void _kopunca_menuye();
  virtual void _on_character_closed(bool saved);
  virtual void _on_app_resumed();
  // Remote players.
  virtual void _on_players_changed();
  virtual void _on_remote_state(int id, const Json& d);
  virtual void _remove_remote(int id);
  virtual void _apply_remote_profile(int id);
  void _remote_etiket(RemoteEntry& r, const Json& p);
  float _etiket_ust(const RemoteEntry& r) const;
  void _remote_phone(int id, RemoteEntry& r, double delta);
  void _update_remotes(double delta);
  void _send_state(double delta);
  // Every room message of the per-frame step, the actions and the telephone goes out here.
  virtual void _room_send(const Json& d);
  // The two badge pictures (72 x 72), made once per process.
  static std::shared_ptr<eng::ImageTexture> _kopuk_doku();
  static std::shared_ptr<eng::ImageTexture> _mik_kapali_doku();
  // Interaction.
  virtual void _do_action();
  int _nearest_cell() const;
  // One interaction target on offer: its id, where it is, how far it reaches and a mode's label.
  struct Aday {
    std::string id;
    eng::Vec3 pos{0.0f};
    float reach = 0.0f;
    std::string label;
  };
  // The targets offered now, in their order of precedence.
  std::vector<Aday> _target_candidates() const;
  // The index of the best candidate seen from c looking along f (-1 for none); ties keep the earlier.
  static int _best_target(const std::vector<Aday>& cands, const eng::Vec3& c, const eng::Vec3& f, bool ringing);
  // The winner after the seat, mode, telephone and door rules.
  std::string _target_override(std::string best) const;
  void _update_target();
  bool _doors_free() const;
  // Voice space.
  void _update_voice_space(double delta);
  void _talk_icon(RemoteEntry& r, float level);
  int _zone_of(const eng::Vec3& p) const;
  // The talk indicator picture (64 x 40), made once per process.
  static std::shared_ptr<eng::ImageTexture> _dalga_doku();
  // Telephone.
  virtual void _on_cord_snapped();
  virtual void _on_ringing(int from_id);
  virtual void _on_call_connected(int with_id);
  virtual void _on_call_ended();
  virtual void _on_busy();
  virtual void _dial(int id);
  void _answer();
  void _open_contacts();
  void _update_phone(double delta);
  void _cord_check(double delta);
  void _set_call_bar(const std::string& text);
  void _arama_olc();
  std::string _display_name(int id) const;
  std::string _peer_name() const;
  // The close request: the profile is written before the program ends.
  virtual void _on_close_request();
  // --- the developer harness (main_harness*.cpp) ----------------------------------------------
  using HarnessArgs = std::map<std::string, std::string>;
  // The command line's one road: a scripted run, the rating check, a staged picture or nothing.
  // The last step of start-up, not awaited.
  virtual eng::Task<void> _handle_cmdline();
  // Stages one pose of the argument record (no picture, no quit); the harness's picture and any
  // caller that wants the same scene use this one operation.
  virtual eng::Task<void> _stage_pose(HarnessArgs args);
  // Demo records in the account client, then its refresh signals.
  void _demo_market();
  void _demo_menu();
  // The scripted online runs: host, join, coklu and oyun.
  eng::Task<void> _run_auto(HarnessArgs args);
  eng::Task<void> _auto_coklu(HarnessArgs args, std::string code);
  eng::Task<void> _auto_oyun(HarnessArgs args, std::string code);
  // The first other player of the room's list; 0 when alone.
  int _other_id() const;
  // Waits for the next drawn frame and saves the window at `path` (the harness's path rule); a
  // picture that cannot be written prints a warning and makes the program's exit status 1.
  eng::Task<bool> _harness_shot(std::string path);
  // Waits for the next drawn frame, drawing it when the run draws only its pictures.
  eng::Task<void> _harness_drawn_frame();
  // Ends the program: status 1 after a failed picture or a failure, else `code`.
  void _harness_quit(int code = 0);
  // Presses the first visible button below the HUD that shows exactly `text`.
  bool _press_text(const std::string& text);
  // A wait of the harness ran out: the line, then status 1.
  void _harness_timeout(const std::string& what);
  bool _harness_failed = false;
  // While a demo pose stages nothing goes up to the cloud profile.
  bool _demo_sahne = false;
  // The scripted match run's single roulette top view was taken.
  bool args_test_ustten_alindi = false;

  // The start-up routine; runs when the root scene enters the tree.
  eng::Task<void> _startup();

  // True on a phone build (no desktop controls).
  static bool telefon_yapisi();

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _unhandled_input(const eng::InputEvent& event) override;

  // The wiring tables, one function each (called in start-up order).
  void _wire_account_profile();  // table A
  void _wire_voice_net();        // table B
  void _wire_hud_player();       // table C
  void _wire_game_ui();          // table D
  void _wire_menu();             // table E


 private:
  void _print_step_ms(const char* what, std::uint64_t t0_us) const;
  // A curtain step and a breath; nothing without a curtain.
  eng::Task<void> _adim(double oran);
  eng::Task<void> _nefes();
  bool started_ = false;
  bool olc_ = false;
};
