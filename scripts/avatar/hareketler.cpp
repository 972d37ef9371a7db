/*
 * Bakes one emote by stepping through its keys and building, at each key, a full pose of local
 * bone rotations in a scratch map. The pose starts from the idle clip's sample, or from the stored
 * reference rotation for a bone the idle does not turn. It then takes the table-driven turns, the
 * finger curls and the arm aims in that order; the aims come last because they measure the torso
 * and arms as already posed. One weight from envelope scales all three layers, so a weight of 0
 * leaves the starting pose unchanged.
 */
#include "scripts/avatar/hareketler.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include <glm/gtx/quaternion.hpp>

#include "engine/core/math_constants.h"
#include "engine/core/paths.h"

namespace {

constexpr float kPi = eng::PI<float>;
const std::string kPrefix = "%GeneralSkeleton:mixamorig_";
// These must stay above the tables: objects at namespace scope in one file are initialised top to
// bottom, and TURNS and AIMS copy the axes while they are built.
const eng::Vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

eng::Quat axis_deg(const eng::Vec3& axis, float deg) {
  return glm::angleAxis(deg * kPi / 180.0f, glm::normalize(axis));
}

// The bone of a track path ("%GeneralSkeleton:mixamorig_Head" -> "Head"); "" for other paths.
std::string short_bone(const std::string& path) {
  std::string node, bone;
  eng::Animation::split_path(path, node, bone);
  if (node != "%GeneralSkeleton" || bone.rfind("mixamorig_", 0) != 0) return "";
  return bone.substr(10);
}

}  // namespace

const std::vector<std::string> Hareketler::IDS = {"gul", "agla", "kiz", "tuh", "dusun"};

const std::map<std::string, float> Hareketler::LEN = {
    {"gul", 3.2f}, {"agla", 3.6f}, {"kiz", 2.8f}, {"tuh", 2.6f}, {"dusun", 3.4f}};

// Several rows may name one bone and then compose in row order, as for the Head in tuh. Phase is
// in radians and a larger one peaks earlier: in gul the Head's 1.2 at 3.2 Hz puts it about 0.06 s
// ahead of Spine.
const std::map<std::string, std::vector<Hareketler::Turn>> Hareketler::TURNS = {
    {"gul",
     {{"Spine", X, -6, 4, 3.2f, 0.0f},
      {"Spine1", X, -5, 3, 3.2f, 0.3f},
      {"Spine2", X, -3, 3, 3.2f, 0.6f},
      {"Neck", X, -10, 3, 3.2f, 0.9f},
      {"Head", X, -16, 5, 3.2f, 1.2f}}},
    {"agla",
     {{"Spine1", X, 10, 1.5f, 4.5f, 0.0f},
      {"Spine2", X, 8, 1.5f, 4.5f, 0.4f},
      {"Neck", X, 12, 0, 0, 0},
      {"Head", X, 16, 2, 4.5f, 0.8f}}},
    {"kiz", {{"Spine1", X, 8, 0, 0, 0}, {"Head", X, 6, 3, 5.0f, 0}}},
    {"tuh", {{"Spine1", X, 6, 0, 0, 0}, {"Head", X, 20, 0, 0, 0}, {"Head", Y, 0, 9, 1.3f, 0}}},
    {"dusun", {{"Head", X, -5, 0, 0, 0}, {"Head", -Z, 7, 0, 0, 0}, {"Head", Y, 0, 4, 0.6f, 0}}},
};

// Directions need not have unit length, since make normalises them. Only the Arm and ForeArm of
// each side are looked up; a row for another bone would gain a track but no aim.
const std::map<std::string, std::vector<Hareketler::Aim>> Hareketler::AIMS = {
    {"gul",
     {{"RightArm", {-0.3f, -0.85f, 0.42f}, X, 4, 3.2f},
      {"RightForeArm", {0.8f, 0.05f, 0.6f}, Y, 5, 3.2f},
      {"LeftArm", {0.3f, -0.85f, 0.42f}, X, 4, 3.2f},
      {"LeftForeArm", {-0.8f, 0.05f, 0.6f}, Y, 5, 3.2f}}},
    {"agla",
     {{"RightArm", {-0.25f, -0.5f, 0.83f}, X, 2, 4.5f},
      {"RightForeArm", {0.38f, 0.86f, 0.34f}, Y, 0, 0},
      {"LeftArm", {0.25f, -0.5f, 0.83f}, X, 2, 4.5f},
      {"LeftForeArm", {-0.38f, 0.86f, 0.34f}, Y, 0, 0}}},
    {"kiz",
     {{"RightArm", {-0.35f, 0.2f, 0.9f}, X, 6, 5.0f},
      {"RightForeArm", {0.1f, 0.95f, 0.3f}, X, 18, 5.0f},
      {"LeftArm", {0.18f, -0.96f, 0.1f}, X, 0, 0},
      {"LeftForeArm", {0.12f, -0.75f, 0.6f}, X, 0, 0}}},
    {"tuh", {{"RightArm", {-0.22f, -0.32f, 0.92f}, X, 0, 0}, {"RightForeArm", {0.42f, 0.86f, 0.28f}, Y, 0, 0}}},
    {"dusun",
     {{"RightArm", {-0.12f, -0.62f, 0.6f}, X, 0, 0},
      {"RightForeArm", {0.28f, 0.9f, 0.33f}, Y, 0, 0},
      {"LeftArm", {0.12f, -0.72f, 0.5f}, X, 0, 0},
      {"LeftForeArm", {-0.85f, 0.12f, 0.5f}, Y, 0, 0}}},
};

