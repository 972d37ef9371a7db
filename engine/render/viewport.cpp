/*
 * Finds the camera and the world root for a viewport, and asks the renderer for its picture or
 * texture name. Cameras and sub-viewports are held as raw pointers paired with a weak alive token,
 * which is checked before the pointer is handed out. viewport_of() settles which viewport a node
 * belongs to, and the camera search depends on it.
 */
#include "engine/render/viewport.h"

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"

namespace eng {

Viewport::Viewport() = default;
Viewport::~Viewport() = default;

Viewport& Viewport::main() {
  static Viewport vp;
  return vp;
}

void Viewport::set_current_camera(Camera3D* cam) {
  cam_ = cam;
  cam_token_ = cam ? cam->alive_token() : std::weak_ptr<void>();
}

// An expired token means the camera is gone; returning null then lets get_camera_3d() fall back to
// its search.
Camera3D* Viewport::current_camera_raw() const { return cam_ && !cam_token_.expired() ? cam_ : nullptr; }

namespace {
// Depth first, parent before children, so the earliest visible camera in tree order wins.
Camera3D* first_camera(Node* n, const Viewport* vp) {
  if (!n) return nullptr;
  if (auto* c = dynamic_cast<Camera3D*>(n))
    if (&viewport_of(c) == vp && c->is_visible_in_tree()) return c;
  for (Node* ch : n->get_children()) {
    // Cameras under another sub-viewport belong to that one.
    if (dynamic_cast<SubViewport*>(ch) && static_cast<const Viewport*>(dynamic_cast<SubViewport*>(ch)) != vp) continue;
    if (Camera3D* c = first_camera(ch, vp)) return c;
  }
  return nullptr;
}
}  // namespace

// A sub-viewport searches its own subtree even when it shows a shared world, so its camera has to
// sit below it. With no current tree the main viewport gets null.
Camera3D* Viewport::get_camera_3d() const {
  if (Camera3D* c = current_camera_raw()) return c;
  const Node* start = nullptr;
  if (auto* sv = dynamic_cast<const SubViewport*>(this))
    start = sv;
  else if (SceneTree* t = SceneTree::current())
    start = t->get_root();
  return first_camera(const_cast<Node*>(start), this);
}

Node* Viewport::world_root() const {
  SceneTree* t = SceneTree::current();
  return t ? t->get_root() : nullptr;
}

std::optional<Image> Viewport::get_image() {
  Renderer* r = Renderer::instance();
  if (!r) return std::nullopt;
  return r->read_viewport(*this);
}

SubViewport::SubViewport() : Node("SubViewport") {
  size = {512, 512};
  render_target_update_mode = UpdateMode::WHEN_VISIBLE;
}
SubViewport::SubViewport(std::string name) : Node(std::move(name)) {
  size = {512, 512};
  render_target_update_mode = UpdateMode::WHEN_VISIBLE;
}
SubViewport::~SubViewport() = default;

std::shared_ptr<ViewportTexture> SubViewport::get_texture() {
  if (!texture_) texture_ = std::make_shared<ViewportTexture>(this);
  return texture_;
}

// Recurses outwards through nested sub-viewports until one has its own world, else ends at the
// tree root.
Node* SubViewport::world_root() const {
  if (own_world_3d) return const_cast<SubViewport*>(this);
  // Shares the world of the viewport it sits in.
  for (Node* p = get_parent(); p; p = p->get_parent())
    if (auto* sv = dynamic_cast<SubViewport*>(p)) return sv->world_root();
  return Viewport::world_root();
}

void Viewport::_drawn() {
  ++frames_drawn;
  if (render_target_update_mode == UpdateMode::ONCE) render_target_update_mode = UpdateMode::DISABLED;
}

// The walk starts at the parent, so a SubViewport itself belongs to the viewport around it, and a
// null node to the main one.
Viewport& viewport_of(const Node* n) {
  for (const Node* p = n ? n->get_parent() : nullptr; p; p = p->get_parent())
    if (auto* sv = dynamic_cast<const SubViewport*>(p)) return const_cast<SubViewport&>(*sv);
  return Viewport::main();
}

ViewportTexture::ViewportTexture(SubViewport* vp) : token_(vp ? vp->alive_token() : std::weak_ptr<void>()), vp_(vp) {}

SubViewport* ViewportTexture::viewport() const { return token_.expired() ? nullptr : vp_; }
int ViewportTexture::get_width() const { return viewport() ? viewport()->size.x : 0; }
int ViewportTexture::get_height() const { return viewport() ? viewport()->size.y : 0; }

unsigned ViewportTexture::gl_texture() {
  SubViewport* vp = viewport();
  Renderer* r = Renderer::instance();
  if (!vp || !r) return 0;
  return r->viewport_texture_id(*vp);
}

}  // namespace eng
