// Reflection probes: what a shiny surface inside the box reflects.
#include <gtest/gtest.h>

#include "engine/render/reflection_probe.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

namespace {

struct Room {
  MeshInstance3D* mirror;
  Camera3D* cam;
};

// A closed room: the wall behind the camera is red, the one to its left green, the others grey;
// a smooth metal panel in front of the camera faces it.
Room build_room(RenderTest* t, Node* scene) {
  auto wall = [&](Vec3 pos, Vec3 size, Color c) {
    auto m = StandardMaterial3D::create();
    m->unshaded = true;
    m->albedo_color = c;
    auto b = std::make_shared<BoxMesh>();
    b->set_size(size);
    auto* mi = scene->make_child<MeshInstance3D>("wall");
    mi->set_mesh(b);
    mi->material_override = m;
    mi->set_position(pos);
  };
  wall({0, 0, 5}, {10, 10, 0.2f}, Color(1, 0, 0));      // behind the camera (+z)
  wall({0, 0, -5}, {10, 10, 0.2f}, Color(0.2f, 0.2f, 0.2f));
  wall({-5, 0, 0}, {0.2f, 10, 10}, Color(0, 1, 0));     // camera's left (-x)
  wall({5, 0, 0}, {0.2f, 10, 10}, Color(0.2f, 0.2f, 0.2f));
  wall({0, 5, 0}, {10, 0.2f, 10}, Color(0.2f, 0.2f, 0.2f));
  wall({0, -5, 0}, {10, 0.2f, 10}, Color(0.2f, 0.2f, 0.2f));
  auto metal = StandardMaterial3D::create();
  metal->albedo_color = Color(1, 1, 1);
  metal->metallic = 1.0f;
  metal->roughness = 0.0f;
  auto q = std::make_shared<QuadMesh>();
  q->set_size({2, 2});
  auto* mirror = scene->make_child<MeshInstance3D>("mirror");
  mirror->set_mesh(q);
  mirror->material_override = metal;
  mirror->set_position({0, 0, -1});
  Camera3D* cam = scene->make_child<Camera3D>("cam");
  cam->look_at_from_position({0, 0, 2}, {0, 0, -1});
  cam->fov = 40;
  cam->make_current();
  return {mirror, cam};
}

}  // namespace

TEST_F(RenderTest, ProbeReflectsTheRoomBehindTheCamera) {
  Room room = build_room(this, scene());
  Image before = render(64, 64);
  // Without a probe the metal panel only has the (black) ambient to show.
  EXPECT_LT(R(before, 32, 32), 40);
  auto* probe = scene()->make_child<ReflectionProbe>("probe");
  probe->size = Vec3(10, 10, 10);
  probe->resolution = 64;
  Image after = render(64, 64);
  EXPECT_EQ(probe->get_capture_count(), 1);
  // Head-on, the panel reflects the red wall behind the camera.
  EXPECT_GT(R(after, 32, 32), 150);
  EXPECT_LT(G(after, 32, 32), 60);
  // Turned, its right edge leans toward the green wall on the left... the panel's reflection
  // follows the room, not the camera: turn the panel 40 degrees toward +x and it sees -x (green).
  room.mirror->rotate_y(glm::radians(-40.0f));
  Image turned = render(64, 64);
  EXPECT_GT(G(turned, 32, 32), 150);
  EXPECT_LT(R(turned, 32, 32), 60);
  // Updated once: later frames reuse the capture.
  EXPECT_EQ(probe->get_capture_count(), 1);
  probe->request_update();
  render(64, 64);
  EXPECT_EQ(probe->get_capture_count(), 2);
}
