#pragma once
// The world kit's static part: the quality tier and what follows it (node groups, shadows, the
// dirty material twins, the render scale), and the static builders every room is assembled
// from: glows, light shafts, wall lamps, decals, fake ambient occlusion, pipes, instanced
// repeats, bars, signs, static-mesh merging and distance hiding.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/light3d.h"
#include "engine/render/visual_instance.h"

namespace eng {
class Material;
class Mesh;
struct SurfaceArrays;
class Node;
class Node3D;
class Texture;
class Decal;
class Label3D;
class MultiMeshInstance3D;
class AudioStreamPlayer3D;
}  // namespace eng
class Main;

// A light shaft or a glow that fades with the light it belongs to.
class Takip : public eng::MeshInstance3D {
 public:
  using eng::MeshInstance3D::MeshInstance3D;
  eng::Ref<eng::Light3D> light;
  double base = 0.16;  // the shaft's strength at full light
  double ref = -1.0;   // the highest energy seen
  double _last = -1.0;  // the factor last applied

 protected:
  void _process(double delta) override;
};

// A wall lamp's light: it knows its glowing surfaces, so dimming it can dim the glass too.
class LambaIsigi : public eng::OmniLight3D {
 public:
  using eng::OmniLight3D::OmniLight3D;
  struct Yuzey {
    eng::Ref<eng::MeshInstance3D> mesh;
    int surface = 0;
    std::shared_ptr<eng::Material> lit;
  };
  std::vector<Yuzey> yuzeyler;
};

class Dunya {
 public:
  using MaterialPtr = std::shared_ptr<eng::Material>;
  using TexturePtr = std::shared_ptr<eng::Texture>;
  Dunya() = delete;

  // A room lists the nodes it keeps in its fields (a door, a handset...); the mesh merge leaves
  // them and everything under them alone.
  class Tutan {
   public:
    virtual ~Tutan() = default;
    virtual std::vector<eng::Node*> _tutulan() const = 0;
  };

  // --- quality tier ---------------------------------------------------------------------------
  static constexpr const char* YUKSEK = "kalite_yuksek";
  static constexpr const char* ULTRA = "kalite_ultra";
  static constexpr const char* GOLGE = "golge_isik";
  // The keys whose material has a plain and a dirty twin.
  static inline const std::vector<std::string> KIRLI = {"wall",           "paint",         "paint_b", "paint_c",
                                                        "floor",          "ceiling",       "corridor_floor",
                                                        "corridor_wall",  "door",          "green_metal",
                                                        "metal_plate",    "pipe"};
  static constexpr const char* KIR_DOKU = "assets/textures/kir/kir_detay.png";

  // Process-wide: the tier 0..2, the governor's render-scale factor and its shadow switch.
  static inline int seviye = 1;
  static inline double oto_carpan = 1.0;
  static inline bool golge_kapali = false;
  // The tier's base 3D render scale, before the governor's factor.
  static inline double olcek_taban = 1.0;
  // The 12 pairs [plain, dirty] and which half is installed (-1 before the pairs exist).
  static inline std::map<std::string, std::array<MaterialPtr, 2>> _ciftler;
  static inline int _kir_acik = -1;

  static void apply_quality(Main* w, int level);
  static double olcek(double taban);
  static void golge_kes(Main* w);
  static void malzeme_ciftleri(Main* w, int level);
  // The twin halves not installed now (the curtain warms them up too).
  static std::vector<MaterialPtr> diger_kalite_malzemeleri();
  static void _malzeme_kalitesi(Main* w, int level);
  static eng::Node* _grp(eng::Node* n, const std::string& group);

  // --- building kit ---------------------------------------------------------------------------
  static inline const eng::Color AMBER = eng::Color(1.0f, 0xae / 255.0f, 0x55 / 255.0f);
  static constexpr const char* LEKE = "assets/textures/leke/";
  static constexpr const char* STENCIL_FONT = "assets/fonts/RussoOne-Regular.ttf";
  static const char* const HUZME_SHADER;

  // Generated resources shared for the whole process (textures, materials, shaders), by key.
  // Entries made from another material keep that material alive with them, so its address
  // can never come back as another material's and find this entry.
  struct CacheEntry {
    std::shared_ptr<void> value;
    MaterialPtr source;
  };
  static inline std::map<std::string, CacheEntry> _cache;

