// A room seen from outside only through its opening: what lies inside leaves the view when the
// opening does not show it, and comes back as soon as it does.
#include <gtest/gtest.h>

#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/material.h"
#include "engine/render/portal_room.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_gather.h"
#include "engine/render/visual_instance.h"

using namespace eng;

namespace {

MeshInstance3D* box(Node* parent, const char* name, Vec3 pos, Vec3 size) {
  auto mesh = std::make_shared<BoxMesh>();
  mesh->set_size(size);
  auto* mi = parent->make_child<MeshInstance3D>(name);
  mi->set_mesh(mesh);
  mi->material_override = StandardMaterial3D::create();
  mi->set_position(pos);
  return mi;
}

// Whether a draw of `node` reaches the view.
bool in_view(const RenderGather& g, const GeometryInstance3D* node) {
  for (const DrawItem& d : g.items)
    if (d.instance == node && d.in_view) return true;
  return false;
}

}  // namespace

TEST(PortalRoom, InsideIsDrawnOnlyWhenTheOpeningShowsIt) {
  SceneTree tree;
  auto* room = tree.get_root()->make_child<PortalRoom>("Oda");
  room->set_position(Vec3(0, 0, 10));
  // A 4 x 6 room with walls 0.2 thick and a door 1 wide and 2.2 high in its +x wall.
  room->outer = AABB(Vec3(-2.2f, -0.2f, -3.2f), Vec3(4.4f, 3.6f, 6.4f));
  room->inner = AABB(Vec3(-2.0f, -0.01f, -3.0f), Vec3(4.0f, 3.22f, 6.0f));
  room->portals = {{{Vec3(2.2f, 0, 0), Vec3(2.2f, 0, 1), Vec3(2.2f, 2.2f, 1), Vec3(2.2f, 2.2f, 0)}, {}}};
  auto* bed = box(room, "Yatak", Vec3(-1.5f, 0.5f, 0.5f), Vec3(0.4f, 0.4f, 0.4f));
  auto* floor = box(room, "Zemin", Vec3(0, -0.1f, 0), Vec3(4.4f, 0.2f, 6.4f));  // reaches out of the inside
  auto* cam = tree.get_root()->make_child<Camera3D>("Kamera");
  cam->make_current();
  const Vec3 bed_world(-1.5f, 0.5f, 10.5f);

  struct Case {
    const char* what;
    Vec3 eye;
    bool culling;
    bool bed_seen;
  };
  // In this order: hidden, then seen again from another place.
  const Case cases[] = {
      {"through the door", {4.0f, 1.2f, 10.5f}, true, true},
      {"at the wall beside the door", {4.0f, 1.2f, 7.5f}, true, false},
      {"back in front of the door", {5.0f, 1.0f, 10.6f}, true, true},
      {"from above the lintel's height, far off", {9.0f, 6.0f, 10.5f}, true, false},
      {"inside the room", {0.5f, 1.6f, 8.0f}, true, true},
      {"beside the door with the test off", {4.0f, 1.2f, 7.5f}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room->portal_culling = c.culling;
    cam->look_at_from_position(c.eye, bed_world);
    RenderGather g;
    gather_world(tree.get_root(), cam, 1.0f, g);
    EXPECT_EQ(in_view(g, bed), c.bed_seen);
    EXPECT_TRUE(in_view(g, floor));
    // Hidden or not, it still casts its shadows.
    bool kept = false;
    for (const DrawItem& d : g.items) kept = kept || d.instance == bed;
    EXPECT_TRUE(kept);
  }
}

// An opening set back in a thick wall (a window in a door at the bottom of a doorway) is seen only
// along lines that also pass the wall's faces: from a slant, the doorway's sides hide what the
// window alone would show.
TEST(PortalRoom, AnOpeningSetBackInAWallIsSeenOnlyThroughTheWallsFacesToo) {
  SceneTree tree;
  auto* room = tree.get_root()->make_child<PortalRoom>("Oda");
  room->outer = AABB(Vec3(-2.2f, -0.2f, -3.2f), Vec3(4.4f, 3.6f, 6.4f));
  room->inner = AABB(Vec3(-2.0f, -0.01f, -3.0f), Vec3(4.0f, 3.22f, 6.0f));
  auto doorway = [](float x) {
    return std::array<Vec3, 4>{Vec3(x, 0, 0), Vec3(x, 0, 1), Vec3(x, 2.2f, 1), Vec3(x, 2.2f, 0)};
  };
  const std::array<Vec3, 4> window{Vec3(2.145f, 1.43f, 0.28f), Vec3(2.145f, 1.43f, 0.72f),
                                   Vec3(2.145f, 1.81f, 0.72f), Vec3(2.145f, 1.81f, 0.28f)};
  // Beside the door on the inside of its wall, and straight across from it.
  auto* near_wall = box(room, "Telefon", Vec3(1.7f, 1.6f, -2.26f), Vec3(0.1f, 0.1f, 0.1f));
  auto* across = box(room, "Dolap", Vec3(-1.6f, 1.6f, 0.5f), Vec3(0.4f, 0.4f, 0.4f));
  auto* cam = tree.get_root()->make_child<Camera3D>("Kamera");
  cam->make_current();

  struct Case {
    const char* what;
    bool frames;
    Vec3 eye, at;
    bool near_wall_seen, across_seen;
  };
  const Case cases[] = {
      {"level with the window, in front", true, {4.0f, 1.6f, 0.5f}, {-1.6f, 1.6f, 0.5f}, false, true},
      {"from a slant, through the window alone", false, {4.0f, 1.6f, 12.0f}, {1.7f, 1.6f, -2.26f}, true, false},
      {"from a slant, past the doorway's sides", true, {4.0f, 1.6f, 12.0f}, {1.7f, 1.6f, -2.26f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room->portals = {{window, c.frames ? std::vector{doorway(2.2f), doorway(2.0f)} : std::vector<std::array<Vec3, 4>>{}}};
    cam->look_at_from_position(c.eye, c.at);
    cam->fov = 90.0f;
    RenderGather g;
    gather_world(tree.get_root(), cam, 1.0f, g);
    EXPECT_EQ(in_view(g, near_wall), c.near_wall_seen);
    EXPECT_EQ(in_view(g, across), c.across_seen);
    // Hidden where the camera looks, it stays listed, so its lights still count for shadows.
    if (!c.near_wall_seen && glm::length(c.at - near_wall->get_position()) < 1e-3f) {
      bool listed = false;
      for (const DrawItem& d : g.items) listed = listed || (d.instance == near_wall && d.behind_walls);
      EXPECT_TRUE(listed);
    }
  }
}
