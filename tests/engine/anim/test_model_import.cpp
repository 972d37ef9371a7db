/*
 * Checks that model files become bones, skins, surfaces, materials and clips, and that scenes
 * built from one imported model share its resources but not its nodes. Most cases read a small rig
 * generated here: a builder packs values into one byte buffer, the rig code describes nodes, skin
 * and clips around the accessor numbers it gets back, and the finished JSON carries the bytes as
 * base64. The fixture writes that rig to a temporary directory once per suite and empties the
 * model cache before a test, so cache counts start at zero. The remaining cases use OBJ text, an
 * FBX export, a memory buffer and unusable input.
 */
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/anim/imported_mesh_node.h"
#include "engine/anim/model_import.h"
#include "engine/core/log.h"
#include "tests/support/test_env.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// --- a tiny glTF writer: one binary buffer embedded as base64 -------------------------------------

std::string base64(const std::vector<std::uint8_t>& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Whole groups of three bytes. Writing the bound as i + 2 < size avoids an unsigned wrap-around
  // on empty input, and leaves zero, one or two bytes for the branches below.
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indices. "Man" is 0x4D616E, which splits into
    // 19, 22, 5, 46 and gives "TWFu". The top index needs no mask because v stays below 2^24.
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // A leftover byte or pair is shifted to the top of the 24 bits as if zeros followed, and '='
  // fills the group to four characters: "M" gives "TQ==", "Ma" gives "TWE=".
  if (i + 1 == in.size()) {
    std::uint32_t v = in[i] << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// Gathers the binary side of a glTF document. An add appends one view and one accessor, so
// accessor i reads view i, and the returned number is what the JSON must refer to. Add all data
// before finish, which copies both lists and encodes the bytes.
struct Gltf {
  std::vector<std::uint8_t> bin;
  Json views = Json::array(), accessors = Json::array();

  // Appends raw values and returns the accessor index. type: "SCALAR", "VEC2", ...
  template <class T>
  int add(const std::vector<T>& values, int component, const char* type, int count, bool indices = false) {
    while (bin.size() % 4) bin.push_back(0);
    // Taken after the padding, so a view starts on a multiple of four, as glTF float data
    // requires. After 10 bytes of 16-bit values the next view begins at 12, and the two padding
    // bytes belong to neither view's byteLength.
    std::size_t off = bin.size();
    bin.resize(off + values.size() * sizeof(T));
    // The destination pointer has to be fetched after the resize, which may move the buffer.
    std::memcpy(bin.data() + off, values.data(), values.size() * sizeof(T));
    Json view = {{"buffer", 0}, {"byteOffset", off}, {"byteLength", values.size() * sizeof(T)}};
    if (indices) view["target"] = 34963;
    views.push_back(view);
    Json acc = {{"bufferView", views.size() - 1}, {"componentType", component}, {"count", count}, {"type", type}};
    accessors.push_back(acc);
    return int(accessors.size()) - 1;
  }
  // per is the number of components in one element, so the accessor counts elements, not floats:
  // 12 floats with per = 3 are 4 vertices.
  int floats(const std::vector<float>& v, const char* type, int per) { return add(v, 5126, type, int(v.size()) / per); }
  // glTF requires min and max on position accessors, so they are computed here and patched into
  // the accessor just added. The bounds start inverted at +1e9 and -1e9 so that the first vertex
  // replaces both; coordinates must lie within that range and come in threes.
  int positions(const std::vector<float>& v) {
    int a = floats(v, "VEC3", 3);
    Vec3 mn(1e9f), mx(-1e9f);
    for (std::size_t i = 0; i < v.size(); i += 3) {
      mn = glm::min(mn, Vec3(v[i], v[i + 1], v[i + 2]));
      mx = glm::max(mx, Vec3(v[i], v[i + 1], v[i + 2]));
    }
    accessors[a]["min"] = {mn.x, mn.y, mn.z};
    accessors[a]["max"] = {mx.x, mx.y, mx.z};
    return a;
  }
  int ushorts(const std::vector<std::uint16_t>& v, const char* type, int per, bool indices = false) {
    return add(v, 5123, type, int(v.size()) / per, indices);
  }

  // Takes the document by value and fills in asset, buffers, bufferViews and accessors, replacing
  // whatever the caller had under those keys.
  std::string finish(Json doc) {
    doc["asset"] = {{"version", "2.0"}};
    doc["buffers"] = Json::array({{{"byteLength", bin.size()},
                                   {"uri", "data:application/octet-stream;base64," + base64(bin)}}});
    doc["bufferViews"] = views;
    doc["accessors"] = accessors;
    return doc.dump();
  }
};

// A quad in the XY plane from y0 to y1, x in [-0.5, 0.5], with joint pairs per row.
Json quad(Gltf& g, float y0, float y1, std::array<std::uint16_t, 4> j_bottom, std::array<float, 4> w_bottom,
          std::array<std::uint16_t, 4> j_top, std::array<float, 4> w_top, int material) {
  // Corners run counter-clockwise seen from +Z, starting bottom left, so triangles 0-1-2 and 0-2-3
  // face the way the normals point.
  std::vector<float> pos = {-0.5f, y0, 0, 0.5f, y0, 0, 0.5f, y1, 0, -0.5f, y1, 0};
  std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  // v is 1 on the bottom row and 0 on the top row, because glTF puts the texture origin at the top
  // left. The import test relies on this to notice a flip.
  std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 0};
  std::vector<float> uv2 = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
  std::vector<float> col = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  std::vector<std::uint16_t> joints, idx = {0, 1, 2, 0, 2, 3};
  std::vector<float> weights;
  // Vertices 0 and 1 are the bottom row, 2 and 3 the top. Each one gets four joints and four
  // weights, 16 of each per quad. The joint numbers index the skin's joint list, not the node
  // array.
  for (int v = 0; v < 4; ++v) {
    auto& j = v < 2 ? j_bottom : j_top;
    auto& w = v < 2 ? w_bottom : w_top;
    joints.insert(joints.end(), j.begin(), j.end());
    weights.insert(weights.end(), w.begin(), w.end());
  }
  Json attrs = {{"POSITION", g.positions(pos)},       {"NORMAL", g.floats(nrm, "VEC3", 3)},
                {"TEXCOORD_0", g.floats(uv, "VEC2", 2)}, {"TEXCOORD_1", g.floats(uv2, "VEC2", 2)},
                {"COLOR_0", g.floats(col, "VEC4", 4)},   {"JOINTS_0", g.ushorts(joints, "VEC4", 4)},
                {"WEIGHTS_0", g.floats(weights, "VEC4", 4)}};
  return {{"attributes", attrs}, {"indices", g.ushorts(idx, "SCALAR", 1, true)}, {"material", material}};
}

Quat rot_z(float deg) { return glm::angleAxis(glm::radians(deg), Vec3(0, 0, 1)); }

// An armature "GeneralSkeleton" with three bones up the Y axis (hips at 1 m, spine at 1.5 m, head at
// 2 m) and an end site; a skinned body of two surfaces (two materials); a rigid hat on the head;
// two clips: "Idle" (1 s, the spine sways) and "Wave" (2 s, the head turns, the hips rise).
std::string rig_gltf() {
  Gltf g;
  // Joints 0, 1 and 2 are hips, spine and head. The row at y = 1.5 is half hips and half spine in
  // this primitive but wholly spine in the next, so the upper surface does not depend on the hips'
  // own weight.
  Json prim0 = quad(g, 1.0f, 1.5f, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, 0);
  Json prim1 = quad(g, 1.5f, 2.0f, {1, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, 1);
  // The hat: one rigid triangle.
  int hat_pos = g.positions({-0.1f, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0});
  Json hat = {{"attributes", {{"POSITION", hat_pos}}}, {"material", 2}};

  // An inverse bind matrix takes a vertex from model space to bone space, so each one moves down
  // by the bone's absolute height: 1, 1.5 and 2. glm stores matrices by column, as glTF does, so
  // the 16 floats can be copied as they lie.
  std::vector<float> ibm;
  for (float y : {1.0f, 1.5f, 2.0f}) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), Vec3(0, -y, 0));
    const float* p = &m[0][0];
    ibm.insert(ibm.end(), p, p + 16);
  }
  int ibm_acc = g.add(ibm, 5126, "MAT4", 3);

  // glTF stores quaternions as x, y, z, w while the constructor here takes w first: the identity
  // Quat(1, 0, 0, 0) is written as 0, 0, 0, 1.
  auto quats = [](std::initializer_list<Quat> qs) {
    std::vector<float> v;
    for (const Quat& q : qs) v.insert(v.end(), {q.x, q.y, q.z, q.w});
    return v;
  };
  int idle_t = g.floats({0.0f, 0.5f, 1.0f}, "SCALAR", 1);
  int idle_v = g.floats(quats({Quat(1, 0, 0, 0), rot_z(30), Quat(1, 0, 0, 0)}), "VEC4", 4);
  int wave_t = g.floats({0.0f, 2.0f}, "SCALAR", 1);
  int wave_r = g.floats(quats({Quat(1, 0, 0, 0), rot_z(90)}), "VEC4", 4);
  // The hips rise from y = 1 to 1.2 over two seconds, which puts them at 1.1 after one second, the
  // value the tests look for.
  int wave_p = g.floats({0, 1, 0, 0, 1.2f, 0}, "VEC3", 3);
  // glTF also requires min and max on the accessors that hold key times.
  for (int a : {idle_t, wave_t}) {
    g.accessors[a]["min"] = {0.0f};
    g.accessors[a]["max"] = {a == idle_t ? 1.0f : 2.0f};
  }

  Json doc;
  doc["scene"] = 0;
  doc["scenes"] = Json::array({{{"nodes", {0}}}});
  // Position in this array is the node's number: 0 skeleton, 1 body, 2 hips, 3 spine, 4 head, 5
  // hat, 6 end site. Children, skin joints and animation channels refer to these numbers, so
  // inserting a node anywhere but at the end means renumbering them all.
  doc["nodes"] = Json::array({
      {{"name", "GeneralSkeleton"}, {"children", {1, 2}}},
      {{"name", "Body"}, {"mesh", 0}, {"skin", 0}},
      {{"name", "mixamorig:Hips"}, {"translation", {0, 1, 0}}, {"children", {3}}},
      {{"name", "mixamorig:Spine"}, {"translation", {0, 0.5, 0}}, {"children", {4}}},
      {{"name", "mixamorig:Head"}, {"translation", {0, 0.5, 0}}, {"children", {5, 6}}},
      {{"name", "Hat"}, {"mesh", 1}, {"translation", {0, 0.2, 0}}},
      {{"name", "HeadTop_End"}, {"translation", {0, 0.3, 0}}},
  });
  doc["meshes"] = Json::array({{{"name", "Body"}, {"primitives", {prim0, prim1}}},
                               {{"name", "Hat"}, {"primitives", {hat}}}});
  doc["materials"] = Json::array({
      {{"name", "Skin_Mat"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0.8, 0.6, 1}}}}},
      {{"name", "Cloth_Mat"},
       {"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.3, 0.9, 1}}, {"roughnessFactor", 0.7}}}},
      {{"name", "Hat_Mat"}},
  });
  // The joints must stay in the order of the inverse bind matrices, hips, spine, head. The end
  // site, node 6, is left out here, yet the import is expected to report it as a bone.
  doc["skins"] = Json::array({{{"joints", {2, 3, 4}}, {"inverseBindMatrices", ibm_acc}, {"skeleton", 2}}});
  auto sampler = [](int in, int out) { return Json{{"input", in}, {"output", out}, {"interpolation", "LINEAR"}}; };
  // s counts samplers within the same animation, while node is a position in the node array.
  auto channel = [](int s, int node, const char* path) {
    return Json{{"sampler", s}, {"target", {{"node", node}, {"path", path}}}};
  };
  doc["animations"] = Json::array({
      {{"name", "Idle"}, {"samplers", {sampler(idle_t, idle_v)}}, {"channels", {channel(0, 3, "rotation")}}},
      {{"name", "Wave"},
       {"samplers", {sampler(wave_t, wave_r), sampler(wave_t, wave_p)}},
       {"channels", {channel(0, 4, "rotation"), channel(1, 2, "translation")}}},
  });
  return g.finish(doc);
}

