// Standard-material switches and custom-shader text that must compile and show.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/shader.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

namespace {

// Vertical stripes: red on the left half of the texture, blue on the right.
std::shared_ptr<ImageTexture> halves() {
  Image img(8, 8, Color(0, 0, 1, 1));
  img.fill_rect({0, 0, 4, 8}, Color(1, 0, 0, 1));
  auto t = ImageTexture::create(std::move(img));
  return t;
}

// Counts every entry reported while it lives, whatever its kind. The hook captures this object's
// address, so it must stay in place and must not be copied; the destructor removes the hook before
// the counter goes away.
struct WarningCount {
  WarningCount() {
    hook = add_error_hook([this](const ErrorEntry&) { ++n; });
  }
  ~WarningCount() { remove_error_hook(hook); }
  int n = 0;
  int hook;
};

}  // namespace

TEST_F(RenderTest, TriplanarMaterialsProjectTheTextureInObjectAndWorldSpace) {
  for (bool world : {false, true}) {
    SCOPED_TRACE(world ? "world" : "object");
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto m = unshaded(Color(1, 1, 1));
    m->albedo_texture = halves();
    // Without blending between texels, the red and blue halves keep a hard border and the samples
    // read pure colours.
    m->texture_filter_linear = false;
    m->uv1_triplanar = true;
    m->uv1_world_triplanar = world;
    // One repeat per 2 m: the 2 m box front shows both halves once.
    m->uv1_scale = Vec3(0.5f);
    // Together with the scale this maps x = -1..1 to 0..1: the left sample at -0.5 lands on 0.25,
    // in red, and the right one at 0.5 on 0.75, in blue. The box sits unrotated at the origin, so
    // object and world space give the same picture.
    m->uv1_offset = Vec3(0.5f);
    WarningCount warnings;
    add_box({0, 0, 0}, {2, 2, 2}, m);
    Image img = render(64, 64);
    EXPECT_EQ(warnings.n, 0) << "the triplanar program failed to build";
    Vec2 left = scene()->find_child_of_type<Camera3D>()->unproject_position({-0.5f, 0, 1});
    Vec2 right = scene()->find_child_of_type<Camera3D>()->unproject_position({0.5f, 0, 1});
    EXPECT_GT(R(img, int(left.x), 32), 200);
    EXPECT_LT(B(img, int(left.x), 32), 60);
    EXPECT_GT(B(img, int(right.x), 32), 200);
    EXPECT_LT(R(img, int(right.x), 32), 60);
  }
}

TEST_F(RenderTest, CustomShaderHelpersMayUseFragmentNames) {
  add_camera({0, 0, 3}, {0, 0, 0});
  WarningCount warnings;
  // The helper reads a fragment name from outside fragment(). Multiplying it by zero keeps the
  // reference in the program while the colour stays plain green.
  auto sh = Shader::create(R"(
render_mode unshaded;
vec3 shade() { return vec3(0.0, 1.0, 0.0) + WORLD_POSITION * 0.0; }
void vertex() { VERTEX *= 1.0; }
void fragment() { ALBEDO = shade(); }
)");
  auto* mi = add_box({0, 0, 0}, {1, 1, 1}, ShaderMaterial::create(sh));
  (void)mi;
  Image img = render(64, 64);
  EXPECT_EQ(warnings.n, 0);
  EXPECT_GT(G(img, 32, 32), 240);
  EXPECT_LT(R(img, 32, 32), 20);
}
