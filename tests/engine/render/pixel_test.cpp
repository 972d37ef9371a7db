// Headless pixel tests: each checks a picture where a fault would show.
#include <gtest/gtest.h>

#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

TEST_F(RenderTest, RedUnshadedQuadIsRed) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto quad = std::make_shared<QuadMesh>();
  quad->set_size({2, 2});
  auto* mi = scene()->make_child<MeshInstance3D>("quad");
  mi->set_mesh(quad);
  mi->material_override = unshaded(Color(1, 0, 0));
  Image img = render(64, 48);
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 48);
  EXPECT_GT(R(img, 32, 24), 240);
  EXPECT_LT(G(img, 32, 24), 10);
  EXPECT_LT(B(img, 32, 24), 10);
  // The corners show the grey background.
  EXPECT_NEAR(R(img, 0, 0), G(img, 0, 0), 2);
}
