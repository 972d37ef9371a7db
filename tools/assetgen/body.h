#pragma once
// Body geometry: the parts of a base body as skinned surfaces in model space (see rig.h), built
// from lofted rings along the rig. Clothes are the same parts pushed outward and cut to length.
#include <functional>
#include <string>

#include "tools/assetgen/rig.h"
#include "tools/assetgen/scene_export.h"

namespace assetgen {

// A rectangle of texture space that a part's coordinates are spread over.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  Vec2 at(float u, float v) const { return {lerpf(u0, u1, u), lerpf(v0, v1, v)}; }
};

class BodyBuilder {
 public:
  BodyBuilder(const BodyDef& def, const Rig& rig, const Ctx& ctx);

  // `grow` pushes the surface outward (clothes); the limits cut a part to length.
  Surface torso(float grow, float y_bottom, float y_top, UvRect uv) const;
  Surface arm(int side, float grow, float x_from, float x_to, UvRect uv) const;  // side 0 left (+x)
  Surface hand(int side, float grow, UvRect uv) const;
  Surface leg(int side, float grow, float y_from, float y_to, UvRect uv) const;
  Surface foot(int side, float grow, float extra_height, UvRect uv) const;
  // Head and neck down to y_bottom, with the face; ears included.
  Surface head(float grow, float y_bottom, bool ears, bool face_features) const;
  Surface eyes() const;
  Surface brows() const;
  // A shell over the head between two heights, for hair caps and the hood; keep(theta, y) picks
  // the covered part (theta 0 is the face's direction, +pi/2 the left side).
  // `rows` sets the rows from y_bottom to the crown (0: the default for the resolution).
  Surface head_shell(float grow, float y_bottom, const std::function<bool(float, float)>& keep, UvRect uv,
                     bool weights, int rows = 0) const;
  // A point of the bare head surface at height y and angle theta.
  Vec3 head_point(float y, float theta, bool features = true) const;
  // The whole undressed body in one surface.
  Surface naked_body() const;
  // The texture coordinate of the head surface at (y, theta) (the skin maps' face region).
  static Vec2 face_uv(const BodyDef& b, float y, float theta);

  const BodyDef& def() const { return b_; }
  const Rig& rig() const { return rig_; }

 private:
  struct Ring {
    Vec3 c;      // centre
    Vec3 u, v;   // unit axes of the cross-section
    float ru, rv;
  };
  // Lofts rings (rows) into a closed tube; influence(p, row) gives the bone weights.
  Surface loft(const std::vector<Ring>& rings, int sides, UvRect uv,
               const std::function<void(const Vec3&, int, std::array<int, 4>&, Vec4&)>& weights, float flat = 1.0f) const;
  int b(const std::string& name) const;

  const BodyDef& b_;
  const Rig& rig_;
  const Ctx& ctx_;
  float k_ = 1.0f;  // head scale against the male head (the face is authored once)
};

// Smooth vertex normals (shared positions averaged) and the winding made to face outward from
// the per-triangle reference `inside` points (when given).
void compute_normals(Surface& s);

// Bone weights: collects weights per bone and keeps the four largest, normalised.
class Weights {
 public:
  void add(int bone, float w);
  void finish(std::array<int, 4>& bones, Vec4& weights) const;

 private:
  std::vector<std::pair<int, float>> w_;
};

}  // namespace assetgen