// The temporary stream is closed at the end of its statement, so the content is flushed before the
// caller gets the path. Binary mode keeps line endings and byte counts unchanged.
std::string write_file(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Collects warnings logged while it lives.
struct WarningLog {
  std::mutex mu;
  std::vector<std::string> lines;
  ErrorHookId id;
  WarningLog() {
    // The hook captures this, so the object must stay in place until the destructor unregisters
    // it. The lock covers lines against a warning logged from another thread.
    id = add_error_hook([this](const ErrorEntry& e) {
      if (e.kind != ErrorKind::Warning) return;
      std::lock_guard<std::mutex> lock(mu);
      lines.push_back(e.message);
    });
  }
  ~WarningLog() { remove_error_hook(id); }
  bool any(const std::string& part) {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

bool near(const Vec3& a, const Vec3& b, float eps = 1e-4f) { return glm::length(a - b) < eps; }

// ModelImportBad inherits this fixture but is a suite of its own, so it runs SetUpTestSuite again
// and sets the same statics anew.
class ModelImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = volkaro::test::make_temp_dir("model_import");
    rig_ = write_file(dir_, "rig.gltf", rig_gltf());
  }
  void SetUp() override { clear_model_cache(); }
  static std::string dir_, rig_;
};
std::string ModelImport::dir_, ModelImport::rig_;

TEST_F(ModelImport, SkinnedGltfGivesBonesBindsSurfacesAndClips) {
  auto model = import_model(rig_);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->skeleton_name, "GeneralSkeleton");

  // Bones: the skinned joints, with ':' made path-safe, and the end site below the head.
  ASSERT_EQ(model->bones.size(), 4u);
  const char* names[] = {"mixamorig_Hips", "mixamorig_Spine", "mixamorig_Head", "HeadTop_End"};
  const int parents[] = {-1, 0, 1, 2};
  const float heights[] = {1.0f, 0.5f, 0.5f, 0.3f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    int b = model->find_bone(names[i]);
    ASSERT_GE(b, 0);
    int p = model->bones[b].parent;
    // Parents are compared through a lookup by name, so the test does not fix the order of the
    // bones. For the spine, parents[1] is 0, and its parent must be wherever "mixamorig_Hips" was
    // found; a root gives -1 on both sides.
    EXPECT_EQ(p < 0 ? -1 : model->find_bone(model->bones[p].name), parents[i] < 0 ? -1 : model->find_bone(names[parents[i]]));
    // Rest positions are relative to the parent: the spine stands at 1.5 m but rests 0.5 above the
    // hips.
    EXPECT_TRUE(near(model->bones[b].rest.origin, Vec3(0, heights[i], 0)));
  }

  // The body: two surfaces named after their materials, every channel kept, one skin.
  int body_node = model->find_node("Body");
  ASSERT_GE(body_node, 0);
  const ImportedNode& bn = model->nodes[body_node];
  EXPECT_EQ(bn.kind, ImportedNode::Kind::MESH);
  EXPECT_EQ(bn.parent, model->skeleton_node);
  const ImportedMesh& body = model->meshes[bn.mesh];
  ASSERT_EQ(body.mesh->get_surface_count(), 2);
  EXPECT_EQ(body.mesh->surface(0).name, "Skin_Mat");
  EXPECT_EQ(body.mesh->surface(1).name, "Cloth_Mat");
  ASSERT_EQ(body.surface_materials.size(), 2u);
  EXPECT_EQ(model->materials[body.surface_materials[1]].name, "Cloth_Mat");
  auto cloth = std::dynamic_pointer_cast<StandardMaterial3D>(body.mesh->surface_get_material(1));
  ASSERT_TRUE(cloth);
  EXPECT_NEAR(cloth->albedo_color.b, 0.9f, 1e-4f);
  EXPECT_NEAR(cloth->roughness, 0.7f, 1e-4f);
  for (int s = 0; s < 2; ++s) {
    const SurfaceArrays& a = body.mesh->surface_get_arrays(s);
    EXPECT_EQ(a.vertex_count(), 4u);
    EXPECT_EQ(a.indices.size(), 6u);
    EXPECT_EQ(a.normals.size(), 4u);
    // The file holds no tangents, so these four have to come from the import itself.
    EXPECT_EQ(a.tangents.size(), 4u);
    EXPECT_EQ(a.colors.size(), 4u);
    EXPECT_EQ(a.uv.size(), 4u);
    EXPECT_EQ(a.uv2.size(), 4u);
    EXPECT_EQ(a.bone_influences, 4);
    // Four vertices with four influences each, stored flat.
    EXPECT_EQ(a.bones.size(), 16u);
    EXPECT_EQ(a.weights.size(), 16u);
  }
  // Texture coordinates keep the file's top-left origin.
  const SurfaceArrays& a0 = body.mesh->surface_get_arrays(0);
  for (std::size_t v = 0; v < a0.vertex_count(); ++v) {
    // The lower surface has rows at y = 1.0 and 1.5, and 1.25 separates them: the bottom row must
    // read v = 1 and the top row v = 0.
    float expect_v = a0.positions[v].y < 1.25f ? 1.0f : 0.0f;
    EXPECT_NEAR(a0.uv[v].y, expect_v, 1e-5f);
  }

  ASSERT_TRUE(body.skin);
  ASSERT_EQ(body.skin->get_bind_count(), 3);
  std::map<std::string, float> bind_height = {{"mixamorig_Hips", 1.0f}, {"mixamorig_Spine", 1.5f}, {"mixamorig_Head", 2.0f}};
  for (auto& b : body.skin->binds()) {
    // This must come before the lookup below, because operator[] would insert an unknown name with
    // height 0.
    ASSERT_TRUE(bind_height.count(b.bone_name)) << b.bone_name;
    EXPECT_TRUE(near(b.inverse_bind.origin, Vec3(0, -bind_height[b.bone_name], 0))) << b.bone_name;
  }

  // The rigid hat hangs on the head through a bone attachment.
  int hat = model->find_node("Hat");
  ASSERT_GE(hat, 0);
  EXPECT_EQ(model->nodes[hat].kind, ImportedNode::Kind::MESH);
  // In the file the hat is a direct child of the head joint; the import is expected to put an
  // attachment node between them, since bones are not nodes of their own.
  const ImportedNode& att = model->nodes[model->nodes[hat].parent];
  EXPECT_EQ(att.kind, ImportedNode::Kind::BONE_ATTACHMENT);
  EXPECT_EQ(att.bone, "mixamorig_Head");
  EXPECT_FALSE(model->meshes[model->nodes[hat].mesh].skin);
  EXPECT_EQ(model->meshes[model->nodes[hat].mesh].mesh->surface(0).name, "Hat_Mat");

  // Clips: lengths in seconds, tracks addressed to the skeleton's bones.
  ASSERT_EQ(model->clips.size(), 2u);
  auto idle = model->find_clip("Idle");
  auto wave = model->find_clip("Wave");
  ASSERT_TRUE(idle && wave);
  EXPECT_NEAR(idle->get_length(), 1.0f, 1e-4f);
  EXPECT_NEAR(wave->get_length(), 2.0f, 1e-4f);
  int t = idle->find_track("%GeneralSkeleton:mixamorig_Spine", Animation::TrackType::ROTATION);
  ASSERT_GE(t, 0);
  Quat mid = idle->sample_rotation(t, 0.5f);
  // q and -q are the same rotation, so the absolute dot product is compared with 1. The key at 0.5
  // s holds the 30 degree turn.
  EXPECT_NEAR(std::fabs(glm::dot(mid, rot_z(30))), 1.0f, 1e-4f);
  int p = wave->find_track("%GeneralSkeleton:mixamorig_Hips", Animation::TrackType::POSITION);
  ASSERT_GE(p, 0);
  EXPECT_TRUE(near(wave->sample_vec3(p, 1.0f), Vec3(0, 1.1f, 0)));
  EXPECT_GE(wave->find_track("%GeneralSkeleton:mixamorig_Head", Animation::TrackType::ROTATION), 0);
}

