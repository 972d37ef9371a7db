#pragma once
// Animation clips: position, rotation and scale tracks of timed keys addressed by a node path and
// a bone ("%GeneralSkeleton:mixamorig_Hips"), sampled at any time with nearest, linear or cubic
// interpolation (rotations slerp).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"

namespace eng {

class Animation {
 public:
  enum class TrackType : std::uint8_t { POSITION = 0, ROTATION = 1, SCALE = 2 };
  enum class Interp : std::uint8_t { NEAREST = 0, LINEAR = 1, CUBIC = 2 };
  enum class LoopMode : std::uint8_t { NONE = 0, LINEAR = 1 };

  struct Key {
    float time;
    Vec4 value;  // xyz for position/scale; a quaternion as (x, y, z, w) for rotation
  };
  struct Track {
    TrackType type = TrackType::ROTATION;
    Interp interp = Interp::LINEAR;
    std::string path;  // "node/path:bone"
    std::vector<Key> keys;  // sorted by time
  };

  std::string name;

  float get_length() const { return length_; }
  void set_length(float s) { length_ = s; }
  LoopMode get_loop_mode() const { return loop_; }
  void set_loop_mode(LoopMode m) { loop_ = m; }
  bool is_looping() const { return loop_ != LoopMode::NONE; }

  int add_track(TrackType type, const std::string& path, Interp interp = Interp::LINEAR);
  int get_track_count() const { return static_cast<int>(tracks_.size()); }
  const Track& track(int i) const { return tracks_[i]; }
  Track& track(int i) { return tracks_[i]; }
  const std::vector<Track>& tracks() const { return tracks_; }
  int find_track(const std::string& path, TrackType type) const;
  void remove_track(int i);
  // Inserts keeping time order; a key at the same time replaces the old one.
  void insert_key(int track, float time, const Vec4& value);
  void insert_position(int track, float time, const Vec3& p) { insert_key(track, time, Vec4(p, 0)); }
  void insert_rotation(int track, float time, const Quat& q) { insert_key(track, time, Vec4(q.x, q.y, q.z, q.w)); }
  void insert_scale(int track, float time, const Vec3& s) { insert_key(track, time, Vec4(s, 0)); }

  // Sampling; `time` is wrapped for looping clips and clamped otherwise.
  Vec3 sample_vec3(int track, float time) const;
  Quat sample_rotation(int track, float time) const;

  std::shared_ptr<Animation> duplicate() const { return std::make_shared<Animation>(*this); }
  // Appends `other` after this clip's end (tracks matched by path and type; missing ones added).
  void append_clip(const Animation& other);
  // Copies a track under a new path (e.g. the pinky from the ring finger).
  int copy_track(int from, const std::string& new_path);

  // Splits a path "a/b:bone" into its node path and bone name.
  static void split_path(const std::string& path, std::string& node, std::string& bone);

 private:
  float wrap(float t) const;
  Vec4 sample(const Track& tr, float t) const;

  float length_ = 1.0f;
  LoopMode loop_ = LoopMode::NONE;
  std::vector<Track> tracks_;
};

inline Quat quat_from_vec4(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }

}  // namespace eng
