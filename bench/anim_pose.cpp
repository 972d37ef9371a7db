// Main-thread cost of posing the characters of a full match: 8 rigs of 62 bones, each with an
// animation player cross-fading between two 57-track clips, two bone modifiers and four skinned
// meshes whose bone matrices are gathered for the renderer every frame. A second figure is the
// CPU skinning of a 12k-vertex body (what code that measures a posed body pays).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/tree.h"
#include "engine/render/render_gather.h"

using namespace eng;

namespace {

// Bones 57 to 61 get no track in the clips, so animation leaves them unposed.
constexpr int kBones = 62;
constexpr int kTracks = 57;

std::string bone_name(int i) { return "mixamorig_B" + std::to_string(i); }

void build_rig(Skeleton3D* skel) {
  // Bones form a binary tree: bone 0 is the root, bones 1 and 2 hang from it, and bone 61 from
  // bone 30. A parent's index is below its child's, so it is already added when the child names
  // it.
  for (int i = 0; i < kBones; ++i)
    skel->add_bone(bone_name(i), i == 0 ? -1 : (i - 1) / 2, Transform3D(Basis(1.0f), Vec3(0, 0.1f, 0)));
}

std::shared_ptr<Animation> make_clip(float phase) {
  auto a = std::make_shared<Animation>();
  a->set_length(2.0f);
  a->set_loop_mode(Animation::LoopMode::LINEAR);
  for (int b = 0; b < kTracks; ++b) {
    int t = a->add_track(Animation::TrackType::ROTATION, "%GeneralSkeleton:" + bone_name(b));
    // The bound is inclusive: key 60 lands at 60/30 = 2.0 s, exactly the clip's length.
    for (int k = 0; k <= 60; ++k) {
      float ang = 0.3f * std::sin(phase + float(k) * 0.1f + float(b));
      a->insert_rotation(t, float(k) / 30.0f, glm::angleAxis(ang, glm::normalize(Vec3(1, float(b % 3), 0.5f))));
    }
  }
  int p = a->add_track(Animation::TrackType::POSITION, "%GeneralSkeleton:" + bone_name(0));
  for (int k = 0; k <= 60; ++k) a->insert_position(p, float(k) / 30.0f, Vec3(0, 1 + 0.02f * std::sin(float(k)), 0));
  return a;
}

struct Nod : SkeletonModifier3D {
  int bone;
  explicit Nod(int b) : bone(b) {}
  void _process_modification(Skeleton3D& s, double) override {
    // The turn is multiplied onto the rotation the bone holds at that moment, so the result builds
    // on the pose already there instead of replacing it.
    s.set_bone_pose_rotation(bone, glm::angleAxis(0.1f, Vec3(0, 1, 0)) * s.get_bone_pose_rotation(bone));
  }
};

std::shared_ptr<Skin> full_skin(Skeleton3D* skel) {
  auto skin = Skin::create();
  // Each bind is the inverse of the bone's global rest, so a skeleton at rest deforms nothing. The
  // rig must be built first, since its rests are read here.
  for (int i = 0; i < kBones; ++i) skin->add_bind(bone_name(i), skel->get_bone_global_rest(i).affine_inverse());
  return skin;
}

std::shared_ptr<ArrayMesh> body_mesh(int rows) {
  SurfaceArrays a;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 100; ++c) {
      a.positions.push_back({float(c) * 0.01f, float(r) * 0.01f, 0});
      a.normals.push_back({0, 0, 1});
      for (int j = 0; j < 4; ++j) {
        // The four influences lie 7 apart and wrap at the bone count: r + c = 60 gives bones 60,
        // 5, 12 and 19. They stay distinct, and their weights sum to 0.4 + 3 * 0.2 = 1.
        a.bones.push_back(std::uint16_t((r + c + j * 7) % kBones));
        a.weights.push_back(j == 0 ? 0.4f : 0.2f);
      }
    }
  auto m = ArrayMesh::create();
  m->add_surface(std::move(a), nullptr, false);
  return m;
}

void BM_PoseMatch(benchmark::State& state) {
  SceneTree tree;
  auto lib = std::make_shared<AnimationLibrary>();
  lib->add_animation("walk", make_clip(0));
  lib->add_animation("idle", make_clip(1.5f));
  auto mesh = body_mesh(4);
  std::vector<AnimationPlayer*> players;
  std::vector<ImportedMeshInstance3D*> meshes;
  for (int c = 0; c < 8; ++c) {
    auto* model = tree.get_root()->make_child<Node3D>("Model" + std::to_string(c));
    auto* skel = model->make_child<Skeleton3D>("GeneralSkeleton");
    // The clips' tracks address the skeleton as %GeneralSkeleton, a lookup that needs this flag.
    skel->set_unique_name_in_owner(true);
    build_rig(skel);
    auto skin = full_skin(skel);
    for (int m = 0; m < 4; ++m) {
      auto* mi = skel->make_child<ImportedMeshInstance3D>("Mesh" + std::to_string(m));
      mi->set_mesh(mesh);
      mi->set_skin(skin);
      meshes.push_back(mi);
    }
    skel->make_child<Nod>(5);
    skel->make_child<Nod>(9);
    auto* player = model->make_child<AnimationPlayer>();
    player->add_animation_library("vl", lib);
    player->play("vl/walk");
    players.push_back(player);
  }
  int frame = 0;
  for (auto _ : state) {
    // Every 90 frames, 1.5 s of tree time, all players switch: frame 90 starts idle, frame 180
    // walk. The 0.25 s blend covers about 15 frames, so most measured frames play a single clip.
    if (++frame % 90 == 0)
      for (auto* p : players) p->play(frame % 180 == 0 ? "vl/walk" : "vl/idle", 0.25);
    tree.iteration(1.0 / 60.0);
    RenderGather g;
    for (auto* mi : meshes) mi->_gather(g);
    benchmark::DoNotOptimize(g.items.data());
  }
  state.SetLabel("one frame: 8 rigs, 32 skinned meshes");
}
BENCHMARK(BM_PoseMatch)->Unit(benchmark::kMicrosecond);

void BM_CpuSkinBody(benchmark::State& state) {
  SceneTree tree;
  auto* skel = tree.get_root()->make_child<Skeleton3D>("GeneralSkeleton");
  build_rig(skel);
  auto* mi = skel->make_child<ImportedMeshInstance3D>("Body");
  mi->set_mesh(body_mesh(120));
  mi->set_skin(full_skin(skel));
  // The pose is set once, before timing, and no tree step runs in the loop, so only the skinning
  // call is measured.
  for (int i = 0; i < kBones; ++i) skel->set_bone_pose_rotation(i, glm::angleAxis(0.05f * float(i), Vec3(0, 0, 1)));
  for (auto _ : state) {
    SurfaceArrays a = mi->skinned_arrays(0);
    benchmark::DoNotOptimize(a.positions.data());
  }
  // 12000 is the 120 rows passed to body_mesh times its 100 columns; change them together or the
  // reported rate is wrong.
  state.SetItemsProcessed(state.iterations() * 12000);
}
BENCHMARK(BM_CpuSkinBody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
