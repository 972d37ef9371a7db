#pragma once
// The one telephone of the game: the red rotary wall set of every cell, the handset players
// lift and carry, its coiled cord and the line's sounds. Everything is built from primitive
// meshes at run time; the materials and sounds are made once per process and shared.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/render/visual_instance.h"

namespace eng {
class ArrayMesh;
class AudioStream;
class Material;
class Node;
class Node3D;
}  // namespace eng

class Telefon {
 public:
  using MaterialPtr = std::shared_ptr<eng::Material>;
  Telefon() = delete;

  static constexpr float SCALE = 1.15f;    // the wall set's scale; carried handsets use it too
  static constexpr float CORD_MAX = 2.6f;  // end-to-end distance of a fully stretched cord
  static constexpr int COILS = 64;         // full turns along the cord
  static constexpr int SEG = 8;            // centre-line samples per turn
  static constexpr int SIDES = 4;          // sides of the wire
  static constexpr float TUBE = 0.0033f;   // the wire's radius
  static constexpr double CALMA_DONGU = 3.3;  // loop start of a recorded ring-back tone
  static constexpr const char* TEL = "assets/ses/telefon/";

  // "govde", "koyu", "krom", "kadran", "siyah", "izgara", "kablo"; any other id a plain default.
  static MaterialPtr mat(const std::string& id);
  // The handset "Ahize" (with its cord point "kablo_ucu") under `parent`, not scaled.
  static eng::Node3D* handset(eng::Node* parent);
  struct Set {
    eng::Node3D* root = nullptr;     // "Telefon"
    eng::Node3D* handset = nullptr;  // "Ahize", on the hook
    eng::Node3D* jack = nullptr;     // "kablo_girisi", where the cord leaves the set
  };
  static Set build(eng::Node* parent);
  // "catal", "klak", "calma_sesi", "mesgul", "gerilme": the recording when one exists, else
  // synthesised; the same stream on every later call. Null for an unknown id.
  static std::shared_ptr<eng::AudioStream> sound(const std::string& id);

 private:
  static inline std::map<std::string, MaterialPtr> _mats;
  static inline std::map<std::string, std::shared_ptr<eng::AudioStream>> _snd;
  static std::shared_ptr<eng::AudioStream> _kayit(const std::string& id);
};

// The coiled cord between the set's jack and the handset's cord point.
class Cord : public eng::MeshInstance3D {
 public:
  static constexpr int POINTS = Telefon::COILS * Telefon::SEG + 1;  // 513 centre-line points
  Cord();
  // Both ends in world coordinates. Ends within 2 mm of the last rebuild's leave the mesh alone.
  void update(const eng::Vec3& a_w, const eng::Vec3& b_w);

  float floor_y = 0.02f;  // lowest height of the coil's centre line, in the cord's frame
  float length = 0.0f;    // the last end-to-end distance
  // What the last rebuild worked out (in the cord's frame): the sag below the straight line, the
  // coil radius, the curve and the coil's centre points.
  float sag = 0.0f;
  float radius = 0.0f;
  std::vector<eng::Vec3> line, centres;
  const std::vector<std::uint32_t>& indices() const { return idx_; }
  int rebuilds() const { return rebuilds_; }

 private:
  std::shared_ptr<eng::ArrayMesh> mesh_;
  std::vector<std::uint32_t> idx_;
  eng::Vec3 last_a_{std::numeric_limits<float>::infinity()};
  eng::Vec3 last_b_{std::numeric_limits<float>::infinity()};
  std::vector<eng::Vec3> radial_;
  int rebuilds_ = 0;
};
