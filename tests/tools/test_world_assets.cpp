// The generated world assets: every path the world loads without a fallback exists after the
// build, the props import with their named parts and detail levels, the clips decode, and the
// world picture sheet renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/model_import.h"
#include "engine/audio/audio_stream.h"
#include "engine/render/image.h"
#include "engine/render/visual_instance.h"
#include "tests/support/test_env.h"
#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

namespace fs = std::filesystem;

// Each id serves as both the directory and the file stem of a model, so a new entry is at once
// covered by the path checks and the detail level test. The list is built on the first call and
// the reference stays valid afterwards.
const std::vector<std::string>& props() {
  static const std::vector<std::string> v = {
      "industrial_wall_lamp", "security_camera_02", "utility_box_01",          "WetFloorSign_01",
      "television_02",        "metal_stool_01",     "modern_arm_chair_01",     "old_bed_frame",
      "Shelf_01",             "hanging_industrial_lamp", "metal_office_desk",  "classic_laptop",
      "power_box_01",         "boombox",            "potted_plant_04",         "wall_clock",
      "wooden_bookshelf_worn"};
  return v;
}

// These are stems under ses/, without the extension. A name added here must exist in both asset
// trees and also pass the format and length limits of the decode test.
const std::vector<std::string>& sounds() {
  static const std::vector<std::string> v = {
      "kapi_kilit", "kapi_carp", "tik",       "kapi_gicirti_1", "kapi_gicirti_2", "dolap",     "dolap_kapa",
      "ark_dongu",  "sigorta_ac", "sigorta_kapa", "tebesir_1",  "tebesir_2",      "tebesir_3", "cizirti",
      "tik_ui",     "ui_ac",      "ui_kapa",   "odul",           "seviye",         "parilti"};
  return v;
}

// Every file the world Parts load by path without a fallback.
std::vector<std::string> world_paths() {
  std::vector<std::string> v;
  for (const auto& p : props()) v.push_back("models/" + p + "/" + p + ".gltf");
  // The loop above adds just the .gltf of a prop, so a picture that is loaded by its own path has
  // to be listed separately.
  v.push_back("models/power_box_01/textures/power_box_01_diff_temiz.jpg");
  // Nine sets with three maps each give 27 paths.
  for (const char* set : {"concrete_wall_008", "painted_concrete", "worn_concrete_floor", "dirty_concrete",
                          "concrete_floor_painted", "concrete_wall_006", "rusty_metal_02", "green_metal_rust",
                          "metal_plate"})
    for (const char* f : {"diff.jpg", "nor.jpg", "rough.jpg"}) v.push_back(std::string("textures/") + set + "/" + f);
  // This set stays out of the loop above because its colour picture has a different file name.
  for (const char* f : {"diff_green.jpg", "nor.jpg", "rough.jpg"}) v.push_back(std::string("textures/peeling_painted_wall/") + f);
  v.push_back("textures/kir/kir_detay.png");
  for (const char* f : {"kir", "su", "catlak", "pas", "islak_orm", "tehlike"}) v.push_back(std::string("textures/leke/") + f + ".png");
  v.push_back("textures/efekt/duman.png");
  for (const auto& s : sounds()) v.push_back("ses/" + s + ".ogg");
  return v;
}

// EXPECT keeps the loop going after a miss, so one run reports the whole set of absent files.
TEST(WorldAssets, EveryPathTheWorldLoadsExistsAfterTheBuild) {
  for (const auto& rel : world_paths()) EXPECT_TRUE(fs::is_regular_file(fs::path(assets_dir()) / rel)) << rel;
}

TEST(WorldAssets, TheTestFixtureTreeHoldsThemToo) {
  for (const auto& rel : world_paths()) EXPECT_TRUE(fs::is_regular_file(fs::path(generated_assets()) / rel)) << rel;
}

// The props as the game imports them (the build's full-size files, detail levels on).
std::shared_ptr<const eng::ImportedModel> import_prop(const std::string& id) {
  // The options stay at their defaults, and the detail level test relies on those defaults
  // producing levels.
  eng::ModelImportOptions opt;
  return eng::import_model(assets_dir() + "/models/" + id + "/" + id + ".gltf", opt);
}

// Walks the tree with an explicit stack and joins the global boxes of the mesh instances; other
// nodes add nothing themselves but their children are still visited. A tree without meshes yields
// a default box.
eng::AABB bounds_of(eng::Node* root) {
  eng::AABB out;
  bool any = false;
  std::vector<eng::Node*> stack{root};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) {
      const eng::AABB b = mi->get_global_aabb();
      // The first box is copied rather than merged, so the default-constructed box has no
      // influence on the result.
      out = any ? out.merge(b) : b;
      any = true;
    }
    for (eng::Node* c : n->get_children()) stack.push_back(c);
  }
  return out;
}

TEST(WorldProps, ImportWithDetailLevelsOnEverySurface) {
  for (const auto& id : props()) {
    auto m = import_prop(id);
    // The lines below dereference the model, so a failed import has to end the test here.
    ASSERT_TRUE(m) << id;
    ASSERT_FALSE(m->meshes.empty()) << id;
    for (const auto& mesh : m->meshes)
      for (int s = 0; s < mesh.mesh->get_surface_count(); ++s)
        EXPECT_FALSE(mesh.mesh->surface_get_lods(s).empty()) << id << " " << mesh.name << " surface " << s;
  }
}

