// The modes' generated props: the revolver imports with its drum bone and the meshes the game
// hides, and the pass-the-bomb cues decode as short mono clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/audio/audio_stream.h"
#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

TEST(ModeProps, TheRevolverImportsWithItsDrumBoneAndHiddenMeshes) {
  auto m = import_generated("models/altipatar/altipatar.gltf");
  ASSERT_TRUE(m);
  const int drum = m->find_bone("DEF_Cylinder");
  ASSERT_GE(drum, 0);
  // The drum's bone turns about its own y, which runs along the barrel (+x in the file).
  const eng::Vec3 axis = m->bones[drum].rest.basis * eng::Vec3(0, 1, 0);
  EXPECT_NEAR(axis.x, 1.0f, 1e-3f);
  std::vector<std::string> meshes;
  for (const auto& n : m->nodes)
    if (n.kind == eng::ImportedNode::Kind::MESH) meshes.push_back(n.name);
  for (const char* hidden : {"357BulletCylinders", "357Bullet", "357AmmunitionBox", "357BulletFired"})
    EXPECT_NE(std::find(meshes.begin(), meshes.end(), hidden), meshes.end()) << hidden;
  // The drum is skinned to the bone, so turning the bone turns it.
  bool skinned_drum = false;
  for (const auto& n : m->nodes)
    if (n.kind == eng::ImportedNode::Kind::MESH && n.name == "Drum") skinned_drum = m->meshes[n.mesh].skin != nullptr;
  EXPECT_TRUE(skinned_drum);
}

TEST(ModeProps, TheBombCuesDecodeAsShortMonoClips) {
  for (const char* s : {"c4_bip", "buzzer", "alarm", "c4_kur"}) {
    auto ogg = eng::AudioStreamOggVorbis::load_from_file(generated_assets() + "/ses/" + s + ".ogg");
    ASSERT_TRUE(ogg) << s;
    EXPECT_EQ(ogg->get_channels(), 1) << s;
    EXPECT_GT(ogg->get_length(), 0.03) << s;
    EXPECT_LT(ogg->get_length(), 2.0) << s;
  }
}

}  // namespace
}  // namespace volkaro::test
