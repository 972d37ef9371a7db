#pragma once
// Accessories: the one item a character wears besides its hat, built in code from primitive
// shapes, swept tubes and surface patches.
//
// Face items are fitted two ways: rigid ones are authored in the male body's rig space around four
// face landmarks and carried onto the current head by the head profile's box mapping (the "face
// root"); patches are draped over the current head's measured surface. Body items hang from bones
// under holders placed at each bone's bind, authored in the character's rig space at rest (+y up,
// the body facing +z, the wearer's left at +x).
//
// Static members only. Materials are shared by every character (cached by name, colour and
// numbers, never emptied), so equal items merge into few meshes.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/transform.h"
#include "scripts/avatar/model_body.h"

namespace eng {
class ArrayMesh;
class Mesh;
class MeshInstance3D;
class Node;
class Node3D;
class Skeleton3D;
class StandardMaterial3D;
}  // namespace eng

class Aksesuar {
 public:
  Aksesuar() = delete;
  using MaterialPtr = std::shared_ptr<eng::StandardMaterial3D>;

  // Landmarks in the male body's rig space (+x side; mirrored by the sign of x).
  static inline const eng::Vec3 EYE{0.0338f, 1.6985f, 0.0806f};
  static inline const eng::Vec3 NOSE{0.0f, 1.646f, 0.103f};
  static inline const eng::Vec3 MOUTH{0.0f, 1.62f, 0.092f};
  static inline const eng::Vec3 LOBE{0.086f, 1.664f, -0.03f};

  // Builds `id` for the character whose head node is `head`: "yok" and "" nothing; any other id
  // first a face root, then its item (an unknown id leaves only the empty face root).
  static void build(eng::Node3D* head, eng::Skeleton3D* skel, const std::string& id, const ModelBody::HeadInfo& info);

  // --- landmark mapping -----------------------------------------------------------------------
  static eng::Transform3D _to_frame();
  static eng::Node3D* _face_root(eng::Node3D* head);
  static eng::Vec3 _land(const eng::Vec3& p);
  static std::pair<float, float> _yaw_pitch(const eng::Vec3& p);

  // --- shared builders ------------------------------------------------------------------------
  static MaterialPtr _mat(const std::string& name, const eng::Color& c, float roughness = 0.5f, float metallic = 0.0f,
                          float alpha = 1.0f);
  static eng::MeshInstance3D* _add(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, MaterialPtr mat,
                                   const eng::Transform3D& xf = eng::Transform3D());
  static std::shared_ptr<eng::ArrayMesh> _tube_mesh(const std::vector<std::vector<eng::Vec3>>& paths, float radius,
                                                    int sides = 8, bool closed = false);

  // --- face items -----------------------------------------------------------------------------
  static eng::MeshInstance3D* _patch(eng::Node3D* head, std::pair<float, float> centre, float w, float h, float turn,
                                     MaterialPtr mat, float off = 0.0025f);
  static MaterialPtr _plaster_mat();
  static MaterialPtr _bandana_mat();
  static std::vector<eng::Vec2> _outline(const std::string& shape);
  static void _glasses(eng::Node3D* root, const std::string& shape, MaterialPtr frame, MaterialPtr lens);
  static void _eye_patch(eng::Node3D* head);
  static void _mask(eng::Node3D* head);
  static void _face_bandana(eng::Node3D* head);
  static void _hoop(eng::Node3D* root, float side);
  static void _stud(eng::Node3D* root, float side);
  static void _nose_ring(eng::Node3D* root);
  static void _lolipop(eng::Node3D* root);
  static void _toothpick(eng::Node3D* root);
  static void _bow(eng::Node3D* head);

  // --- body items -----------------------------------------------------------------------------
  static std::optional<eng::Transform3D> _obind(eng::Skeleton3D* skel, const std::string& bone);
  static eng::Node3D* _holder(eng::Skeleton3D* skel, const std::string& bone);
  static std::vector<eng::Vec3> _cloth_verts(eng::Skeleton3D* skel);
  // The wrist ring's radius about `c` from the arm vertices (the "Arms" meshes, else "_Body").
  static float _wrist_radius(eng::Skeleton3D* skel, const eng::Vec3& c);
  static void _neck_item(eng::Skeleton3D* skel, const std::string& id, const ModelBody::HeadInfo& info);
  static void _wrist_item(eng::Skeleton3D* skel, const std::string& id);
  static void _back_item(eng::Skeleton3D* skel, const std::string& id);
  static void _keys(eng::Skeleton3D* skel);
  static float _surface_z(const std::vector<eng::Vec3>& v, float x, float y, float r, bool front, float fallback);
  static float _top_y(const std::vector<eng::Vec3>& v, float x, float z);
  static eng::Vec3 _curve_at(const std::vector<eng::Vec3>& loop, float f);
  static std::vector<eng::Vec3> _smooth(const std::vector<eng::Vec3>& p, int sub);
  static std::shared_ptr<eng::ArrayMesh> _ribbon(const std::vector<eng::Vec3>& path, float width, float axis_z);

  // Run-long caches: materials by key, body vertices by mesh key (no mesh is held).
  static inline std::map<std::string, MaterialPtr> _mats;
  static inline std::map<std::string, std::vector<eng::Vec3>> _vcache;
};