const std::map<std::string, std::vector<std::string>> Hareketler::FISTS = {
    {"kiz", {"Right", "Left"}}, {"dusun", {"Right"}}, {"agla", {}}, {"gul", {}}, {"tuh", {}}};

// The file is read once, on the first call, and the result is kept for the rest of the run. A
// failed read leaves the map empty, and make then falls back to identity rotations.
const std::map<std::string, eng::Quat>& Hareketler::reference() {
  static const std::map<std::string, eng::Quat> ref = [] {
    std::map<std::string, eng::Quat> out;
    auto path = eng::paths::asset_path("karakter/mixamo_profil");
    auto text = path ? eng::paths::read_file(*path) : std::nullopt;
    if (!text) return out;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      std::string name, parent;
      float px, py, pz, qx, qy, qz, qw;
      // Parent and position are read only to reach the rotation, which is stored as x y z w while
      // the constructor takes w first. A line with too few fields is skipped.
      if (ls >> name >> parent >> px >> py >> pz >> qx >> qy >> qz >> qw) out[name] = glm::normalize(eng::Quat(qw, qx, qy, qz));
    }
    return out;
  }();
  return ref;
}

float Hareketler::envelope(float t, float length) {
  // The smaller of the rise and fall ramps wins, then a smoothstep flattens both ends: t = 0.07
  // gives x = 0.2 and a weight of 0.104. A length under 0.75 s would never reach 1, as the ramps
  // would cross below it.
  const float x = std::min(std::clamp(t / 0.35f, 0.0f, 1.0f), std::clamp((length - t) / 0.4f, 0.0f, 1.0f));
  return x * x * (3.0f - 2.0f * x);
}

