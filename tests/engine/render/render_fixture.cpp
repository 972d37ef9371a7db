/*
 * Draws small scenes through a real GL renderer and hands the picture back as an image whose
 * pixels tests can check. The window and renderer are static and shared by the tests, while the
 * scene tree is new for each one. SetUp also puts the shared main viewport and renderer settings
 * back to known values, so one test's changes don't reach the next. The helpers add nodes to the
 * current tree, and a later render call draws them all.
 */
#include "tests/engine/render/render_fixture.h"

#include "tests/engine/gl_window.h"

namespace volkaro::test {

// Statics are destroyed in reverse order of definition, so the renderer goes before the window it
// was opened with. Keep the two in this order.
std::unique_ptr<eng::Window> RenderTest::window_;
std::unique_ptr<eng::Renderer> RenderTest::renderer_;

void RenderTest::SetUpTestSuite() { open_gl_window(window_, renderer_, "render test", 64, 64); }

void RenderTest::TearDownTestSuite() {}

void RenderTest::SetUp() {
  // The skip returns at once and leaves the tree null, which is why TearDown tests it. The test
  // body doesn't run either, so the helpers can use the renderer unchecked.
  if (!renderer_) GTEST_SKIP() << "no GL context (offscreen video driver unavailable)";
  tree_ = std::make_unique<eng::SceneTree>();
  scene_ = tree_->get_root()->make_child<eng::Node>("scene");
  eng::Viewport& main = eng::Viewport::main();
  // The viewport outlives each test's tree, so a camera left from the previous test must not stay
  // current.
  main.set_current_camera(nullptr);
  main.msaa_3d = eng::Viewport::Msaa::DISABLED;
  main.scaling_3d_scale = 1.0f;
  main.transparent_bg = false;
  main.disable_3d = false;
  main.render_target_update_mode = eng::Viewport::UpdateMode::ALWAYS;
  renderer_->render_loop_enabled = true;
  // The defaults go in first; assigned after the shadow sizes, they would overwrite them.
  renderer_->settings = eng::RenderSettings{};
  renderer_->settings.shadow_atlas_size = 1024;
  renderer_->settings.directional_shadow_size = 1024;
}

void RenderTest::TearDown() {
  if (tree_) tree_.reset();
}

// Sizes the window before drawing, so the frame has the size the caller asked for. If reading back
// fails, the test is marked failed and gets an empty image.
eng::Image RenderTest::render(int w, int h) {
  window_->set_size(w, h);
  renderer_->render_frame(tree_->get_root(), 1.0 / 60.0);
  auto img = renderer_->read_viewport(eng::Viewport::main());
  EXPECT_TRUE(img.has_value());
  return img ? *img : eng::Image();
}

// Without a parent the camera goes under the scene root. Each call makes its camera current,
// taking over from an earlier one in the same viewport.
eng::Camera3D* RenderTest::add_camera(eng::Vec3 pos, eng::Vec3 target, eng::Node* parent) {
  auto* cam = (parent ? parent : scene_)->make_child<eng::Camera3D>("cam");
  cam->look_at_from_position(pos, target);
  cam->make_current();
  return cam;
}

eng::SubViewport* RenderTest::add_sub_viewport(int w, int h, const char* cam_name) {
  auto* sv = scene_->make_child<eng::SubViewport>("sv");
  sv->own_world_3d = true;
  sv->set_size(w, h);
  auto* cam = sv->make_child<eng::Camera3D>(cam_name);
  cam->look_at_from_position({0, 0, 3}, {0, 0, 0});
  cam->make_current();
  return sv;
}

// Unshaded, so the quad shows the sub-viewport's picture without lighting changing its colours.
eng::MeshInstance3D* RenderTest::add_screen(eng::SubViewport* sv, eng::Vec2 size) {
  auto screen = eng::StandardMaterial3D::create();
  screen->unshaded = true;
  screen->albedo_texture = sv->get_texture();
  auto q = std::make_shared<eng::QuadMesh>();
  q->set_size(size);
  auto* mi = scene_->make_child<eng::MeshInstance3D>("screen");
  mi->set_mesh(q);
  mi->material_override = screen;
  return mi;
}

eng::MeshInstance3D* RenderTest::add_box(eng::Vec3 pos, eng::Vec3 size, std::shared_ptr<eng::Material> mat,
                                         eng::Node* parent) {
  auto box = std::make_shared<eng::BoxMesh>();
  box->set_size(size);
  auto* mi = (parent ? parent : scene_)->make_child<eng::MeshInstance3D>("box");
  mi->set_mesh(box);
  mi->material_override = std::move(mat);
  mi->set_position(pos);
  return mi;
}

std::shared_ptr<eng::StandardMaterial3D> RenderTest::unshaded(eng::Color c) {
  auto m = eng::StandardMaterial3D::create();
  m->unshaded = true;
  m->albedo_color = c;
  return m;
}

}  // namespace volkaro::test
