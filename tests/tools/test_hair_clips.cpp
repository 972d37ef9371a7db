// The generated hair and beard models, the animation clips and the reference-pose list, read back
// the way the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/anim/clip_io.h"
#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

using eng::Animation;
using eng::ImportedModel;
using eng::Vec3;

// The first mesh node's vertex positions moved by that node's transform (how the hair library
// places a hair model), and its first surface's arrays.
struct FirstMesh {
  std::vector<Vec3> pos;
  const eng::SurfaceArrays* arrays = nullptr;
  bool skinned = false;
};

FirstMesh first_mesh(const ImportedModel& m) {
  FirstMesh out;
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const auto& n = m.nodes[i];
    if (n.kind != eng::ImportedNode::Kind::MESH) continue;
    eng::Transform3D t;
    for (int p = static_cast<int>(i); p > 0; p = m.nodes[p].parent) t = m.nodes[p].transform * t;
    const auto& mesh = m.meshes[n.mesh];
    out.skinned = mesh.skin != nullptr;
    out.arrays = &mesh.mesh->surface_get_arrays(0);
    for (const auto& p : out.arrays->positions) out.pos.push_back(t.xform(p));
    return out;
  }
  return out;
}

void bounds(const std::vector<Vec3>& pos, Vec3& lo, Vec3& hi) {
  lo = Vec3(1e9f), hi = Vec3(-1e9f);
  for (const auto& p : pos) lo = glm::min(lo, p), hi = glm::max(hi, p);
}

// Ready hair meshes sit on the reference head (box (-0.088, 0.648, -0.039)-(0.08, 0.849, 0.153),
// facing +z): over its crown, leaving the face clear.
TEST(ReadyHair, SitsOnTheReferenceHeadAndLeavesTheFaceClear) {
  for (std::string f : {"short02", "short04", "long01", "ponytail01", "afro01", "short01", "short03", "bob02"}) {
    auto m = import_generated("sac/" + f + ".obj");
    ASSERT_TRUE(m) << f;
    FirstMesh mesh = first_mesh(*m);
    ASSERT_NE(mesh.arrays, nullptr) << f;
    EXPECT_GT(mesh.arrays->positions.size(), 50u) << f;
    EXPECT_EQ(mesh.arrays->uv.size(), mesh.arrays->positions.size()) << f;
    Vec3 lo, hi;
    bounds(mesh.pos, lo, hi);
    EXPECT_GE(hi.y, 0.849f) << f << ": covers the crown";
    EXPECT_LT(hi.y, 0.849f + 0.1f) << f;
    EXPECT_LT(lo.z, -0.03f) << f << ": covers the back of the head";
    EXPECT_NEAR((lo.x + hi.x) / 2, -0.004f, 0.02f) << f << ": centred on the head";
    for (const auto& p : mesh.pos)
      ASSERT_FALSE(p.z > 0.12f && p.y > 0.68f && p.y < 0.78f && std::abs(p.x + 0.004f) < 0.045f)
          << f << ": hair over the face at " << p.x << "," << p.y << "," << p.z;
  }
  // Long hair reaches below the chin; short cuts do not.
  Vec3 lo, hi;
  bounds(first_mesh(*import_generated("sac/long01.obj")).pos, lo, hi);
  EXPECT_LT(lo.y, 0.6f);
  bounds(first_mesh(*import_generated("sac/short04.obj")).pos, lo, hi);
  EXPECT_GT(lo.y, 0.68f);
}

// The crown of a base body: the top of its head model.
float crown(const std::string& head_file) {
  auto m = import_generated("govde/" + head_file);
  float top = -1;
  for (const auto& p : m->meshes[0].mesh->surface_get_arrays(0).positions) top = std::max(top, p.y);
  return top;
}

