// The generated file tree as a whole (every path the game loads, the same bytes every run) and
// the generated pictures, judged by the rules the character shaders apply to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/render/image.h"
#include "tests/support/test_env.h"
#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

using eng::Color;
using eng::Image;

std::vector<std::string> expected_files() {
  std::vector<std::string> v;
  for (std::string who : {"Male", "Female"}) {
    for (std::string kind : {"Peasant", "Ranger"}) v.push_back("govde/kiyafet/" + who + "_" + kind + ".gltf");
    v.push_back("govde/Superhero_" + who + "_FullBody.gltf");
    v.push_back("govde/T_Superhero_" + who + "_Normal.png");
    v.push_back("govde/T_Superhero_" + who + "_Roughness.png");
    v.push_back("govde/kiyafet/T_Regular_" + who + "_Dark_BaseColor.png");
    v.push_back("govde/kiyafet/T_Regular_" + who + "_Normal.png");
  }
  for (std::string f : {"short02", "short04", "long01", "ponytail01", "afro01", "short01", "short03", "bob02"}) {
    v.push_back("sac/" + f + ".obj");
    v.push_back("sac/" + f + ".webp");
  }
  for (std::string f : {"Hair_Long", "Hair_Buns", "Hair_SimpleParted", "Hair_Buzzed", "Hair_BuzzedFemale", "Hair_Beard"})
    v.push_back("govde/sac/" + f + ".gltf");
  for (std::string s : {"1", "2"}) {
    v.push_back("govde/sac/T_Hair_" + s + "_BaseColor.png");
    v.push_back("govde/sac/T_Hair_" + s + "_Normal.png");
    v.push_back("govde/T_Hair_" + s + "_BaseColor.png");
  }
  for (std::string f : {"T_Superhero_Male_Ligh.png", "T_Superhero_Male_Dark.png", "T_Superhero_Female_Light_BaseColor.png",
                        "T_Superhero_Female_Dark_BaseColor.png", "T_Eye_Brown.png"})
    v.push_back("govde/" + f);
  for (std::string kind : {"Peasant", "Ranger"})
    for (std::string map : {"BaseColor", "Normal", "ORM"}) v.push_back("govde/kiyafet/T_" + kind + "_" + map + ".png");
  v.push_back("govde/kiyafet/baski.png");
  for (std::string t : {"gozyasi", "kalp", "kafatasi", "gul", "orumcek_agi", "kartal", "ejderha", "kaplan"})
    v.push_back("dovme/dovme_" + t + ".png");
  for (std::string c : {"durma", "yurume", "kosma", "oturma", "selam", "super", "isaret", "omuz", "alkis", "off", "selamla", "dans"})
    v.push_back("karakter/anim/" + c + ".fbx");
  for (std::string c : {"Dance", "Idle_Talking", "Crouch_Idle", "Crouch_Fwd", "Death01", "Punch_Cross", "Spell_Simple_Shoot", "Roll",
                        "Yes", "Idle_No", "Idle_FoldArms", "Idle_TalkingPhone", "Consume", "Zombie_Idle", "Idle_Rail_Call",
                        "OverhandThrow", "Farm_Watering", "TreeChopping", "Push", "Chest_Open", "Fixing_Kneeling", "LayToIdle",
                        "NinjaJump_Start", "Punch_Jab", "Melee_Hook", "Zombie_Scratch"})
    v.push_back("karakter/anim_ual/" + c + ".res");
  v.push_back("karakter/mixamo_profil");
  v.push_back("ui/uretim/acilis_splash.png");
  v.push_back("ui/uretim/uygulama_ikonu.png");
  for (std::string t : {"zemin", "kapak", "priz", "fis", "plaka", "sigorta", "sigorta_yanik", "salter_govde", "salter_kol", "rakor"})
    v.push_back("ui/devre/" + t + ".png");
  return v;
}

TEST(GeneratedTree, HoldsEveryFileTheGameLoads) {
  auto files = list_files(generated_assets());
  for (const auto& f : expected_files()) EXPECT_TRUE(std::binary_search(files.begin(), files.end(), f)) << f;
}

std::string bytes_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(GeneratedTree, IsTheSameBytesOnEveryRun) {
  const std::string again = make_temp_dir("assetgen_again");
  ASSERT_TRUE(run_assetgen(again, true));
  auto a = list_files(generated_assets()), b = list_files(again);
  ASSERT_EQ(a, b);
  for (const auto& f : a) EXPECT_EQ(bytes_of(generated_assets() + "/" + f), bytes_of(again + "/" + f)) << f;
}

