// Off-screen viewports: orientation of their textures and read-backs, update modes.
#include <gtest/gtest.h>

#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

namespace {

// Red above blue, both unshaded, filling the view of a camera at z = 3.
void two_boxes(RenderTest* t, Node* parent, std::shared_ptr<Material> top, std::shared_ptr<Material> bottom) {
  // Each box is 4 wide and 2 high and centred at y = 1 or y = -1, so the pair spans y from -2 to 2
  // and meets at y = 0, the middle row of the picture.
  auto mk = [&](Vec3 pos, std::shared_ptr<Material> m) {
    auto b = std::make_shared<BoxMesh>();
    b->set_size({4, 2, 0.1f});
    auto* mi = parent->make_child<MeshInstance3D>("b");
    mi->set_mesh(b);
    mi->material_override = std::move(m);
    mi->set_position(pos);
  };
  mk({0, 1, 0}, std::move(top));
  mk({0, -1, 0}, std::move(bottom));
}

}  // namespace

// Checks the same sub-view by two routes, shown on a screen in the main picture and read back
// directly, so a flip in just one of them is caught.
TEST_F(RenderTest, ViewportPicturesAndTexturesAreUpright) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto* sv = add_sub_viewport(32, 32);
  two_boxes(this, sv, unshaded(Color(1, 0, 0)), unshaded(Color(0, 0, 1)));
  add_screen(sv, {3, 3});
  Image img = render(64, 64);
  // The main picture: the screen's top shows the sub-view's top (red).
  EXPECT_GT(R(img, 32, 20), 200);
  // Image rows count downwards: 20 and 44 lie 12 rows above and below the middle of a 64-row
  // picture.
  EXPECT_LT(B(img, 32, 20), 60);
  EXPECT_GT(B(img, 32, 44), 200);
  EXPECT_LT(R(img, 32, 44), 60);
  // The sub-viewport's read-back: red on top.
  auto sub = renderer_->read_viewport(*sv);
  // The read-back is an optional; stopping here keeps the lines below from reading an empty one.
  ASSERT_TRUE(sub.has_value());
  EXPECT_GT(R(*sub, 16, 4), 200);
  EXPECT_GT(B(*sub, 16, 28), 200);
}

// Puts the boxes straight into the main scene, so no sub-viewport or screen can add or cancel a
// flip.
TEST_F(RenderTest, MainPictureIsUpright) {
  add_camera({0, 0, 3}, {0, 0, 0});
  two_boxes(this, scene(), unshaded(Color(1, 0, 0)), unshaded(Color(0, 0, 1)));
  Image img = render(48, 48);
  EXPECT_GT(R(img, 24, 4), 200);
  EXPECT_GT(B(img, 24, 44), 200);
}

TEST_F(RenderTest, UpdateModeOnceDrawsOneFrameThenKeepsIt) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto* sv = add_sub_viewport(16, 16, "c");
  sv->render_target_update_mode = SubViewport::UpdateMode::ONCE;
  auto green = unshaded(Color(0, 1, 0));
  auto* box = sv->make_child<MeshInstance3D>("b");
  auto mesh = std::make_shared<BoxMesh>();
  mesh->set_size({5, 5, 0.1f});
  box->set_mesh(mesh);
  box->material_override = green;
  render(32, 32);
  EXPECT_EQ(sv->frames_drawn, 1u);
  // Later changes do not reach the kept picture.
  green->albedo_color = Color(1, 0, 0);
  // The box holds this same material object, so any redraw would now turn the picture red. Green
  // pixels below prove that none took place, independently of the frame counter.
  render(32, 32);
  render(32, 32);
  EXPECT_EQ(sv->frames_drawn, 1u);
  auto img = renderer_->read_viewport(*sv);
  ASSERT_TRUE(img.has_value());
  EXPECT_GT(G(*img, 8, 8), 200);
  EXPECT_LT(R(*img, 8, 8), 60);
  // Asking again draws once more.
  sv->render_target_update_mode = SubViewport::UpdateMode::ONCE;
  // The red set earlier arrives only now, with the newly requested frame.
  render(32, 32);
  img = renderer_->read_viewport(*sv);
  EXPECT_GT(R(*img, 8, 8), 200);
}

