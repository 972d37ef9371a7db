#pragma once
// The hair library: the head profile (the measured shape of one base body's head in the normalised
// head frame, the operations that turn it into positions, and the tube sweep that every strand,
// cord and rim uses), the hair styles built on it, and the brows' material.
//
// Head frame: +y up, -z the face's direction, +x the wearer's right; origin 45 % of the way from
// the head bone to the crown; half the head-bone-to-crown height measures 0.115 units. Every head
// builder works in it. One profile per base body is kept for the whole run; exactly one of them is
// current, and every builder reads the current one.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/transform.h"

namespace eng {
class Image;
class ImageTexture;
class Material;
class MeshInstance3D;
class Mesh;
class Node;
class Node3D;
class RandomNumberGenerator;
class StandardMaterial3D;
class SurfaceTool;
}  // namespace eng

struct HeadProfile {
  std::vector<float> rmap;  // YB x PB cells, row-major by pitch; 0 = no value
  eng::Vec3 min{-0.1f, -0.03f, -0.12f};
  eng::Vec3 max{0.1f, 0.13f, 0.1f};
  std::vector<eng::Vec3> face;  // per lower-face triangle: position, normal for each of three corners
  eng::Transform3D frame;       // head frame -> the base body's model space
};

class Hair {
 public:
  using Item = std::pair<std::shared_ptr<const eng::Mesh>, eng::Transform3D>;
  using MaterialPtr = std::shared_ptr<eng::StandardMaterial3D>;
  using TexturePtr = std::shared_ptr<eng::ImageTexture>;
  struct UbcRow {
    const char* model;
    const char* author;
  };
  struct ComboRow {
    const char* base;
    const char* extra;
  };
  // A ring that ties an extra: where it sits, the way it points, its outer radius.
  struct Tie {
    eng::Vec3 pos;
    eng::Vec3 dir;
    float size;
  };

  // Styles built from a ready mesh made for a reference head: style -> file in assets/sac/.
  static const std::map<std::string, std::string> REAL_STYLES;
  // Styles authored on one of the base bodies: style -> model in UBC_DIR and its author.
  static const std::map<std::string, UbcRow> UBC_STYLES;
  // A base style plus a procedural extra.
  static const std::map<std::string, ComboRow> COMBO_STYLES;
  static inline const eng::Vec3 MH_HEAD_MIN{-0.088f, 0.648f, -0.039f};
  static inline const eng::Vec3 MH_HEAD_MAX{0.08f, 0.849f, 0.153f};
  static const std::vector<std::string> IKI_YUZLU;  // reference-head meshes drawn double-sided
  static constexpr float GRI_HEDEF = 0.54f;
  static constexpr const char* UBC_DIR = "govde/sac/";
  static std::string UBC_TEX(const std::string& model);

  static constexpr float R = 0.118f;
  static constexpr int YB = 48;
  static constexpr int PB = 24;
  static inline const eng::Vec3 DEFAULT_MIN{-0.1f, -0.03f, -0.12f};
  static inline const eng::Vec3 DEFAULT_MAX{0.1f, 0.13f, 0.1f};

  // Measures and stores the profile of `key` unless one exists; with `select` it becomes current
  // (also when it already existed). Each item's transform takes its mesh into the head frame.
  static void fit_head(const std::vector<Item>& items, const std::string& key,
                       const eng::Transform3D& frame_model = eng::Transform3D(), bool select = true);
  // Makes the stored profile of `key` current; false (nothing changed) when there is none.
  static bool use(const std::string& key);
  static bool has_profile(const std::string& key) { return _profiles.count(key) != 0; }
  // Head radius toward `dir` (only the direction counts); R where the map holds nothing.
  static float radius_at(const eng::Vec3& dir);
  static eng::Vec3 scalp(float yaw, float pitch, float off = 0.004f);
  static eng::Vec3 dir(float yaw, float pitch);
  static int _bin(const eng::Vec3& p);
  // Carries geometry made for the head box (amin, amax) of another body onto the current box.
  static eng::Transform3D _box_map(const eng::Vec3& amin, const eng::Vec3& amax);
  // Appends a tube along `path` (one radius per point) as plain triangles; no end caps.
  static void _tube(eng::SurfaceTool& st, const std::vector<eng::Vec3>& path, const std::vector<float>& radii,
                    int sides = 8, float twist = 0.0f);

  // --- hair styles (every position in the head frame; `parent` is the head node) ---------------
  // A combo, authored or reference-head style. False (nothing added) when the style is in none
  // of the tables or its model is missing; a combo answers true and always builds its extra.
  static bool build_real(eng::Node* parent, const std::string& style, const eng::Color& c);
  static bool build_ubc(eng::Node* parent, const std::string& model, const std::string& author, const eng::Color& c);
  // Strand cards grown over the scalp ("kisa", "uzun", "atkuyrugu", "kivircik").
  static void build_hair(eng::Node* parent, const std::string& style, const eng::Color& c);
  // One tube extra (braids, tails, buns, dreadlocks, crest) and its tie rings.
  static void build_extra(eng::Node* parent, const std::string& kind, const eng::Color& c);
  static MaterialPtr brow_material(const std::string& texture_path, const eng::Color& c);

