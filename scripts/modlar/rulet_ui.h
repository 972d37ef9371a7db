#pragma once
// Russian roulette ("rulet"). The room server decides everything: whose turn it is, the chance
// stage, whether a pull fires, who dies and where the spun gun stops. This side builds a round
// table in the corridor with a stool per player, seats everyone, shows the revolver (on the
// table, in the holder's hand, in first person for the holder), lets the holder aim by looking at
// another player or choose the own temple and pull, plays each shot with suspense, leaves the
// dead slumped on their stools, and spins the gun on the table to the next holder exactly as the
// server says, from the server's seed.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"
#include "scripts/modlar/mod_ui.h"

namespace eng {
class AudioStreamPlayer;
class AudioStreamPlayer3D;
class AudioStreamWAV;
class Button;
class CanvasMaterial;
class Decal;
class Label;
class PanelContainer;
}  // namespace eng

class Player;
struct RemoteEntry;

class RuletUI : public ModUI {
 public:
  static inline const eng::Vec3 CENTER{3.9f, 0.0f, 0.0f};
  static constexpr float RADIUS = 1.0f;
  static constexpr float SEAT_TOP = 0.44f;
  static constexpr float TABLE_TOP = 0.76f;
  static constexpr std::array<int, 4> CHANCES = {15, 35, 50, 100};
  static constexpr std::array<int, 4> LOADED = {1, 2, 3, 6};
  static constexpr float AIM_CONE = 0.26f, AIM_KEEP = 0.36f;
  static constexpr double AIM_HOLD = 0.2, AIM_LOSE = 0.25;
  static constexpr double DECISION_TIMEOUT = 4.0;
  static inline const eng::Vec3 SAKAK_ARKA{0.2f, -0.05f, -0.4f};
  static inline const eng::Vec3 SAKAK_YON{0.75f, 0.5f, 0.6f};
  static constexpr double SHOT_DRUM_S = 0.35, SHOT_FIRE_S = 1.9, SHOT_END_S = 2.8;
  static constexpr float SPIN_KAY = 0.1f, SPIN_DON = 0.633f, SPIN_BEKLE = 0.133f, SPIN_US = 2.6f;
  static constexpr int RATE = 22050;
  // The suspense and spectator vignette: red toward the edges, a faint wash, an optional beat.
  static constexpr const char* VINYET_KOD =
      "vec2 q = vec2((SCREEN_UV.x - 0.5) * 1.25, SCREEN_UV.y - 0.5);"
      "float d = length(q);"
      "float beat = pulse.x * (0.5 + 0.5 * sin(7.5 * now.x));"
      "float a = smoothstep(0.28 - 0.06 * beat, 0.78, d);"
      "COLOR = vec4(tint.rgb, clamp(a * k.x + 0.12 * k.x, 0.0, 1.0));";

  // The chip's drawn drum: six chambers, the loaded ones with a cartridge, the turn's time ring.
  class Drum : public eng::Control {
   public:
    Drum();
    int loaded = 1;
    float spin = 0.0f;
    float hot = 0.0f;
    float left = 0.0f;
    float total = 15.0f;
    void set_fields(int loaded_, float spin_, float hot_, float left_);
    void _draw() override;
    void _process(double delta) override;
  };
  // The aim overlay: the crosshair and the ring round the locked target.
  class AimOverlay : public eng::Control {
   public:
    AimOverlay();
    eng::Vec2 ring_pos{0.0f};
    float ring_r = 40.0f, ring_a = 0.0f, pop = 0.0f;
    bool locked = false, self_mode = false;
    double t = 0.0;
    void _draw() override;
    void _process(double delta) override;
  };
  // A drawn revolver ("tetik") or a head with a gun at its temple ("sakak").
  class GunIcon : public eng::Control {
   public:
    explicit GunIcon(std::string k);
    std::string kind;
    eng::Color col = eng::Color::html("#fff4e2");
    eng::Color cut = eng::Color::html("#7a1410");
    void _draw() override;
  };

