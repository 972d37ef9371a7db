#pragma once
// Pooled short 3D effects (sparks, muzzle flashes, dust, drips, breath, explosions) and the two
// continuous emitters (steam, dust motes). Each viewport gets one pool node that builds sets of a
// kind up to a cap, reuses idle ones and at the cap restarts the one that ends soonest; the same
// pool keeps up to 16 debris bodies. A set is a hidden node of particle emitters and at most one
// light; starting it shows it for its duration.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/aabb.h"

namespace eng {
class Material;
class Node;
class CPUParticles3D;
class OmniLight3D;
class RigidBody3D;
}  // namespace eng

class Efekt {
 public:
  using MaterialPtr = std::shared_ptr<eng::Material>;
  Efekt() = delete;

  // The kinds, in the order that preparation and the warm-up walk them, and their caps.
  static inline const std::vector<std::string> TURLER = {"kivilcim", "namlu", "toz", "toz_dokul",
                                                         "damla",    "nefes", "patlama"};
  static inline const std::map<std::string, int> SINIR = {{"kivilcim", 4}, {"namlu", 3}, {"toz", 4},
                                                          {"toz_dokul", 3}, {"damla", 5}, {"nefes", 8},
                                                          {"patlama", 2}};
  static constexpr int ENKAZ_EN_COK = 16;
  static constexpr int ENKAZ_HAZIR = 4;
  // A kind missing from the table gets 3.
  static int sinir(const std::string& tur);

  // One viewport's pool: the sets of every kind and the debris pieces. It stays at the world
  // origin whatever its parent does, so sets and debris are placed in world space.
  class Havuz : public eng::Node3D {
   public:
    Havuz();
    std::map<std::string, std::vector<eng::Ref<eng::Node3D>>> setler;
    std::map<eng::Node3D*, std::uint64_t> aktif;  // busy-until, ms
    std::vector<std::pair<std::uint64_t, eng::Ref<eng::CPUParticles3D>>> gecikenler;
    std::vector<std::pair<eng::Ref<eng::OmniLight3D>, std::uint64_t>> isiklar;  // light, start ms
    struct Enkaz {
      eng::Ref<eng::RigidBody3D> rb;
      std::uint64_t bitis = 0;  // busy-until ms, 0 = free
    };
    std::vector<Enkaz> enkaz;
    int seviye = 1;

    eng::Node3D* al(const std::string& tur);
    void baslat(eng::Node3D* s);
    eng::RigidBody3D* enkaz_al();
    // A new parked, free piece (hot when the count made so far is a multiple of 3).
    eng::RigidBody3D* _enkaz_yap();
    void enkaz_firlat(eng::RigidBody3D* rb, const eng::Vec3& merkez, const eng::Vec3& hiz, double sure);
    // Adopts the world's tier and frees every set with its pending starts and lights (debris stays).
    void _yenile();
    bool mesgul(eng::Node3D* s) const;
    int set_sayisi() const;
    // The per-frame step at a clock reading (ms).
    void _adim(std::uint64_t now);
    // Back to the world origin if the parent moved.
    void _sabitle();

   protected:
    void _process(double delta) override;
  };

  // Hangs its children 1.6 m in front of the camera while the camera is inside `bolge` (in the
  // parent's space; zero size means everywhere), and hides them outside.
  class Takipci : public eng::Node3D {
   public:
    Takipci() : eng::Node3D("TozZerreleri") {}
    float alt_y = 0.0f;
    float ust_y = 3.2f;
    eng::AABB bolge;
    eng::Ref<eng::Node> _ebeveyn;
    // One step with a camera position and forward direction (world space).
    void _izle(const eng::Vec3& cam, const eng::Vec3& ileri);

   protected:
    void _enter_tree() override;
    void _process(double delta) override;
  };

  // Shared resources by key (shaders, textures, materials, quads, ramps, curves, the debris box).
  static inline std::map<std::string, std::shared_ptr<void>> _r;
  // Viewport id (0 for the window's) -> its pool, held weakly.
  static inline std::map<eng::ObjectId, eng::Ref<Havuz>> _havuzlar;

  // The monotonic clock in ms; tests move it by `_saat_kaydir`.
  static inline std::int64_t _saat_kaydir = 0;
  static std::uint64_t simdi();

  static Havuz* _havuz(eng::Node* ctx);
  static eng::Node3D* _calistir(eng::Node* ctx, const std::string& tur, const eng::Transform3D& xf);
  static eng::Transform3D _yukari(const eng::Vec3& pos, eng::Vec3 normal);
  static eng::Transform3D _ileri(const eng::Vec3& pos, eng::Vec3 yon);
  static void hazirla(eng::Node* ctx);
  static std::vector<MaterialPtr> isitma_listesi();
  static std::unique_ptr<eng::Node3D> _yeni_set(const std::string& tur, int seviye);
  static eng::CPUParticles3D* _yayici(eng::Node3D* s, const std::string& ad, int sayi, float omur, MaterialPtr mat,
                                      float boyut, bool duz = false);
  static eng::OmniLight3D* _isik(eng::Node3D* s, const eng::Color& renk, float menzil,
                                 const std::vector<std::pair<float, float>>& egri);

  // Materials, cached by their parameters to two decimals.
  static MaterialPtr _puf(bool toplamali, float parlak = 1.0f, float dagilma = 0.6f, float sicak = 0.0f,
                          float puruz = 0.6f, float desen = 0.0f);
  static MaterialPtr _iz(float parlak, float en = 0.16f);
  static MaterialPtr _halka(float kalin, float parlak);
  static MaterialPtr _zerre_mat();
  static MaterialPtr _enkaz_mat(bool sicak);
  static const char* const PUF_SHADER;
  static const char* const IZ_SHADER;
  static const char* const HALKA_SHADER;

  // --- recipes ---------------------------------------------------------------------------------
  static void kivilcim(eng::Node* ctx, const eng::Vec3& pos, const eng::Vec3& normal = eng::Vec3(0, 1, 0));
  static void namlu(eng::Node* ctx, const eng::Transform3D& ucu, bool isik = true);
  static void toz(eng::Node* ctx, const eng::Vec3& zemin, float dokul = 0.0f);
  static void damla(eng::Node* ctx, const eng::Vec3& ust, float zemin_y);
  static void nefes(eng::Node* ctx, const eng::Vec3& agiz, const eng::Vec3& yon);
  static eng::Node3D* patlama(eng::Node* world, const eng::Vec3& pos, float floor_y = 0.0f);
  static eng::CPUParticles3D* buhar(eng::Node* parent, const eng::Vec3& pos, const eng::Vec3& yon = eng::Vec3(0, -1, 0),
                                    float genislik = 0.35f);
  static eng::CPUParticles3D* zerreler(eng::Node* parent, const eng::AABB& bolge,
                                       const eng::Vec3& alan = eng::Vec3(2.4f, 1.3f, 2.4f),
                                       const eng::Color& renk = eng::Color(1.0f, 0.86f, 0.6f, 0.3f));
};