// Tracks find the skeleton by its name, so a rename has to reach the track paths and the
// instantiated node together; the lookup of "%Rig" at the end checks the second half.
TEST_F(ModelImport, SkeletonNameOptionRenamesTrackPaths) {
  ModelImportOptions opt;
  opt.skeleton_name = "Rig";
  opt.root_name = "Guard";
  auto model = import_model(rig_, opt);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->skeleton_name, "Rig");
  EXPECT_EQ(model->nodes[0].name, "Guard");
  auto idle = model->find_clip("Idle");
  ASSERT_TRUE(idle);
  EXPECT_GE(idle->find_track("%Rig:mixamorig_Spine", Animation::TrackType::ROTATION), 0);
  auto root = model->instantiate();
  EXPECT_TRUE(root->get_node_as<Skeleton3D>("%Rig"));
}

TEST_F(ModelImport, InstancesFromTheCacheAreIndependent) {
  auto m1 = load_model(rig_);
  auto m2 = load_model(rig_);
  ASSERT_TRUE(m1);
  // Compares pointers: the second load must return the very same model, not an equal one.
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(model_cache_size(), 1u);

  Node3D world("World");
  Node3D* a = world.add_child(instantiate_model(rig_));
  Node3D* b = world.add_child(instantiate_model(rig_));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get_name(), "rig");

  auto* sa = a->get_node_as<Skeleton3D>("%GeneralSkeleton");
  auto* sb = b->get_node_as<Skeleton3D>("%GeneralSkeleton");
  ASSERT_TRUE(sa && sb);
  EXPECT_NE(sa, sb);
  EXPECT_TRUE(a->is_ancestor_of(sa));
  EXPECT_TRUE(b->is_ancestor_of(sb));
  EXPECT_EQ(sa->get_bone_count(), 4);
  // Every created node is owned by its instance's root, so lookups from deep inside stay local.
  auto* body_a = dynamic_cast<ImportedMeshInstance3D*>(sa->find_child("Body"));
  auto* body_b = dynamic_cast<ImportedMeshInstance3D*>(sb->find_child("Body"));
  ASSERT_TRUE(body_a && body_b);
  EXPECT_EQ(body_a->get_owner(), a);
  EXPECT_EQ(body_a->get_node("%GeneralSkeleton"), sa);
  EXPECT_EQ(body_b->get_node("%GeneralSkeleton"), sb);
  EXPECT_EQ(body_a->get_skeleton(), sa);
  EXPECT_EQ(body_b->get_skeleton(), sb);
  // Resources are shared, nodes are not.
  EXPECT_EQ(body_a->get_mesh(), body_b->get_mesh());
  EXPECT_EQ(body_a->get_skin(), body_b->get_skin());

  // Posing one instance leaves the other at rest; the skinned vertices follow their own skeleton.
  int spine = sa->find_bone("mixamorig_Spine");
  // Surface 1 is weighted wholly to the spine or the head, and the head hangs from the spine, so
  // this turn carries all its vertices rigidly around (0, 1.5, 0).
  sa->set_bone_pose_rotation(spine, rot_z(90));
  SurfaceArrays posed_a = body_a->skinned_arrays(1);
  SurfaceArrays posed_b = body_b->skinned_arrays(1);
  const SurfaceArrays& bind = body_a->get_mesh()->surface_get_arrays(1);
  for (std::size_t v = 0; v < bind.vertex_count(); ++v) {
    // A quarter turn about Z maps (x, y) to (-y, x). The corner (0.5, 2, 0) is (0.5, 0.5) from the
    // pivot, becomes (-0.5, 0.5) and lands at (-0.5, 2, 0).
    Vec3 rel = bind.positions[v] - Vec3(0, 1.5f, 0);
    Vec3 turned = Vec3(0, 1.5f, 0) + Vec3(-rel.y, rel.x, rel.z);
    EXPECT_TRUE(near(posed_a.positions[v], turned)) << v;
    EXPECT_TRUE(near(posed_b.positions[v], bind.positions[v])) << v;
  }

  // Each instance's player drives its own skeleton.
  auto* player_a = a->find_child_of_type<AnimationPlayer>(false);
  ASSERT_TRUE(player_a);
  EXPECT_EQ(player_a->get_owner(), a);
  // The file's clips sit in the default library, addressed bare; another library's by its name.
  player_a->add_animation_library("vl", m1->make_library());
  EXPECT_EQ(player_a->get_animation_list(), (std::vector<std::string>{"Idle", "Wave", "vl/Idle", "vl/Wave"}));
  player_a->play("Wave");
  // One second is halfway through "Wave", so the hips of this instance reach 1.1 while the other
  // instance keeps its rest height of 1.0.
  player_a->advance(1.0);
  int hips = sa->find_bone("mixamorig_Hips");
  EXPECT_TRUE(near(sa->get_bone_pose_position(hips), Vec3(0, 1.1f, 0)));
  EXPECT_TRUE(near(sb->get_bone_pose_position(hips), Vec3(0, 1.0f, 0)));

  // The hat's attachment follows the head of its own instance.
  auto* att_a = dynamic_cast<BoneAttachment3D*>(sa->find_child("mixamorig_Head"));
  ASSERT_TRUE(att_a);
  EXPECT_TRUE(att_a->find_child("Hat"));
}

