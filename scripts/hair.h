#pragma once
// The head profile: the measured shape of one base body's head in the normalised head frame, the
// operations that turn it into positions, and the tube sweep that every strand, cord and rim uses.
//
// Head frame: +y up, -z the face's direction, +x the wearer's right; origin 45 % of the way from
// the head bone to the crown; half the head-bone-to-crown height measures 0.115 units. Every head
// builder works in it. One profile per base body is kept for the whole run; exactly one of them is
// current, and every builder reads the current one.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/transform.h"

namespace eng {
class Mesh;
class SurfaceTool;
}  // namespace eng

struct HeadProfile {
  std::vector<float> rmap;  // YB x PB cells, row-major by pitch; 0 = no value
  eng::Vec3 min{-0.1f, -0.03f, -0.12f};
  eng::Vec3 max{0.1f, 0.13f, 0.1f};
  std::vector<eng::Vec3> face;  // per lower-face triangle: position, normal for each of three corners
  eng::Transform3D frame;       // head frame -> the base body's model space
};

class Hair {
 public:
  using Item = std::pair<std::shared_ptr<const eng::Mesh>, eng::Transform3D>;

  static constexpr float R = 0.118f;
  static constexpr int YB = 48;
  static constexpr int PB = 24;
  static inline const eng::Vec3 DEFAULT_MIN{-0.1f, -0.03f, -0.12f};
  static inline const eng::Vec3 DEFAULT_MAX{0.1f, 0.13f, 0.1f};

  // Measures and stores the profile of `key` unless one exists; with `select` it becomes current
  // (also when it already existed). Each item's transform takes its mesh into the head frame.
  static void fit_head(const std::vector<Item>& items, const std::string& key,
                       const eng::Transform3D& frame_model = eng::Transform3D(), bool select = true);
  // Makes the stored profile of `key` current; false (nothing changed) when there is none.
  static bool use(const std::string& key);
  static bool has_profile(const std::string& key) { return _profiles.count(key) != 0; }
  // Head radius toward `dir` (only the direction counts); R where the map holds nothing.
  static float radius_at(const eng::Vec3& dir);
  static eng::Vec3 scalp(float yaw, float pitch, float off = 0.004f);
  static eng::Vec3 dir(float yaw, float pitch);
  static int _bin(const eng::Vec3& p);
  // Carries geometry made for the head box (amin, amax) of another body onto the current box.
  static eng::Transform3D _box_map(const eng::Vec3& amin, const eng::Vec3& amax);
  // Appends a tube along `path` (one radius per point) as plain triangles; no end caps.
  static void _tube(eng::SurfaceTool& st, const std::vector<eng::Vec3>& path, const std::vector<float>& radii,
                    int sides = 8, float twist = 0.0f);

  // Library state: shared by every character, never freed.
  static inline std::map<std::string, HeadProfile> _profiles;
  static inline std::vector<float> _rmap;
  static inline eng::Vec3 _head_min = DEFAULT_MIN;
  static inline eng::Vec3 _head_max = DEFAULT_MAX;
  static inline std::vector<eng::Vec3> _face_tris;
};
