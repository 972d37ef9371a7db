#pragma once
// The kinds the renderer's walk of the tree tells apart, as bits of `Node::render_role()`, above
// the core's own `Node::HIDDEN_3D`.
#include "engine/core/node.h"

namespace eng::render_role {

inline constexpr unsigned VISUAL = 1u << 1;       // drawn: gathers its meshes itself
inline constexpr unsigned LIGHT = 1u << 2;
inline constexpr unsigned DECAL = 1u << 3;
inline constexpr unsigned PROBE = 1u << 4;
inline constexpr unsigned NOTIFIER = 1u << 5;
inline constexpr unsigned ENVIRONMENT = 1u << 6;
inline constexpr unsigned SUBVIEWPORT = 1u << 7;
inline constexpr unsigned OWN_WORLD = 1u << 8;    // a sub-viewport that draws a world of its own
inline constexpr unsigned ROOM = 1u << 9;         // a room seen from outside through its openings

}  // namespace eng::render_role