// Follows one change of colour through DISABLED and then ONCE: the box turns green while updates
// are off, so red must stay until a frame is asked for.
TEST_F(RenderTest, MainViewportThatIsNotUpdatedKeepsItsLastPicture) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto* box = add_box({0, 0, 0}, {4, 4, 1}, unshaded(Color(1, 0, 0)));
  EXPECT_GT(R(render(32, 32), 16, 16), 240);
  box->material_override = unshaded(Color(0, 1, 0));
  Viewport& main = Viewport::main();
  main.render_target_update_mode = Viewport::UpdateMode::DISABLED;
  Image kept = render(32, 32);
  EXPECT_GT(R(kept, 16, 16), 240) << "not updated: still the red frame";
  main.render_target_update_mode = Viewport::UpdateMode::ONCE;
  EXPECT_GT(G(render(32, 32), 16, 16), 240);
  // ONCE is used up by the frame it draws and falls back to DISABLED, so another update has to be
  // requested again.
  EXPECT_EQ(main.render_target_update_mode, Viewport::UpdateMode::DISABLED);
}

TEST_F(RenderTest, RenderLoopOffDrawsNothingAndSignalsNoFrame) {
  add_camera({0, 0, 3}, {0, 0, 0});
  add_box({0, 0, 0}, {4, 4, 1}, unshaded(Color(1, 0, 0)));
  window_->set_size(32, 32);
  int frames = 0;
  auto id = renderer_->frame_drawn.connect([&] { ++frames; });
  renderer_->render_loop_enabled = false;
  renderer_->draw_and_present(tree_->get_root());
  EXPECT_EQ(frames, 0);
  renderer_->render_loop_enabled = true;
  // The same call as before with only the flag changed, so the signal depends on the flag alone.
  renderer_->draw_and_present(tree_->get_root());
  EXPECT_EQ(frames, 1);
  // The handler refers to a local counter, so it is disconnected before that counter goes out of
  // scope.
  renderer_->frame_drawn.disconnect(id);
}

TEST_F(RenderTest, MainRenderScaleAndMultisamplingKeepThePictureInPlace) {
  auto* cam = add_camera({0, 0, 3}, {0, 0, 0});
  add_box({0, 0, 0}, {1, 1, 0.1f}, unshaded(Color(1, 0, 0)));
  Vec2 edge = Vec2(0);
  struct Case {
    float scale;
    Viewport::Msaa msaa;
  };
  for (Case c : {Case{1.0f, Viewport::Msaa::DISABLED}, Case{0.5f, Viewport::Msaa::DISABLED},
                 Case{0.75f, Viewport::Msaa::X2}, Case{1.0f, Viewport::Msaa::X4}}) {
    SCOPED_TRACE(c.scale);
    Viewport::main().scaling_3d_scale = c.scale;
    Viewport::main().msaa_3d = c.msaa;
    Image img = render(64, 64);
    // A scale of 0.5 lowers the resolution of the 3D drawing, not the size of the finished
    // picture.
    ASSERT_EQ(img.width(), 64);
    ASSERT_EQ(img.height(), 64);
    // The box is 1 wide and 0.1 deep, so its front right edge lies at x = 0.5, z = 0.05.
    // Projecting that point gives the expected pixel column without a hard-coded number.
    edge = cam->unproject_position({0.5f, 0, 0.05f});
    // Inside and outside the box's right edge, a few pixels away from it.
    EXPECT_GT(R(img, int(edge.x) - 3, 32), 230);
    EXPECT_LT(R(img, int(edge.x) + 3, 32), 120);
  }
}
