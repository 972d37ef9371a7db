#pragma once
// One prison cell. Passive: it sends no message and emits no signal; the root scene, the player,
// the HUD, the music and the modes call its operations and poll its fields.
//
// The cell frame: origin at the centre of the floor, y up, +x toward the corridor (the door wall),
// z along the corridor; the inside spans x -2..2, z -3..3, y 0..H. The positions below are a
// contract: the player, the HUD and the modes place things by them.
//
// The definitions are split by concern: construction (cell_build.cpp), the seeded decoration
// (cell_decor.cpp), the live state and the per-frame step (cell_state.cpp), the world points
// (cell_points.cpp).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/portal_room.h"
#include "engine/core/color.h"
#include "engine/core/node3d.h"
#include "engine/core/rng.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/render/aabb.h"
#include "scripts/world/dunya.h"

namespace eng {
class AnimatableBody3D;
class AudioStreamPlayer3D;
class CollisionShape3D;
class CPUParticles3D;
class Label3D;
class Light3D;
class Material;
class Mesh;
class MeshInstance3D;
class OmniLight3D;
class SpotLight3D;
class StandardMaterial3D;
class Tween;
}  // namespace eng

class Main;
class Acilis;
class Cord;
class Mirror;

class Cell : public eng::PortalRoom, public Dunya::Tutan {
 public:
  using MaterialPtr = std::shared_ptr<eng::Material>;
  using StdMatPtr = std::shared_ptr<eng::StandardMaterial3D>;

  // --- layout (cell frame) ----------------------------------------------------------------------
  static constexpr float H = 3.2f;
  static inline const eng::Vec3 SPAWN_POS{0.0f, 0.0f, 1.9f};
  static inline const eng::Vec3 CHAIR_POS{0.0f, 0.0f, -1.5f};
  static constexpr float CHAIR_YAW = 0.8f;
  static inline const eng::Vec3 PHONE_POS{1.98f, 1.45f, -2.25f};
  static inline const eng::Vec3 DOOR_CENTER{2.1f, 1.1f, 0.5f};
  static constexpr float BED_TOP = 0.5f;
  static constexpr float LAMP_SCALE = 0.75f;
  static inline const eng::Vec3 KLOZET_POS{1.5f, 0.0f, -2.74f};
  static inline const eng::Vec3 KLOZET_KUTU_KAPALI{0.44f, 0.42f, 0.4f};
  static inline const eng::Vec3 KLOZET_KUTU_ACIK{0.3f, 0.42f, 0.26f};
  static constexpr float KLOZET_KUTU_ACIK_KAYMA = 0.08f;
  static inline const eng::Vec3 KUYU_CIKIS{1.5f, 0.05f, -1.95f};
  static constexpr float PROP_RANGE = 9.0f;
  static inline const eng::Vec3 BOARD_POS{0.35f, 1.68f, -2.97f};
  static constexpr const char* CHALK_FONT = "assets/fonts/CabinSketch-Bold.ttf";
  static inline const eng::Vec3 PC_POS{-1.62f, 0.0f, 1.05f};
  static inline const eng::Vec3 FUSE_POS{1.97f, 1.5f, 1.85f};
  static constexpr float FUSE_AJAR = -0.62f;
  static inline const eng::Vec3 DAMLA_UST{1.86f, H - 0.24f, -2.84f};
  static inline const eng::Vec3 LOCKER_POS{-1.76f, 0.0f, -0.22f};
  static inline const eng::Vec3 MIRROR_LAMP_POS{-2.0f, 1.98f, 1.47f};
  static inline const eng::Color MIRROR_LAMP_RENK{0.95f, 0.97f, 1.0f};
  static constexpr double FLICKER_SECONDS = 0.70;
  static constexpr double DOOR_SECONDS = 0.8;
  static constexpr float DOOR_OPEN_DEG = 100.0f;
  static constexpr double SLIP_SECONDS = 0.55;
  static constexpr double RING_CYCLE = 3.0;
  static constexpr double RING_ON = 1.05;
  static constexpr float BOARD_FONT = 150.0f;
  static constexpr float BOARD_PIXEL = 0.0018f;

  // Seeded decoration: the posters by name and the nine prop kinds in their starting order.
  static inline const std::vector<std::string> POSTERS = {"sahil", "araba", "boks",  "aranan", "takvim", "harita",
                                                         "uzay",  "kedi",  "dag",   "konser", "futbol", "motor"};
  static inline const std::vector<std::string> PROP_KINDS = {"kova", "kitap",   "masa",  "kagit", "kutu",
                                                            "raf",  "agirlik", "saksi", "saat"};

