// CPU-side mesh building: no GL context involved.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/surface_tool.h"

using namespace eng;

namespace {

// Face normal of triangle t from its winding (counter-clockwise = front).
Vec3 face_normal(const SurfaceArrays& a, std::size_t t) {
  auto v = [&](std::size_t k) {
    return a.positions[a.is_indexed() ? a.indices[t * 3 + k] : t * 3 + k];
  };
  return glm::normalize(glm::cross(v(1) - v(0), v(2) - v(0)));
}

std::size_t triangle_count(const SurfaceArrays& a) {
  return (a.is_indexed() ? a.indices.size() : a.positions.size()) / 3;
}

// Every triangle's winding must agree with its vertices' normals, and point away from the centre.
void expect_outward(const SurfaceArrays& a, Vec3 centre) {
  for (std::size_t t = 0; t < triangle_count(a); ++t) {
    std::uint32_t i0 = a.is_indexed() ? a.indices[t * 3] : std::uint32_t(t * 3);
    Vec3 fn = face_normal(a, t);
    EXPECT_GT(glm::dot(fn, a.normals[i0]), 0.5f) << "triangle " << t << " winds against its normal";
    EXPECT_GT(glm::dot(fn, a.positions[i0] - centre), 0.0f) << "triangle " << t << " faces inward";
  }
}

SurfaceArrays box_arrays() {
  auto box = std::make_shared<BoxMesh>();
  return box->get_arrays();
}

}  // namespace

TEST(MeshMerge, MirroredTransformSwapsWindingAndKeepsFacesOutward) {
  SurfaceArrays box = box_arrays();
  expect_outward(box, Vec3(0));
  // One plain copy, one mirrored in X and moved: both must still face out of their own centres.
  Transform3D plain;
  plain.origin = Vec3(-3, 0, 0);
  Transform3D mirror;
  mirror.basis = basis_from_scale(Vec3(-1, 1, 1));
  mirror.origin = Vec3(3, 0, 0);
  SurfaceArrays merged = merge_surfaces({{&box, plain}, {&box, mirror}});
  ASSERT_EQ(merged.positions.size(), box.positions.size() * 2);
  ASSERT_EQ(triangle_count(merged), triangle_count(box) * 2);
  std::string why;
  ASSERT_TRUE(merged.validate(&why)) << why;

  SurfaceArrays left = merged, right = merged;
  std::size_t half = box.indices.size();
  left.indices.assign(merged.indices.begin(), merged.indices.begin() + std::ptrdiff_t(half));
  right.indices.assign(merged.indices.begin() + std::ptrdiff_t(half), merged.indices.end());
  expect_outward(left, Vec3(-3, 0, 0));
  expect_outward(right, Vec3(3, 0, 0));
  // Mirroring flips the tangent handedness.
  std::size_t nv = box.positions.size();
  EXPECT_EQ(merged.tangents[0].w, box.tangents[0].w);
  EXPECT_EQ(merged.tangents[nv].w, -box.tangents[0].w);
}

TEST(MeshMerge, UnindexedMirroredTrianglesAreReordered) {
  SurfaceTool st;
  st.begin();
  st.set_normal(Vec3(0, 0, 1));
  st.add_vertex(Vec3(0, 0, 0));
  st.add_vertex(Vec3(1, 0, 0));
  st.add_vertex(Vec3(0, 1, 0));
  SurfaceArrays tri = st.arrays();
  Transform3D mirror;
  mirror.basis = basis_from_scale(Vec3(1, -1, 1));
  SurfaceArrays m = merge_surfaces({{&tri, mirror}});
  ASSERT_FALSE(m.is_indexed());
  // Normal stays +Z (z is not mirrored), and the winding must still say +Z.
  EXPECT_NEAR(m.normals[0].z, 1.0f, 1e-5f);
  EXPECT_GT(face_normal(m, 0).z, 0.5f);
}

