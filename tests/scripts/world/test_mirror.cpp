// The cell mirror: when it renders, and the off-axis view whose window is exactly the glass.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/mirror.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

// The offsets lie along the normal, so 1.2 is in front of the glass and -0.3 behind it. The last
// three false cases but one keep the eye at 1.2 and turn the view, and a view along the wall, at a
// right angle to the normal, does not count as looking.
TEST(MirrorNear, OnlyInFrontWithinReachAndLookingAtIt) {
  const Vec3 n(1, 0, 0), c(-1.985f, 1.78f, 1.05f);
  const Vec3 toward = -n, away = n;
  struct Case {
    const char* name;
    bool playing;
    Vec3 eye, view;
    bool near;
  };
  const Case cases[] = {
      {"in front, looking at it", true, c + Vec3(1.2f, 0.1f, 0.2f), toward, true},
      {"behind the glass", true, c + Vec3(-0.3f, 0, 0), toward, false},
      {"within 5 cm of the glass", true, c + Vec3(0.04f, 0, 0), toward, false},
      {"farther than 5 m", true, c + Vec3(5.2f, 0, 0), toward, false},
      {"looking away", true, c + Vec3(1.2f, 0, 0), away, false},
      {"looking along the wall", true, c + Vec3(1.2f, 0, 0), Vec3(0, 0, 1), false},
      {"in the menu", false, c + Vec3(1.2f, 0, 0), toward, false},
  };
  for (const Case& k : cases) EXPECT_EQ(Mirror::near_glass(k.playing, n, c, k.eye, glm::normalize(k.view)), k.near) << k.name;
}

// The camera set up as the mirror sets it sees the glass's four corners at its picture's corners,
// with the near plane on the glass.
TEST(MirrorView, TheFrustumWindowIsTheGlass) {
  eng::SceneTree tree;
  auto* cam = tree.get_root()->make_child<eng::Camera3D>();
  // The sizes are rounded to whole numbers at 700 per metre before dividing, so the ratio can
  // differ slightly from width / height. The tolerance on the corners absorbs that.
  const float aspect = std::round(Mirror::width * 700) / std::round(Mirror::height * 700);
  struct Case {
    Vec3 n, c, eye;
  };
  const Case cases[] = {
      {Vec3(1, 0, 0), Vec3(-1.985f, 1.78f, 1.05f), Vec3(-0.8f, 1.6f, 1.6f)},
      {Vec3(1, 0, 0), Vec3(-1.985f, 1.78f, -20.0f), Vec3(0.5f, 1.1f, -22.0f)},
      {glm::normalize(Vec3(1, 0, 1)), Vec3(0, 1.5f, 0), Vec3(1.0f, 1.7f, 0.4f)},
  };
  for (const Case& k : cases) {
    const Mirror::View v = Mirror::view_for(k.n, k.c, k.eye);
    cam->set_global_transform(v.xform);
    cam->set_frustum(v.size, v.offset, v.near, v.far);
    // The near distance equals the eye's distance from the glass plane, in the first case -0.8 +
    // 1.985 = 1.185. Anything between the camera and the glass is thus cut away.
    EXPECT_NEAR(v.near, glm::dot(k.eye - k.c, k.n), 1e-5f);
    const glm::mat4 vp = cam->get_projection_matrix(aspect) * cam->get_view_matrix();
    // For n = +x this gives right = +z, which is the right-hand side of a camera looking along +n.
    // The view therefore looks out of the glass into the room, with the camera behind the glass.
    const Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), -k.n)), up(0, 1, 0);
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vec3 corner = k.c + right * (sx * Mirror::width / 2) + up * (sy * Mirror::height / 2);
        // Dividing by w gives the position in the picture, from -1 to 1 on each axis. Since the
        // window is off-centre for an eye that is off-centre, a plain symmetric view would miss
        // these corners.
        const glm::vec4 clip = vp * glm::vec4(corner, 1.0f);
        EXPECT_NEAR(clip.x / clip.w, sx, 1e-3f);
        EXPECT_NEAR(clip.y / clip.w, sy, 1e-3f);
        EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-3f);  // on the near plane
      }
  }
}

// The second mesh hangs below two plain nodes that draw nothing, so the walk must pass through
// them. The comparison is with the whole mask, so earlier layers are replaced and not added to.
TEST(MirrorLayers, SetLayersReachesEveryVisualNodeAtAnyDepth) {
  eng::SceneTree tree;
  auto* root = tree.get_root()->make_child<eng::Node3D>();
  auto* a = root->make_child<eng::MeshInstance3D>();
  auto* b = root->make_child<eng::Node3D>()->make_child<eng::Node3D>()->make_child<eng::MeshInstance3D>();
  Mirror::set_layers(root, Mirror::MIRROR_LAYER);
  EXPECT_EQ(a->get_layer_mask(), 1u << 15);
  EXPECT_EQ(b->get_layer_mask(), 1u << 15);
}

}  // namespace
}  // namespace volkaro::test
