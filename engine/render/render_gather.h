#pragma once
// What one viewport draws this frame, gathered from the scene tree on the CPU: draw items,
// lights, decals, the environment, the camera. The GL back end consumes it; tests inspect it.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/aabb.h"
#include "engine/render/camera3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/skin_pose.h"
#include "engine/render/visual_instance.h"

namespace eng {

class Camera3D;
class Light3D;
class Decal;
class Environment;
class VisibleOnScreenNotifier3D;
class ReflectionProbe;

// Lights one draw can name (the renderer's shaders take as many).
constexpr int kDrawLightSlots = 32;

struct DrawItem {
  const Surface* surface = nullptr;
  std::shared_ptr<Mesh> mesh_keepalive;  // keeps `surface` alive for the frame
  std::shared_ptr<Material> material;    // null: the default material
  glm::mat4 model{1.0f};
  AABB world_aabb;
  std::uint32_t layers = 1;
  float transparency = 0.0f;
  bool cast_shadow = true;
  bool shadows_only = false;
  bool double_sided_shadow = false;
  GeometryInstance3D* instance = nullptr;
  const InstanceBuffer* instances = nullptr;  // instanced draw when set
  bool particles = false;
  int lod = -1;  // index into surface->lods, -1 full detail
  std::shared_ptr<const SkinPose> skin;  // skinned in the vertex stage when set
  // Filled by light selection: indices into RenderGather::lights of every light that reaches the
  // item's bounds (the nearest, past the limit), nearest first.
  int light_count = 0;
  int lights[kDrawLightSlots] = {};
  float view_depth = 0;
  // False for items kept only because they may cast a shadow into the view.
  bool in_view = true;
  // Inside a room whose openings do not show it to the camera, though the camera's view holds it
  // (see PortalRoom): not drawn, but its lights count where shadow maps are shared out.
  bool behind_walls = false;
  // Index into RenderGather::probes of the reflection probe whose box holds the item, or -1.
  int probe = -1;
};

// The shader reads the type as this number (the fourth component of the light's first vec4).
enum class LightType : int { Directional = 0, Omni = 1, Spot = 2 };

struct LightItem {
  Light3D* light = nullptr;
  LightType type = LightType::Directional;
  Vec3 position{0}, direction{0, 0, -1};
  Color color;  // linear, times energy
  float range = 0, attenuation = 1, spot_angle = 45, spot_attenuation = 1, specular = 0.5f;
  std::uint32_t cull_mask = kAllLayers;
  bool shadow = false;
  int shadow_slot = -1;  // filled by the back end
  glm::mat4 model{1.0f};
};

// The room the walk is in, while the camera stands outside it: draws wholly inside `inner`
// must be seen through one of the openings' view volumes (planes point out of them).
struct RoomCull {
  bool active = false;
  AABB inner;
  std::vector<std::vector<Plane>> openings;
  bool hides(const AABB& box) const;
};

class RenderGather {
 public:
  Camera3D* camera = nullptr;
  std::vector<DrawItem> items;
  std::vector<LightItem> lights;
  std::vector<Decal*> decals;
  std::vector<ReflectionProbe*> probes;
  std::vector<VisibleOnScreenNotifier3D*> notifiers;
  Environment* environment = nullptr;
  std::uint32_t cull_mask = kAllLayers;
  Vec3 camera_position{0};

  // Used by nodes in _gather.
  void add_mesh(GeometryInstance3D* inst, const std::shared_ptr<Mesh>& mesh, const glm::mat4& model,
                const std::vector<std::shared_ptr<Material>>& materials, const InstanceBuffer* instances = nullptr,
                bool particles = false);
  void add_surface(DrawItem item) {
    if (room.active) item.behind_walls = room.hides(item.world_aabb);
    items.push_back(std::move(item));
  }
  // Filled by the walk as it enters and leaves rooms.
  RoomCull room;
};

class PortalRoom;
// The cull of `room` for a camera at `eye` (inactive when the eye is inside the room, or when an
// opening cannot be made into a volume).
RoomCull room_cull(const PortalRoom& room, const Vec3& eye);

// Walks the world of `world_root` (stopping at sub-viewports with their own world) and fills
// `out` for `camera`: frustum and layer culling, visibility ranges, per-draw light choice of the
// lights that reach each item (the nearest `max_lights` if more do; the fragment stage then takes
// the nearest of those for each point).
void gather_world(Node* world_root, Camera3D* camera, float aspect, RenderGather& out,
                  int max_lights = kDrawLightSlots);

// Light choice alone (tests call it with hand-made lists).
void assign_lights(RenderGather& g, int max_lights);
// Each item's reflection probe: the smallest probe box holding its centre.
void assign_probes(RenderGather& g);

}  // namespace eng