TEST(GeneratedTree, RefusesAMissingOrUnknownArgument) {
  const std::string bin = "\"" + tool_binary("assetgen") + "\"";
  EXPECT_NE(std::system((bin + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((bin + " " + make_temp_dir("assetgen_bad") + " --fast 2>/dev/null").c_str()), 0);
}

Image load(const std::string& rel) {
  auto img = Image::load(generated_assets() + "/" + rel);
  EXPECT_TRUE(img.has_value()) << rel;
  return img ? *img : Image(1, 1);
}

// Shaders see colour maps decoded from display colour.
Color texel(const Image& img, float u, float v) {
  int x = std::clamp(static_cast<int>(u * img.width()), 0, img.width() - 1);
  int y = std::clamp(static_cast<int>(v * img.height()), 0, img.height() - 1);
  return img.get_pixel(x, y).srgb_to_linear();
}
float luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
float sat(const Color& c) {
  float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi > 0 ? (hi - lo) / hi : 0;
}
float smoothstep(float a, float b, float x) {
  float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Skin maps: the skin shader measures how much greyer than the map's average a face texel is
// and repaints those texels as hair shadow (top of the face box) and stubble (its lower part).
struct SkinCase {
  const char* file;
  bool male;
};
// Test names show the file, not the case's bytes (which hold a pointer).
void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.file; }
class SkinMap : public ::testing::TestWithParam<SkinCase> {};

TEST_P(SkinMap, PrintsHairShadowOnTheScalpAndStubbleOnlyOnTheMaleJaw) {
  Image img = load(std::string("govde/") + GetParam().file);
  Color avg(0, 0, 0, 0);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      Color c = img.get_pixel(x, y).srgb_to_linear();
      avg = Color(avg.r + c.r, avg.g + c.g, avg.b + c.b, 1);
      ++n;
    }
  avg = Color(avg.r / n, avg.g / n, avg.b / n, 1);
  auto grey = [&](float u, float v) { return std::clamp((sat(avg) - sat(texel(img, u, v))) / (0.55f * sat(avg)), 0.0f, 1.0f); };
  // Mean greyness over a band of the face box (f = height inside the box) near the front.
  auto band = [&](float f0, float f1) {
    float sum = 0;
    int k = 0;
    for (float f = f0; f <= f1; f += 0.02f)
      for (float u = 0.14f; u <= 0.22f; u += 0.01f, ++k) sum += grey(u, f * 0.38f);
    return sum / k;
  };
  EXPECT_GT(band(0.0f, 0.15f), 0.7f) << "hair shadow on the scalp";
  EXPECT_LT(band(0.36f, 0.5f), 0.15f) << "forehead and eyes are plain skin";
  if (GetParam().male) {
    EXPECT_GT(band(0.8f, 0.95f), 0.3f) << "stubble on the chin";
  }
  // Outside the face box nothing is grey.
  float body = 0;
  int k = 0;
  for (float v = 0.45f; v < 1.0f; v += 0.05f)
    for (float u = 0.4f; u < 1.0f; u += 0.05f, ++k) body += grey(u, v);
  EXPECT_LT(body / k, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Files, SkinMap,
                         ::testing::Values(SkinCase{"T_Superhero_Male_Ligh.png", true}, SkinCase{"T_Superhero_Male_Dark.png", true},
                                           SkinCase{"T_Superhero_Female_Light_BaseColor.png", false},
                                           SkinCase{"T_Superhero_Female_Dark_BaseColor.png", false}));

// The eye shader recolours texels near the centre that are saturated (channel spread >= 0.18)
// and dark (luma <= 0.5); the white around them stays.
// The curtain's splash is a 16:9 picture, opaque, dark at the corners and brightest under the lamp
// at the top middle, so the curtain's light bar and text read against it.
TEST(Splash, IsADarkOpaqueWideningPictureLitFromAbove) {
  Image img = load("ui/uretim/acilis_splash.png");
  ASSERT_GT(img.width(), 0);
  EXPECT_NEAR(float(img.width()) / img.height(), 16.0f / 9.0f, 0.02f);
  auto luma = [&](float u, float v) {
    Color c = img.get_pixel(int(u * (img.width() - 1)), int(v * (img.height() - 1)));
    EXPECT_EQ(c.a, 1.0f);
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  };
  // Midway between the two middle bars, just below the lamp.
  const float lit = luma(0.5f, 0.12f);
  for (auto [u, v] : {std::pair{0.02f, 0.02f}, {0.98f, 0.02f}, {0.02f, 0.98f}, {0.98f, 0.98f}}) EXPECT_LT(luma(u, v), 0.08f);
  EXPECT_GT(lit, 0.25f);
  // The lower band, where the curtain draws its bar, stays dark.
  EXPECT_LT(luma(0.5f, 0.92f), 0.12f);
}

// The window icon is a square with alpha: clear corners, an opaque tile within, lit in its middle.
TEST(AppIcon, IsASquareTileWithClearCorners) {
  Image img = load("ui/uretim/uygulama_ikonu.png");
  ASSERT_EQ(img.width(), 512);
  ASSERT_EQ(img.height(), 512);
  for (auto [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}}) EXPECT_EQ(img.get_pixel(x, y).a, 0.0f);
  EXPECT_EQ(img.get_pixel(256, 40).a, 1.0f);
  const Color mid = img.get_pixel(200, 236);
  EXPECT_GT(0.2126f * mid.r + 0.7152f * mid.g + 0.0722f * mid.b, 0.4f);
}

TEST(EyeMap, HasADarkSaturatedIrisInsideAWhiteEye) {
  Image img = load("govde/T_Eye_Brown.png");
  int iris = 0, total = 0;
  for (float d = 0.06f; d <= 0.11f; d += 0.01f)
    for (float a = 0; a < 6.28f; a += 0.2f, ++total) {
      Color c = texel(img, 0.5f + d * std::cos(a), 0.5f + d * std::sin(a));
      iris += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) >= 0.18f && luma(c) <= 0.5f;
    }
  EXPECT_GT(iris, total * 9 / 10);
  for (float a = 0; a < 6.28f; a += 0.5f) {
    Color c = texel(img, 0.5f + 0.25f * std::cos(a), 0.5f + 0.25f * std::sin(a));
    EXPECT_GT(luma(c), 0.5f);
  }
}