TEST_F(ModelImport, ConcurrentLoadsImportOnce) {
  std::vector<std::shared_ptr<const ImportedModel>> got(6);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that is not resized, so no lock is needed. i is
  // captured by value because the loop goes on changing it, and the results are read only after
  // the joins.
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = load_model(rig_); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(got[0]);
  for (auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(model_cache_size(), 1u);
  // Instancing on a worker thread is fine too (nothing touches GL).
  std::unique_ptr<Node3D> off_thread;
  std::thread([&] { off_thread = got[0]->instantiate(); }).join();
  ASSERT_TRUE(off_thread);
  EXPECT_TRUE(off_thread->get_node("%GeneralSkeleton"));
}

struct BadFile {
  const char* name;
  const char* content;  // null: the file is not written
};

// Runs the fixture once per unusable file; the three ways of getting a model must all come back
// empty.
class ModelImportBad : public ModelImport, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ModelImportBad, ReturnsEmptyWithAWarning) {
  const BadFile& f = GetParam();
  std::string path = dir_ + "/" + f.name;
  if (f.content) write_file(dir_, f.name, f.content);
  // Created just before the imports so that it sees their warnings and is unhooked when the test
  // ends.
  WarningLog log;
  EXPECT_FALSE(import_model(path));
  EXPECT_FALSE(load_model(path));
  EXPECT_FALSE(instantiate_model(path));
  EXPECT_TRUE(log.any("model"));
  // Failures are not cached.
  EXPECT_EQ(model_cache_size(), 0u);
}