  RuletUI();

  // --- what the harness reads and sets ---------------------------------------------------------
  int holder = 0;
  int stage = 0;
  std::vector<int> alive, dead;
  double turn_left = 0.0;
  bool busy = false;

  std::vector<int> _seat_ids;
  float _table_top = TABLE_TOP;
  eng::Ref<eng::Node3D> _arena;
  eng::Ref<eng::Control> _hud;
  eng::Ref<Drum> _drum;
  eng::Ref<eng::Label> _who, _pct, _timer;
  eng::Ref<eng::AudioStreamPlayer> _beat;
  bool _i_died = false;
  std::map<int, eng::Ref<eng::Decal>> _corpses;
  int _ticks = 0;  // turn ticks played in this game
  int _last_tick_s = -1;

  // aim
  eng::Ref<eng::Control> _bar;
  eng::Ref<AimOverlay> _aim_ov;
  eng::Ref<eng::Button> _trig, _temple;
  int _aim_id = 0, _aim_cand = 0;
  double _aim_cand_t = 0.0;
  bool _self_mode = false;
  int _istek = 0, _istek_no = 0;
  static inline bool _ipucu_goruldu = false;
  eng::Ref<eng::Node3D> _gun, _sakak_gun;
  float _fov_saved = 0.0f;

  // shot
  eng::Ref<eng::Node3D> _remote_gun;
  int _remote_id = 0, _remote_target = 0;
  std::string _remote_mode = "silah";
  float _remote_w = 0.0f;
  eng::Ref<eng::Control> _sus;
  float _sus_strength = 0.0f;
  bool _sus_pulse = false;
  float _beat_pitch = 0.0f;  // the last heartbeat pitch asked (0: none)

  // spin
  struct Spin {
    double t = 0, T = 0, kay = 0, don = 0, bekle = 0;
    float a0 = 0, total = 0, hedef = 0;
    eng::Transform3D from, al_from;
    bool has_from = false, indi = false, durdu = false, alindi = false;
    int yari = 0, turns = 0;
  };
  bool _spinning = false, _spin_on = false;
  int _spin_to = 0;
  std::int64_t _spin_key = -1;
  double _spin_end_ms = 0.0;
  std::optional<Spin> _spin;
  std::int64_t _start_pending = -1;  // the seed whose start waits for its time
  double _start_at_ms = 0.0;
  eng::Ref<eng::Node3D> _tgun, _tilt;
  eng::Ref<eng::AudioStreamPlayer3D> _scrape;
  std::vector<eng::Ref<eng::AudioStreamPlayer3D>> _tick_pool;
  int _pool_i = 0;
  bool _cam_held = false;
  int _spins_played = 0;  // spins started in this mode object
  float _scrape_db = -60.0f, _scrape_pitch = 1.0f;

  // corpses and hooks
  eng::Ref<eng::Control> _dead_ov;
  int _auto_n = 0;
  bool _auto_running = false;

  // The mode's own clock (ms, game time) and its scheduled steps.
  double _clock_ms = 0.0;
  struct Later {
    double at_ms;
    std::function<void()> fn;
  };
  std::vector<Later> _later;
  void _after(double seconds, std::function<void()> fn);

  // --- hooks -----------------------------------------------------------------------------------
  void on_state(const Json& d, bool entered) override;
  void on_event(const Json& d) override;
  void on_result(const Json& d) override;
  std::pair<std::string, std::string> banner() override;
  Rows help_rows() override;
  void show_card() override;
  bool locks_seat() override;
  void process(double delta) override;
  void on_remote_added(int id) override;
  void cleanup() override;

  // --- table, seats, chip -----------------------------------------------------------------------
  void _apply(const Json& d);
  void _refresh();
  eng::Vec3 _seat_of(int id) const;
  static float _chair_yaw(const eng::Vec3& pos);
  eng::Transform3D _tgun_rest(float yaw) const;
  void _build_arena();
  void _seat_me();
  void _seat_bots();
  void _labels(float px);
  void _tgun_make();
  void _build_chip();
  void _show_chip(bool on);
  bool _mine() const;
  bool _live() const;