// The outfit shader's paint masks: which texels it treats as fabric to be coloured (k = 1) and
// which as leather or metal. Work outfit: light, not strongly coloured texels are fabric.
// Ranger outfit: green-dominant texels are fabric, light grey ones are buckles.
float work_k(const Color& c) { return smoothstep(0.07f, 0.13f, std::max(luma(c), 0.015f)) * (1 - smoothstep(0.65f, 0.85f, sat(c))); }
float ranger_k(const Color& c) { return smoothstep(0.0f, 0.05f, c.g - std::max(c.r, c.b)); }

TEST(OutfitMaps, MeetTheFabricAndLeatherMasks) {
  Image peasant = load("govde/kiyafet/T_Peasant_BaseColor.png"), ranger = load("govde/kiyafet/T_Ranger_BaseColor.png");
  struct Probe {
    float u, v;
    float peasant_k, ranger_k;  // expected mask, -1 where not checked
  };
  const Probe probes[] = {
      {0.1f, 0.2f, 1, 1},     // shirt / tunic front
      {0.75f, 0.12f, 1, 1},   // sleeve
      {0.25f, 0.75f, 1, 1},   // trousers
      {0.25f, 0.41f, 0, 0},   // belt band on the torso
      {0.62f, 0.62f, 0, 0},   // boots
      {0.8f, 0.55f, 0, 0},    // belt and bracer leather
      {0.75f, 0.37f, 1, 0},   // hands: bare on the work outfit, gloves on the ranger
  };
  for (const auto& p : probes) {
    EXPECT_NEAR(work_k(texel(peasant, p.u, p.v)), p.peasant_k, 0.2f) << p.u << "," << p.v;
    EXPECT_NEAR(ranger_k(texel(ranger, p.u, p.v)), p.ranger_k, 0.2f) << p.u << "," << p.v;
  }
  // A buckle on the ranger's belt reads as light grey metal.
  Color buckle = texel(ranger, 0.75f + 0.25f * 0.125f, 0.5f + 0.25f * 0.5f / 3);
  EXPECT_GT(luma(buckle), 0.35f);
  EXPECT_LT(sat(buckle), 0.12f);
}

