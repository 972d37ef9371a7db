#pragma once
// The liveliness modifier of a third-person character: a jaw, two eye bones and one bone for
// both eyelids added under the head bone, the head re-skinned so the chin follows the jaw, the
// lips split at the mouth line, eyelid and mouth-interior meshes, and a face shader that darkens
// the inside of the mouth. Every frame it blinks, breathes, looks at people (each other, the
// viewer, an aim point or a forced point), darts the eyes, moves jaw, head and hands while its
// player talks, makes small idle gestures, and closes the eyes and goes still when dead.
//
// Measurements are taken in the head model's mesh space at rest, in metres: x across the face
// (the eye at negative x is eye 0), y up, +z out of the face. The generated bones rest at their
// points with the orientation of mesh space, so they are turned about mesh-space axes.
//
// Only characters near the viewing camera do any bone work: the per-frame step decides nearness
// and switches the modifier on and off; the pass runs in the skeleton's modifier pass, before the
// arm IK modifier, and starts from the animated pose every frame.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/render/mesh.h"

class ModelBody;
class AimMod;
namespace eng {
class ImportedMeshInstance3D;
class Material;
class Shader;
class ShaderMaterial;
class Skin;
class StandardMaterial3D;
}  // namespace eng

class Canlilik : public eng::SkeletonModifier3D {
 public:
  static constexpr float MESAFE = 8.0f;       // nearness distance to the viewing camera
  static constexpr float KAPAK_ACIK = 88.0f;  // degrees the lids roll up when open
  static const std::array<const char*, 16> KEMIKLER;
  enum Kemik { HIPS, SPINE, SPINE1, SPINE2, NECK, HEAD, L_SHOULDER, R_SHOULDER, L_ARM, R_ARM, L_FOREARM, R_FOREARM,
               L_HAND, R_HAND, L_UPLEG, R_UPLEG };

  // The face geometry of one head/eye mesh pair; `bos` when the measurement failed.
  struct Geo {
    bool bos = true;
    eng::Transform3D hb;  // "mixamorig_Head" bind: mesh space to head-bone space
    eng::Vec3 H{0.0f};    // the head bone's rest position in mesh space
    std::array<eng::Vec3, 2> goz{eng::Vec3(0.0f), eng::Vec3(0.0f)};
    float r = 0.0f;
    float agiz_y = 0.0f;
    eng::Vec3 pivot{0.0f};
    float kose = 0.024f;
    float dudak_on = 0.0f;  // the lips' front on the midline
    std::array<float, 13> dudak_z{};
    int cene_bind = -1;  // the jaw's bind in the head skin
    std::shared_ptr<eng::ArrayMesh> bas_mesh, goz_mesh, kapak_mesh, agiz_mesh;
    std::shared_ptr<eng::Skin> bas_skin, goz_skin, kapak_skin, agiz_skin;
    float dudak(float x) const;  // the lip profile's depth at x
  };

  Canlilik();
  ~Canlilik() override;

  // Installs the modifier on a third-person model's skeleton; nothing when the switch "canli" is
  // "0", the head or eye instance is missing or unskinned, or the face cannot be measured.
  static Canlilik* kur(ModelBody* body, eng::Skeleton3D* skeleton);

  // --- rig ---------------------------------------------------------------------------------------
  static std::shared_ptr<const Geo> _geo_of(const eng::ImportedMeshInstance3D& bas, const eng::ImportedMeshInstance3D& goz);
  // The jaw weight of a head point for a measured face.
  static float _cene_w(const Geo& g, const eng::Vec3& p);
  // Moves the share w of a vertex's head and neck influences to the jaw; `k` slots per vertex.
  static void _cene_agirligi(std::uint16_t* bones, float* weights, int k, const std::vector<char>& bas_boyun,
                             int cene, float w);
  static std::shared_ptr<eng::ArrayMesh> _kapak_mesh(const Geo& g, const eng::SurfaceArrays& bas);
  static std::shared_ptr<eng::ArrayMesh> _agiz_mesh(const Geo& g);
  static int _en_yakin(const eng::SurfaceArrays& bas, const eng::Vec3& p, const eng::Vec3& c);
  // The face variant of a skin material; null when it is not a shader material whose text holds
  // both anchor lines.
  static std::shared_ptr<eng::ShaderMaterial> _yuz_malzemesi(const std::shared_ptr<eng::Material>& skin);
  void _kemikler();

