#pragma once
// The world kit's static part: the quality tier and what follows it (node groups, shadows, the
// dirty material twins, the render scale).
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Material;
class Node;
class Texture;
}  // namespace eng
class Main;

class Dunya {
 public:
  using MaterialPtr = std::shared_ptr<eng::Material>;
  Dunya() = delete;

  // Process-wide: the tier 0..2, the governor's render-scale factor and its shadow switch.
  static inline int seviye = 1;
  static inline double oto_carpan = 1.0;
  static inline bool golge_kapali = false;
  // The tier's base 3D render scale, before the governor's factor.
  static inline double olcek_taban = 1.0;

  static void apply_quality(Main* w, int level);
  static double olcek(double taban);
  static void golge_kes(Main* w);
  static void malzeme_ciftleri(Main* w, int level);
  // The twin halves not installed now (the curtain warms them up too).
  static std::vector<MaterialPtr> diger_kalite_malzemeleri();
  static eng::Node* _grp(eng::Node* n, const std::string& group);
  // The shared 128 x 128 radial glow: white, alpha 1 at the centre, 0.55 at 18 % of the radius,
  // 0.12 at half of it and 0 at the rim. Made once per process.
  static std::shared_ptr<eng::Texture> _radial_tex();

 private:
  static inline std::vector<MaterialPtr> diger_;
};