struct CapCase {
  const char* file;
  bool male_author;
  bool hangs;  // reaches below the neck
};
class ScalpCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ScalpCap, IsARigidMeshOverItsAuthorsScalp) {
  auto m = import_generated(std::string("govde/sac/") + GetParam().file + ".gltf");
  ASSERT_TRUE(m);
  FirstMesh mesh = first_mesh(*m);
  ASSERT_NE(mesh.arrays, nullptr);
  EXPECT_FALSE(mesh.skinned);
  EXPECT_FALSE(mesh.arrays->normals.empty());
  const float top = crown(GetParam().male_author ? "Superhero_Male_FullBody.gltf" : "Superhero_Female_FullBody.gltf");
  Vec3 lo, hi;
  bounds(mesh.pos, lo, hi);
  EXPECT_GT(hi.y, top);
  EXPECT_LT(hi.y, top + 0.04f);
  EXPECT_LT(std::abs(lo.x + hi.x), 0.01f) << "symmetric about the centre plane";
  if (GetParam().hangs) EXPECT_LT(lo.y, top - 0.35f);
  else EXPECT_GT(lo.y, top - 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Files, ScalpCap,
                         ::testing::Values(CapCase{"Hair_Buzzed", true, false}, CapCase{"Hair_SimpleParted", true, false},
                                           CapCase{"Hair_BuzzedFemale", false, false}, CapCase{"Hair_Buns", false, false},
                                           CapCase{"Hair_Long", false, true}));

// The beard shell: an indexed first surface in the male model space, inside the beard band,
// holding triangles in every region that the beard styles cut out of it.
TEST(BeardShell, CoversEveryCutRegionAndLeavesTheLipsOpen) {
  auto m = import_generated("govde/sac/Hair_Beard.gltf");
  ASSERT_TRUE(m);
  FirstMesh mesh = first_mesh(*m);
  ASSERT_NE(mesh.arrays, nullptr);
  ASSERT_TRUE(mesh.arrays->is_indexed());
  const auto& idx = mesh.arrays->indices;
  std::vector<Vec3> centroids;
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
    centroids.push_back((mesh.pos[idx[t]] + mesh.pos[idx[t + 1]] + mesh.pos[idx[t + 2]]) / 3.0f);
  for (const auto& p : mesh.pos) {
    EXPECT_GT(p.y, 1.5495f - 0.01f);
    EXPECT_LT(p.y, 1.689f + 0.01f);
  }
  auto moustache = [](const Vec3& c) { return c.y > 1.623f && c.y < 1.66f && std::abs(c.x) < 0.042f && c.z > 0.055f; };
  const std::map<std::string, std::function<bool(const Vec3&)>> regions = {
      {"biyik", moustache},
      {"ince", [&](const Vec3& c) { return moustache(c) && c.y < 1.642f && std::abs(c.x) < 0.034f; }},
      {"keci", [](const Vec3& c) { return std::abs(c.x) < 0.03f && c.y < 1.616f && c.z > 0.03f; }},
      {"zincir", [&](const Vec3& c) { return !moustache(c) && (std::abs(c.x) > 0.045f || c.y < 1.5845f) && c.y < 1.679f; }},
      {"favori", [](const Vec3& c) { return std::abs(c.x) > 0.058f && c.y > 1.628f; }},
  };
  for (const auto& [style, keep] : regions)
    EXPECT_GT(std::count_if(centroids.begin(), centroids.end(), keep), 4) << style;
  for (const auto& c : centroids)
    ASSERT_FALSE(std::abs(c.x) < 0.015f && c.y > 1.611f && c.y < 1.624f && c.z > 0.06f) << "beard over the lips";
  // Both sides alike (up to the diagonal of the grid's quads).
  const auto left = std::count_if(centroids.begin(), centroids.end(), [](const Vec3& c) { return c.x > 0.058f; });
  const auto right = std::count_if(centroids.begin(), centroids.end(), [](const Vec3& c) { return c.x < -0.058f; });
  EXPECT_NEAR(static_cast<double>(left), static_cast<double>(right), 0.1 * (left + right));
}

// --- clips -----------------------------------------------------------------------------------

std::set<std::string> rig_set() { return {rig_bones().begin(), rig_bones().end()}; }

// Every track addresses a rig bone under the skeleton, keys sit on the 30 fps grid, and a
// looping clip ends where it starts.
void expect_clip(const Animation& clip, const std::string& name, bool loops, bool exact_frames) {
  static const std::set<std::string> bones = rig_set();
  EXPECT_GT(clip.get_length(), 0.3f) << name;
  ASSERT_GT(clip.get_track_count(), 20) << name;
  int hips_rot = -1;
  for (int i = 0; i < clip.get_track_count(); ++i) {
    const auto& tr = clip.track(i);
    std::string node, bone;
    Animation::split_path(tr.path, node, bone);
    EXPECT_EQ(node, "%GeneralSkeleton") << name << ": " << tr.path;
    // The rig's bones, and the toe ends that close the feet.
    EXPECT_TRUE(bones.count(bone) || bone == "mixamorig_LeftToe_End" || bone == "mixamorig_RightToe_End") << name << ": " << tr.path;
    if (bone == "mixamorig_Hips" && tr.type == Animation::TrackType::ROTATION) hips_rot = i;
    ASSERT_FALSE(tr.keys.empty()) << name << ": " << tr.path;
    // A key on every frame (a reader may add keys between them, as the FBX reader does where
    // it turns angles back into rotations).
    std::set<long> frames;
    for (const auto& k : tr.keys) {
      float f = k.time * 30.0f;
      if (std::abs(f - std::round(f)) < 0.02f) frames.insert(std::lround(f));
      else EXPECT_FALSE(exact_frames) << name << ": " << tr.path << " key off the 30 fps grid at " << k.time;
    }
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(std::lround(clip.get_length() * 30.0f)) + 1) << name << ": " << tr.path;
    EXPECT_NEAR(tr.keys.back().time, clip.get_length(), 1.0f / 30) << name << ": " << tr.path;
    if (loops && tr.type == Animation::TrackType::ROTATION) {
      eng::Quat a = clip.sample_rotation(i, 0.0f), b = clip.sample_rotation(i, clip.get_length() - 1e-4f);
      EXPECT_GT(std::abs(glm::dot(a, b)), 0.999f) << name << ": loop seam at " << tr.path;
    }
  }
  EXPECT_GE(hips_rot, 0) << name;
}