  // --- beards (under the head node, in the head frame) -------------------------------------------
  // Shell layers, their reach and the outermost layer's alpha threshold.
  struct ShellRow {
    int layers;
    float reach;
    float last;
  };
  static const std::map<std::string, ShellRow> BEARD_SHELL;
  static constexpr ShellRow BEARD_SHELL_DEFAULT{4, 0.005f, 0.75f};
  // Heights in the male body's model space, where the full-beard model was authored.
  static constexpr float BEARD_MOUTH_Y = 1.62f;
  static constexpr float BEARD_TOP_Y = 1.689f;
  static constexpr float BEARD_BOTTOM_Y = 1.5495f;
  static constexpr const char* BEARD_MODEL = "govde/sac/Hair_Beard.gltf";
  // The beard of `style`: the cut from the full-beard model, else shells over the face; with
  // `painted_stubble` the stubble style is left to the skin and builds nothing.
  static void build_beard_any(eng::Node* parent, const std::string& style, const eng::Color& c, bool painted_stubble);
  // False, adding nothing, without the model, without an "erkek" profile or when no triangle is kept.
  static bool _build_beard_cut(eng::Node* parent, const std::string& style, const eng::Color& c);
  static void build_beard_shells(eng::Node* parent, const std::string& style, const eng::Color& c);
  static bool _beard_keep(const std::string& style, const eng::Vec3& c);  // model space
  static bool _in_beard(const std::string& style, const eng::Vec3& c);    // head frame
  // A model-space vertex lengthened by `stretch` below the mouth and puffed by `puff`.
  static eng::Vec3 _beard_reshape(eng::Vec3 p, float stretch, float puff);

  // Shared materials and textures, each made once per key.
  static MaterialPtr material(const eng::Color& c);
  static MaterialPtr real_material(const std::string& file, const eng::Color& c);
  static MaterialPtr ubc_material(const std::string& model, const eng::Color& c);
  static MaterialPtr lock_material(const eng::Color& c);
  static MaterialPtr _tie_material();
  static TexturePtr strand_texture();
  static TexturePtr lock_texture();
  static eng::Image _strand_image();
  static eng::Image _lock_image();
  // Grey preparation: a colour texture turned grey with a coverage-weighted mean of GRI_HEDEF.
  static TexturePtr _gray(const std::string& path);
  static std::vector<std::uint8_t> gri_veri(const std::vector<std::uint8_t>& rgba);
  static float _gri_us(const std::vector<double>& histogram);
  // Levels of detail for a dense one-surface mesh; anything else comes back unchanged.
  static std::shared_ptr<eng::Mesh> _with_lods(std::shared_ptr<eng::Mesh> mesh);
  // Where a reference-head mesh goes on the current head.
  static eng::Transform3D _mh_placement();
  // Helpers of the procedural builders.
  static std::vector<eng::Vec3> _grow(eng::Vec3 p, eng::Vec3 d, float length, int steps, float droop, float clearance,
                                      float hug);
  static void _strip(eng::SurfaceTool& st, const std::vector<eng::Vec3>& path, float w, eng::RandomNumberGenerator& rng);
  static std::vector<eng::Vec3> _hang(eng::Vec3 p, eng::Vec3 d, float length, int steps, float offset);
  static eng::Vec3 _braid(eng::SurfaceTool& st, const std::vector<eng::Vec3>& centre, float w);
  // The extra's mesh and its ties for the current head box (built once per kind and box).
  static const std::pair<std::shared_ptr<eng::Mesh>, std::vector<Tie>>& _extra(const std::string& kind);
  static int extra_builds() { return _extra_builds; }

  // Library state: shared by every character, never freed.
  static inline std::map<std::string, HeadProfile> _profiles;
  static inline std::vector<float> _rmap;
  static inline eng::Vec3 _head_min = DEFAULT_MIN;
  static inline eng::Vec3 _head_max = DEFAULT_MAX;
  static inline std::vector<eng::Vec3> _face_tris;
  static inline std::map<std::string, MaterialPtr> _mats;
  static inline std::map<std::string, TexturePtr> _textures;
  static inline std::map<std::string, std::pair<std::shared_ptr<eng::Mesh>, std::vector<Tie>>> _extras;
  static inline int _extra_builds = 0;
  // The full-beard model's first surface and its node transform, read once (loaded false: not yet).
  struct BeardModel {
    bool loaded = false;
    bool found = false;
    eng::Transform3D xf;
    std::shared_ptr<eng::Mesh> mesh;
  };
  static BeardModel _beard_model;
  static inline std::vector<eng::Vec3> _pala_tips;  // head frame; set by the last "pala" cut
  // A mesh node `name` under `parent` with its material as the override.
  static eng::MeshInstance3D* _mesh_node(eng::Node* parent, const char* name, std::shared_ptr<eng::Mesh> mesh,
                                         std::shared_ptr<eng::Material> mat,
                                         const eng::Transform3D& xf = eng::Transform3D());
};