// Test names may hold only letters, digits and underscores, so the name is cut at the dot:
// "missing.gltf" becomes "missing". The part before the dot must therefore be unique among the
// files.
INSTANTIATE_TEST_SUITE_P(Files, ModelImportBad,
                         ::testing::Values(BadFile{"missing.gltf", nullptr},
                                           BadFile{"garbage.gltf", "{ this is not json"},
                                           BadFile{"truncated.gltf", "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":99}]"},
                                           BadFile{"noise.fbx", "\x01\x02\x03 not a model at all"}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST_F(ModelImport, MemoryImportMatchesTheFile) {
  std::string text = rig_gltf();
  // With no path to go by, the format is passed as "gltf" and the last argument supplies the name
  // the root node must carry.
  auto model = import_model_from_memory(text.data(), text.size(), "gltf", {}, "memrig");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->nodes[0].name, "memrig");
  EXPECT_EQ(model->bones.size(), 4u);
  EXPECT_EQ(model->clips.size(), 2u);
}

// A dense grid with one material and a single triangle with another, from OBJ + MTL.
TEST_F(ModelImport, ObjKeepsMaterialSurfacesAndBuildsDetailLevels) {
  std::ostringstream obj;
  obj << "mtllib grid.mtl\no Grid\n";
  // 48 cells a side give 49 x 49 = 2401 vertices and 2304 quads, enough triangles for detail
  // levels to be expected.
  const int n = 48;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      obj << "v " << x / float(n) << " " << 0.05f * std::sin(x * 0.7f) * std::cos(y * 0.5f) << " " << y / float(n) << "\n";
  obj << "v 2 0 0\nv 3 0 0\nv 2 1 0\n";
  obj << "usemtl Floor\n";
  // OBJ numbers vertices from 1 across the whole file: id(0, 0) is 1 and id(48, 48) is 48 * 49 +
  // 48 + 1 = 2401. The three sign vertices follow as 2402 to 2404.
  auto id = [&](int x, int y) { return y * (n + 1) + x + 1; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      obj << "f " << id(x, y) << " " << id(x + 1, y) << " " << id(x + 1, y + 1) << " " << id(x, y + 1) << "\n";
  int base = (n + 1) * (n + 1);
  obj << "usemtl Sign\nf " << base + 1 << " " << base + 2 << " " << base + 3 << "\n";
  // Has to sit beside the OBJ under the name given in its mtllib line, and be there before the
  // import reads it.
  write_file(dir_, "grid.mtl", "newmtl Floor\nKd 0.5 0.5 0.5\nnewmtl Sign\nKd 1 0 0\n");
  std::string path = write_file(dir_, "grid.obj", obj.str());

  auto model = import_model(path);
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->bones.empty());
  EXPECT_EQ(model->skeleton_node, -1);
  // Surfaces are gathered by material name, so the test does not care how they are split over
  // meshes. The pointers reach into the model and hold while it lives.
  std::map<std::string, const Surface*> by_name;
  for (auto& m : model->meshes)
    for (int s = 0; s < m.mesh->get_surface_count(); ++s) by_name[m.mesh->surface(s).name] = &m.mesh->surface(s);
  ASSERT_TRUE(by_name.count("Floor"));
  ASSERT_TRUE(by_name.count("Sign"));
  const Surface& floor = *by_name["Floor"];
  // Each quad becomes two triangles: 48 * 48 * 6 = 13824 indices.
  EXPECT_EQ(floor.arrays.indices.size(), std::size_t(n * n * 6));
  EXPECT_EQ(floor.arrays.normals.size(), floor.arrays.vertex_count());  // generated
  ASSERT_FALSE(floor.lods.empty());
  EXPECT_LT(floor.lods[0].indices.size(), floor.arrays.indices.size());
  EXPECT_TRUE(by_name["Sign"]->lods.empty());  // too small to simplify
  auto sign = std::dynamic_pointer_cast<StandardMaterial3D>(by_name["Sign"]->material);
  ASSERT_TRUE(sign);
  EXPECT_NEAR(sign->albedo_color.r, 1.0f, 1e-5f);
  EXPECT_NEAR(sign->albedo_color.g, 0.0f, 1e-5f);

  auto root = model->instantiate();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->find_child_of_type<ImportedMeshInstance3D>());
  EXPECT_FALSE(root->find_child_of_type<AnimationPlayer>());
}

