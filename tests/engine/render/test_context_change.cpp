// A renderer closed and another opened in the same process: meshes, textures and the main
// target drawn under the first context are drawn again under the second (their GL names died
// with the first context and are made anew, never reused).
#include <gtest/gtest.h>

#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "tests/engine/gl_window.h"
#include "tests/engine/render/render_fixture.h"

namespace volkaro::test {
namespace {

TEST_F(RenderTest, WhatTheFirstContextDrewIsDrawnAgainUnderTheNextOne) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto mat = unshaded(eng::Color(1, 1, 1));
  mat->albedo_texture = eng::ImageTexture::create(eng::Image(4, 4, eng::Color(1, 0, 0, 1)));
  add_box({0, 0, 0}, {1.5f, 1.5f, 0.2f}, mat);
  const eng::Image first = render();
  EXPECT_GT(R(first, 32, 32), 200);
  EXPECT_LT(G(first, 32, 32), 40);

  // The scene (and with it the mesh's upload and the texture's) outlives the first context.
  renderer_.reset();
  window_.reset();
  open_gl_window(window_, renderer_, "render test, second context", 64, 64);
  ASSERT_TRUE(renderer_);
  for (int i = 0; i < 2; ++i) {
    const eng::Image again = render();
    EXPECT_GT(R(again, 32, 32), 200) << "frame " << i;
    EXPECT_LT(G(again, 32, 32), 40) << "frame " << i;
  }
}

}  // namespace
}  // namespace volkaro::test
