#pragma once
// Props shared by the modes, built in code: a six-shot revolver (from its packaged model, or from
// primitives when the model is missing) whose drum turns, a C4 charge with a blinking LED and a
// small screen, the explosion hand-over and the scorch picture the pooled explosion lays down.
//
// Frames, in metres with y up: the revolver's barrel runs along -z (grip toward +z and down); the
// charge's long side runs along x, its screen faces +y, its detonator caps sit at the +x end.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/skeleton.h"
#include "engine/core/node3d.h"
#include "engine/render/image.h"

namespace eng {
class Texture;
class Material;
class Mesh;
class StandardMaterial3D;
class MeshInstance3D;
}  // namespace eng

class Props {
 public:
  Props() = delete;

  static constexpr const char* REVOLVER_MODEL = "assets/models/altipatar/altipatar.gltf";
  static constexpr float REVOLVER_SCALE = 0.86f;
  // Cartridges and the ammunition box of the model: never shown.
  static constexpr std::array<const char*, 4> REVOLVER_GIZLI = {"357BulletCylinders", "357Bullet",
                                                                "357AmmunitionBox", "357BulletFired"};
  static constexpr const char* DRUM_BONE = "DEF_Cylinder";
  // The muzzle point of the model's revolver, in the revolver's root frame.
  static inline const eng::Vec3 MUZZLE{0.0f, 0.084f * REVOLVER_SCALE, -0.305f * REVOLVER_SCALE};
  static constexpr const char* SCORCH_PICTURE = "assets/pisir/yanik.png";

  // Turns the modelled drum with the "tambur" node: every pass sets the bone "DEF_Cylinder" to its
  // rest rotation turned about its own up axis by the drum node's rotation about z.
  class DrumSpin : public eng::SkeletonModifier3D {
   public:
    enum class Lookup { NOT_YET, FOUND, MISSING };
    DrumSpin() { set_name("DrumSpin"); }
    eng::Ref<eng::Node3D> drum;
    Lookup lookup() const { return lookup_; }
    void _process_modification(eng::Skeleton3D& skel, double delta) override;

   private:
    Lookup lookup_ = Lookup::NOT_YET;
    int bone_ = -1;
  };

  // Makes the scorch picture ready so that the first explosion does not stall on it.
  static void hazirla();
  // Starts one pooled explosion under `world` at a world position, its scorch on the floor at
  // `floor`; returns the effect's node "Patlama".
  static eng::Node3D* explosion(eng::Node* world, const eng::Vec3& position, float floor = 0.0f);
  // The revolver "Altipatar" under `parent`, with its drum node "tambur"; the model's has the
  // muzzle marker "namlu_agzi", the primitive one a hammer "horoz" and no marker.
  static eng::Node3D* revolver(eng::Node* parent);
  // The charge "C4" under `parent`. Its metadata "led" (the LED mesh, whose material is this
  // charge's own), "light" (its point light) and "ekran" (its screen label) serve the blinker.
  static eng::Node3D* c4(eng::Node* parent);
  // The explosion's floor scorch: the prepared picture when the asset tree has one, otherwise
  // the generated one; made once per run and shared.
  static std::shared_ptr<eng::Texture> scorch_texture();
  // The generated scorch: a 128 x 128 dark disc with a ragged, fading rim.
  static eng::Image scorch_uret();

  // --- builders ---------------------------------------------------------------------------------
  static std::shared_ptr<eng::StandardMaterial3D> _mat(const std::string& html, float roughness, float metallic = 0.0f);
  static eng::MeshInstance3D* _mesh(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh,
                                    std::shared_ptr<eng::Material> material, const eng::Vec3& position,
                                    const eng::Vec3& rotation = eng::Vec3(0.0f));
  static eng::MeshInstance3D* _box(eng::Node* parent, const eng::Vec3& size, std::shared_ptr<eng::Material> material,
                                   const eng::Vec3& position, const eng::Vec3& rotation = eng::Vec3(0.0f));
  static eng::MeshInstance3D* _cyl(eng::Node* parent, float radius, float height,
                                   std::shared_ptr<eng::Material> material, const eng::Vec3& position,
                                   const eng::Vec3& rotation = eng::Vec3(0.0f), int segments = 20);
  static void _wire(eng::Node* parent, const eng::Vec3& a, const eng::Vec3& b, float lift,
                    std::shared_ptr<eng::Material> material);
  static eng::Node3D* _revolver_kutu(eng::Node* parent);
  static eng::Node3D* _revolver_model(eng::Node* parent);

  // Built resources shared by every caller for the whole run ("scorch").
  static inline std::map<std::string, std::shared_ptr<eng::Texture>> _cache;
};
