/*
 * Generates the assets once per process and lets tests list and import them; import_generated()
 * goes through generated_assets(), so the first import triggers the generator.
 */
#include "tests/tools/assetgen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_env.h"

namespace volkaro::test {

namespace fs = std::filesystem;

bool run_assetgen(const std::string& dir, bool low) {
  std::string cmd = "\"" + tool_binary("assetgen") + "\" \"" + dir + "\"" + (low ? " --low" : "");
  return std::system(cmd.c_str()) == 0;
}

const std::string& generated_assets() {
  static const std::string dir = [] {
    std::string d = make_temp_dir("assetgen");
    // EXPECT rather than ASSERT, which cannot be used in a lambda that returns a value; after a
    // failure the folder is still returned.
    EXPECT_TRUE(run_assetgen(d, true));
    return d;
  }();
  return dir;
}

std::vector<std::string> list_files(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With ec, a missing folder yields an empty list instead of an exception.
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::shared_ptr<const eng::ImportedModel> import_generated(const std::string& rel) {
  eng::ModelImportOptions opt;
  opt.load_textures = false;
  opt.generate_lods = false;
  return eng::import_model(generated_assets() + "/" + rel, opt);
}

const std::vector<std::string>& rig_bones() {
  static const std::vector<std::string> names = [] {
    // 6 + 2 x (8 + 5 x 3) = 52 names, such as mixamorig_LeftHandThumb1.
    std::vector<std::string> v = {"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"};
    for (std::string s : {"Left", "Right"}) {
      for (std::string b : {"Shoulder", "Arm", "ForeArm", "Hand", "UpLeg", "Leg", "Foot", "ToeBase"}) v.push_back(s + b);
      for (std::string f : {"Thumb", "Index", "Middle", "Ring", "Pinky"})
        for (int j = 1; j <= 3; ++j) v.push_back(s + "Hand" + f + std::to_string(j));
    }
    for (auto& n : v) n = "mixamorig_" + n;
    return v;
  }();
  return names;
}

eng::Vec3 bind_position(const eng::Skin& skin, const std::string& bone, bool* found) {
  for (const auto& b : skin.binds())
    if (b.bone_name == bone) {
      if (found) *found = true;
      // The inverse bind takes model space to bone space, so the origin of its inverse is the
      // joint.
      return b.inverse_bind.affine_inverse().origin;
    }
  if (found) *found = false;
  // Zero is also a possible position; found tells the two apart.
  return eng::Vec3(0);
}

}  // namespace volkaro::test
