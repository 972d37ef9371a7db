// The first-person emote sweep's picture-name pieces and sample looks.
#include <gtest/gtest.h>

#include <memory>

#include "common/catalog.h"
#include "engine/anim/animation_player.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/hareket1p_test.h"

namespace volkaro::test {
namespace {

// Spaces, slashes and letters outside ASCII are dropped, not replaced, and a run of dots shrinks
// to one: "../x" loses its slash, then a dot, and gives ".x". A name of dots alone comes out
// empty.
TEST(Hareket1p, PictureNamePiecesKeepOnlySafeCharacters) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"alkis", "alkis"},      {"0.3", "0.3"},         {"ayna_2-b", "ayna_2-b"}, {"../x", ".x"},
      {"..", ""},              {"...", ""},            {"a/b\\c", "abc"},        {"a..b", "a.b"},
      {"kedi dansı", "kedidans"}, {"/etc/passwd", "etcpasswd"}, {"", ""},
  };
  for (const Case& c : cases) {
    const std::string got = Hareket1pTest::_parca(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    // Checked apart from the wanted text, so a mistaken row in the table cannot let a path piece
    // through.
    EXPECT_EQ(got.find('/'), std::string::npos) << c.in;
    EXPECT_EQ(got.find(".."), std::string::npos) << c.in;
  }
}

TEST(Hareket1p, SampleLooksByNameAndAnUnknownNameIsItsOwnBody) {
  EXPECT_EQ(Hareket1pTest::_gorunum("erkek").value("sapka", ""), "ters_kep");
  EXPECT_EQ(Hareket1pTest::_gorunum("kadin").value("sac", ""), "ikiz_orgu");
  // Every look goes through the catalog's sanitiser, so a name the catalog lacks still gives a body.
  EXPECT_EQ(Hareket1pTest::_gorunum("yok_boyle"), Catalog::sanitize({{"govde", "yok_boyle"}}));
  EXPECT_FALSE(Hareket1pTest::_gorunum("yok_boyle").value("govde", "").empty());
}

TEST(Hareket1p, EmoteLengthFromTheFixedTableThenTheBodysClipThenTwoSeconds) {
  ModelBody body;
  auto* player = body.make_child<eng::AnimationPlayer>();
  auto lib = std::make_shared<eng::AnimationLibrary>();
  for (auto [name, len] : {std::pair{"alkis", 3.2f}, {"dans2", 9.0f}}) {
    auto clip = std::make_shared<eng::Animation>();
    clip->set_length(len);
    lib->add_animation(name, clip);
  }
  player->add_animation_library("vl", lib);
  // Set by hand because this body was not built from a model; the clip lengths are reached through
  // this pointer. The body owns the player as its child.
  body._player = player;
  struct Case {
    const ModelBody* body;
    const char* id;
    double want;
  } cases[] = {
      {&body, "dans2", ModelBody::EMOTE_LEN.at("dans2")},  // the fixed length wins over the clip's
      {&body, "alkis", 3.2},
      {&body, "yok_boyle", 2.0},
      {nullptr, "alkis", 2.0},
  };
  // The clip stores 3.2 as a float, hence the tolerance. A null body gives two seconds even for a
  // name that has a clip elsewhere.
  for (const Case& c : cases) EXPECT_NEAR(Hareket1pTest::_length(c.body, c.id), c.want, 1e-6) << c.id;
}

}  // namespace
}  // namespace volkaro::test
