#pragma once
// Headwear: the hats, caps and helmets of the wardrobe, built in code from primitive shapes and a
// few generated meshes, sized to the current head box (scripts/hair) and to the hair under them.
//
// Every size is in head-frame units (+y up, -z the face's direction, +x the wearer's right). The
// class keeps no state between calls: every part gets a fresh material, so two hats never share
// one and the head's merge pass groups only what one hat asked to share.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/transform.h"
#include "engine/render/aabb.h"

namespace eng {
class ArrayMesh;
class Mesh;
class MeshInstance3D;
class Node;
class Node3D;
class StandardMaterial3D;
}  // namespace eng

class Hats {
 public:
  Hats() = delete;
  using MaterialPtr = std::shared_ptr<eng::StandardMaterial3D>;

  // Hair styles a covering hat hides, and the hats that never hide hair.
  static const std::vector<std::string> HIDDEN_HAIR;
  static const std::vector<std::string> OPEN;

  // Where a hat sits on the current head: its opening's centre (cx, rim, cz), its half-sizes, its
  // top and its height above the rim.
  struct Fit {
    float cx = 0, cz = 0, rx = 0, rz = 0, top = 0, rim = 0, h = 0;
    eng::Vec3 at{0.0f};
  };
  // The fit on the current head box, widened and raised by a hair box that is not all zeros.
  static Fit _fit(const eng::AABB& hair_box);

  // Builds `style` under `parent`: nothing for "yok" and ""; otherwise one root node, tipped back
  // 0.2 rad, that stays empty for the hood (a body mesh) and unknown ids.
  static void build(eng::Node3D* parent, const std::string& style, const eng::AABB& hair_box);

  // --- builders ------------------------------------------------------------------------------
  static MaterialPtr _mat(const eng::Color& c, float roughness = 0.85f, float metallic = 0.0f);
  // Scale first, then the turn (R_y * R_x * R_z), then the position.
  static eng::MeshInstance3D* _add(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                   const eng::Vec3& pos, const eng::Vec3& turn = eng::Vec3(0.0f),
                                   const eng::Vec3& scale = eng::Vec3(1.0f));
  // A closed half-ellipsoid standing on `pos`: semi-axes a (x) and c (z), height b.
  static eng::MeshInstance3D* _dome(eng::Node* parent, MaterialPtr mat, const eng::Vec3& pos, float a, float b, float c);
  // A closed elliptic band centred on `pos`, its top semi-axes k times its bottom ones.
  static eng::MeshInstance3D* _ring(eng::Node* parent, MaterialPtr mat, const eng::Vec3& pos, float a, float c,
                                    float height, float k = 1.0f);
  static std::shared_ptr<eng::ArrayMesh> _striped_cone(float r, float height, const std::vector<eng::Color>& colours);
  static std::shared_ptr<eng::ArrayMesh> _brim_mesh(float rx0, float rz0, float rx1, float rz1, float up3,
                                                    float up_side);
  static float _brim_y(float a, float f, float up3, float up_side);
  static std::shared_ptr<eng::ArrayMesh> _brim_edge(float rx, float rz, float up3);
};
