#pragma once
// The rigged, animated character built from a look record.
//
// The imported models face +z in their own mesh and bind-pose space (their left side at +x); the
// build turns them half a turn, so a character faces -z of its own node, +x is the wearer's right
// and the origin lies on the floor between the feet. "Mesh space" below always means the unturned
// space of the imported model, in metres.
//
// Everything heavy (prepared and merged meshes, the cut head, the collar band, the clips) is made
// once per process and cached at class level; a rebuild for a new look only instantiates the
// outfit model again.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton.h"
#include "engine/core/color.h"
#include "engine/render/image.h"
#include "engine/render/mesh.h"
#include "scripts/avatar/body.h"

namespace eng {
class ArrayMesh;
class Image;
class ImportedMeshInstance3D;
class ImageTexture;
class Material;
class Shader;
class ShaderMaterial;
}  // namespace eng

class ModelBody : public Body {
 public:
  using MeshPtr = std::shared_ptr<eng::ArrayMesh>;
  using SkinPtr = std::shared_ptr<eng::Skin>;
  // A mesh with the skin that binds it; both empty when there is none.
  struct Part {
    std::shared_ptr<eng::Mesh> mesh;
    SkinPtr skin;
    explicit operator bool() const { return mesh && skin; }
  };
  // One base body's head, eyes and brows as cut from its head model.
  struct HeadInfo {
    eng::Transform3D bind;  // bind pose of the head bone in the head model's body skin
    eng::Vec3 head{0.0f};   // the head joint in the head model's mesh space
    float top = 0.0f;       // height of the top of the head
    std::optional<eng::Transform3D> neck_bind;
    std::optional<eng::Vec3> neck_pos;
    std::optional<eng::Transform3D> chest_bind;
    std::optional<eng::Vec3> neck;
    MeshPtr mesh;  // the cut head mesh
    Part bas, goz, kas;
    bool found = false;  // a body mesh bound to the head was found
  };
  struct BodyDef {
    const char* id;
    const char* giysi;
    const char* ranger;
    const char* bas;
    const char* ten[2];
    const char* ten_n;
    const char* ten_r;
    const char* el;
    const char* el_n;
    const char* kas;
    float olcek;
  };

  static constexpr std::uint32_t CHAR_LAYER = 1u << 11;
  static constexpr std::uint32_t DECAL_LAYER = 1u << 10;
  static const std::vector<BodyDef> BODIES;

  // Animation tables: recorded clip ids, the looping ones among them, stored clips by id, the
  // time limits of looping emotes, joined clips.
  static const std::vector<std::string> ANIMS;
  static const std::vector<std::string> LOOPS;
  static const std::vector<std::pair<std::string, std::string>> UAL;
  static const std::map<std::string, double> EMOTE_LEN;
  static const std::vector<std::pair<std::string, std::vector<std::string>>> COMBOS;

  ModelBody();

  bool hide_head = false;  // set before entering the tree: the local player's first-person body
  bool fp_hide = false;    // the first-person rig is hidden; survives rebuilds

  eng::Ref<eng::Skeleton3D> _skel;
  eng::Ref<eng::AnimationPlayer> _player;
  int _head_bone = -1;
  std::string _govde = "erkek";
  std::string _taban = "erkek";
  bool _ranger = false;
  float _spine2_y = 1.31f;
  std::vector<std::pair<std::shared_ptr<eng::Material>, int>> _cloth_mats;
  std::string _current;
  double _end_blend = 0.0;

  void play_emote(const std::string& id) override;
  void stop_emote() override;
  void set_fp_hide(bool on);
  // The mean angle in degrees between each upper arm's posed direction and its bind-pose one
  // (shoulder joint to elbow, skeleton space): about 0 while the body stands in its bind pose.
  // 0 without a skeleton.
  float arm_deg() const;

  static const BodyDef& body_def(const std::string& id);
  static std::string base_of(const std::string& id);
  static void _char_layers(eng::Node* node);

  // The boot-time warm-up: the animation library, then the head info of "erkek" and "kadin".
  // Runs on a worker thread before any model exists; makes no material and touches no node in
  // the tree.
  static void onbellek_hazirla();
  static bool onbellek_hazir() { return hazir_.load(); }