  Cell() : eng::PortalRoom("Cell") {}
  ~Cell() override;

  eng::Ref<Main> w;
  int index = 0;
  int number = 14;

  // --- live state as the callers poll it ----------------------------------------------------------
  bool detailed = false;  // the local player's own cell shows its extra detail
  bool door_open = false;
  bool door_busy = false;
  bool ringing = false;
  bool handset_home = true;
  bool power = true;
  std::string fuse_state = "normal";
  bool locker_open = false;
  bool locked = false;  // not used in this match
  bool klozet_acik = false;
  std::string board_text;  // the text last asked for ("" when the board is clean)
  bool built = false;
  // Seconds left of the on-demand lamp blackout pattern (0 when none runs).
  double flicker_left = 0.0;

  // --- nodes the operations drive (built by `build`) ----------------------------------------------
  eng::Ref<eng::AnimatableBody3D> door_pivot;
  eng::Ref<eng::AudioStreamPlayer3D> door_sfx[2];
  eng::Ref<eng::Node3D> phone_root, handset, phone_jack, cord_end;
  eng::Ref<Cord> cord;
  eng::Ref<eng::OmniLight3D> phone_light;
  eng::Ref<eng::AudioStreamPlayer3D> ring_player, phone_speaker;
  eng::Ref<eng::SpotLight3D> lamp_light;
  eng::Ref<eng::OmniLight3D> lamp_fill, moon, emergency, locker_light, mirror_light, screen_glow;
  StdMatPtr bulb_mat, mirror_bulb_mat, fuse_lamp_mat, fuse_door_clean;
  MaterialPtr fuse_door_own;
  eng::Ref<eng::CPUParticles3D> dust, fuse_sparks;
  eng::Ref<eng::Node3D> fuse_box, fuse_door, fuse_sign, fuse_lamp;
  eng::Ref<eng::AudioStreamPlayer3D> fuse_sfx, fuse_loop, locker_sfx, chalk_sfx;
  eng::Ref<eng::Label3D> board_label, pc_label, door_label, locker_label, tally_label;
  eng::Ref<eng::Node3D> locker_door, locker_item;
  eng::Ref<Mirror> mirror;
  eng::Ref<eng::Node3D> klozet, klozet_delik, props;
  eng::Ref<eng::CollisionShape3D> klozet_kutu;
  std::vector<eng::Ref<eng::Node3D>> klozet_vidalar;
  std::vector<eng::Vec3> klozet_vida_rest;
  std::vector<eng::Ref<eng::Node3D>> klozet_parca;  // the toilet's visible parts, kept out of the merge
  std::vector<eng::Ref<eng::Node3D>> klozet_dusen;  // loose screw copies on the floor
  eng::Vec3 pc_screen_pos{0.0f};

  // What the decoration chose, for the tests and the pictures.
  std::vector<std::string> poster_names;  // the posters shown, in spot order
  std::vector<std::string> chosen_props;  // the five kinds, in build order
  bool radio = false;
  std::string radio_at;  // "raf", "masa" or ""
  int tally_count = 0;
  int book_count = 0;  // books on the shelf's generated mesh
  eng::Ref<eng::MeshInstance3D> blanket;

  // Sounds played on the phone speaker (id, dB), newest last; the tests read it.
  std::vector<std::pair<std::string, float>> phone_sounds;
  // Door sounds started (player 0 or 1, what), newest last.
  std::vector<std::pair<int, std::string>> door_sounds;
  // Fuse-box one-shots asked for ("sigorta_ac", "sigorta_kapa") and spark effects started.
  std::vector<std::string> fuse_sounds;
  int spark_effects = 0;
  int power_requests = 0;  // electric-sound requests (one per change of power)

  // From outside, a shut door leaves only its window to see the room through; an open or moving
  // one the whole doorway.
  const std::vector<Portal>& open_portals() const override;

  // --- construction -------------------------------------------------------------------------------
  // Builds the whole cell, yielding to the curtain when one is given.
  eng::Task<void> build(Acilis* perde = nullptr);
  static MaterialPtr _prop_mat(Main* w, const std::string& key, const eng::Color& c, float rough = 0.8f,
                               float metal = 0.0f);
  std::vector<eng::Node*> _tutulan() const override;

