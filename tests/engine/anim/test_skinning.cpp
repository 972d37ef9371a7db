// Skinned meshes: binding by bone names, CPU skinning with 4 and 8 influences, and the renderer's
// vertex-stage skinning checked against the CPU result pixel by pixel (headless GL).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "tests/engine/gl_window.h"

using namespace eng;

namespace {

// Slot layout of the test strip: each vertex is weighted to "upper" and "lower"; with 8 influences
// the same weights are split over both halves of the slots (so the second four count too).
constexpr int kUpper = 1, kLower = 0;  // bind indices: the skin lists "lower" first

// A vertical strip 0.5 m wide from y = 0 to 2 facing +z; the lower half follows "upper", the top
// half "lower" (the forearm), blended between y = 0.8 and 1.2. UV2 and CUSTOM0 carry values the
// custom shader paints with, so losing them on the skinned path shows.
SurfaceArrays strip(int influences) {
  SurfaceArrays a;
  a.bone_influences = influences;
  const int rows = 21;
  for (int r = 0; r < rows; ++r) {
    float y = 2.0f * float(r) / float(rows - 1);
    float t = glm::clamp((y - 0.8f) / 0.4f, 0.0f, 1.0f);
    float wl = t * t * (3 - 2 * t), wu = 1 - wl;
    for (int c = 0; c < 2; ++c) {
      float x = c == 0 ? -0.25f : 0.25f;
      a.positions.push_back({x, y, 0});
      a.normals.push_back({0, 0, 1});
      a.tangents.push_back({1, 0, 0, 1});
      a.uv.push_back({float(c), y / 2});
      a.uv2.push_back({float(c), 0.25f});
      a.custom0.push_back({0, 0, 0.75f});
      std::uint16_t b[8] = {kUpper, kLower, 0, 0, 0, 0, 0, 0};
      float w[8] = {wu, wl, 0, 0, 0, 0, 0, 0};
      if (influences == 8) {
        b[4] = kUpper, b[5] = kLower;
        w[0] = w[4] = wu * 0.5f;
        w[1] = w[5] = wl * 0.5f;
        b[2] = 7, w[2] = 0.0f;  // a zero weight on a bind that does not exist is ignored
      }
      for (int j = 0; j < influences; ++j) a.bones.push_back(b[j]), a.weights.push_back(w[j]);
    }
  }
  for (int r = 0; r + 1 < rows; ++r) {
    std::uint32_t i = std::uint32_t(r * 2);
    for (std::uint32_t k : {i, i + 1, i + 3, i, i + 3, i + 2}) a.indices.push_back(k);
  }
  return a;
}

std::shared_ptr<Skin> strip_skin() {
  auto s = std::make_shared<Skin>();
  s->add_bind("lower", Transform3D(Basis(1.0f), Vec3(0, -1, 0)));
  s->add_bind("upper", Transform3D());
  return s;
}

// A skeleton whose bone order differs from the skin's bind order, with an extra root.
Skeleton3D* make_skeleton(Node* parent, const std::string& name) {
  auto* skel = parent->make_child<Skeleton3D>(name);
  int hips = skel->add_bone("hips");
  int upper = skel->add_bone("upper", hips);
  skel->add_bone("lower", upper, Transform3D(Basis(1.0f), Vec3(0, 1, 0)));
  return skel;
}

void bend(Skeleton3D* skel, float upper_deg, float lower_deg) {
  skel->set_bone_pose_rotation(skel->find_bone("upper"), glm::angleAxis(glm::radians(upper_deg), Vec3(0, 0, 1)));
  skel->set_bone_pose_rotation(skel->find_bone("lower"), glm::angleAxis(glm::radians(lower_deg), Vec3(0, 0, 1)));
}

void expect_near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

class SkinInfluences : public ::testing::TestWithParam<int> {};

// The top of the strip, weighted wholly to "lower", turns with the forearm about the elbow at
// (0, 1); the bottom row stays; a vertex at the blend's middle lands halfway between both bones'
// placements; normals and tangents turn too; UV2 and the custom channel come through unchanged.
TEST_P(SkinInfluences, CpuSkinningFollowsBonesByName) {
  SceneTree tree;
  Skeleton3D* skel = make_skeleton(tree.get_root(), "Skel");
  auto mesh = ArrayMesh::create();
  ASSERT_EQ(mesh->add_surface(strip(GetParam())), 0);
  auto* mi = skel->make_child<ImportedMeshInstance3D>("Body");
  mi->set_mesh(mesh);
  mi->set_skin(strip_skin());
  bend(skel, 0, 90);
  SurfaceArrays a = mi->skinned_arrays(0);
  ASSERT_EQ(a.positions.size(), 42u);
  // Row 20 (y = 2): one metre above the elbow, turned 90 degrees about +z: to the left.
  expect_near(a.positions[40], {-1.0f, 1.0f - 0.25f, 0});
  expect_near(a.positions[41], {-1.0f, 1.0f + 0.25f, 0});
  expect_near(a.positions[0], {-0.25f, 0, 0});
  // Row 10 (y = 1): half to each bone.
  expect_near(a.positions[20], (Vec3(-0.25f, 1, 0) + Vec3(0, 0.75f, 0)) * 0.5f);
  expect_near(a.normals[40], {0, 0, 1});
  expect_near(Vec3(a.tangents[40]), {0, 1, 0});
  EXPECT_EQ(a.uv2[40], Vec2(0, 0.25f));
  EXPECT_EQ(a.custom0[40], Vec3(0, 0, 0.75f));
}

INSTANTIATE_TEST_SUITE_P(Influences, SkinInfluences, ::testing::Values(4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Influences"; });

// A mesh made for one skeleton follows another that has bones of the same names, whatever their
// order or the rest of that skeleton; binds the skeleton lacks keep their vertices in bind pose;
// the mesh's own placement relative to the skeleton is honoured.
TEST(Skinning, MeshBindsToAnotherSkeletonByBoneNames) {
  SceneTree tree;
  Node* root = tree.get_root();
  Skeleton3D* own = make_skeleton(root, "Own");
  auto* other = root->make_child<Skeleton3D>("Other");
  int a = other->add_bone("spine");
  int up = other->add_bone("upper", a, Transform3D(Basis(1.0f), Vec3(0, 0, 0)));
  other->add_bone("lower", up, Transform3D(Basis(1.0f), Vec3(0, 1, 0)));
  other->set_position({5, 0, 0});
  auto mesh = ArrayMesh::create();
  mesh->add_surface(strip(4));
  auto* mi = own->make_child<ImportedMeshInstance3D>("Hood");
  mi->set_mesh(mesh);
  mi->set_skin(strip_skin());
  bend(other, 0, 90);
  // Still on its own (unbent) skeleton: bind pose.
  expect_near(mi->skinned_arrays(0).positions[40], {-0.25f, 2, 0});
  mi->set_skeleton(other);
  EXPECT_EQ(mi->get_skeleton(), other);
  EXPECT_EQ(mi->get_skin()->find_bind("upper"), 1);
  EXPECT_EQ(mi->get_skin()->find_bind("spine"), -1);
  // The other skeleton stands 5 m along +x: in the mesh's space the posed strip is there too.
  expect_near(mi->skinned_arrays(0).positions[40], {5 - 1.0f, 0.75f, 0});
  // Without a "lower" bone the top half keeps its bind pose; "upper" still drives the rest.
  auto* partial = root->make_child<Skeleton3D>("Partial");
  partial->add_bone("upper");
  partial->set_bone_pose_position(0, {0, 0.5f, 0});
  mi->set_skeleton(partial);
  SurfaceArrays p = mi->skinned_arrays(0);
  expect_near(p.positions[40], {-0.25f, 2, 0});
  expect_near(p.positions[0], {-0.25f, 0.5f, 0});
  // Freeing the skeleton it was bound to falls back to the path (the parent skeleton).
  mi->set_skeleton(other);
  other->get_parent()->remove_child(other);
  EXPECT_EQ(mi->get_skeleton(), own);
}

// A strip of four segments in `mesh`, drawn by a skinned instance under `skel`.
static ImportedMeshInstance3D* skinned_strip(Skeleton3D* skel, const std::shared_ptr<ArrayMesh>& mesh) {
  mesh->add_surface(strip(4));
  auto* mi = skel->make_child<ImportedMeshInstance3D>("Body");
  mi->set_mesh(mesh);
  mi->set_skin(strip_skin());
  return mi;
}

// The bounds of a skinned instance cover the posed vertices, so a bent limb is not culled.
TEST(Skinning, BoundsCoverThePosedMesh) {
  SceneTree tree;
  Skeleton3D* skel = make_skeleton(tree.get_root(), "Skel");
  auto mesh = ArrayMesh::create();
  auto* mi = skinned_strip(skel, mesh);
  bend(skel, 0, 90);
  AABB box = mi->get_aabb();
  for (const Vec3& p : mi->skinned_arrays(0).positions) {
    EXPECT_GE(p.x, box.position.x - 1e-4f);
    EXPECT_LE(p.x, box.position.x + box.size.x + 1e-4f);
    EXPECT_GE(p.y, box.position.y - 1e-4f);
    EXPECT_LE(p.y, box.position.y + box.size.y + 1e-4f);
  }
}

// The posed bounds, kept between asks, follow each change that moves the posed mesh after they
// were read: a bone turned, the mesh moved against its skeleton, another skin, another mesh; and
// they stay when nothing changed.
TEST(Skinning, KeptBoundsFollowEveryChangeOfThePose) {
  SceneTree tree;
  Skeleton3D* skel = make_skeleton(tree.get_root(), "Skel");
  auto mesh = ArrayMesh::create();
  auto* mi = skinned_strip(skel, mesh);
  auto posed_box = [&] {
    AABB out;
    bool first = true;
    for (const Vec3& p : mi->skinned_arrays(0).positions) {
      out = first ? AABB(p, Vec3(0)) : out.expanded_to(p);
      first = false;
    }
    return out;
  };
  // Every bind's image of the unposed box, merged: what the bounds are, computed afresh.
  auto fresh_box = [&] {
    AABB bind = mesh->get_aabb(), out;
    bool first = true;
    for (const Transform3D& t : mi->skinning_matrices()) {
      out = first ? bind.transformed(t) : out.merge(bind.transformed(t));
      first = false;
    }
    return out;
  };
  auto same = [](const AABB& a, const AABB& b) {
    return glm::length(a.position - b.position) < 1e-5f && glm::length(a.size - b.size) < 1e-5f;
  };
  auto covers = [](const AABB& box, const AABB& inner) {
    return inner.position.x >= box.position.x - 1e-4f && inner.end().x <= box.end().x + 1e-4f &&
           inner.position.y >= box.position.y - 1e-4f && inner.end().y <= box.end().y + 1e-4f;
  };
  const std::function<void()> changes[] = {
      [&] { bend(skel, 0, 90); },
      [&] { bend(skel, 30, -60); },
      [&] { mi->set_position(Vec3(0.5f, 0.2f, 0)); },
      [&] {
        auto other = strip_skin();
        other->set_bind_pose(0, Transform3D(Basis(1.0f), Vec3(0, -0.5f, 0)));
        mi->set_skin(other);
      },
      [&] {
        auto m2 = ArrayMesh::create();
        SurfaceArrays a = strip(4);
        for (Vec3& p : a.positions) p.x *= 3.0f;
        m2->add_surface(std::move(a));
        mesh = m2;
        mi->set_mesh(m2);
      },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    const AABB before = mi->get_aabb();
    changes[i]();
    const AABB after = mi->get_aabb();
    EXPECT_TRUE(same(after, fresh_box()));
    EXPECT_TRUE(covers(after, posed_box()));
    EXPECT_FALSE(same(after, before));
    EXPECT_TRUE(same(mi->get_aabb(), after));  // asked again, nothing changed
  }
}

// ---- vertex-stage skinning against the CPU result ----

enum class Look { UNSHADED, CUSTOM_SHADER, LIT_WITH_SHADOW };

class GpuSkinning : public ::testing::TestWithParam<std::tuple<int, Look>> {
 protected:
  static void SetUpTestSuite() { volkaro::test::open_gl_window(window_, renderer_, "skinning test", 96, 96); }
  void SetUp() override {
    if (!renderer_) GTEST_SKIP() << "no GL context (offscreen video driver unavailable)";
    tree_ = std::make_unique<SceneTree>();
    Viewport::main().set_current_camera(nullptr);
    renderer_->settings = RenderSettings{};
  }
  void TearDown() override { tree_.reset(); }
  Image render() {
    window_->set_size(96, 96);
    renderer_->render_frame(tree_->get_root(), 1.0 / 60.0);
    auto img = renderer_->read_viewport(Viewport::main());
    EXPECT_TRUE(img.has_value());
    return img ? *img : Image();
  }

  static std::unique_ptr<Window> window_;
  static std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SceneTree> tree_;
};
std::unique_ptr<Window> GpuSkinning::window_;
std::unique_ptr<Renderer> GpuSkinning::renderer_;

namespace {
// Paints with UV2, CUSTOM0 and a colour its vertex() derives from the (already posed) VERTEX.
const char* kPaintShader = R"(
render_mode unshaded, cull_disabled;
void vertex() { COLOR = vec4(clamp(VERTEX.y * 0.5, 0.0, 1.0), 0.0, 0.0, 1.0); }
void fragment() { ALBEDO = vec3(UV2.x, COLOR.r, CUSTOM0.z); }
)";

int channel(const Image& img, int x, int y, int c) { return int((img.get_rgba32(x, y) >> (24 - 8 * c)) & 0xff); }
}  // namespace

// The same bent strip drawn skinned by the renderer and as CPU-skinned plain arrays gives the
// same picture, for 4 and 8 influences: unshaded, through a custom shader, and lit by a spot light
// whose shadow of the strip falls on a wall behind it (so the shadow pass is skinned too).
TEST_P(GpuSkinning, MatchesCpuSkinning) {
  auto [influences, look] = GetParam();
  const bool custom = look == Look::CUSTOM_SHADER;
  Node* root = tree_->get_root();
  auto* cam = root->make_child<Camera3D>("cam");
  cam->look_at_from_position({0, 0.6f, 2.2f}, {0, 0.6f, 0});
  cam->make_current();
  Skeleton3D* skel = make_skeleton(root, "Skel");
  skel->set_position({0.4f, -0.4f, 0});
  std::shared_ptr<Material> mat;
  if (custom) {
    mat = ShaderMaterial::create(Shader::create(kPaintShader));
  } else {
    auto sm = StandardMaterial3D::create();
    sm->unshaded = look == Look::UNSHADED;
    sm->roughness = 1.0f;
    sm->cull_mode = CullMode::DISABLED;
    sm->albedo_color = Color(1, 1, 1);
    mat = sm;
  }
  if (look == Look::LIT_WITH_SHADOW) {
    auto env = Environment::create();
    env->background_mode = Environment::Background::COLOR;
    env->background_color = Color(0, 0, 0);
    root->make_child<WorldEnvironment>("env")->environment = env;
    auto wall = std::make_shared<BoxMesh>();
    wall->set_size({5, 5, 0.1f});
    auto* w = root->make_child<MeshInstance3D>("wall");
    w->set_mesh(wall);
    w->set_position({0, 0.6f, -0.6f});
    w->material_override = mat;
    auto* spot = root->make_child<SpotLight3D>("spot");
    spot->look_at_from_position({1.5f, 1.2f, 2.5f}, {0, 0.6f, -0.6f});
    spot->spot_range = 10;
    spot->spot_angle = 45;
    spot->light_energy = 3;
    spot->shadow_enabled = true;
  }
  auto mesh = ArrayMesh::create();
  mesh->add_surface(strip(influences), mat);
  auto* mi = skel->make_child<ImportedMeshInstance3D>("Body");
  mi->set_mesh(mesh);
  mi->set_skin(strip_skin());
  bend(skel, 15, 80);

  Image bind_pose;
  {
    // The bind pose drawn as plain arrays: where the bent limb must not be.
    auto plain = ArrayMesh::create();
    SurfaceArrays a = strip(influences);
    a.bones.clear(), a.weights.clear();
    plain->add_surface(a, mat);
    auto* ref = skel->make_child<MeshInstance3D>("BindPose");
    ref->set_mesh(plain);
    mi->hide();
    bind_pose = render();
    ref->get_parent()->remove_child(ref);
    mi->show();
  }
  Image gpu = render();

  auto cpu_mesh = ArrayMesh::create();
  SurfaceArrays posed = mi->skinned_arrays(0);
  posed.bones.clear(), posed.weights.clear();
  cpu_mesh->add_surface(posed, mat);
  auto* cpu_node = skel->make_child<MeshInstance3D>("Cpu");
  cpu_node->set_mesh(cpu_mesh);
  mi->hide();
  Image cpu = render();
  ASSERT_EQ(gpu.width(), cpu.width());

  int covered = 0, differ = 0, moved = 0;
  const int bg = channel(cpu, 0, 0, 0);
  for (int y = 0; y < cpu.height(); ++y)
    for (int x = 0; x < cpu.width(); ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(channel(gpu, x, y, c) - channel(cpu, x, y, c)));
      bool on = std::abs(channel(cpu, x, y, 0) - bg) > 8 || std::abs(channel(cpu, x, y, 2) - channel(cpu, 0, 0, 2)) > 8;
      covered += on;
      differ += d > 24;
      moved += std::abs(channel(cpu, x, y, 0) - channel(bind_pose, x, y, 0)) > 24;
    }
  EXPECT_GT(covered, 300);
  EXPECT_GT(moved, 100) << "the pose must change the picture for the comparison to mean anything";
  // Edge pixels may round differently; anything more is a skinning fault.
  EXPECT_LE(differ, covered / 50) << differ << " of " << covered << " pixels differ";
  if (custom) {
    // UV2 and the custom channel reached the fragment: find a covered pixel with both.
    bool found = false;
    for (int y = 0; y < cpu.height() && !found; ++y)
      for (int x = 0; x < cpu.width() && !found; ++x)
        found = channel(gpu, x, y, 0) > 200 && channel(gpu, x, y, 2) > 150;
    EXPECT_TRUE(found);
  }
}

namespace {
std::string look_name(Look l) {
  switch (l) {
    case Look::UNSHADED: return "Unshaded";
    case Look::CUSTOM_SHADER: return "CustomShader";
    case Look::LIT_WITH_SHADOW: return "LitWithShadow";
  }
  return "";
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Variants, GpuSkinning,
                         ::testing::Combine(::testing::Values(4, 8),
                                            ::testing::Values(Look::UNSHADED, Look::CUSTOM_SHADER,
                                                              Look::LIT_WITH_SHADOW)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "Influences" +
                                  look_name(std::get<1>(info.param));
                         });

// Copies of one skinned strip on skeletons of their own, each bent its own way, draw as one
// instanced call in the view and in the light's shadow pass, and the picture is the one the
// copies give drawn one by one: each copy keeps its own pose and its own place.
class GpuSkinCopies : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { volkaro::test::open_gl_window(window_, renderer_, "skinned copies test", 128, 96); }
  static std::unique_ptr<Window> window_;
  static std::unique_ptr<Renderer> renderer_;
};
std::unique_ptr<Window> GpuSkinCopies::window_;
std::unique_ptr<Renderer> GpuSkinCopies::renderer_;

TEST_P(GpuSkinCopies, OnManySkeletonsDrawAsOneCallInTheirOwnPoses) {
  if (!renderer_) GTEST_SKIP() << "no GL context (offscreen video driver unavailable)";
  Window* window = window_.get();
  Renderer* renderer = renderer_.get();
  SceneTree tree;
  Viewport::main().set_current_camera(nullptr);
  Node* root = tree.get_root();
  auto* cam = root->make_child<Camera3D>("cam");
  cam->look_at_from_position({0, 0.8f, 3.4f}, {0, 0.8f, 0});
  cam->make_current();
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0, 0, 0);
  root->make_child<WorldEnvironment>("env")->environment = env;
  auto mat = StandardMaterial3D::create();
  mat->roughness = 1.0f;
  mat->cull_mode = CullMode::DISABLED;
  auto wall = std::make_shared<BoxMesh>();
  wall->set_size({6, 5, 0.1f});
  auto* w = root->make_child<MeshInstance3D>("wall");
  w->set_mesh(wall);
  w->set_position({0, 0.6f, -0.6f});
  w->material_override = StandardMaterial3D::create();
  auto* spot = root->make_child<SpotLight3D>("spot");
  spot->look_at_from_position({1.0f, 1.4f, 2.5f}, {0, 0.6f, -0.6f});
  spot->spot_range = 10;
  spot->spot_angle = 50;
  spot->light_energy = 3;
  spot->shadow_enabled = true;
  auto mesh = ArrayMesh::create();
  mesh->add_surface(strip(GetParam()), mat);
  const float bends[3][2] = {{15, 80}, {-20, 0}, {40, -70}};
  for (int k = 0; k < 3; ++k) {
    Skeleton3D* skel = make_skeleton(root, "Skel" + std::to_string(k));
    skel->set_position({-1.1f + 1.1f * float(k), -0.3f, 0});
    auto* mi = skel->make_child<ImportedMeshInstance3D>("Body");
    mi->set_mesh(mesh);
    mi->set_skin(strip_skin());
    bend(skel, bends[k][0], bends[k][1]);
  }
  auto draw = [&](bool instancing, std::vector<DrawRecord>& log) {
    renderer->settings = RenderSettings{};
    renderer->settings.auto_instancing = instancing;
    window->set_size(128, 96);
    renderer->draw_log = &log;
    renderer->render_frame(root, 1.0 / 60.0);
    renderer->draw_log = nullptr;
    auto img = renderer->read_viewport(Viewport::main());
    EXPECT_TRUE(img.has_value());
    return img ? *img : Image();
  };
  auto strip_calls = [](const std::vector<DrawRecord>& log, const char* pass) {
    std::vector<int> copies;
    for (const DrawRecord& r : log)
      if (r.node && r.node->get_name() == "Body" && std::string(r.pass) == pass) copies.push_back(r.copies);
    return copies;
  };
  std::vector<DrawRecord> apart_log, together_log;
  const Image apart = draw(false, apart_log);
  const Image together = draw(true, together_log);
  EXPECT_EQ(strip_calls(apart_log, "opaque"), std::vector<int>({1, 1, 1}));
  EXPECT_EQ(strip_calls(together_log, "opaque"), std::vector<int>({3}));
  EXPECT_EQ(strip_calls(together_log, "shadow"), std::vector<int>({3}));
  ASSERT_EQ(apart.width(), together.width());
  int covered = 0, differ = 0;
  const int bg = channel(apart, 0, 0, 0);
  for (int y = 0; y < apart.height(); ++y)
    for (int x = 0; x < apart.width(); ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(channel(apart, x, y, c) - channel(together, x, y, c)));
      covered += std::abs(channel(apart, x, y, 0) - bg) > 8;
      differ += d > 8;
    }
  EXPECT_GT(covered, 1000);
  EXPECT_EQ(differ, 0) << differ << " of " << covered << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Influences, GpuSkinCopies, ::testing::Values(4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Influences"; });
