#pragma once
// Shapes the model writers build their surfaces from (models_world.cpp): boxes, cylinders and
// spheres placed by a transform, and the subdivision that makes a surface large enough for the
// importer's detail levels.
#include "tools/assetgen/scene_export.h"

namespace assetgen {

void add_vertex(Surface& s, const Transform3D& t, Vec3 p, Vec3 n, Vec2 uv);
void add_quad(Surface& s, const Transform3D& t, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n);
// A box of `size` centred on the transform's origin.
void box(Surface& s, const Transform3D& t, Vec3 size);
// A cylinder (or cone) along y, centred, radii at the bottom and the top.
void cyl(Surface& s, const Transform3D& t, float r_bottom, float r_top, float height, int segs, bool caps = true);
// A sphere scaled by `radii`, or its upper part down to the latitude `v_end` (0 top .. 1 bottom).
void sphere(Surface& s, const Transform3D& t, Vec3 radii, int segs, int rings, float v_end = 1.0f);
// Splits every triangle into four until the surface is large enough for detail levels.
void subdivide(Surface& s);

}  // namespace assetgen