  // The shared 128 x 128 radial glow: white, alpha 1 at the centre, 0.55 at 18 % of the radius,
  // 0.12 at half of it and 0 at the rim. Made once per process.
  static TexturePtr _radial_tex();
  static eng::MeshInstance3D* halo(eng::Node* parent, const eng::Vec3& pos, const eng::Color& color, float size,
                                   float strength = 0.6f, eng::Light3D* light = nullptr);
  static eng::MeshInstance3D* huzme(eng::Node* parent, const eng::Vec3& top, float length, float r_top, float r_bottom,
                                    const eng::Color& color, float strength = 0.16f, eng::Light3D* light = nullptr,
                                    eng::Vec3 dir = eng::Vec3(0, -1, 0));
  // A wall lamp at `pos` standing out along `normal`; its light, or null without one.
  static LambaIsigi* duvar_lambasi(Main* w, eng::Node* parent, const eng::Vec3& pos, const eng::Vec3& normal,
                                   bool with_light = true, float energy = 1.6f, float rng_ = 5.0f,
                                   eng::Color color = AMBER);
  static void lamba_parlakligi(eng::Light3D* l, double k);
  static MaterialPtr sonuk(const MaterialPtr& m);
  static void _boost_emission(eng::MeshInstance3D* mi, const eng::Color& color);

  static eng::Decal* leke_zemin(eng::Node* parent, const std::string& kind, const eng::Vec3& pos, eng::Vec2 size,
                                float yaw = 0.0f, eng::Color mod = eng::Color(1, 1, 1, 1));
  static eng::Decal* leke_duvar(eng::Node* parent, const std::string& kind, const eng::Vec3& pos,
                                const eng::Vec3& normal, eng::Vec2 size, eng::Color mod = eng::Color(1, 1, 1, 1));
  // The decal node, not yet in a tree.
  static std::unique_ptr<eng::Decal> _decal(const std::string& kind, const eng::Vec3& size, const eng::Color& mod);
  // A picture from the asset tree, loaded once ("tex_" + path); null when missing.
  static TexturePtr _tex(const std::string& path);

  struct Kenar {  // an AO strip from the line a-b, `width` along `dir`
    eng::Vec3 a, b, dir;
    float width = 0.3f;
  };
  struct Leke {  // an AO blob lying at `centre`
    eng::Vec3 centre;
    float rx = 0.3f, rz = 0.3f, turn = 0.0f, shade = 0.3f;
  };
  static eng::MeshInstance3D* ao_ag(eng::Node* parent, const std::vector<Kenar>& edges, float darkness = 0.5f,
                                    const std::vector<Leke>& bloblar = {});
  // [z start, z end] door gaps in the wall at x = hi.x, ascending.
  static std::vector<Kenar> oda_ao_kenarlari(const eng::Vec3& lo, const eng::Vec3& hi, float floor_w = 0.35f,
                                             float ceil_w = 0.45f, const std::vector<eng::Vec2>& gaps_x1 = {});
  static eng::MeshInstance3D* boru(eng::Node* parent, const eng::Vec3& a, const eng::Vec3& b, float r, MaterialPtr mat,
                                   int segs = 10);
  static eng::MultiMeshInstance3D* coklu(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                         const std::vector<eng::Transform3D>& xforms);
  static void parmaklik(eng::Node* parent, const eng::Vec3& start, const eng::Vec3& along, int count, float spacing,
                        float height, float r, MaterialPtr mat, int cross_bars = 2);
  static eng::Node3D* levha(eng::Node* parent, const std::string& text, const eng::Vec3& pos, float yaw, eng::Vec2 size,
                            MaterialPtr bg, const eng::Color& fg, int font_size = 64, bool stripes = false);
  // A flat text "Yazi" at `pos`, without an outline: painted signs and numbers, chalk.
  static eng::Label3D* yazi(eng::Node* parent, const std::string& text, const std::string& font, int font_size,
                            float pixel, const eng::Color& color, const eng::Vec3& pos);
  static MaterialPtr hazard_mat();
  // Merges the static meshes under `root` into one mesh per material (and shadow, layers, range),
  // leaving held nodes and whatever sits under anything but plain grouping nodes. `whole` also
  // takes props loaded from model files (each surface by its material) and meshes carrying
  // colliders (the colliders stay, moved up under the root). A `span` above 0 keeps each merged
  // mesh to the members whose centres share one square of that side on the ground.
  static void birlestir(eng::Node* root, const std::vector<eng::Node*>& skip = {}, bool whole = false,
                        float span = 0.0f);
  // Process-wide: off, nothing merges (a room is then built as separate meshes, to compare).
  static inline bool birlestirme = true;
  // One mesh per distinct merged shape: the same door, screw or wall in every cell is the same
  // mesh, which the renderer then draws for all of them in one instanced call.
  static std::shared_ptr<eng::Mesh> _ortak_mesh(eng::SurfaceArrays arrays, bool lods);
  static inline std::unordered_map<std::uint64_t, std::vector<std::weak_ptr<eng::Mesh>>> _ortak_meshler;
  static bool _transparent(const MaterialPtr& m);
  static void uzakta_gizle(eng::Node* root, float dist);

