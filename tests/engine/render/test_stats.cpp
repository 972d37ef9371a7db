// Per-frame statistics, the video memory the OS reports, and waiting for a drawn frame.
#include <gtest/gtest.h>

#include "engine/core/task.h"
#include "engine/os/os.h"
#include "engine/render/shader.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

TEST_F(RenderTest, FrameStatisticsCountDrawsPrimitivesAndVideoMemory) {
  add_camera({0, 0, 6}, {0, 0, 0});
  renderer_->settings.auto_instancing = false;
  add_box({-1.5f, 0, 0}, {1, 1, 1}, unshaded(Color(1, 0, 0)));
  add_box({1.5f, 0, 0}, {1, 1, 1}, unshaded(Color(0, 1, 0)));
  // Behind the camera: culled, neither drawn nor counted.
  add_box({0, 0, 20}, {1, 1, 1}, unshaded(Color(0, 0, 1)));
  render(64, 64);
  const FrameStats s = renderer_->stats();
  EXPECT_EQ(s.objects, 2);
  // Two boxes and the tone-mapping pass.
  EXPECT_EQ(s.draw_calls, 3);
  EXPECT_GE(s.primitives, 24);  // 12 triangles a box
  EXPECT_GT(s.video_memory, 64 * 64 * 4);
  // The OS answers with the renderer's figure.
  EXPECT_EQ(OS::singleton().get_video_memory_usage(), s.video_memory);

  // A bigger main target holds more memory.
  render(128, 128);
  EXPECT_GT(renderer_->stats().video_memory, s.video_memory);
  EXPECT_EQ(OS::singleton().get_video_memory_usage(), renderer_->stats().video_memory);
}

TEST_F(RenderTest, CodeWaitingForFrameDrawnReadsTheNewPicture) {
  add_camera({0, 0, 3}, {0, 0, 0});
  add_box({0, 0, 0}, {4, 4, 1}, unshaded(Color(1, 0, 0)));
  window_->set_size(32, 32);
  int seen_red = -1;
  auto reader = [&]() -> Task<void> {
    co_await wait(renderer_->frame_drawn);
    auto img = renderer_->read_viewport(Viewport::main());
    seen_red = img ? R(*img, 16, 16) : -1;
  };
  scene()->start(reader());
  EXPECT_EQ(seen_red, -1);  // nothing drawn yet
  renderer_->draw_and_present(tree_->get_root(), 1.0 / 60.0);
  EXPECT_GT(seen_red, 240);
}

TEST_F(RenderTest, ProgramsOfShadersThatAreGoneAreFreed) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto* box = add_box({0, 0, 0}, {1, 1, 1}, nullptr);
  // Earlier tests' shaders are gone too: let them be freed first.
  for (int i = 0; i < 130; ++i) render(16, 16);
  int base = renderer_->stats().programs;
  box->material_override = ShaderMaterial::create(Shader::create("void fragment() { ALBEDO = vec3(0.2, 0.9, 0.4); }"));
  render(16, 16);
  EXPECT_EQ(renderer_->stats().programs, base + 1);
  // A derived shader replaces it; the first one is dropped.
  box->material_override = ShaderMaterial::create(Shader::create("void fragment() { ALBEDO = vec3(0.9, 0.2, 0.4); }"));
  for (int i = 0; i < 130; ++i) render(16, 16);
  EXPECT_EQ(renderer_->stats().programs, base + 1);
}

}  // namespace volkaro::test
