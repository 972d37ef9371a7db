#pragma once
// A room that is seen from outside only through its openings (a cell through its door). While
// the camera stands outside the room's `outer` box, a draw lying wholly inside its `inner` box
// is left out of the view unless it can be seen through one of its `portals`. Walls, floors and
// anything reaching out of the inner box are drawn as usual, so the test never hides what an
// opening or a wall's outer face shows; a hidden draw still casts its shadows.
#include <array>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/render/aabb.h"
#include "engine/render/render_role.h"

namespace eng {

class PortalRoom : public Node3D {
 public:
  using Node3D::Node3D;
  // One opening: its four corners in the room's own space, in order round its edge. An opening
  // set back in the depth of a wall is seen only through the wall's faces as well: `through`
  // holds those frames (four corners each, the same way), and only what a line of sight through
  // the opening and every one of its frames can reach is seen.
  struct Portal {
    std::array<Vec3, 4> corners;
    std::vector<std::array<Vec3, 4>> through;
  };
  AABB outer;  // in the room's own space: a camera inside sees the room whole
  AABB inner;  // in the room's own space: what may be hidden
  std::vector<Portal> portals;
  // Off: the room is drawn whole from everywhere.
  bool portal_culling = true;

  // The openings as they stand this frame: `portals`, unless the room narrows them while
  // something closes part of them (a shut door leaves only its window).
  virtual const std::vector<Portal>& open_portals() const { return portals; }

  unsigned render_role() const override { return Node3D::render_role() | render_role::ROOM; }
};

}  // namespace eng