  // --- live state ---------------------------------------------------------------------------------
  void set_door(bool open, bool instant = false);
  void set_ringing(bool on);
  void set_handset_lifted(bool lifted, eng::Node3D* holder = nullptr);
  void slip_handset(const eng::Transform3D& from_world);
  void _phone_snd(const std::string& id, float db);
  void set_power(bool on);
  void set_fuse(const std::string& state);
  void power_on_sequence();
  void set_board_text(const std::string& t);
  // The lamp goes dark in a fixed 0.70 s pattern (a locked cell's lamp is off and ignores it).
  void flicker();
  void set_locker(bool open);
  void set_locker_item(const std::string& style);
  void klozet_ac(bool acik, bool anim = true);
  void klozet_vida(int n);
  void klozet_vida_sok(int i, double sure);
  // Not used in this match: lights off, per-frame step off.
  void lock_empty();
  // Back to the rest state after a match, locked or not.
  void mac_sonrasi();
  void set_detailed(bool on);
  // Seeds the lamp's random flickers and the cell's other small chance effects, so that a run
  // can be repeated frame for frame.
  void seed_effects(std::uint64_t seed) { rng_.seed(seed); }

  // The fitted layout of a multi-line board text: the font size, the widest line in pixels, the
  // no-break spaces put before the title and the lines' total height in pixels.
  struct BoardFit {
    int font_size = 64;
    float width = 0.0f;
    int pad = 0;
    float block_h = 0.0f;
  };
  static BoardFit fit_board(const std::string& t);

  // --- world points -------------------------------------------------------------------------------
  eng::Vec3 spawn_world() const;
  eng::Vec3 chair_world() const;
  eng::Vec3 phone_world() const;
  eng::Transform3D handset_rest_world() const;
  eng::Vec3 door_world() const;
  eng::Vec3 board_world() const;
  eng::Vec3 pc_world() const;
  eng::Vec3 fuse_world() const;
  eng::Vec3 locker_world() const;
  eng::Vec3 klozet_world() const;
  eng::Vec3 klozet_vida_yeri(int i) const;
  eng::Vec3 kuyu_cikis_world() const;

  // Reduced meshes by key, shared by all cells.
  static inline std::map<std::string, std::shared_ptr<eng::Mesh>> _reduced_cache;
  static std::shared_ptr<eng::Mesh> _reduced(const std::shared_ptr<eng::Mesh>& mesh, float ratio);
  static void _flat_model(eng::Node* holder, float lod = 1.0f);

 protected:
  void _process(double delta) override;

 private:
  // Construction steps.
  void _build_room();
  void _build_bed_and_shelf();
  void _build_window();
  void _build_phone();
  void _build_lamp();
  void _build_door();
  void _build_locker();
  void _build_mirror();
  void _build_mirror_lamp();
  void _build_toilet_sink();
  void _build_board();
  void _build_computer();
  void _build_fusebox();
  eng::Task<void> _decorate(Acilis* perde);
  void _posters(eng::RandomNumberGenerator& rng);
  void _lekeler();
  void _build_bookshelf(eng::RandomNumberGenerator& rng, bool with_radio, eng::Node3D* into);
  void _build_weights(eng::RandomNumberGenerator& rng, eng::Node3D* into);
  void _book(std::vector<eng::Vec3>& pos, std::vector<eng::Color>& col, const eng::Vec3& centre, const eng::Vec3& size,
             float tilt, const eng::Color& c);
  eng::AABB _agac_kutusu(eng::Node3D* item) const;
  // Runs `fn` after `s` seconds unless the cell is gone by then.
  void _later(double s, std::function<void(Cell&)> fn);

  // Live-state steps.
  void _update_cord();
  bool _kablo_gorunur() const;
  void _phone_step(double delta);
  void _lamp_step(double delta);
  void _efektler(double delta);
  void _kapi_tozu();
  void _write_lamp(double k);
  void _chalk_play();
  void _write_board(const std::string& text, double step, bool multi);
  void _set_mirror_lamp(bool on);

  static inline std::map<std::string, MaterialPtr> _prop_mats;
  std::vector<Portal> window_portals_;  // the shut door's window
  MaterialPtr tin_, white_, wood_;

  std::shared_ptr<eng::Tween> door_tw_, fuse_tw_, klozet_tw_, board_tw_, locker_tw_, locker_light_tw_;
  std::vector<std::shared_ptr<eng::Tween>> vida_tw_;
  std::vector<bool> vida_sokuluyor_;
  std::vector<std::shared_ptr<eng::Tween>> flicker_tw_;
  eng::Ref<eng::Node3D> hook_;
  double ring_t = 0.0;
  double _slip_t = -1.0;
  eng::Transform3D _slip_from;
  double emergency_t = 0.0;
  double _random_flicker = 0.0;
  double _son_k = -1.0;
  std::string _efekt_sigorta = "normal";
  double _kiv_t = 0.0;
  double _damla_t = 4.0;
  bool _oturuyor = false;
  eng::RandomNumberGenerator rng_;
};