// The same rig written out as FBX by assimp's exporter and read back through the FBX importer.
TEST_F(ModelImport, FbxRoundTripKeepsBonesAndClips) {
  Assimp::Importer imp;
  // The scene belongs to imp, which must therefore outlive the export below.
  const aiScene* sc = imp.ReadFile(rig_, aiProcess_Triangulate);
  ASSERT_TRUE(sc);
  std::string out = dir_ + "/rig.fbx";
  Assimp::Exporter exp;
  ASSERT_EQ(exp.Export(sc, "fbxa", out), AI_SUCCESS) << exp.GetErrorString();

  ModelImportOptions opt;
  opt.skeleton_name = "GeneralSkeleton";
  auto model = import_model(out, opt);
  ASSERT_TRUE(model);
  for (const char* b : {"mixamorig_Hips", "mixamorig_Spine", "mixamorig_Head"}) EXPECT_GE(model->find_bone(b), 0) << b;
  auto wave = model->find_clip("Wave");
  ASSERT_TRUE(wave);
  EXPECT_NEAR(wave->get_length(), 2.0f, 0.05f);
  EXPECT_GE(wave->find_track("%GeneralSkeleton:mixamorig_Head", Animation::TrackType::ROTATION), 0);
  // The exporter splits the two-surface body into one node per surface; each stays skinned
  // to the same three bones and sits under the skeleton.
  int skinned = 0;
  for (auto& n : model->nodes) {
    // The kind is tested first because n.mesh is a usable index just for mesh nodes.
    if (n.kind != ImportedNode::Kind::MESH || !model->meshes[n.mesh].skin) continue;
    ++skinned;
    EXPECT_EQ(n.parent, model->skeleton_node);
    EXPECT_EQ(model->meshes[n.mesh].skin->get_bind_count(), 3);
  }
  EXPECT_EQ(skinned, 2);
}

}  // namespace

