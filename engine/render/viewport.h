#pragma once
// Viewports: the window's main one and off-screen SubViewport nodes. A viewport renders a world
// from its current camera into a target; a sub-viewport's target is a texture any material can
// sample (get_texture) and any viewport can be read back into an image.
#include <memory>
#include <optional>

#include "engine/core/node.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/render/render_role.h"

namespace eng {

class Camera3D;
class Environment;

class Viewport {
 public:
  enum class Msaa { DISABLED = 0, X2 = 2, X4 = 4, X8 = 8 };
  enum class UpdateMode { DISABLED, ONCE, WHEN_VISIBLE, WHEN_PARENT_VISIBLE, ALWAYS };

  Viewport();
  virtual ~Viewport();
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  // The window's viewport (its size follows the window).
  static Viewport& main();

  glm::ivec2 size{0, 0};
  bool transparent_bg = false;
  Msaa msaa_3d = Msaa::DISABLED;
  // 3D resolution relative to the target (0.25..2); the result is scaled to the target.
  float scaling_3d_scale = 1.0f;
  bool disable_3d = false;
  // Occluders are accepted and this flag kept, but nothing is culled by them: on these scenes the
  // renderer's frustum culling and visibility ranges already leave little behind walls.
  bool use_occlusion_culling = false;
  // When the renderer draws it: DISABLED keeps the last picture (the main one is still presented,
  // which is how a backgrounded game stops drawing); ONCE draws one frame, then turns DISABLED.
  // Sub-viewports start WHEN_VISIBLE, the main one ALWAYS.
  UpdateMode render_target_update_mode = UpdateMode::ALWAYS;
  // The renderer asks whether to draw it this frame, and reports each draw.
  bool wants_update() const { return render_target_update_mode != UpdateMode::DISABLED; }
  void _drawn();

  // The camera drawing this viewport: the one made current, else the first camera found in it.
  Camera3D* get_camera_3d() const;
  void set_current_camera(Camera3D* cam);
  Camera3D* current_camera_raw() const;
  // The node whose subtree is this viewport's world.
  virtual Node* world_root() const;
  virtual bool is_main() const { return true; }

  // The last drawn picture (GL context needed); nothing before the first frame.
  std::optional<Image> get_image();

  // The back end's target for this viewport (opaque here).
  mutable std::shared_ptr<void> gpu;
  std::uint64_t frames_drawn = 0;

 private:
  std::weak_ptr<void> cam_token_;
  Camera3D* cam_ = nullptr;
};

class SubViewport : public Node, public Viewport {
 public:
  unsigned render_role() const override {
    return render_role::SUBVIEWPORT | (own_world_3d ? render_role::OWN_WORLD : 0u);
  }
  enum class ClearMode { ALWAYS, NEVER, ONCE };

  SubViewport();
  explicit SubViewport(std::string name);
  ~SubViewport() override;

  // Its own world: nodes under it form a separate scene. Otherwise it shows the world it sits in
  // (mirrors and monitors), through its own camera.
  bool own_world_3d = false;
  ClearMode render_target_clear_mode = ClearMode::ALWAYS;

  void set_size(int w, int h) { size = {w, h}; }
  std::shared_ptr<ViewportTexture> get_texture();
  Node* world_root() const override;
  bool is_main() const override { return false; }

 private:
  std::shared_ptr<ViewportTexture> texture_;
};

// The nearest enclosing SubViewport of a node, or the main viewport.
Viewport& viewport_of(const Node* n);

}  // namespace eng