std::shared_ptr<eng::Animation> Hareketler::make(const std::string& id, const eng::Animation& base) {
  auto len_it = LEN.find(id);
  if (len_it == LEN.end()) return nullptr;
  const float L = len_it->second;
  const auto& ref = reference();
  static const std::vector<Turn> no_turns;
  static const std::vector<Aim> no_aims;
  static const std::vector<std::string> no_fists;
  const auto& turns = TURNS.count(id) ? TURNS.at(id) : no_turns;
  const auto& aims = AIMS.count(id) ? AIMS.at(id) : no_aims;
  const auto& fists = FISTS.count(id) ? FISTS.at(id) : no_fists;

  // The bones: every one the idle clip turns, plus every one the tables name.
  std::vector<std::string> bones;
  std::map<std::string, int> idle_track;
  for (int i = 0; i < base.get_track_count(); ++i) {
    const auto& tr = base.track(i);
    if (tr.type != eng::Animation::TrackType::ROTATION) continue;
    std::string b = short_bone(tr.path);
    // The first rotation track of a bone wins, so each bone gets one output track.
    if (b.empty() || idle_track.count(b)) continue;
    idle_track[b] = i;
    bones.push_back(b);
  }
  auto add_bone = [&](const std::string& b) {
    if (std::find(bones.begin(), bones.end(), b) == bones.end()) bones.push_back(b);
  };
  for (const auto& t : turns) add_bone(t.bone);
  for (const auto& a : aims) add_bone(a.bone);
  static const char* kFingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
  for (const auto& side : fists)
    for (const char* f : kFingers)
      for (int j = 1; j <= 3; ++j) add_bone(side + "Hand" + f + std::to_string(j));

  auto clip = std::make_shared<eng::Animation>();
  clip->name = id;
  clip->set_length(L);
  clip->set_loop_mode(eng::Animation::LoopMode::NONE);
  std::map<std::string, int> out_track;
  for (const auto& b : bones) out_track[b] = clip->add_track(eng::Animation::TrackType::ROTATION, kPrefix + b);
  std::vector<std::pair<int, int>> pos_tracks;  // idle track -> clip track
  for (int i = 0; i < base.get_track_count(); ++i)
    if (base.track(i).type == eng::Animation::TrackType::POSITION)
      pos_tracks.push_back({i, clip->add_track(eng::Animation::TrackType::POSITION, base.track(i).path)});

  const float idle_len = base.get_length();
  // The small addend keeps a product that rounds just under a whole number from losing its last
  // key. The + 1 counts the key at time 0, so 3.2 s gives 97 keys.
  const int keys = static_cast<int>(std::floor(L * FPS + 1e-3f)) + 1;
  std::map<std::string, eng::Quat> prev;
  for (int k = 0; k < keys; ++k) {
    const float t = std::min(L, k / FPS);
    const float ti = idle_len > 0 ? std::fmod(t, idle_len) : 0.0f;
    const float env = envelope(t, L);
    std::map<std::string, eng::Quat> rot;
    for (const auto& b : bones) {
      auto it = idle_track.find(b);
      if (it != idle_track.end()) {
        rot[b] = base.sample_rotation(it->second, ti);
      } else {
        auto r = ref.find("mixamorig_" + b);
        rot[b] = r != ref.end() ? r->second : eng::Quat(1, 0, 0, 0);
      }
    }
    // Reads the pose as it stands now, with the layers already applied, and covers chain bones
    // that have no track.
    auto local = [&](const std::string& b) {
      auto it = rot.find(b);
      if (it != rot.end()) return it->second;
      auto r = ref.find("mixamorig_" + b);
      return r != ref.end() ? r->second : eng::Quat(1, 0, 0, 0);
    };
    for (const auto& tr : turns) {
      const float deg = (tr.base + tr.amp * std::sin(2 * kPi * tr.freq * t + tr.phase)) * env;
      // Multiplying on the right turns the bone in its own frame. At full weight the Head in gul
      // swings between -21 and -11 degrees.
      rot[tr.bone] = rot[tr.bone] * axis_deg(tr.axis, deg);
    }
    for (const auto& side : fists)
      for (const char* f : kFingers)
        for (int j = 1; j <= 3; ++j) {
          const std::string b = side + "Hand" + f + std::to_string(j);
          const bool thumb = std::string(f) == "Thumb";
          rot[b] = rot[b] * (thumb ? axis_deg(Y, 30.0f * env) : axis_deg(X, 75.0f * env));
        }
    for (const char* side : {"Left", "Right"}) {
      const std::string S = side;
      // The parents' rotations multiplied from Hips down give the rig-space frame in which the
      // upper arm's local rotation sits.
      eng::Quat chain = local("Hips") * local("Spine") * local("Spine1") * local("Spine2") * local(S + "Shoulder");
      for (const std::string b : {S + "Arm", S + "ForeArm"}) {
        const Aim* row = nullptr;
        for (const auto& a : aims)
          if (b == a.bone) row = &a;
        if (row) {
          const eng::Quat rig = chain * local(b);
          eng::Vec3 goal = glm::normalize(row->dir);
          if (row->amp != 0) goal = axis_deg(row->swing, row->amp * std::sin(2 * kPi * row->freq * t)) * goal;
          const eng::Vec3 present = rig * Y;
          // The shortest arc from where the bone's +y points now to the goal, taken in part by
          // env: 0 keeps the pose, 1 reaches the goal.
          const eng::Quat corr = glm::slerp(eng::Quat(1, 0, 0, 0), glm::rotation(glm::normalize(present), goal), env);
          // corr acts in rig space, so the parent chain is divided out to get back to a local
          // rotation.
          rot[b] = glm::normalize(glm::inverse(chain) * (corr * rig));
        }
        // Must follow the write above, so that the forearm is solved against the aimed upper arm.
        // It is needed without a row too.
        chain = chain * local(b);
      }
    }
    for (const auto& b : bones) {
      eng::Quat q = glm::normalize(rot[b]);
      auto p = prev.find(b);
      // q and -q are the same rotation; matching the last key's sign keeps interpolation between
      // keys on the short way round.
      if (p != prev.end() && glm::dot(p->second, q) < 0) q = -q;
      prev[b] = q;
      clip->insert_rotation(out_track[b], t, q);
    }
    for (auto [from, to] : pos_tracks) clip->insert_position(to, t, base.sample_vec3(from, ti));
  }
  return clip;
}
