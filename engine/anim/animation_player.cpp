/*
 * Plays named clips onto bones and nodes, and moves mesh points by the bones that result. play()
 * finds a clip through the libraries and sets up the current clip and the one being faded out;
 * advance() moves both clocks, then apply() samples and mixes the two and writes to the targets
 * that bind() resolved from the track paths. The skin half shares no state with the player: it
 * reads the skeleton's global poses, so the pose has to be written before matrices are taken for
 * skin_point().
 */
#include "engine/anim/animation_player.h"

#include <cmath>

#include "engine/core/time.h"

namespace eng {

void AnimationLibrary::add_animation(const std::string& name, std::shared_ptr<Animation> clip) {
  if (!clip) return;
  clips_[name] = std::move(clip);
}

std::shared_ptr<Animation> AnimationLibrary::get_animation(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> AnimationLibrary::get_animation_list() const {
  std::vector<std::string> out;
  for (auto& [k, v] : clips_) out.push_back(k);
  return out;
}

void AnimationPlayer::add_animation_library(const std::string& name, std::shared_ptr<AnimationLibrary> lib) {
  if (lib) libraries_[name] = std::move(lib);
}

std::shared_ptr<AnimationLibrary> AnimationPlayer::get_animation_library(const std::string& name) const {
  auto it = libraries_.find(name);
  return it == libraries_.end() ? nullptr : it->second;
}

// Splits at the first slash: "vl/idle" gives library "vl" and clip "idle", and "vl/run/fast" gives
// clip "run/fast". A name without a slash goes to the default library; an unknown library or clip
// gives null.
std::shared_ptr<Animation> AnimationPlayer::get_animation(const std::string& name) const {
  auto slash = name.find('/');
  std::string lib = slash == std::string::npos ? "" : name.substr(0, slash);
  std::string clip = slash == std::string::npos ? name : name.substr(slash + 1);
  auto l = get_animation_library(lib);
  return l ? l->get_animation(clip) : nullptr;
}

std::vector<std::string> AnimationPlayer::get_animation_list() const {
  std::vector<std::string> out;
  for (const auto& [lib, l] : libraries_)
    for (const std::string& clip : l->get_animation_list()) out.push_back(lib.empty() ? clip : lib + "/" + clip);
  return out;
}

double AnimationPlayer::get_current_animation_length() const { return current_ ? current_->get_length() : 0.0; }

void AnimationPlayer::play(const std::string& name, double custom_blend, double custom_speed) {
  auto clip = get_animation(name);
  if (!clip) return;
  // Asking for the clip that is already playing changes only its speed, so calling play() every
  // frame does not restart it or emit the signal again.
  if (clip == current_ && playing_) {
    speed_ = custom_speed;
    return;
  }
  double blend = custom_blend < 0 ? default_blend_ : custom_blend;
  if (current_ && blend > 0) {
    // The outgoing clip keeps its own clock and goes on moving while it fades. It replaces any
    // earlier outgoing clip, so at most two are mixed.
    from_ = current_;
    from_time_ = time_;
    blend_total_ = blend_left_ = blend;
  } else {
    from_.reset();
    blend_left_ = blend_total_ = 0;
  }
  current_ = clip;
  current_name_ = name;
  time_ = 0;
  speed_ = custom_speed;
  playing_ = true;
  animation_started.emit(name);
}

// With keep_state the clip and its time survive, so a later play() can fade from them. Neither
// form writes a pose; the last one applied stays.
void AnimationPlayer::stop(bool keep_state) {
  playing_ = false;
  from_.reset();
  blend_left_ = 0;
  if (!keep_state) {
    time_ = 0;
    current_.reset();
    current_name_.clear();
  }
}

void AnimationPlayer::seek(double seconds, bool update) {
  if (!current_) return;
  time_ = seconds;
  if (update) {
    apply();
    mixer_applied.emit();
    // Many tracks can share one skeleton, so the loop stops at the first one found and its
    // modifiers run once, with zero elapsed time.
    for (auto& t : bind(current_))
      if (Skeleton3D* s = t.skel.get()) {
        s->run_modifiers(0.0);
        break;
      }
  }
}

void AnimationPlayer::_process(double delta) { advance(delta); }

void AnimationPlayer::advance(double delta) {
  if (!active_ || !playing_ || !current_) return;
  double d = delta * speed_ * speed_scale_;
  time_ += d;
  if (from_) {
    from_time_ += d;
    // The fade counts unscaled seconds while the clip clocks use the scaled step: at speed 2, a
    // 0.1 s frame moves both clips by 0.2 s but uses up 0.1 s of the fade.
    blend_left_ -= std::fabs(delta);
    if (blend_left_ <= TIME_ROUNDING) from_.reset();
  }
  double len = current_->get_length();
  bool finished = false;
  if (!current_->is_looping()) {
    // A clip of k frame steps ends on the k-th frame, not a rounding later.
    if (time_ + TIME_ROUNDING >= len) {
      time_ = len;
      finished = true;
    } else if (time_ < 0) {
      time_ = 0;
      finished = true;
    }
  } else if (len > 0) {
    // fmod keeps the sign, so backward play needs the step after it: with a length of 2, a time of
    // -0.5 stays -0.5 and then becomes 1.5.
    time_ = std::fmod(time_, len);
    if (time_ < 0) time_ += len;
  }
  apply();
  mixer_applied.emit();
  // The end pose is already written and playing_ is cleared before the signal, so a handler that
  // calls play() does not have its new state overwritten here.
  if (finished) {
    playing_ = false;
    from_.reset();
    animation_finished.emit(current_name_);
  }
}

// Gives one target per track, in track order, because apply() uses the same index for both. Tracks
// that resolve to nothing still take a place. The list is cached per clip and the reference holds
// until it is rebuilt or cleared.
const std::vector<AnimationPlayer::Target>& AnimationPlayer::bind(const std::shared_ptr<Animation>& clip) {
  auto it = bindings_.find(clip.get());
  if (it != bindings_.end()) {
    // Rebind when a target died (the model was rebuilt), when tracks were added or removed since,
    // or when the address now belongs to another clip.
    const Binding& b = it->second;
    bool stale = b.clip.lock() != clip || b.targets.size() != clip->tracks().size();
    for (auto& t : b.targets)
      if (t.bone >= 0 && !t.skel.valid()) stale = true;
    if (!stale) return b.targets;
  }
  std::vector<Target> targets;
  Node* root = get_node(root_path_);
  for (const auto& tr : clip->tracks()) {
    Target tg;
    std::string node_path, bone;
    Animation::split_path(tr.path, node_path, bone);
    Node* n = root ? root->get_node(node_path) : nullptr;
    if (auto* s = dynamic_cast<Skeleton3D*>(n); s && !bone.empty()) {
      tg.skel = s;
      tg.bone = s->find_bone(bone);
      // A bone the skeleton lacks clears the target, so apply() skips the track instead of writing
      // to bone -1.
      if (tg.bone < 0) tg.skel.reset();
    } else if (bone.empty()) {
      tg.node = dynamic_cast<Node3D*>(n);
    }
    targets.push_back(tg);
  }
  Binding& b = bindings_[clip.get()];
  b.clip = clip;
  b.targets = std::move(targets);
  return b.targets;
}

void AnimationPlayer::apply() {
  if (!current_) return;
  const auto& cur = bind(current_);
  float t = static_cast<float>(time_);
  // Weight of the current clip: a 0.4 s fade with 0.1 s left gives 1 - 0.1 / 0.4 = 0.75. Without a
  // fade it is 1.
  float w = (from_ && blend_total_ > 0) ? static_cast<float>(1.0 - std::max(0.0, blend_left_) / blend_total_) : 1.0f;
  // Sample the clip we fade from for the same targets.
  const Animation* from = from_.get();
  float ft = static_cast<float>(from_time_);
  for (int i = 0; i < current_->get_track_count(); ++i) {
    const auto& tr = current_->track(i);
    const Target& tg = cur[i];
    Skeleton3D* s = tg.skel.get();
    Node3D* n = tg.node.get();
    if (!s && !n) continue;
    // A track the outgoing clip lacks gets -1 and takes the current clip's value in full from the
    // start of the fade.
    int fi = (from && w < 1.0f) ? from->find_track(tr.path, tr.type) : -1;
    switch (tr.type) {
      case Animation::TrackType::POSITION:
      case Animation::TrackType::SCALE: {
        Vec3 v = current_->sample_vec3(i, t);
        if (fi >= 0) v = glm::mix(from->sample_vec3(fi, ft), v, w);
        if (s) {
          if (tr.type == Animation::TrackType::POSITION) s->set_bone_pose_position(tg.bone, v);
          else s->set_bone_pose_scale(tg.bone, v);
        } else if (tr.type == Animation::TrackType::POSITION) {
          n->set_position(v);
        } else {
          n->set_scale(v);
        }
        break;
      }
      case Animation::TrackType::ROTATION: {
        Quat q = current_->sample_rotation(i, t);
        if (fi >= 0) q = glm::slerp(from->sample_rotation(fi, ft), q, w);
        if (s) s->set_bone_pose_rotation(tg.bone, q);
        else n->set_quaternion(q);
        break;
      }
    }
  }
}

const std::string& Skin::get_bind_name(int i) const {
  static const std::string kNone;
  return i >= 0 && i < get_bind_count() ? binds_[std::size_t(i)].bone_name : kNone;
}

Transform3D Skin::get_bind_pose(int i) const {
  return i >= 0 && i < get_bind_count() ? binds_[std::size_t(i)].inverse_bind : Transform3D();
}

void Skin::set_bind_name(int i, const std::string& bone_name) {
  if (i >= 0 && i < get_bind_count()) binds_[std::size_t(i)].bone_name = bone_name;
}

void Skin::set_bind_pose(int i, const Transform3D& inverse_bind) {
  if (i >= 0 && i < get_bind_count()) binds_[std::size_t(i)].inverse_bind = inverse_bind;
}

int Skin::find_bind(const std::string& bone_name) const {
  for (int i = 0; i < get_bind_count(); ++i)
    if (binds_[std::size_t(i)].bone_name == bone_name) return i;
  return -1;
}

std::vector<int> Skin::resolve(const Skeleton3D& skel) const {
  std::vector<int> out;
  out.reserve(binds_.size());
  for (auto& b : binds_) out.push_back(skel.find_bone(b.bone_name));
  return out;
}

std::vector<Transform3D> Skin::skinning_matrices(const Skeleton3D& skel) const {
  std::vector<Transform3D> out;
  out.reserve(binds_.size());
  for (auto& b : binds_) {
    int bone = skel.find_bone(b.bone_name);
    out.push_back(bone >= 0 ? skel.get_bone_global_pose(bone) * b.inverse_bind : Transform3D());
  }
  return out;
}

Vec3 skin_point(const Vec3& p, const std::vector<Transform3D>& m, const int* binds, const float* weights, int count) {
  Vec3 acc(0);
  float total = 0;
  for (int i = 0; i < count; ++i) {
    if (weights[i] <= 0 || binds[i] < 0 || binds[i] >= static_cast<int>(m.size())) continue;
    acc += m[binds[i]].xform(p) * weights[i];
    total += weights[i];
  }
  // Dividing by the weights actually used makes up for skipped binds: 0.5 and 0.25 are divided by
  // 0.75. With none usable the point comes back unmoved.
  return total > 0 ? acc / total : p;
}

}  // namespace eng