  // --- mesh work and caches ---------------------------------------------------------------------
  static std::string mesh_anahtari(const eng::Mesh& mesh);
  // Detail-level index lists of a surface under their error measure, read from the mesh's CPU
  // copies; `keep` (one mark per vertex) keeps only whole triangles of marked vertices.
  static std::map<float, std::vector<std::uint32_t>> _lods_of(const eng::Mesh& mesh, int surface,
                                                              const std::vector<char>* keep = nullptr);
  // The same from stored bytes: the main index buffer (2 or 4 bytes per index, little-endian)
  // and the detail levels' buffers in the same width.
  struct StoredSurface {
    std::vector<std::uint8_t> index_bytes;
    std::size_t index_count = 0;
    std::vector<std::pair<float, std::vector<std::uint8_t>>> lods;
  };
  static StoredSurface _stored_of(const eng::Mesh& mesh, int surface);
  static std::map<float, std::vector<std::uint32_t>> _lods_from(const StoredSurface& s,
                                                                const std::vector<char>* keep = nullptr);
  // Gives a run-time mesh's surface the detail levels of the mesh it was made from.
  static void _set_lods(eng::ArrayMesh& mesh, int surface, const std::map<float, std::vector<std::uint32_t>>& lods);
  static std::optional<eng::Transform3D> _bind_of(const eng::Skin& skin, const std::string& bone);
  static MeshPtr _prepared(const std::shared_ptr<eng::Mesh>& mesh, const std::string& key);
  static MeshPtr _merged_skinned(eng::ImportedMeshInstance3D* target,
                                 const std::vector<eng::ImportedMeshInstance3D*>& extras, const std::string& key);
  // The body's cloth with the legs' and feet's as one skinned surface named OUTFIT_SURFACE (each
  // vertex's part in its colour's alpha: 1 body, 0.5 legs, 0 feet, 0.25 hood), then the body's other
  // surfaces; null when the parts' skins differ from the body's or a part has a surface of skin.
  // A ranger's hood, when worn, joins the same surface with alpha 0.25.
  static constexpr const char* OUTFIT_SURFACE = "Kiyafet";
  static constexpr const char* HOOD_COLOR = "#2c2f36";
  static MeshPtr _merged_outfit(eng::ImportedMeshInstance3D* body, const std::vector<eng::ImportedMeshInstance3D*>& parts,
                                const std::string& key);
  static Part _ranger_part(const std::string& base, const std::string& part);
  static const HeadInfo& _head_info(const std::string& base);
  static std::pair<MeshPtr, float> _cut_head(const eng::Mesh& mesh, const eng::Skin& skin, const eng::Vec3& neck);
  static eng::Transform3D _frame_model(const HeadInfo& info);
  static void _ensure_profile(const std::string& base);
  static Part _collar_band(const std::string& key, const HeadInfo& info, eng::ImportedMeshInstance3D* body);
  // The head with the collar's skin ring (the band's first surface, which wears the same face
  // skin) folded into its one surface, the collar's binds appended to the head's skin; and the
  // band's second surface alone as the collar's mesh. Streams one side lacks take the values
  // the renderer gives a missing stream, so both draw as they did apart. Empty when the head has
  // more than one surface or the surfaces cannot be joined. Cached by the two meshes.
  struct HeadCollar {
    Part head;
    std::shared_ptr<eng::Mesh> band;
    explicit operator bool() const { return head && band; }
  };
  static HeadCollar _head_with_collar(const Part& head, const Part& collar);
  // Folds the collar's skin ring into the head on this character's skeleton (see above).
  void _fold_collar();

  // Caches (one per process, unguarded; the memory release empties the first two only).
  static inline std::map<std::string, MeshPtr> _mask_cache;
  static inline std::map<std::string, MeshPtr> _merge_cache;  // null: a failed merge
  static inline std::map<std::string, Part> _band_cache;
  static inline std::map<std::string, Part> _ranger_cache;
  static inline std::map<std::string, HeadInfo> _parts;
  struct HeadCollarEntry {
    Part head, collar;  // the sources, held so that their addresses stay theirs
    HeadCollar merged;
  };
  static inline std::map<std::pair<const eng::Mesh*, const eng::Mesh*>, HeadCollarEntry> _head_collar_cache;