// Compares the box of the instantiated prop with a target size, axis by axis. For old_bed_frame
// with tolerance 0.03, x must lie between 0.87 and 0.93. The round table is not in props(), so
// this case is its one check in these tests.
TEST(WorldProps, AreSizedForTheirPlaces) {
  struct Case {
    const char* id;
    eng::Vec3 size;
    float tol;
  };
  for (const Case& c : {Case{"old_bed_frame", {0.9f, 0.55f, 2.0f}, 0.03f},
                        Case{"modern_arm_chair_01", {0.8f, 0.9f, 0.9f}, 0.05f},
                        Case{"wooden_bookshelf_worn", {0.88f, 2.063f, 0.4f}, 0.03f},
                        Case{"utility_box_01", {0.94f, 1.73f, 0.6f}, 0.06f},
                        Case{"WetFloorSign_01", {0.3f, 0.65f, 0.3f}, 0.06f},
                        Case{"round_wooden_table_01", {1.2f, 0.76f, 1.2f}, 0.02f}}) {
    auto m = import_prop(c.id);
    ASSERT_TRUE(m) << c.id;
    auto inst = m->instantiate();
    const eng::AABB b = bounds_of(inst.get());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.size[k], c.size[k], c.tol) << c.id << " axis " << k;
    // The box position is its lowest corner, so this fails for a prop that floats or sinks by more
    // than 0.01.
    EXPECT_NEAR(b.position.y, 0.0f, 0.01f) << c.id << " stands on its origin";
  }
}

TEST(WorldProps, FuseBoxHasAHingedDoorAndTheLampAGlowingGlass) {
  auto box = import_prop("power_box_01");
  ASSERT_TRUE(box);
  const int door = box->find_node("power_box_01_door");
  // The result is used as an index on the next line, so a negative one must stop the test.
  ASSERT_GE(door, 0);
  const auto& node = box->nodes[door];
  ASSERT_EQ(node.kind, eng::ImportedNode::Kind::MESH);
  const auto& mesh = box->meshes[node.mesh];
  ASSERT_FALSE(mesh.surface_materials.empty());
  // The lookup goes from node to mesh to the first surface's material index; the assertions above
  // guard the steps before this one.
  const auto& mat = box->materials[mesh.surface_materials[0]];
  EXPECT_FALSE(mat.albedo_texture_path.empty());
  EXPECT_TRUE(mat.material->albedo_texture);
  // Hinged at its own origin: the door's box starts there and swings out from the left edge.
  const eng::AABB db = mesh.mesh->get_aabb();
  // This is the mesh's own box, without the node's transform. A left edge at x 0 means that
  // turning the node swings the door about that edge.
  EXPECT_NEAR(db.position.x, 0.0f, 1e-3);
  EXPECT_GT(db.size.x, 0.3f);

  auto lamp = import_prop("industrial_wall_lamp");
  ASSERT_TRUE(lamp);
  // One material with emission or with transparency switched on is enough to pass.
  bool glows = false;
  for (const auto& m : lamp->materials)
    glows |= m.material->emission_enabled || m.material->transparency != eng::Transparency::DISABLED;
  EXPECT_TRUE(glows);
}

// Loading is asserted because the checks after it dereference the stream. Both length limits are
// exclusive, so a clip of exactly 2.5 seconds fails.
TEST(WorldSounds, DecodeAsShortMonoClips) {
  for (const auto& s : sounds()) {
    auto ogg = eng::AudioStreamOggVorbis::load_from_file(assets_dir() + "/ses/" + s + ".ogg");
    ASSERT_TRUE(ogg) << s;
    EXPECT_EQ(ogg->get_channels(), 1) << s;
    EXPECT_EQ(ogg->get_sample_rate(), 22050) << s;
    EXPECT_GT(ogg->get_length(), 0.03) << s;
    EXPECT_LT(ogg->get_length(), 2.5) << s;
  }
}

TEST(WorldSheet, SavesItsThreePicturesAndRefusesWithoutAssets) {
  const std::string out = make_temp_dir("world_sheet");
  // The offscreen driver lets SDL run without a display. The single quotes keep a path with spaces
  // as one argument, and since the output is discarded, the exit status is what reports failure.
  const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("world_sheet") + "' '" + out + "' '" +
                          assets_dir() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"props.png", "kit.png", "kit_tier0.png"}) {
    auto img = eng::Image::load(out + "/" + f);
    ASSERT_TRUE(img.has_value()) << f;
    // Lit: a good part of the picture is well above black.
    int lit = 0, total = 0;
    // Takes one pixel in eight along both axes. A 640 by 480 picture gives 80 x 60 = 4800 samples,
    // of which more than 960 must be lit.
    for (int y = 0; y < img->height(); y += 8)
      for (int x = 0; x < img->width(); x += 8, ++total) {
        const eng::Color c = img->get_pixel(x, y);
        // The three channels are summed, so a grey of 0.11 counts as lit (0.33) and one of 0.09
        // does not (0.27).
        lit += c.r + c.g + c.b > 0.3f;
      }
    EXPECT_GT(lit, total / 5) << f;
  }
  // The second run gets an empty directory as its assets. It writes to the same output directory,
  // where the first run's pictures still lie, so the exit status is the thing to check and not the
  // files.
  const std::string bad = "SDL_VIDEODRIVER=offscreen '" + tool_binary("world_sheet") + "' '" + out + "' '" +
                          make_temp_dir("world_sheet_empty") + "' > /dev/null 2>&1";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
}  // namespace volkaro::test
