#pragma once
// A cell's small wall mirror. The player's own body is a headless first-person body, so the mirror
// does not reflect the scene: it renders the room from the mirrored eye point into an off-screen
// picture shown on the glass, and stands a twin of the player where the player's body is, seen
// only by the mirror cameras. It renders only while the local player is in front of it and looks
// toward it.
//
// The mirror's frame: origin at the glass centre, +x into the room (the glass faces +x), y up.
#include <cstdint>
#include <string>

#include "engine/core/node3d.h"
#include "engine/core/transform.h"

namespace eng {
class Camera3D;
class MeshInstance3D;
class Skeleton3D;
class SubViewport;
}  // namespace eng
class AimMod;
class Main;
class ModelBody;

class Mirror : public eng::Node3D {
 public:
  static constexpr std::uint32_t MIRROR_LAYER = 1u << 15;  // the twin's only layer
  static constexpr std::uint32_t FP_LAYER = 1u << 16;      // the first-person body and held items
  static constexpr float width = 0.55f;
  static constexpr float height = 0.75f;
  static constexpr float NEAR_MIN = 0.05f;  // closer to the glass than this does not count
  static constexpr float NEAR_MAX = 5.0f;
  static constexpr float FAR = 40.0f;

  Mirror() : eng::Node3D("Ayna") {}

  eng::Ref<Main> w;
  eng::Ref<eng::SubViewport> _vp;
  eng::Ref<eng::Camera3D> _cam;
  eng::Ref<eng::MeshInstance3D> _glass;
  eng::Ref<ModelBody> _twin;
  std::string _twin_look;   // the look last given to the twin, as JSON text
  std::string _twin_emote;  // the emote last synchronised
  eng::Ref<eng::Skeleton3D> _twin_sk;
  eng::Ref<AimMod> _twin_mod;  // the hand modifier on the twin's skeleton
  bool active = false;

  void build();
  // Every visual node at any depth under `node` gets exactly the layers `mask`.
  static void set_layers(eng::Node* node, std::uint32_t mask);

  // Whether a camera at `eye` looking along `view` is in front of the glass (centre `c`, facing
  // `n`) near enough to be seen in it.
  static bool near_glass(bool playing, const eng::Vec3& n, const eng::Vec3& c, const eng::Vec3& eye,
                         const eng::Vec3& view);
  // The mirror camera for an eye in front of the glass: its placement and the off-axis frustum
  // (vertical size, offset, near plane) whose window at the near plane is exactly the glass.
  struct View {
    eng::Transform3D xform;
    float size = height;
    eng::Vec2 offset{0.0f};
    float near = 0.05f;
    float far = FAR;
  };
  static View view_for(const eng::Vec3& n, const eng::Vec3& c, const eng::Vec3& eye);

 protected:
  void _process(double delta) override;

 private:
  void _update_twin();
  void _apply_layers();
  bool _env_done = false;
  bool _relayer_wait = false;  // the look was just rebuilt: the rest of the update waits a frame
};
