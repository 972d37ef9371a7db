/*
 * Stores animation tracks as keys ordered by time and works out their values at any moment.
 * Inserting a key keeps each list sorted, and sampling relies on that order for its binary search.
 * The public sampling calls first bring the time into the clip with wrap(), then pass the track to
 * sample(), which picks the two surrounding keys and blends them by the track's interpolation.
 * Tracks are addressed by their position in one vector, so adding or copying appends at the end
 * and leaves earlier indices valid.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>

namespace eng {

int Animation::add_track(TrackType type, const std::string& path, Interp interp) {
  Track t;
  t.type = type;
  t.path = path;
  t.interp = interp;
  tracks_.push_back(std::move(t));
  return static_cast<int>(tracks_.size()) - 1;
}

int Animation::find_track(const std::string& path, TrackType type) const {
  for (int i = 0; i < get_track_count(); ++i)
    if (tracks_[i].path == path && tracks_[i].type == type) return i;
  return -1;
}

// Tracks behind the erased one move down by one, so indices held for them must be looked up again.
void Animation::remove_track(int i) {
  if (i >= 0 && i < get_track_count()) tracks_.erase(tracks_.begin() + i);
}

void Animation::insert_key(int track, float time, const Vec4& value) {
  if (track < 0 || track >= get_track_count()) return;
  auto& keys = tracks_[track].keys;
  // Finds the first key not earlier than the new time. A key there within 1e-6 s is overwritten;
  // otherwise the new one goes in front of it, which keeps the order.
  auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const Key& k, float t) { return k.time < t; });
  if (it != keys.end() && std::fabs(it->time - time) < 1e-6f) it->value = value;
  else keys.insert(it, Key{time, value});
}

// With length 2, a looping clip turns -0.5 into 1.5 and exactly 2 into 0, while a non-looping clip
// clamps them to 0 and 2.
float Animation::wrap(float t) const {
  if (length_ <= 0) return 0;
  if (is_looping()) {
    t = std::fmod(t, length_);
    if (t < 0) t += length_;
    return t;
  }
  return std::clamp(t, 0.0f, length_);
}

namespace {
// A zero-length input has no direction to keep, so it becomes the identity rotation.
Vec4 qnorm(const Vec4& v) {
  float l = glm::length(v);
  return l > 0 ? v / l : Vec4(0, 0, 0, 1);
}
Vec4 slerp4(const Vec4& a, const Vec4& b, float t) {
  Quat q = glm::slerp(quat_from_vec4(a), quat_from_vec4(b), t);
  return {q.x, q.y, q.z, q.w};
}
// Catmull-Rom through four points.
Vec4 cubic(const Vec4& p0, const Vec4& p1, const Vec4& p2, const Vec4& p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}
}  // namespace

Vec4 Animation::sample(const Track& tr, float t) const {
  const auto& k = tr.keys;
  // A track without keys yields the neutral value of its type: identity rotation, unit scale or
  // zero.
  if (k.empty()) return tr.type == TrackType::ROTATION ? Vec4(0, 0, 0, 1) : (tr.type == TrackType::SCALE ? Vec4(1, 1, 1, 0) : Vec4(0));
  if (k.size() == 1 || t <= k.front().time) return k.front().value;
  if (t >= k.back().time) {
    // A looping clip blends from the last key back to the first over the remaining time.
    if (is_looping() && length_ > k.back().time && tr.interp != Interp::NEAREST) {
      float span = length_ - k.back().time + k.front().time;
      float f = span > 0 ? (t - k.back().time) / span : 0;
      return tr.type == TrackType::ROTATION ? slerp4(k.back().value, k.front().value, f)
                                            : glm::mix(k.back().value, k.front().value, f);
    }
    return k.back().value;
  }
  // The early returns leave t strictly between the first and last key times, so both neighbours
  // exist. With keys at 0, 1 and 2, t = 1 gives i0 = 1, i1 = 2 and f = 0.
  auto it = std::upper_bound(k.begin(), k.end(), t, [](float v, const Key& key) { return v < key.time; });
  std::size_t i1 = static_cast<std::size_t>(it - k.begin());
  std::size_t i0 = i1 - 1;
  float span = k[i1].time - k[i0].time;
  float f = span > 0 ? (t - k[i0].time) / span : 0;
  switch (tr.interp) {
    case Interp::NEAREST: return f < 0.5f ? k[i0].value : k[i1].value;
    case Interp::LINEAR:
      return tr.type == TrackType::ROTATION ? slerp4(k[i0].value, k[i1].value, f) : glm::mix(k[i0].value, k[i1].value, f);
    case Interp::CUBIC: {
      // At either end of the track the missing outer neighbour is replaced by the nearer key
      // itself.
      const Vec4& p0 = k[i0 > 0 ? i0 - 1 : i0].value;
      const Vec4& p3 = k[i1 + 1 < k.size() ? i1 + 1 : i1].value;
      if (tr.type == TrackType::ROTATION) {
        // Cubic on quaternions in one hemisphere, then normalised.
        Vec4 a = k[i0].value, b = k[i1].value, q0 = p0, q3 = p3;
        // q and -q are the same rotation, but mixing opposite signs componentwise would pass near
        // zero. The order matters: q3 is compared with b after b may have been flipped.
        if (glm::dot(a, b) < 0) b = -b;
        if (glm::dot(a, q0) < 0) q0 = -q0;
        if (glm::dot(b, q3) < 0) q3 = -q3;
        return qnorm(cubic(q0, a, b, q3, f));
      }
      return cubic(p0, k[i0].value, k[i1].value, p3, f);
    }
  }
  return k[i0].value;
}

Vec3 Animation::sample_vec3(int track, float time) const {
  if (track < 0 || track >= get_track_count()) return Vec3(0);
  return Vec3(sample(tracks_[track], wrap(time)));
}

Quat Animation::sample_rotation(int track, float time) const {
  if (track < 0 || track >= get_track_count()) return Quat(1, 0, 0, 0);
  return glm::normalize(quat_from_vec4(sample(tracks_[track], wrap(time))));
}

void Animation::append_clip(const Animation& other) {
  // The old length is the shift for all incoming keys, so length_ grows only after the loop. With
  // length 2, an incoming key at 0 lands at 2 and replaces a key already there.
  float offset = length_;
  for (const Track& ot : other.tracks_) {
    int t = find_track(ot.path, ot.type);
    if (t < 0) t = add_track(ot.type, ot.path, ot.interp);
    for (const Key& key : ot.keys) insert_key(t, offset + key.time, key.value);
  }
  length_ += other.length_;
}

int Animation::copy_track(int from, const std::string& new_path) {
  if (from < 0 || from >= get_track_count()) return -1;
  Track copy = tracks_[from];
  copy.path = new_path;
  tracks_.push_back(std::move(copy));
  return static_cast<int>(tracks_.size()) - 1;
}

// Splits at the last colon: "a:b:c" gives node "a:b" and bone "c". Without a colon the bone is
// emptied, so no earlier text remains in it.
void Animation::split_path(const std::string& path, std::string& node, std::string& bone) {
  auto c = path.rfind(':');
  if (c == std::string::npos) {
    node = path;
    bone.clear();
  } else {
    node = path.substr(0, c);
    bone = path.substr(c + 1);
  }
}

}  // namespace eng