struct ClipCase {
  const char* name;
  bool loops;
};

TEST(RecordedClips, ImportFromFbxOnTheRig) {
  const ClipCase clips[] = {{"durma", true},   {"yurume", true}, {"kosma", true},  {"oturma", true},
                            {"selam", false},  {"super", false}, {"isaret", false}, {"omuz", false},
                            {"alkis", false},  {"off", false},   {"selamla", false}, {"dans", false}};
  for (const auto& c : clips) {
    auto m = import_generated(std::string("karakter/anim/") + c.name + ".fbx");
    ASSERT_TRUE(m) << c.name;
    ASSERT_EQ(m->clips.size(), 1u) << c.name;
    expect_clip(*m->clips[0], c.name, c.loops, false);
  }
}

// Each recorded clip reads back with its keys on the 30 keys/s grid and no key half a turn away
// from its neighbour: the legs hang half a turn from the hips, where Euler angles wrap, and a
// wrapped curve used to read back with extra keys that swung a leg the long way round.
TEST(RecordedClips, ReadBackWithoutKeysSwingingTheLongWay) {
  for (const char* name : {"durma", "yurume", "kosma", "oturma", "selam", "dans"}) {
    auto m = import_generated(std::string("karakter/anim/") + name + ".fbx");
    ASSERT_TRUE(m && !m->clips.empty()) << name;
    const Animation& clip = *m->clips[0];
    for (int i = 0; i < clip.get_track_count(); ++i) {
      const auto& tr = clip.track(i);
      if (tr.type != Animation::TrackType::ROTATION) continue;
      EXPECT_EQ(tr.keys.size(), static_cast<std::size_t>(std::lround(clip.get_length() * 30)) + 1) << name << " " << tr.path;
      for (std::size_t k = 1; k < tr.keys.size(); ++k) {
        const float d = std::abs(glm::dot(eng::quat_from_vec4(tr.keys[k].value), eng::quat_from_vec4(tr.keys[k - 1].value)));
        EXPECT_GT(d, 0.7f) << name << " " << tr.path << " key " << k;
      }
    }
  }
}

TEST(StoredClips, LoadWithTheirLoopModes) {
  const ClipCase clips[] = {
      {"Dance", true},           {"Idle_Talking", true},   {"Crouch_Idle", true},   {"Crouch_Fwd", true},
      {"Death01", false},        {"Punch_Cross", false},   {"Spell_Simple_Shoot", false}, {"Roll", false},
      {"Yes", false},            {"Idle_No", true},        {"Idle_FoldArms", true}, {"Idle_TalkingPhone", true},
      {"Consume", false},        {"Zombie_Idle", true},    {"Idle_Rail_Call", false}, {"OverhandThrow", false},
      {"Farm_Watering", false},  {"TreeChopping", true},   {"Push", true},          {"Chest_Open", false},
      {"Fixing_Kneeling", false}, {"LayToIdle", false},    {"NinjaJump_Start", false}, {"Punch_Jab", false},
      {"Melee_Hook", false},     {"Zombie_Scratch", false},
  };
  for (const auto& c : clips) {
    auto clip = eng::load_clip(generated_assets() + "/karakter/anim_ual/" + c.name + ".res");
    ASSERT_TRUE(clip) << c.name;
    EXPECT_EQ(clip->is_looping(), c.loops) << c.name;
    expect_clip(*clip, c.name, c.loops, true);
  }
}

