/*
 * Turns a node tree into pictures once per frame: sub-viewports are collected and drawn first,
 * then the main viewport, then the overlays onto the main target, which present() copies to the
 * window. For a viewport with a camera the world is gathered, and the result feeds the GL back end
 * or, when none was started, just the counts. The same walk tells notifiers whether a camera saw
 * them, and the on-screen ones are remembered for the next frame. init() has to succeed before
 * anything reaches the GPU.
 */
#include "engine/render/renderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/gl/backend.h"
#include "engine/render/gl/program_cache.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/render_gather.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_role.h"
#include "engine/render/viewport.h"
#include "engine/render/visibility_notifier.h"

namespace eng {

namespace {
Renderer* g_renderer = nullptr;

// Sub-viewports in post-order: nested ones first, so a viewport texture is ready before the
// viewport that shows it is drawn.
void collect_subviewports(Node* n, std::vector<SubViewport*>& out) {
  // A hidden child is skipped together with its whole subtree. The recursion runs before the push,
  // which is what gives the post-order.
  const int count = n->get_child_count();
  for (int i = 0; i < count; ++i) {
    Node* c = n->get_child(i);
    const unsigned role = c->render_role();
    if (role & Node::HIDDEN_3D) continue;
    collect_subviewports(c, out);
    if (role & render_role::SUBVIEWPORT) out.push_back(static_cast<SubViewport*>(c));
  }
}
}  // namespace

Renderer::Renderer() { g_renderer = this; }

// If a newer renderer has registered itself since, its registration and its memory source are left
// alone.
Renderer::~Renderer() {
  if (g_renderer == this) {
    g_renderer = nullptr;
    OS::singleton().set_video_memory_source(nullptr);
  }
}

Renderer* Renderer::instance() { return g_renderer; }

bool Renderer::init(Window* window) {
  if (!window || !window->is_open()) return false;
  // The context has to be current before the back end makes its first GL call. The members are
  // assigned after init() succeeds, so a failed start leaves has_gpu() as it was.
  window->make_current();
  auto be = std::make_unique<Backend>();
  if (!be->init()) {
    ENG_WARN("render: the GL back end could not start");
    return false;
  }
  gl_ = std::move(be);
  window_ = window;
  // What the OS reports as video memory in use: the textures, buffers and targets this renderer
  // holds (the same figure the frame statistics carry).
  OS::singleton().set_video_memory_source([] {
    Renderer* r = Renderer::instance();
    return r && r->has_gpu() ? std::int64_t(gl::g_video_memory) : std::int64_t(0);
  });
  dev_print("render", "GL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

bool Renderer::has_gpu() const { return gl_ != nullptr; }

void Renderer::attach(MainLoop& loop) {
  // The hook holds this renderer and the loop by address, so both have to be alive whenever it
  // runs.
  loop.add_frame_hook(MainLoop::Phase::AFTER_FRAME, [this, &loop](double dt) {
    draw_and_present(loop.tree().get_root(), dt);
  });
}

int Renderer::add_overlay_pass(std::function<void(int, int)> fn) {
  // Ids count up from 1 and are not reused; passes run in the order they were added.
  int id = next_overlay_++;
  overlays_.push_back({id, std::move(fn)});
  return id;
}

void Renderer::remove_overlay_pass(int id) {
  std::erase_if(overlays_, [id](auto& p) { return p.first == id; });
}

void Renderer::render_frame(Node* root, double delta) {
  auto t0 = std::chrono::steady_clock::now();
  time_ += delta;
  stats_ = FrameStats{};
  if (window_) Viewport::main().size = {window_->drawable_width(), window_->drawable_height()};
  if (gl_) gl_->prune_programs();
  std::vector<SubViewport*> subs;
  if (root && root->get_tree() && root == root->get_tree()->get_root()) {
    // From the renderer's lists: the shown ones, nested ones first.
    std::vector<const RenderLists::Entry*> found;
    for (const RenderLists::Entry& e : RenderLists::of(*root->get_tree()).entries())
      if ((e.kinds & render_role::SUBVIEWPORT) && !e.hidden_in_tree) found.push_back(&e);
    // A nested viewport lies deeper than the one around it, so descending depth draws it first:
    // depth 5 comes before depth 2. Equal depths keep their list order.
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->depth > b->depth; });
    for (auto* e : found) subs.push_back(static_cast<SubViewport*>(e->node));
  } else if (root) {
    collect_subviewports(root, subs);
  }

  std::vector<VisibleOnScreenNotifier3D*> notifiers;
  std::vector<VisibleOnScreenNotifier3D*> seen;
  auto draw_one = [&](Viewport& vp) {
    Camera3D* cam = vp.get_camera_3d();
    RenderGather g;
    float aspect = vp.size.y > 0 ? float(vp.size.x) / float(vp.size.y) : 1.0f;
    Node* world = vp.world_root();
    if (!vp.is_main() || root) {
      // Without a camera, or with 3D disabled, the gather stays empty, yet the viewport is still
      // counted and rendered. It also means the notifier loop below runs only when `cam` is not
      // null.
      if (cam && !vp.disable_3d) gather_world(world, cam, aspect, g);
    }
    for (auto* n : g.notifiers) {
      notifiers.push_back(n);
      AABB box = n->get_global_aabb();
      // Being seen takes both a shared layer bit and a box that meets the frustum. A notifier
      // failing here still goes into `notifiers`, so it gets told that it is off screen.
      if ((cam->cull_mask & n->get_layer_mask()) && cam->is_aabb_in_frustum(box, aspect)) seen.push_back(n);
    }
    for (auto& l : g.lights) (void)l;
    stats_.lights_visible += int(g.lights.size());
    stats_.viewports++;
    if (gl_) {
      gl_->time = time_;
      gl_->draw_log = draw_log;
      // Probes due a capture take it now, before the view that reflects them is drawn.
      for (ReflectionProbe* p : g.probes)
        if (p->wants_capture()) gl_->capture_probe(*p, world, settings, stats_);
      gl_->render_viewport(vp, g, settings, stats_);
    } else {
      // With no back end to count draws, the items in view are counted here.
      for (auto& d : g.items)
        if (d.in_view) stats_.objects++;
    }
    vp._drawn();
  };
  for (SubViewport* sv : subs) {
    if (!sv->wants_update() || sv->size.x <= 0 || sv->size.y <= 0) continue;
    draw_one(*sv);
  }
  // The main viewport comes last so that the sub-viewport textures it may show are already up to
  // date.
  Viewport& main = Viewport::main();
  bool main_drawn = main.wants_update() && main.size.x > 0 && main.size.y > 0;
  if (main_drawn) draw_one(main);

  // Notifiers: on screen when any camera of this frame saw them. One that was on screen and is no
  // longer walked (hidden, or its viewport not drawn) has left the screen too.
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<std::weak_ptr<void>, VisibleOnScreenNotifier3D*>> on_screen;
  // A notifier walked by two viewports is listed twice. Since `seen` is complete by now, both
  // calls pass the same answer: seen by one of the two views, it gets true twice.
  for (auto* n : notifiers) {
    bool now = std::binary_search(seen.begin(), seen.end(), n);
    n->_update(now);
    if (now) on_screen.emplace_back(n->alive_token(), n);
  }
  std::sort(notifiers.begin(), notifiers.end());
  // The token is tested before the pointer is used, because the node may have been freed since the
  // last frame. Notifiers walked this frame were updated above and are skipped.
  for (auto& [token, n] : on_screen_notifiers_)
    if (!token.expired() && !std::binary_search(notifiers.begin(), notifiers.end(), n)) n->_update(false);
  on_screen_notifiers_ = std::move(on_screen);

  // A main viewport that is not updated keeps its last picture, overlays included.
  if (gl_ && main_drawn && main.gpu) {
    auto& t = *static_cast<Backend::Target*>(Viewport::main().gpu.get());
    glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
    glViewport(0, 0, t.w, t.h);
    // Iterates over a copy, so a pass may add or remove passes while it runs; such changes take
    // effect on the next frame.
    for (auto& [id, fn] : std::vector(overlays_)) {
      fn(t.w, t.h);
      // A pass may leave another framebuffer bound, so the target is bound again for the next one.
      glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
    }
  }
  if (gl_) {
    stats_.video_memory = gl::g_video_memory;
    stats_.programs = int(gl_->programs.size());
    const gl::ProgramCounts pc = gl::program_counts();
    stats_.programs_compiled = pc.compiled;
    stats_.programs_loaded = pc.loaded;
  }
  stats_.cpu_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Renderer::present() {
  if (!gl_ || !window_) return;
  gl_->blit_to_screen(Viewport::main(), window_->drawable_width(), window_->drawable_height());
  window_->swap();
}

void Renderer::draw_and_present(Node* root, double delta) {
  // Since render_frame() is skipped too, time() stands still while the loop is off.
  if (!render_loop_enabled) return;
  render_frame(root, delta);
  present();
  frame_drawn.emit();
}

std::optional<Image> Renderer::read_viewport(Viewport& vp) {
  if (!gl_ || !vp.gpu) return std::nullopt;
  auto& t = *static_cast<Backend::Target*>(vp.gpu.get());
  // A target that exists but has not been drawn holds no picture to return.
  if (!t.drawn) return std::nullopt;
  // Four bytes per pixel, so 640 x 480 takes 1,228,800. Casting the width first keeps the product
  // out of int range limits.
  std::vector<std::uint8_t> px(std::size_t(t.w) * t.h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.out_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  Image img = Image::from_rgba8(t.w, t.h, std::move(px));
  if (!t.top_down) img.flip_y();  // GL rows start at the bottom
  return img;
}

bool Renderer::save_screenshot(const std::string& path) {
  auto img = read_viewport(Viewport::main());
  if (!img) {
    ENG_WARN("render: no frame to save to {}", path);
    return false;
  }
  return img->save_png(path);
}

// Returns 0, the GL name for no texture, until the viewport has a target.
unsigned Renderer::viewport_texture_id(SubViewport& vp) {
  if (!gl_ || !vp.gpu) return 0;
  return static_cast<Backend::Target*>(vp.gpu.get())->out_color;
}

}  // namespace eng