  // --- materials ---------------------------------------------------------------------------------
  // The three character shaders (skin, outfit, eyes), in the engine's custom-shader form. The
  // skin text holds its fragment function's opening line and the one-tab line that writes `o`
  // to the albedo exactly once each: the face rig derives its shader by editing there.
  static const std::string SKIN_SHADER;
  static const std::string CLOTH_SHADER;
  static const std::string EYE_SHADER;
  static void _shaders();
  // The average skin-coloured pixel of a colour map (asset path), cached by path.
  static eng::Color _avg_skin(const std::string& path);
  std::shared_ptr<eng::ShaderMaterial> _skin_mat(const std::string& tex, const std::string& nrm, const std::string& rgh,
                                                 bool face) const;
  std::shared_ptr<eng::ShaderMaterial> _cloth_mat(int part, bool ranger = false) const;
  static std::shared_ptr<eng::ImageTexture> _texture(const std::string& rel);
  static inline std::shared_ptr<eng::Shader> _skin_shader, _cloth_shader, _eye_shader;
  static inline std::map<std::string, eng::Color> _avg;
  static inline std::map<std::string, std::shared_ptr<eng::ImageTexture>> _tex_cache;

  // --- animation ---------------------------------------------------------------------------------
  static std::shared_ptr<eng::AnimationLibrary> _get_library();
  static std::shared_ptr<eng::Animation> _concat(const std::vector<std::string>& names);
  static void _add_pinky(eng::Animation& clip);
  void _play(const std::string& id, double blend = 0.25);

  // --- head props, tattoos and the first-person body ---------------------------------------------
  // Hair styles with a strand-card fallback when their model is missing.
  static const std::vector<std::string> CARD_STYLES;
  struct TattooPlace {
    const char* region;  // "yuz" (face), "kafa" (side of the head), "el" (right hand)
    float size;          // metres
  };
  static const std::map<std::string, TattooPlace> TATTOO_PLACE;
  static const std::map<std::string, std::string> TATTOO_FILE;  // source picture names that differ
  // The ink picture of a tattoo, cached; nothing for an id outside TATTOO_PLACE or a missing picture.
  static std::shared_ptr<eng::ImageTexture> ink_texture(const std::string& id);
  static std::optional<eng::Image> ink_uret(const std::string& id);
  // y = normal, z = minus the part of `up` across it, x = y x z: projects along -y, top toward `up`.
  static eng::Basis _decal_basis(const eng::Vec3& normal, const eng::Vec3& up);
  static void _merge_rigid(eng::Node* root);
  static inline bool _merge_on = true;  // off only to measure what the merge saves
  static inline std::map<std::string, std::shared_ptr<eng::ImageTexture>> _ink;
  static inline std::map<std::string, std::shared_ptr<eng::Mesh>> _fp_mesh_cache;
  // The hair box the last dressing handed to the hat (head-node space; all zeros: no hair mesh).
  eng::AABB _hair_box;

  // Files this class imported (clips, head models, ranger parts), by path.
  static int import_count(const std::string& path_part = "");

 protected:
  void _build() override;
  void _process(double delta) override;

 private:
  std::unique_ptr<eng::Node3D> _build_cc0(const std::string& id);
  void _apply_colors();
  eng::AABB _build_hair(eng::Node3D* head, const std::string& sac, const eng::Color& c);
  void _apply_tattoo();

 public:
  static std::shared_ptr<eng::Mesh> _fp_trim(const std::shared_ptr<eng::Mesh>& mesh, const SkinPtr& skin);

 private:
  void _fp_pose();
  void _attach_head_props(eng::Ref<eng::Skeleton3D> skel);
  void _set_player_active(bool on);

  static inline std::shared_ptr<eng::AnimationLibrary> _library;
  static inline std::map<std::string, int> _imports;
  static inline std::atomic<bool> hazir_{false};
};