  // --- aiming -----------------------------------------------------------------------------------
  void _build_bar();
  void _free_bar();
  void _update_aim(double delta);
  int _aim_candidate() const;
  void _set_aim(int id);
  void _sakak_sec(bool on);
  void _trig_durum();
  void _tetik();
  void _fire(const Json& v);
  void _look_at(int id);
  std::vector<int> _aim_ids() const;
  eng::Vec3 _aim_point(int id) const;
  eng::Vec3 _bone_world(int id, const std::string& bone) const;
  void _set_gun(bool on);
  void _sakak_gorunum(bool on);
  void _sakak_tepme();

  // --- shots ------------------------------------------------------------------------------------
  void _shot(const Json& d);
  void _shot_fire(const Json& d);
  void _shot_end(const Json& d);
  void _bang(const Json& d);
  void _click();
  eng::Control* _suspense(bool involved);
  std::unique_ptr<eng::Control> _vignette(const eng::Color& colour, float strength, bool pulse);
  void _set_remote_gun(int id);
  void _update_remote_gun(double delta);
  void _aim_remote(int shooter, int target);
  std::optional<eng::Vec3> _gun_pos(int shooter) const;
  void _gun_sfx(const std::string& name, int shooter, float db);
  void _sfx3d(const std::string& name, const eng::Vec3& at, float db, float unit, float max_db);
  void _muzzle(int shooter);

  // --- the spin ---------------------------------------------------------------------------------
  void _cevir_al(int landing, int bas_ms, int dur_ms, std::int64_t seed);
  void _cevir_basla(std::int64_t seed);
  void _cevir_isle(double delta);
  void _cevir_durdu();
  void _cevir_bitti();
  void _cevir_temizle();
  void _cevir_iptal();
  float _yaw_to(int id) const;
  eng::Vec3 _el_noktasi(int id) const;
  eng::Basis _el_basis(int id) const;
  bool _kamera_bizde() const;
  void _kamera_bak(const eng::Vec3& point, double t);
  void _kamera_birak();
  void _ses_kur();
  void _ses_hiz(float k);
  void _ses_cal(const std::shared_ptr<eng::AudioStreamWAV>& s, float db, float pitch);
  // The seeded draws of a spin: the start yaw (only with a slide) and the extra turn.
  struct SpinDraw {
    float a0 = 0.0f;
    int extra = 0;
  };
  static SpinDraw _spin_draw(std::int64_t seed, bool slide);
  static int _spin_turns(double don, int extra);
  static float _scrape_db_for(float k);
  static std::vector<float> _ses_tik_uret();
  static std::vector<float> _ses_tok_uret();
  static std::vector<float> _ses_surtunme_uret();
  static std::shared_ptr<eng::AudioStreamWAV> _ses(int which);

  // --- corpses, spectator, harness hooks --------------------------------------------------------
  void _corpse(int id, int shooter = 0, bool instant = false);
  void _die_local();
  void _show_dead();
  void _revive_all();
  eng::Vec3 _fall_dir(int id, int shooter) const;
  // The harness's automatic turn and spin pictures: `shot` saves a picture under a name.
  using ShotFn = std::function<eng::Task<void>(std::string)>;
  eng::Task<void> auto_sira(ShotFn shot);
  eng::Task<void> auto_cevir(Json d, ShotFn shot, std::function<void()> sonra);
  // The staged aim screen of the screen harness; `args` holds text values ("asama", "olu",
  // "hedef", "don", "bak", "yakin", "atis", "ipucu", "bekle").
  eng::Task<void> test_hedef(Json args);

 protected:
  void _ready() override;

 private:
  RemoteEntry* _remote(int id) const;
  Player* _player() const;
  bool _is_alive(int id) const;
  bool _is_dead(int id) const;
  static void _shadows(eng::Node* n);
  static void _no_shadows(eng::Node* n);
};