  ModelBody* body() const;
  eng::Ref<ModelBody> _body;
  std::shared_ptr<const Geo> _g;
  std::array<int, 16> _kemik{};
  int _cene = -1, _kapak_kemik = -1;
  std::array<int, 2> _goz{-1, -1};
  eng::Quat _cene_rest{1, 0, 0, 0}, _kapak_rest{1, 0, 0, 0};
  std::array<eng::Quat, 2> _goz_rest{eng::Quat(1, 0, 0, 0), eng::Quat(1, 0, 0, 0)};
  eng::Ref<eng::ImportedMeshInstance3D> Kapak, AgizIci;
  float _sakal = 0.0f;

  // --- behaviour ---------------------------------------------------------------------------------
  enum class HedefTur { YOK, KARAKTER, KAMERA, ZORLA, NISAN };

  float _dt = 0.016f;
  float _uyanik = 0.0f;
  float _kontrol = 0.0f;
  bool _yakin = false;
  float _mesafe = 0.0f;
  eng::Ref<AimMod> _aim;
  float _aim_t = 0.0f;
  float _t = 0.0f;
  float _konus_hizli = 0.0f;
  float _konus = 0.0f;
  float _nefes = 0.0f;
  float kapali = 0.0f;
  float _kirp_bekle = 3.0f;
  float _kirp_t = -1.0f;
  bool _kirp_cift = false;
  HedefTur _hedef_tur = HedefTur::YOK;
  eng::Ref<Canlilik> _hedef_kim;
  eng::Vec3 _hedef{0.0f};
  float _hedef_sec = 0.0f;
  eng::Vec2 _bak{0.0f};
  std::array<eng::Vec2, 2> _goz_bak{eng::Vec2(0.0f), eng::Vec2(0.0f)};
  eng::Vec2 _sakkad{0.0f};
  float _sakkad_t = 1.0f;
  float _bos = 0.0f;
  std::string _jest;
  float _jest_t = 0.0f, _jest_len = 0.0f;
  float _jest_bekle = 8.0f;
  float _jest_yon = 1.0f;
  eng::Vec4 _faz{0.0f};
  eng::Vec3 bas_dunya{0.0f};
  bool _olu_simdi = false;
  // What the last pass asked of the head (yaw, pitch) and the point it looked at; for the log.
  eng::Vec2 _istek{0.0f};
  eng::Vec3 _nokta{0.0f};
  bool _nokta_var = false;

  void _surec(double delta);
  void _uygula(eng::Skeleton3D& skel);
  void _process_modification(eng::Skeleton3D& skeleton, double delta) override;

  bool _olu() const;
  std::string _mod() const;
  bool _el_bos(int side) const;
  bool _bos_mu() const;
  bool _yakin_mi();
  void _aim_bul();
  void _hedef_sec_et();
  bool _hedef_noktasi(eng::Vec3& out);
  void _jest_baslat(const std::string& id);
  static float _kirp_egri(float t);

  // Bone operations on the skeleton being posed; each skips a missing bone (-1).
  void _global_dondur(int bone, const eng::Quat& r);
  void _yerel_dondur(int bone, const eng::Vec3& axis, float degrees);
  void _yonelt(int bone, int child, const eng::Vec3& dir, float w);
  eng::Vec3 _gpos(int bone) const;
  void _nefes_uygula();
  void _omuz_kaldir(int side, float k, float w);
  void _konus_uygula();
  void _jest_uygula();
  void _ense(float e);

  // --- shared state ------------------------------------------------------------------------------
  static inline std::map<std::string, std::shared_ptr<const Geo>> _geo;
  static inline int _olcum_sayisi = 0;  // measurements made (a cache hit makes none)
  static inline std::map<std::string, std::shared_ptr<eng::Shader>> _yuz_program;  // by skin shader text
  static inline std::shared_ptr<eng::StandardMaterial3D> _agiz_malzeme;
  static inline std::vector<Canlilik*> _hepsi;

  // The user arguments whose key begins with "canli", read on first use.
  static const std::map<std::string, std::string>& _ayarlar();
  static std::string _ayar(const std::string& key);
  // Reads them again (after the user arguments changed).
  static void _ayarlari_oku();

  // Timing under "canli_olc": microseconds since the last print, and over the whole run.
  struct Olcum {
    std::uint64_t uygula_us = 0, surec_us = 0;
    int kare = 0;
    std::uint64_t toplam_uygula_us = 0, toplam_surec_us = 0;
    std::uint64_t toplam_kare = 0;
  };
  static Olcum& _olc();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;

 private:
  eng::Skeleton3D* skel_ = nullptr;  // the skeleton of the running pass
  eng::Vec3 right_{-1, 0, 0}, fwd_{0, 0, 1};  // the body's directions in skeleton space, this pass
  int parmak_ = -1;                  // "mixamorig_RightHandMiddle1"
  bool aim_vardi_ = false;           // an arm modifier was found (and may since have been freed)
  int kare_ = 0;                     // frames counted by the first modifier (for the prints)
  int log_kare_ = 0;
};