  // --- the corridor's pieces ------------------------------------------------------------------
  // A closed door on a wall: its foot at (x, 0, z), facing +x (side +1) or -x, its number, and
  // whether light leaks from it.
  struct SahteKapi {
    float x = 0.0f, z = 0.0f;
    int side = 1;
    int number = 0;
    bool leak = false;
  };
  // The guard booth's record.
  struct Kulube {
    MaterialPtr ekran;                   // the TV picture
    eng::Ref<eng::OmniLight3D> isik;     // the screen's light
    eng::Ref<eng::OmniLight3D> lamba;    // the ceiling light (metadata `taban`)
  };
  // What keeps the corridor alive (camera LEDs, TV, lamp flicker, sparks, drips, breath); the
  // builder fills its fields before it enters the tree.
  class Canlilik : public eng::Node3D {
   public:
    Canlilik() : eng::Node3D("KoridorCanliligi") {}
    eng::Ref<Main> w;
    float x0 = 2.2f, x1 = 5.6f, h = 3.2f;
    std::vector<eng::Ref<eng::Light3D>> lambalar;
    MaterialPtr ekran_mat;
    eng::Ref<eng::OmniLight3D> ekran_isik;
    MaterialPtr led_mat;
    std::vector<eng::Ref<eng::Node3D>> ledler;
    eng::Vec3 kablo_ucu{0.0f};
    std::vector<eng::Vec3> damlalar;
    // Own state.
    double _t = 0.0;
    bool _led = true;
    double _ekran_t = 0.0;
    eng::Ref<eng::Light3D> _titre;
    std::vector<std::array<double, 2>> _adimlar;  // [seconds, brightness]
    double _adim_t = 0.0;
    double _titre_t = 9.0;
    double _kiv_t = 7.0;
    double _damla_t = 2.0;
    double _nefes_t = 0.0;
    // Per body, by engine object id (never reused): the `_t` at which it may puff again. Bodies
    // that no longer exist are dropped at each breath check.
    std::map<eng::ObjectId, double> _nefes;
    eng::Ref<eng::AudioStreamPlayer3D> _ses;  // the flicker buzz's positional player
    double _kiv2_t = -1.0;                    // seconds to the pending second spark burst
    eng::Vec3 _kiv2_normal{-0.2f, -0.5f, 0.3f};

    // Starts a flicker near `yakin`: below 1 a short one of the nearest lamp, 1 a full random one.
    void _titre_baslat(const eng::Vec3& yakin, double siddet);
    // The due breath puffs of the other players around the camera at `cp`.
    void _nefesler(const eng::Vec3& cp);
    // One step of `d` seconds.
    void _adim(double d);

   protected:
    void _enter_tree() override;
    void _process(double delta) override;
  };
  static Kulube kulube(Main* w, eng::Node* root, float x1, float zmax);
  static void sahte_kapilar(Main* w, const std::vector<SahteKapi>& list, eng::Node* parent);
  static Canlilik* koridor_ekleri(Main* w, eng::Node* root, float x0, float x1, float h,
                                  const std::vector<eng::Light3D*>& lambalar, const Kulube& kul,
                                  const std::vector<eng::Node3D*>& kameralar, const std::vector<eng::Vec3>& birikintiler);
  // A unit box stretched to `size` and placed at `p`, for instanced boxes.
  static eng::Transform3D _birim(const eng::Vec3& size, const eng::Vec3& p);
  static std::shared_ptr<eng::Mesh> _birim_kutu();
};