TEST(OutfitMaps, OrmAndNormalMapsAreInRange) {
  for (std::string kind : {"Peasant", "Ranger"}) {
    Image orm = load("govde/kiyafet/T_" + kind + "_ORM.png"), nrm = load("govde/kiyafet/T_" + kind + "_Normal.png");
    Color fabric = orm.get_pixel(orm.width() / 10, orm.height() / 5), boot = orm.get_pixel(orm.width() * 5 / 8, orm.height() * 5 / 8);
    EXPECT_GT(fabric.g, boot.g) << kind << ": fabric rougher than leather";
    EXPECT_GT(fabric.r, 0.6f) << kind;
    for (int y = 0; y < nrm.height(); y += 3)
      for (int x = 0; x < nrm.width(); x += 3) {
        Color c = nrm.get_pixel(x, y);
        ASSERT_GT(c.b, 0.55f) << kind << ": normals point out of the surface";
      }
  }
}

// The print atlas: white shapes (tinted by the shader) inside the three regions the outfit
// shader looks up, transparent elsewhere.
TEST(PrintAtlas, DrawsInsideTheBackNumberChestTagAndBadgeRegions) {
  Image img = load("govde/kiyafet/baski.png");
  const float regions[3][4] = {{0.24f, 0.07f, 0.76f, 0.45f}, {0.03f, 0.62f, 0.48f, 0.88f}, {0.65f, 0.53f, 0.85f, 0.99f}};
  int inside[3] = {0, 0, 0}, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      Color c = img.get_pixel(x, y);
      if (c.a < 0.5f) continue;
      EXPECT_GT(luma(c), 0.9f);
      float u = (x + 0.5f) / img.width(), v = (y + 0.5f) / img.height();
      bool any = false;
      for (int r = 0; r < 3; ++r)
        if (u >= regions[r][0] && u <= regions[r][2] && v >= regions[r][1] && v <= regions[r][3]) ++inside[r], any = true;
      outside += !any;
    }
  for (int r = 0; r < 3; ++r) EXPECT_GT(inside[r], img.width() * img.height() / 400) << "region " << r;
  EXPECT_EQ(outside, 0);
}

// Tattoos: the game keeps dark texels as ink and drops everything at brightness 0.82 or above,
// so each picture must be a drawing (some ink, mostly clear) on a light ground.
TEST(TattooPictures, AreDarkLineArtOnALightGround) {
  for (std::string id : {"gozyasi", "kalp", "kafatasi", "gul", "orumcek_agi", "kartal", "ejderha", "kaplan"}) {
    Image img = load("dovme/dovme_" + id + ".png");
    float ink = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        Color c = img.get_pixel(x, y);
        float b = (c.r + c.g + c.b) / 3;
        ink += 0.92f * c.a * std::clamp((0.82f - b) / 0.62f, 0.0f, 1.0f);
      }
    float share = ink / (img.width() * img.height());
    EXPECT_GT(share, 0.03f) << id;
    EXPECT_LT(share, 0.6f) << id;
    for (auto [x, y] : {std::pair{0, 0}, {img.width() - 1, 0}, {0, img.height() - 1}, {img.width() - 1, img.height() - 1}}) {
      Color c = img.get_pixel(x, y);
      EXPECT_GT((c.r + c.g + c.b) / 3, 0.82f) << id << ": the corners are clear";
    }
  }
}

// The hair pictures: strand coverage in alpha, mostly solid (the grey preparation weighs texels
// above alpha 76/255), thinning out at the tips (the bottom of the picture).
TEST(HairPictures, CarryStrandCoverageInAlpha) {
  for (std::string f : {"short02", "short04", "long01", "ponytail01", "afro01", "short01", "short03", "bob02"}) {
    Image img = load("sac/" + f + ".webp");
    auto coverage = [&](float v0, float v1) {
      float sum = 0;
      int n = 0;
      for (int y = static_cast<int>(v0 * img.height()); y < static_cast<int>(v1 * img.height()); ++y)
        for (int x = 0; x < img.width(); ++x, ++n) sum += img.get_pixel(x, y).a > 76 / 255.0f;
      return sum / n;
    };
    EXPECT_GT(coverage(0.0f, 0.6f), 0.8f) << f;
    EXPECT_LT(coverage(0.95f, 1.0f), coverage(0.0f, 0.6f) * 0.7f) << f;
  }
}

}  // namespace
}  // namespace volkaro::test