// Forward kinematics of a clip on the rig: a bone's model-space position at a time, from the
// clip's local rotations (and positions where it keys them) over the rig's rest transforms.
class Posed {
 public:
  Posed(const ImportedModel& rig, const Animation& clip) : rig_(rig), clip_(clip) {}
  Vec3 bone_position(const std::string& name, float t) const {
    eng::Transform3D g;
    std::vector<int> chain;
    for (int b = rig_.find_bone(name); b >= 0; b = rig_.bones[b].parent) chain.push_back(b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const auto& bone = rig_.bones[*it];
      const std::string path = "%GeneralSkeleton:" + bone.name;
      eng::Transform3D local = bone.rest;
      int r = clip_.find_track(path, Animation::TrackType::ROTATION);
      if (r >= 0) local.basis = glm::mat3_cast(clip_.sample_rotation(r, t));
      int p = clip_.find_track(path, Animation::TrackType::POSITION);
      if (p >= 0) local.origin = clip_.sample_vec3(p, t);
      g = g * local;
    }
    return g.origin;
  }

 private:
  const ImportedModel& rig_;
  const Animation& clip_;
};

// The locomotion loops move the planted foot back at the pace the game plays them at (its
// playback rates: the walk at 1.1 x 2.4 m/s, the run at 2.4 m/s x walk / 1.5, the crouch walk
// at 1.2 x walk), and keep it on the ground meanwhile.
TEST(LocomotionClips, PlantedFootMovesBackAtThePlayingPace) {
  auto rig = import_generated("govde/Superhero_Male_FullBody.gltf");
  ASSERT_TRUE(rig);
  struct Case {
    std::shared_ptr<Animation> clip;
    const char* name;
    float speed, tolerance;
  };
  auto fbx = [](const std::string& id) {
    auto m = import_generated("karakter/anim/" + id + ".fbx");
    return m && !m->clips.empty() ? m->clips[0] : nullptr;
  };
  const Case cases[] = {
      {fbx("yurume"), "yurume", 2.4f / 1.1f, 0.3f},
      {fbx("kosma"), "kosma", 3.6f, 0.5f},
      {eng::load_clip(generated_assets() + "/karakter/anim_ual/Crouch_Fwd.res"), "Crouch_Fwd", 2.0f, 0.6f},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.clip) << c.name;
    Posed posed(*rig, *c.clip);
    // Frames where the left ankle is within 1.5 cm of its lowest: the stance.
    const float len = c.clip->get_length();
    const int n = 60;
    std::vector<Vec3> at(n);
    float low = 1e9f;
    for (int i = 0; i < n; ++i) at[i] = posed.bone_position("mixamorig_LeftFoot", len * i / n), low = std::min(low, at[i].y);
    float speed_sum = 0;
    int count = 0;
    for (int i = 0; i + 1 < n; ++i)
      if (at[i].y < low + 0.015f && at[i + 1].y < low + 0.015f) speed_sum += (at[i].z - at[i + 1].z) / (len / n), ++count;
    ASSERT_GT(count, n / 5) << c.name << ": the foot is hardly ever planted";
    EXPECT_NEAR(speed_sum / count, c.speed, c.tolerance) << c.name;
  }
}

// The reference-pose list: every rig bone once, parents first; composed, the rest transforms
// give the joints where the male head model binds them.
TEST(ReferencePose, ListsTheRigWithTheModelsRestTransforms) {
  std::ifstream f(generated_assets() + "/karakter/mixamo_profil");
  ASSERT_TRUE(f);
  std::map<std::string, eng::Transform3D> global;
  std::string line;
  int count = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, parent;
    float px, py, pz, qx, qy, qz, qw;
    ASSERT_TRUE(in >> name >> parent >> px >> py >> pz >> qx >> qy >> qz >> qw) << line;
    eng::Transform3D local(glm::mat3_cast(eng::Quat(qw, qx, qy, qz)), Vec3(px, py, pz));
    if (parent == "-") {
      global[name] = local;
    } else {
      ASSERT_TRUE(global.count(parent)) << name << " before its parent " << parent;
      global[name] = global[parent] * local;
    }
    ASSERT_TRUE(global.size() == static_cast<std::size_t>(++count)) << name << " listed twice";
  }
  for (const auto& b : rig_bones()) EXPECT_TRUE(global.count(b)) << b;
  auto head = import_generated("govde/Superhero_Male_FullBody.gltf");
  ASSERT_TRUE(head && head->meshes[0].skin);
  for (const auto& b : rig_bones()) {
    Vec3 want = bind_position(*head->meshes[0].skin, b);
    Vec3 got = global[b].origin;
    EXPECT_LT(glm::length(want - got), 1e-3f) << b;
  }
}

}  // namespace
}  // namespace volkaro::test
