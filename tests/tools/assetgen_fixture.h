#pragma once
// Runs the asset generator once per test program, at low resolution, into a temporary folder.
#include <string>
#include <vector>

#include "engine/anim/model_import.h"

namespace volkaro::test {

// The folder holding the generated tree ("govde/...", "sac/...", ...); generated on first use.
const std::string& generated_assets();
// Runs the generator into `dir`; true when it exits with 0.
bool run_assetgen(const std::string& dir, bool low);
// Every file of a tree, relative, sorted.
std::vector<std::string> list_files(const std::string& dir);

// Imports a generated model (without its textures).
std::shared_ptr<const eng::ImportedModel> import_generated(const std::string& rel);
// The rig bone names every character model carries.
const std::vector<std::string>& rig_bones();

// Bind-pose position of a bone from a skin (the translation of the inverse bind's inverse).
eng::Vec3 bind_position(const eng::Skin& skin, const std::string& bone, bool* found = nullptr);

}  // namespace volkaro::test
