#pragma once
// The renderer: draws the scene tree's worlds into their viewports once per frame (from the main
// loop's after-frame hook), runs the overlay passes (the 2D canvas) on the main target, then
// presents. It can run with no GPU at all (a window-less program still gathers and culls, so
// notifiers and statistics work); drawing needs init() with a window whose context is current.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/signal.h"
#include "engine/render/image.h"

namespace eng {

class Material;
class Window;
class MainLoop;
class Node;
class Viewport;
class SubViewport;
class VisibleOnScreenNotifier3D;

struct FrameStats {
  int draw_calls = 0;
  long long primitives = 0;   // triangles (or lines/points) submitted
  int objects = 0;            // draw items in view
  int lights_visible = 0;
  int shadow_casters = 0;     // lights that drew a shadow map
  int viewports = 0;
  long long video_memory = 0; // bytes of textures, buffers and targets (estimate)
  int programs = 0;           // shader programs built and kept
  int programs_compiled = 0;  // programs linked from source since the process started
  int programs_loaded = 0;    // programs taken from the on-disk cache since the process started
  double cpu_ms = 0;          // time spent in render_frame on the CPU
};

// One mesh draw call of a frame, for listings of where a frame's draws go: its pass ("shadow",
// "opaque", "transparent"), the node drawn (of the first copy when instanced) and its copies.
struct DrawRecord {
  const char* pass = "";
  const Node* node = nullptr;
  int copies = 1;
};

struct RenderSettings {
  // Lights that light one point at most: the nearest of those whose range reaches it.
  int max_lights_per_object = 8;
  int shadow_atlas_size = 2048;      // positional shadows (omni and spot)
  int directional_shadow_size = 2048;
  bool shadows = true;
  // Folds plain draws of one surface and material into instanced draws (fewer draw calls; the
  // picture is the same either way).
  bool auto_instancing = true;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The live renderer (the most recently constructed), or nullptr.
  static Renderer* instance();

  // Starts the GL back end on `window` (its context made current). False when GL is unusable.
  bool init(Window* window);
  bool has_gpu() const;
  // Adds the after-frame hook: render, overlays, present.
  void attach(MainLoop& loop);

  // Draws every viewport of the tree under `root` (the main one last) and the overlays; does not
  // present.
  void render_frame(Node* root, double delta = 0.0);
  void present();
  // render_frame + present + frame_drawn; nothing while the render loop is off.
  void draw_and_present(Node* root, double delta = 0.0);
  // Off: the after-frame hook draws and presents nothing (the game in the background); no
  // frame_drawn is emitted until it is on again.
  bool render_loop_enabled = true;

  // Runs after the 3D scene of the main viewport, before present and readback, with the drawable
  // size; the GL context is current and the default framebuffer bound. Returns an id for removal.
  int add_overlay_pass(std::function<void(int w, int h)> fn);
  void remove_overlay_pass(int id);

  // The picture last drawn into a viewport (the main one includes the overlays).
  std::optional<Image> read_viewport(Viewport& vp);
  // Saves the main viewport as PNG; false on failure.
  bool save_screenshot(const std::string& path);
  unsigned viewport_texture_id(SubViewport& vp);

  // Materials with equal signatures are drawn by the same shader program (without skinning), so
  // drawing one of them prepares the program of all. Distinct for every material without a GPU.
  std::uint64_t program_signature(const Material* m) const;

  RenderSettings settings;
  // When set, every mesh draw call of the frames drawn is appended to it (the passes' full-screen
  // and decal draws are not; they are the rest of FrameStats::draw_calls).
  std::vector<DrawRecord>* draw_log = nullptr;
  const FrameStats& stats() const { return stats_; }
  double time() const { return time_; }

  // After a frame was drawn (and presented when attached). Awaitable: co_await eng::wait(r.frame_drawn).
  Signal<> frame_drawn;

  struct Backend;

 private:
  std::unique_ptr<Backend> gl_;
  Window* window_ = nullptr;
  FrameStats stats_;
  double time_ = 0;
  int next_overlay_ = 1;
  std::vector<std::pair<int, std::function<void(int, int)>>> overlays_;
  // Notifiers on screen after the last frame, held weakly.
  std::vector<std::pair<std::weak_ptr<void>, VisibleOnScreenNotifier3D*>> on_screen_notifiers_;
};

}  // namespace eng