// Eight joints per vertex (JOINTS_0/1, WEIGHTS_0/1) give surfaces with eight influences, and every
// one of them pulls: moving the last bone by 0.8 m moves vertices weighted 1/8 to it by 0.1 m.
TEST_F(ModelImport, EightInfluencesPerVertexAreKept) {
  Gltf g;
  std::vector<float> pos = {-0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 1, 0, -0.5f, 1, 0};
  std::vector<std::uint16_t> j0, j1, idx = {0, 1, 2, 0, 2, 3};
  // The same 16 values serve both weight sets, so a vertex has eight weights of 1/8, which add up
  // to 1.
  std::vector<float> w(16, 0.125f);
  for (int v = 0; v < 4; ++v) {
    j0.insert(j0.end(), {0, 1, 2, 3});
    j1.insert(j1.end(), {4, 5, 6, 7});
  }
  Json attrs = {{"POSITION", g.positions(pos)},
                {"JOINTS_0", g.ushorts(j0, "VEC4", 4)},
                {"WEIGHTS_0", g.floats(w, "VEC4", 4)},
                {"JOINTS_1", g.ushorts(j1, "VEC4", 4)},
                {"WEIGHTS_1", g.floats(w, "VEC4", 4)}};
  std::vector<float> ibm;
  for (int b = 0; b < 8; ++b) {
    // Bone b stands at height 0.1 * b, the sum of the local offsets given to the nodes below.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), Vec3(0, -0.1f * float(b), 0));
    ibm.insert(ibm.end(), &m[0][0], &m[0][0] + 16);
  }
  int ibm_acc = g.add(ibm, 5126, "MAT4", 8);
  Json doc;
  doc["scene"] = 0;
  doc["scenes"] = Json::array({{{"nodes", {0}}}});
  Json nodes = Json::array({{{"name", "Rig"}, {"children", {1, 2}}}, {{"name", "Strip"}, {"mesh", 0}, {"skin", 0}}});
  for (int b = 0; b < 8; ++b) {
    Json n = {{"name", "mixamorig:B" + std::to_string(b)}, {"translation", {0, b == 0 ? 0.0f : 0.1f, 0}}};
    // Nodes 0 and 1 are the rig and the strip, so bone b is node 2 + b and its child is node 3 +
    // b. The last bone, node 9, has no child.
    if (b < 7) n["children"] = {3 + b};
    nodes.push_back(n);
  }
  doc["nodes"] = nodes;
  // Building this JSON also adds the index accessor, so it has to happen before finish copies the
  // accessor list.
  doc["meshes"] = Json::array({{{"name", "Strip"}, {"primitives", {{{"attributes", attrs}, {"indices", g.ushorts(idx, "SCALAR", 1, true)}}}}}});
  doc["skins"] = Json::array({{{"joints", {2, 3, 4, 5, 6, 7, 8, 9}}, {"inverseBindMatrices", ibm_acc}}});
  std::string path = write_file(dir_, "eight.gltf", g.finish(doc));

  auto model = import_model(path);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->bones.size(), 8u);
  ASSERT_EQ(model->meshes.size(), 1u);
  const SurfaceArrays& a = model->meshes[0].mesh->surface_get_arrays(0);
  ASSERT_EQ(a.bone_influences, 8);
  for (std::size_t v = 0; v < a.vertex_count(); ++v) {
    float sum = 0;
    for (int j = 0; j < 8; ++j) sum += a.weights[v * 8 + std::size_t(j)];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
  auto root = model->instantiate();
  auto* skel = root->find_child_of_type<Skeleton3D>();
  auto* mesh = root->find_child_of_type<ImportedMeshInstance3D>();
  ASSERT_TRUE(skel && mesh);
  int last = skel->find_bone("mixamorig_B7");
  ASSERT_GE(last, 0);
  // The shift is added to the current position, since replacing it would lose the bone's 0.1
  // offset from its parent. B7 has no children, so one influence in eight moves: 0.8 / 8 = 0.1
  // along x for every vertex.
  skel->set_bone_pose_position(last, skel->get_bone_pose_position(last) + Vec3(0.8f, 0, 0));
  SurfaceArrays posed = mesh->skinned_arrays(0);
  for (std::size_t v = 0; v < posed.vertex_count(); ++v)
    EXPECT_TRUE(near(posed.positions[v], a.positions[v] + Vec3(0.1f, 0, 0))) << v;
}