TEST(MeshMerge, MissingStreamsGetDefaultsAndNonUniformScaleKeepsNormalsUnit) {
  SurfaceArrays with_colour = box_arrays();
  with_colour.colors.assign(with_colour.positions.size(), Color(1, 0, 0, 1));
  SurfaceArrays plain = box_arrays();
  Transform3D stretch;
  stretch.basis = basis_from_scale(Vec3(4, 1, 1));
  SurfaceArrays m = merge_surfaces({{&with_colour, Transform3D()}, {&plain, stretch}});
  ASSERT_EQ(m.colors.size(), m.positions.size());
  EXPECT_EQ(m.colors.back(), Color(1, 1, 1, 1));
  for (const Vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
  AABB b = m.compute_aabb();
  EXPECT_NEAR(b.size.x, 4.0f, 1e-4f);
}

TEST(SurfaceToolIndex, FoldsEqualVerticesOnly) {
  SurfaceTool st;
  st.begin();
  // Two triangles of a quad sharing an edge, written out flat.
  Vec3 p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (auto& v : p) {
    st.set_uv(Vec2(v.x, v.y));
    st.add_vertex(v);
  }
  st.index();
  EXPECT_EQ(st.arrays().positions.size(), 4u);
  EXPECT_EQ(st.arrays().indices.size(), 6u);
  // The index list still draws the same triangles.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(st.arrays().positions[st.arrays().indices[i]], p[i]);

  // Equal positions with different UVs are different vertices (a seam).
  SurfaceTool seam;
  seam.begin();
  seam.set_uv(Vec2(0, 0));
  seam.add_vertex(Vec3(0));
  seam.set_uv(Vec2(1, 0));
  seam.add_vertex(Vec3(0));
  seam.add_vertex(Vec3(1, 0, 0));
  seam.index();
  EXPECT_EQ(seam.arrays().positions.size(), 3u);
}

TEST(SurfaceToolNormals, SmoothNormalsFollowWindingAndFlip) {
  for (bool flip : {false, true}) {
    SurfaceTool st;
    st.begin();
    st.add_vertex(Vec3(0, 0, 0));
    st.add_vertex(Vec3(1, 0, 0));
    st.add_vertex(Vec3(0, 1, 0));
    st.generate_normals(flip);
    for (const Vec3& n : st.arrays().normals) EXPECT_NEAR(n.z, flip ? -1.0f : 1.0f, 1e-5f);
  }
}

TEST(SurfaceToolTangents, TangentFollowsUAndBitangentSignFollowsV) {
  struct Case {
    Vec2 uv1, uv2;  // UV of vertex (1,0,0) and (0,1,0); vertex (0,0,0) has UV 0
    Vec3 tangent;
    float sign;
  };
  const Case cases[] = {
      {{1, 0}, {0, 1}, {1, 0, 0}, 1.0f},    // U along +X, V along +Y
      {{-1, 0}, {0, 1}, {-1, 0, 0}, -1.0f}, // U mirrored: tangent turns, handedness flips
      {{0, 1}, {1, 0}, {0, 1, 0}, -1.0f},   // U along +Y
  };
  for (const Case& c : cases) {
    SurfaceTool st;
    st.begin();
    st.set_normal(Vec3(0, 0, 1));
    st.set_uv(Vec2(0));
    st.add_vertex(Vec3(0, 0, 0));
    st.set_uv(c.uv1);
    st.add_vertex(Vec3(1, 0, 0));
    st.set_uv(c.uv2);
    st.add_vertex(Vec3(0, 1, 0));
    st.generate_tangents();
    ASSERT_EQ(st.arrays().tangents.size(), 3u);
    for (const Vec4& t : st.arrays().tangents) {
      EXPECT_NEAR(t.x, c.tangent.x, 1e-4f);
      EXPECT_NEAR(t.y, c.tangent.y, 1e-4f);
      EXPECT_NEAR(t.z, c.tangent.z, 1e-4f);
      EXPECT_EQ(t.w, c.sign);
    }
  }
}

TEST(MeshLods, LargeSurfacesGetCoarserValidIndexLists) {
  auto sphere = std::make_shared<SphereMesh>();
  sphere->set_radial_segments(64);
  sphere->set_rings(48);
  SurfaceArrays a = sphere->get_arrays();
  ASSERT_GE(a.indices.size(), kLodMinIndices);
  auto mesh = ArrayMesh::create();
  int s = mesh->add_surface(a);
  ASSERT_EQ(s, 0);
  const auto& lods = mesh->surface_get_lods(0);
  ASSERT_FALSE(lods.empty());
  std::size_t prev = a.indices.size();
  for (const MeshLod& l : lods) {
    EXPECT_LT(l.indices.size(), prev);
    EXPECT_EQ(l.indices.size() % 3, 0u);
    for (std::uint32_t i : l.indices) ASSERT_LT(i, a.positions.size());
    prev = l.indices.size();
  }
  // A small surface gets none, and the per-frame replacement path skips them.
  auto small = ArrayMesh::create();
  small->add_surface(box_arrays());
  EXPECT_TRUE(small->surface_get_lods(0).empty());
  EXPECT_TRUE(mesh->surface_replace(0, a));
  EXPECT_TRUE(mesh->surface_get_lods(0).empty());
  // Levels kept from the mesh a surface was made from can be given to it, as a change the
  // renderer sees; a surface that does not exist is left alone.
  const std::uint64_t before = mesh->version();
  mesh->surface_set_lods(0, {{0.02f, {0, 1, 2}}});
  ASSERT_EQ(mesh->surface_get_lods(0).size(), 1u);
  EXPECT_EQ(mesh->surface_get_lods(0)[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_GT(mesh->version(), before);
  mesh->surface_set_lods(1, {{0.02f, {0, 1, 2}}});
  mesh->surface_set_lods(-1, {});
  EXPECT_EQ(mesh->get_surface_count(), 1);
}

TEST(MeshSurfaces, MalformedArraysAreRefusedAndReplacementBumpsVersion) {
  auto mesh = ArrayMesh::create();
  SurfaceArrays bad = box_arrays();
  bad.indices.push_back(100000);
  EXPECT_EQ(mesh->add_surface(bad), -1);
  SurfaceArrays short_normals = box_arrays();
  short_normals.normals.pop_back();
  EXPECT_EQ(mesh->add_surface(short_normals), -1);
  ASSERT_EQ(mesh->add_surface(box_arrays()), 0);
  std::uint64_t v = mesh->version();
  std::uint64_t sv = mesh->surface(0).version;
  // A coiled cord: ~2,000 vertices replaced each frame keep the same surface slot.
  SurfaceArrays cord;
  for (int i = 0; i < 2000; ++i) cord.positions.push_back(Vec3(std::cos(i * 0.1f), i * 0.001f, std::sin(i * 0.1f)));
  cord.primitive = PrimitiveType::LINE_STRIP;
  ASSERT_TRUE(mesh->surface_replace(0, cord));
  EXPECT_GT(mesh->version(), v);
  EXPECT_GT(mesh->surface(0).version, sv);
  EXPECT_EQ(mesh->surface_get_arrays(0).positions.size(), 2000u);
  EXPECT_NEAR(mesh->get_aabb().size.y, 1.999f, 1e-3f);
}

TEST(PrimitiveMeshes, ClosedShapesFaceOutwardWithValidStreams) {
  auto cyl = std::make_shared<CylinderMesh>();
  cyl->set_radial_segments(6);
  auto cone = std::make_shared<CylinderMesh>();
  cone->set_top_radius(0);
  cone->set_radial_segments(40);
  auto sphere = std::make_shared<SphereMesh>();
  sphere->set_radial_segments(12);
  sphere->set_rings(8);
  auto capsule = std::make_shared<CapsuleMesh>();
  capsule->set_radial_segments(12);
  std::vector<std::pair<const char*, std::shared_ptr<PrimitiveMesh>>> shapes = {
      {"box", std::make_shared<BoxMesh>()}, {"cylinder", cyl}, {"cone", cone}, {"sphere", sphere}, {"capsule", capsule}};
  for (auto& [name, m] : shapes) {
    SCOPED_TRACE(name);
    const SurfaceArrays& a = m->get_arrays();
    std::string why;
    ASSERT_TRUE(a.validate(&why)) << why;
    EXPECT_EQ(a.normals.size(), a.positions.size());
    EXPECT_EQ(a.tangents.size(), a.positions.size());
    EXPECT_EQ(a.uv.size(), a.positions.size());
    // Degenerate triangles at poles and cone tips have no face normal to check.
    for (std::size_t t = 0; t < triangle_count(a); ++t) {
      auto idx = [&](int k) { return a.indices[t * 3 + std::size_t(k)]; };
      Vec3 c = glm::cross(a.positions[idx(1)] - a.positions[idx(0)], a.positions[idx(2)] - a.positions[idx(0)]);
      if (glm::length(c) < 1e-6f) continue;
      Vec3 centroid = (a.positions[idx(0)] + a.positions[idx(1)] + a.positions[idx(2)]) / 3.0f;
      EXPECT_GT(glm::dot(glm::normalize(c), centroid), 0.0f) << "triangle " << t;
    }
  }
  // Changing a parameter rebuilds on next use.
  auto box = std::make_shared<BoxMesh>();
  EXPECT_NEAR(box->get_aabb().size.x, 1.0f, 1e-5f);
  box->set_size(Vec3(3, 1, 1));
  EXPECT_NEAR(box->get_aabb().size.x, 3.0f, 1e-5f);
}
