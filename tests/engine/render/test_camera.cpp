// Camera maths (screen <-> world, behind tests, off-axis frustums), distance hiding and the
// on-screen notifier.
#include <gtest/gtest.h>

#include "engine/render/visibility_notifier.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

namespace {

struct CameraScene {
  SceneTree tree;
  Camera3D* cam;
  CameraScene() {
    Viewport::main().size = {200, 100};
    cam = tree.get_root()->make_child<Camera3D>("cam");
    cam->look_at_from_position({0, 1, 5}, {0, 1, 0});
    cam->make_current();
  }
};

}  // namespace

TEST(Camera3D, ScreenAndWorldPositionsRoundTrip) {
  CameraScene s;
  Camera3D& c = *s.cam;
  Vec3 ahead{0.7f, 1.4f, -2.0f};
  Vec2 px = c.unproject_position(ahead);
  Vec3 back = c.project_position(px, 7.0f);  // the point is 7 m along the view axis
  EXPECT_NEAR(glm::distance(back, ahead), 0, 1e-3f);
  EXPECT_NEAR(c.unproject_position({0, 1, 0}).x, 100, 1e-3f);
  EXPECT_NEAR(c.unproject_position({0, 1, 0}).y, 50, 1e-3f);
  // A point above the view centre is higher on the screen (smaller y).
  EXPECT_LT(c.unproject_position({0, 2, 0}).y, 50);
  Vec3 dir = c.project_ray_normal(px);
  EXPECT_NEAR(glm::dot(dir, glm::normalize(ahead - c.project_ray_origin(px))), 1, 1e-4f);
  EXPECT_FALSE(c.is_position_behind(ahead));
  EXPECT_TRUE(c.is_position_behind({0, 1, 6}));
  EXPECT_TRUE(c.is_position_in_frustum(ahead));
  EXPECT_FALSE(c.is_position_in_frustum({40, 1, 0}));
}

TEST(Camera3D, KeptAxisAndOffsetsShapeTheView) {
  CameraScene s;
  Camera3D& c = *s.cam;
  // Keep height: the 2:1 screen shows a 75-degree vertical field; keep width turns that into
  // the horizontal one, which shows less height.
  float y_height = c.unproject_position({0, 2, 0}).y;
  c.keep_aspect = Camera3D::KeepAspect::KEEP_WIDTH;
  EXPECT_LT(c.unproject_position({0, 2, 0}).y, y_height);
  c.keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  // The horizontal offset slides the camera sideways: the old centre moves left on screen.
  c.h_offset = 0.5f;
  EXPECT_LT(c.unproject_position({0, 1, 0}).x, 100);
  c.h_offset = 0;
  // An off-axis frustum (a mirror's window): what sits at the window's centre is at the screen's.
  c.set_frustum(0.2f, {0.1f, 0.05f}, 0.5f, 100.0f);
  Vec3 window_centre = Vec3(0, 1, 5) + Vec3(0.1f, 0.05f, -0.5f) * 8.0f;
  Vec2 px = c.unproject_position(window_centre);
  EXPECT_NEAR(px.x, 100, 0.01f);
  EXPECT_NEAR(px.y, 50, 0.01f);
}

TEST(VisibilityRange, MarginsKeepAnInstanceAtTheBorderFromFlickering) {
  GeometryInstance3D g;
  g.visibility_range_begin = 2;
  g.visibility_range_begin_margin = 0.5f;
  g.visibility_range_end = 10;
  g.visibility_range_end_margin = 1;
  struct Step {
    float distance;
    bool shown;
  };
  // Hidden past the end plus margin, shown again only inside the end; the same near the begin.
  for (Step st : {Step{5, true}, Step{10.5f, true}, Step{11.2f, false}, Step{10.5f, false}, Step{9.9f, true},
                  Step{1.8f, false}, Step{2.3f, false}, Step{2.6f, true}, Step{2.2f, true}}) {
    SCOPED_TRACE(st.distance);
    EXPECT_EQ(g.visibility_range_allows(st.distance), st.shown);
  }
}

TEST_F(RenderTest, NotifierReportsEnteringAndLeavingTheScreen) {
  auto* cam = add_camera({0, 0, 5}, {0, 0, 0});
  auto* n = scene()->make_child<VisibleOnScreenNotifier3D>("n");
  n->aabb = AABB(Vec3(-0.5f), Vec3(1));
  int entered = 0, exited = 0;
  n->screen_entered.connect([&] { ++entered; });
  n->screen_exited.connect([&] { ++exited; });
  render(32, 32);
  EXPECT_TRUE(n->is_on_screen());
  render(32, 32);
  EXPECT_EQ(entered, 1) << "reported once, not every frame";
  n->set_position({0, 0, 10});  // behind the camera
  render(32, 32);
  EXPECT_FALSE(n->is_on_screen());
  EXPECT_EQ(exited, 1);
  n->set_position({0, 0, 0});
  render(32, 32);
  EXPECT_EQ(entered, 2);
  // Hidden: it is no longer drawn anywhere, so it has left the screen.
  n->hide();
  render(32, 32);
  EXPECT_FALSE(n->is_on_screen());
  EXPECT_EQ(exited, 2);
  // A camera that leaves its layer out does not see it.
  n->show();
  cam->set_cull_mask_value(1, false);
  render(32, 32);
  EXPECT_FALSE(n->is_on_screen());
  EXPECT_EQ(entered, 2);
}

}  // namespace volkaro::test
