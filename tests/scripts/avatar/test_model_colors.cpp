// Character materials: which map and parameters a look gives each mesh, the skin shader's anchor
// lines, and what the three shaders draw under a flat white ambient light.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/surface_tool.h"
#include "scripts/avatar/hair.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/scripts/model_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace {

using eng::Vec3;
using volkaro::test::ModelFixture;

// Gives null both when the material is missing or of another class and when the lookup finds no
// such name, so a test that expects null here passes in either case.
const eng::ShaderValue* param(const std::shared_ptr<eng::Material>& m, const std::string& name) {
  auto* sm = dynamic_cast<eng::ShaderMaterial*>(m.get());
  return sm ? sm->get_shader_parameter(name) : nullptr;
}
// Asks for the exact type held in the variant: an int parameter read as float counts as missing
// and gives the same message. The failure is not fatal, so the caller goes on with T{}, and a row
// that expects zero may then report only this one failure.
template <class T>
T value(const std::shared_ptr<eng::Material>& m, const std::string& name) {
  const eng::ShaderValue* v = param(m, name);
  if (!v || !std::holds_alternative<T>(*v)) {
    ADD_FAILURE() << "no parameter " << name;
    return T{};
  }
  return std::get<T>(*v);
}

// Matches by substring and takes the first hit in child order, so "Hood" also finds a node whose
// name only ends in it. Only direct children of the skeleton are searched, and the caller must
// handle null.
eng::ImportedMeshInstance3D* mesh_named(ModelBody* b, const std::string& part) {
  for (eng::Node* c : b->_skel->get_children())
    if (auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(c))
      if (mi->get_name().find(part) != std::string::npos) return mi;
  return nullptr;
}

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

TEST(ModelShaders, SkinShaderHasTheTwoAnchorLinesOnceAndNoVertexFunction) {
  const std::string& s = ModelBody::SKIN_SHADER;
  // The strict count proves that the line stands there with these exact line breaks. The loose
  // count after it proves that there is no second copy with other spacing or indentation, which a
  // text search for the anchor could confuse with the first.
  EXPECT_EQ(count_of(s, "\nvoid fragment() {\n"), 1u);
  EXPECT_EQ(count_of(s, "void fragment()"), 1u);
  EXPECT_EQ(count_of(s, "\n\tALBEDO = o;\n"), 1u);
  EXPECT_EQ(count_of(s, "ALBEDO = o;"), 1u);
  EXPECT_FALSE(eng::Shader::create(s)->has_vertex());
  // The three programs are made once and shared.
  ModelBody::_shaders();
  // Keeps the first result so that the second call can be compared by identity: a rebuilt shader
  // with the same text would not be equal.
  auto first = ModelBody::_skin_shader;
  ModelBody::_shaders();
  EXPECT_EQ(ModelBody::_skin_shader, first);
  for (const std::string* text : {&ModelBody::CLOTH_SHADER, &ModelBody::EYE_SHADER})
    EXPECT_TRUE(eng::Shader::create(*text)->has_fragment());
}

TEST_F(ModelFixture, SkinMapByToneAndScalpAndStubbleByHairAndBeard) {
  struct Row {
    nlohmann::json look;
    const char* map;
    float scalp, stubble;
  };
  // Tones 0 to 2 expect the light map and 3 to 5 the dark one, on both bodies, and a look without
  // a tone expects the light one. Scalp is 0 for "kel", 1 for "asker" and "kazi", and 0.35 for the
  // other hair. Stubble is 1 with a beard, 0.25 on a male body without one and 0 on the female
  // body.
  const std::vector<Row> rows = {
      {{{"ten", 2}, {"sac", "kel"}}, "govde/T_Superhero_Male_Ligh.png", 0.0f, 0.25f},
      {{{"ten", 3}, {"sac", "asker"}}, "govde/T_Superhero_Male_Dark.png", 1.0f, 0.25f},
      {{{"ten", 0}, {"sac", "kazi"}, {"sakal", "kirli"}}, "govde/T_Superhero_Male_Ligh.png", 1.0f, 1.0f},
      {{{"ten", 5}, {"sac", "kisa"}, {"sakal", "sakal"}}, "govde/T_Superhero_Male_Dark.png", 0.35f, 1.0f},
      {{{"sac", "uzun"}, {"sakal", "keci"}}, "govde/T_Superhero_Male_Ligh.png", 0.35f, 1.0f},
      {{{"govde", "kadin"}, {"ten", 4}, {"sac", "topuz"}}, "govde/T_Superhero_Female_Dark_BaseColor.png", 0.35f, 0.0f},
      {{{"govde", "kadin"}, {"ten", 1}, {"sac", "kel"}}, "govde/T_Superhero_Female_Light_BaseColor.png", 0.0f, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.look.dump());
    ModelBody* b = add(r.look);
    frame();
    auto* head = mesh_named(b, "Bas");
    // Fatal because the next line dereferences the node; the other checks in the row are
    // independent and may all report.
    ASSERT_NE(head, nullptr);
    const auto& m = head->material_override;
    // Compares pointers, not pixels: the material must hold the very texture object that _texture
    // returns for this path, which also proves that the texture is shared.
    EXPECT_EQ(value<std::shared_ptr<eng::Texture>>(m, "tex"), std::shared_ptr<eng::Texture>(ModelBody::_texture(r.map)));
    EXPECT_FLOAT_EQ(value<float>(m, "scalp"), r.scalp);
    EXPECT_FLOAT_EQ(value<float>(m, "stubble"), r.stubble);
    EXPECT_EQ(param(m, "face_box"), nullptr);  // the face keeps the default face region
    // The collar's skin ring is face skin as well: drawn with the head, the band alone left apart.
    if (auto* band = mesh_named(b, "Yaka")) {
      EXPECT_EQ(band->get_mesh()->get_surface_count(), 1);
      EXPECT_EQ(param(band->get_surface_override_material(0), "scalp"), nullptr);
    }
    b->queue_free();
    frame();
  }
}

TEST_F(ModelFixture, HandsAreSkinOffTheFaceAndEveryOtherSurfaceIsCloth) {
  ModelBody* b = add({{"kiyafet", "turuncu"}});
  frame();
  // Both counters are checked after the loop, since a loop that skipped every node would otherwise
  // pass without testing a surface.
  int hands = 0, cloth = 0;
  for (eng::Node* c : b->_skel->get_children()) {
    auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(c);
    const std::string n = mi ? mi->get_name() : "";
    // The head's parts, and the face rig's lids and mouth, wear their own materials.
    if (!mi || n == "Bas" || n == "Goz" || n == "Kas" || n == "Yaka" || n == "Kapak" || n == "AgizIci") continue;
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
      // Cloth and hands have one material per surface, because one mesh can hold both; the head is
      // checked through material_override, which covers the whole node.
      const auto m = mi->get_surface_override_material(s);
      ASSERT_NE(m, nullptr) << n;
      if (mi->get_mesh()->surface(s).name.find("Regular") != std::string::npos) {
        ++hands;
        // A box with all corners at -1 holds no texture coordinate between 0 and 1, so no hand
        // texel falls in the face region. The head leaves this parameter unset instead.
        EXPECT_EQ(value<eng::Vec4>(m, "face_box"), eng::Vec4(-1, -1, -1, -1));
        EXPECT_EQ(param(m, "rgh"), nullptr);
      } else {
        ++cloth;
        // Parts are numbered 0 for the body, 1 for the legs and 2 for the feet. The merged outfit
        // hangs on the body's node, so it expects 0 here, although its entry in _cloth_mats is
        // filed under -1.
        const int part = n.find("Legs") != std::string::npos ? 1 : n.find("Feet") != std::string::npos ? 2 : 0;
        EXPECT_EQ(value<int>(m, "part"), part) << n;
      }
    }
  }
  EXPECT_GT(hands, 0);
  EXPECT_GT(cloth, 0);
  // Each cloth surface needs its own entry in the list, since the other tests reach the outfit's
  // materials only through it.
  EXPECT_EQ(static_cast<int>(b->_cloth_mats.size()), cloth);
  // Back print and chest print heights follow the body's chest joint.
  const auto& m = b->_cloth_mats.front().first;
  // Both heights are offsets from the joint: with the joint at 1.30 the back print sits at 1.29
  // and the chest print at 1.35.
  EXPECT_NEAR(value<float>(m, "back_y"), b->_spine2_y - 0.01f, 1e-6f);
  EXPECT_NEAR(value<float>(m, "chest_y"), b->_spine2_y + 0.05f, 1e-6f);
}

TEST_F(ModelFixture, OutfitParametersComeFromTheirRecipes) {
  struct Part {
    int part;
    const char* color;
    int pattern;
  };
  struct Row {
    const char* id;
    bool ranger;
    const char* accent;
    float kir, yirtik;
    int baski;
    // Only the parts listed are checked; "gardiyan" and "esofman" say nothing about the feet.
    std::vector<Part> parts;
  };
  const std::vector<Row> rows = {
      {"no1337", false, "#16181c", 0, 0, 1, {{0, "#B4501A", 0}, {1, "#B4501A", 0}, {2, "#B4501A", 0}}},
      {"gardiyan", true, "#d9b25a", 0, 0, 2, {{0, "#26344f", 0}, {1, "#14171c", 0}}},
      {"esofman", false, "#e8e6df", 0, 0, 0, {{0, "#1f2a44", 8}, {1, "#1f2a44", 8}}},
      {"yirtik", false, "#ebe9e2", 0.5f, 1.0f, 0, {{0, "#6b6e72", 0}, {1, "#5d6064", 0}, {2, "#6b6e72", 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ModelBody* b = add({{"kiyafet", r.id}});
    frame();
    ASSERT_FALSE(b->_cloth_mats.empty());
    for (const Part& p : r.parts) {
      bool seen = false;
      // The list holds one entry per part when the meshes are apart, or a single entry marked -1
      // when they are merged, and the same rows must hold for both.
      for (const auto& [m, part] : b->_cloth_mats) {
        // The body, legs and feet merged into one mesh wear one material: the legs' colour and
        // pattern in its second pair.
        if (part != p.part && part != -1) continue;
        seen = true;
        // For "gardiyan" merged, part 0 reads #26344f from color and part 1 reads #14171c from
        // color_alt. The feet have no pair of their own and read the first one, which is why the
        // rows that list part 2 give it the colour of part 0.
        const bool alt = part == -1 && p.part == 1;
        EXPECT_EQ(value<eng::Color>(m, alt ? "color_alt" : "color"), eng::Color::html(p.color)) << "part " << p.part;
        EXPECT_EQ(value<int>(m, alt ? "pattern_alt" : "pattern"), p.pattern);
        EXPECT_EQ(value<eng::Color>(m, "accent"), eng::Color::html(r.accent));
        EXPECT_FLOAT_EQ(value<float>(m, "kir"), r.kir);
        EXPECT_FLOAT_EQ(value<float>(m, "yirtik"), r.yirtik);
        EXPECT_EQ(value<int>(m, "baski"), r.baski);
        EXPECT_EQ(value<int>(m, "mode"), r.ranger ? 1 : 0);
      }
      // Without this flag a part with no material at all would pass, as the checks above would
      // never run.
      EXPECT_TRUE(seen) << "part " << p.part;
    }
    b->queue_free();
    frame();
  }
}

TEST_F(ModelFixture, HoodIsDarkGreyUnlessTheOutfitShowsTheRangerTexture) {
  struct Row {
    const char* kiyafet;
    int pattern;
  };
  for (const Row& r : {Row{"turuncu", 0}, Row{"gardiyan", 0}, Row{"firari", 99}, Row{"leopar", 0}}) {
    SCOPED_TRACE(r.kiyafet);
    ModelBody* b = add({{"kiyafet", r.kiyafet}, {"sapka", "kapuson"}});
    frame();
    if (eng::ImportedMeshInstance3D* hood = mesh_named(b, "Kapuson")) {
      const auto& m = hood->material_override;
      EXPECT_EQ(value<eng::Color>(m, "color"), eng::Color::html("#2c2f36"));
      EXPECT_EQ(value<int>(m, "pattern"), r.pattern);
      // Mode is 1 in both branches and for every outfit in the list, whether the hood is a node of
      // its own or part of the merged surface.
      EXPECT_EQ(value<int>(m, "mode"), 1);
      EXPECT_EQ(param(m, "baski"), nullptr);
    } else {
      // A ranger's own hood is part of the outfit's surface, which carries its colour and pattern
      // (and draws it without the outfit's prints, grime and tears).
      EXPECT_EQ(mesh_named(b, "Hood"), nullptr);
      // Stays null when no merged entry exists, which the assertion below turns into a clear
      // failure before the parameters are read.
      std::shared_ptr<eng::Material> m;
      for (const auto& [mat, part] : b->_cloth_mats)
        if (part == -1) m = mat;
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(value<eng::Color>(m, "hood_color"), eng::Color::html("#2c2f36"));
      EXPECT_EQ(value<int>(m, "hood_pattern"), r.pattern);
      EXPECT_EQ(value<int>(m, "mode"), 1);
    }
    b->queue_free();
    frame();
  }
}

TEST_F(ModelFixture, BrowsTakeTheHairColourAndEyesTheEyeColour) {
  ModelBody* b = add({{"sac_renk", 3}, {"goz", 2}});
  frame();
  auto* kas = mesh_named(b, "Kas");
  auto* goz = mesh_named(b, "Goz");
  ASSERT_NE(kas, nullptr);
  ASSERT_NE(goz, nullptr);
  // The brows use a standard material, which the parameter helpers cannot read, so the colour is
  // taken from the field itself.
  auto* brow = dynamic_cast<eng::StandardMaterial3D*>(kas->material_override.get());
  ASSERT_NE(brow, nullptr);
  // The brow is a brightened hair colour and is not clamped: red d4 is 212/255, about 0.831, and
  // 1.4 times that plus 0.03 gives about 1.194.
  EXPECT_NEAR(brow->albedo_color.r, 1.4f * eng::Color::html("#d4a85a").r + 0.03f, 1e-5f);
  EXPECT_EQ(value<eng::Color>(goz->material_override, "iris"), eng::Color::html(std::string(Catalog::EYE_COLORS[2])));
}

// --- pixels ----------------------------------------------------------------------------------

struct ShaderPixels : volkaro::test::RenderTest {
  // Being a member, it is built before SetUp overwrites the variable and destroyed after TearDown
  // has run.
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  // Stays empty when the test is skipped, and TearDown uses that to know there is no directory to
  // remove.
  std::string dir;
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp only leaves that function, so without this check the scene would
    // still be built here.
    if (IsSkipped()) return;
    dir = volkaro::test::make_temp_dir("colors");
    std::filesystem::create_directories(dir);
    // Points asset lookups at the temporary directory, so a test can save skin.png there and then
    // name it to _skin_mat without a path. It has to happen before a material is made.
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
    auto env = eng::Environment::create();
    env->background_mode = eng::Environment::Background::COLOR;
    env->background_color = eng::Color(0, 0, 0);
    // White ambient light at energy 1, a linear tone mapper and no reflections leave a lit pixel
    // close to the surface's own colour. The pixel tests compare directly with catalog colours and
    // depend on all of these settings.
    env->ambient_light_color = eng::Color(1, 1, 1);
    env->ambient_light_energy = 1.0f;
    env->tonemap_mode = eng::Environment::ToneMapper::LINEAR;
    env->reflected_light_source = eng::Environment::ReflectionSource::DISABLED;
    scene()->make_child<eng::WorldEnvironment>("env")->environment = env;
    add_camera({0, 0, 1.2f}, {0, 0, 0});
  }
  void TearDown() override {
    RenderTest::TearDown();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  static std::shared_ptr<eng::Texture> flat(eng::Color c) { return eng::ImageTexture::create(eng::Image(16, 16, c)); }
  // A 2 x 2 quad facing the camera whose vertices carry a bind-pose position (spread over
  // `span` when given), one bind-pose normal and a vertex colour whose red is 0 on the hands.
  eng::MeshInstance3D* quad(std::shared_ptr<eng::Material> m, Vec3 bind_pos, Vec3 bind_n, float red = 1.0f,
                            Vec3 span = Vec3(0), const eng::Vec2* one_uv = nullptr, float alpha = 1.0f) {
    eng::SurfaceTool st;
    st.begin();
    const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const eng::Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
      // The shading normal faces the camera whatever bind_n is. A quad that stands for the
      // character's back is therefore lit and seen like one for the front, and only the bind-pose
      // normal in custom 1 tells them apart.
      st.set_normal({0, 0, 1});
      // With one_uv all six vertices share a coordinate, so the whole quad shows a single texel.
      st.set_uv(one_uv ? *one_uv : uvs[k]);
      st.set_color(eng::Color(red, 1, 1, alpha));
      // With bind_pos (0.1, 0.9, 0) and a span of 0.3 the lower left corner carries (-0.2, 0.6, 0)
      // and the upper right (0.4, 1.2, 0). A zero span gives every pixel the same bind-pose point.
      st.set_custom(0, bind_pos + Vec3(corners[k].x * span.x, corners[k].y * span.y, 0));
      st.set_custom(1, bind_n);
      st.add_vertex(corners[k]);
    }
    auto* mi = scene()->make_child<eng::MeshInstance3D>("quad");
    mi->set_mesh(st.commit());
    mi->material_override = std::move(m);
    return mi;
  }
  void drop(eng::Node* n) {
    n->queue_free();
    // Runs the tree once with no time passing, so the next quad, which stands in the same place,
    // is rendered without this one.
    tree_->iteration(0.0);
  }
};

TEST_F(ShaderPixels, ATexelEqualToTheMapAverageShowsTheCatalogSkinColour) {
  // In an image of one colour every texel equals the average, so the tint has to cancel the map's
  // colour and leave exactly the tone asked for.
  const eng::Color map_colour(0.78f, 0.55f, 0.42f);
  ASSERT_TRUE(eng::Image(16, 16, map_colour).save_png(dir + "/skin.png"));
  for (int ten = 0; ten < 6; ++ten) {
    SCOPED_TRACE(ten);
    ModelBody mb;
    mb.look = Catalog::sanitize({{"ten", ten}});
    auto* q = quad(mb._skin_mat("skin.png", "", "", false), Vec3(0), Vec3(0, 0, 1));
    const eng::Color got = render(32, 32).get_pixel(16, 16);
    const eng::Color want = eng::Color::html(std::string(Catalog::SKIN[ten]));
    // Allows three steps of an 8-bit channel for rounding in the saved map, the tint and the
    // render.
    EXPECT_NEAR(got.r, want.r, 3.0f / 255);
    EXPECT_NEAR(got.g, want.g, 3.0f / 255);
    EXPECT_NEAR(got.b, want.b, 3.0f / 255);
    drop(q);
  }
}

TEST_F(ShaderPixels, HandsNeverShowStubbleTheJawDoes) {
  // Skin with a grey patch on the jaw of the face region: greyer than the average skin, so it
  // counts as stubble printed in the map.
  eng::Image img(100, 100, eng::Color(0.8f, 0.56f, 0.42f));
  // Covers pixels 5 to 24 across and 24 to 33 down. The jaw coordinate (0.15, 0.29) lands on pixel
  // (15, 29) of the 100 by 100 image, well inside the patch, so filtering does not mix in the skin
  // around it.
  img.fill_rect({5, 24, 20, 10}, eng::Color(0.4f, 0.38f, 0.37f));
  ASSERT_TRUE(img.save_png(dir + "/face.png"));
  ModelBody mb;
  mb.look = Catalog::sanitize({{"sakal", "kirli"}, {"sac_renk", 7}});
  const eng::Vec2 jaw(0.15f, 0.29f);
  auto* hand = quad(mb._skin_mat("face.png", "", "", false), Vec3(0), Vec3(0, 0, 1), 1.0f, Vec3(0), &jaw);
  const eng::Color plain = render(32, 32).get_pixel(16, 16);
  drop(hand);
  // Same map, texel and vertex data as the hand; only the last argument differs, so any change in
  // colour comes from the face setting.
  auto* face = quad(mb._skin_mat("face.png", "", "", true), Vec3(0), Vec3(0, 0, 1), 1.0f, Vec3(0), &jaw);
  const eng::Color painted = render(32, 32).get_pixel(16, 16);
  drop(face);
  // Off the face the texel is only tinted and stays grey; on the jaw it is repainted in the pink
  // hair colour.
  EXPECT_LT(std::abs(plain.r - plain.g), 0.08f);
  EXPECT_GT(painted.r - painted.g, 0.15f);
}

TEST_F(ShaderPixels, ShoesAreNearBlackAndTheBackNumberShowsOnlyOnTheBack) {
  ModelBody mb;
  mb.look = Catalog::sanitize({{"kiyafet", "no1337"}});
  // The same height the cloth material uses for its back print, so the quad lies where the number
  // is drawn.
  const float back_y = mb._spine2_y - 0.01f;
  struct Row {
    const char* name;
    int part;
    Vec3 normal;
    eng::Color want;
  };
  const eng::Color orange = eng::Color::html("#B4501A"), ink = eng::Color::html("#16181c");
  // The boot colour is given in linear light while rendered pixels are sRGB, so it is converted
  // first: 0.02 becomes about 0.15.
  const eng::Color boots = eng::Color(0.02f, 0.02f, 0.023f).linear_to_srgb();
  // Each row changes one condition. The ink needs both part 0 and a normal pointing to -z: the
  // side and front fail on the normal, the trousers on the part. The shoe stays dark although its
  // color is set to orange below.
  const std::vector<Row> rows = {
      {"shoe", 2, {0, 0, 1}, boots},  {"back", 0, {0, 0, -1}, ink},           {"front", 0, {0, 0, 1}, orange},
      {"side", 0, {1, 0, 0}, orange}, {"trousers back", 1, {0, 0, -1}, orange},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = mb._cloth_mat(r.part);
    // Flat maps: the fabric has no folds, so the colours show as they are.
    m->set_shader_parameter("tex", flat(eng::Color(0.7f, 0.7f, 0.7f)));
    m->set_shader_parameter("orm", flat(eng::Color(1, 1, 1)));
    // A fully white, opaque print sheet makes the whole print area ink, so the result does not
    // depend on the shape of a digit.
    m->set_shader_parameter("prints", flat(eng::Color(1, 1, 1, 1)));
    m->set_shader_parameter("color", orange);
    m->set_shader_parameter("accent", ink);
    m->set_shader_parameter("baski", 1);
    auto* q = quad(m, Vec3(0, back_y, 0), r.normal);
    const eng::Color got = render(32, 32).get_pixel(16, 16);
    // The ambient's small specular share lifts the dark colours a little.
    EXPECT_NEAR(got.r, r.want.r, 8.0f / 255);
    EXPECT_NEAR(got.g, r.want.g, 8.0f / 255);
    EXPECT_NEAR(got.b, r.want.b, 8.0f / 255);
    drop(q);
  }
}

TEST_F(ShaderPixels, TearsShowSkinOnClothButNeverOnHandsOrLeather) {
  ModelBody mb;
  mb.look = Catalog::sanitize({{"kiyafet", "yirtik"}});
  struct Row {
    const char* name;
    int part;
    float red;  // 0 on the hands
    bool torn;
  };
  for (const Row& r : {Row{"cloth", 0, 1.0f, true}, Row{"trousers", 1, 1.0f, true}, Row{"hands", 0, 0.0f, false},
                       Row{"shoes", 2, 1.0f, false}}) {
    SCOPED_TRACE(r.name);
    auto m = mb._cloth_mat(r.part);
    m->set_shader_parameter("tex", flat(eng::Color(0.7f, 0.7f, 0.7f)));
    m->set_shader_parameter("orm", flat(eng::Color(1, 1, 1)));
    m->set_shader_parameter("color", eng::Color(0.3f, 0.3f, 0.3f));
    // Pure green stands in for skin because the cloth is grey: a grey pixel has red about equal to
    // green and cannot pass the test for high green with low red.
    m->set_shader_parameter("skin", eng::Color(0, 1, 0));
    // Set on all four rows, so the hands and shoes stay whole because of their vertex colour or
    // part and not because tearing is off.
    m->set_shader_parameter("yirtik", 1.0f);
    // Bind-pose positions spread over a metre so that the noise has holes somewhere.
    auto* q = quad(m, Vec3(0, 1.0f, 0.1f), Vec3(0, 0, 1), r.red, Vec3(0.5f, 0.5f, 0));
    const eng::Image img = render(64, 64);
    int green = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const eng::Color c = img.get_pixel(x, y);
        if (c.g > 0.5f && c.r < 0.3f) ++green;
      }
    if (r.torn) EXPECT_GT(green, 0);
    else EXPECT_EQ(green, 0);
    drop(q);
  }
}

}  // namespace

// Renders each part twice, once with the material made for it and once with the merged one, and
// compares the two images pixel by pixel.
TEST_F(ShaderPixels, TheMergedOutfitDrawsEachPartAsItsOwnMaterialDoes) {
  // A top and trousers that differ in colour and pattern, so a part read wrong shows.
  const eng::Color top = eng::Color::html("#B4501A"), legs = eng::Color::html("#26344f");
  struct Row {
    const char* name;
    int part;
    bool ranger;
    int top_pattern, legs_pattern;
  };
  const std::vector<Row> rows = {
      {"body", 0, false, 1, 5},   {"legs", 1, false, 1, 5},   {"feet", 2, false, 1, 5},
      {"leopard legs", 1, false, 0, 6}, {"ranger body", 0, true, 0, 1}, {"ranger legs", 1, true, 0, 1},
      {"ranger feet", 2, true, 0, 1},
  };
  ModelBody mb;
  mb.look = Catalog::sanitize({{"kiyafet", "no1337"}});
  // Fabric the shader paints: grey cloth, and the ranger's green.
  auto dressed = [&](std::shared_ptr<eng::ShaderMaterial> m, bool ranger) {
    // The ranger rows get a green map, so a shader that keeps the texture's own colours and one
    // that recolours grey cloth are both exercised.
    m->set_shader_parameter("tex", flat(ranger ? eng::Color(0.2f, 0.6f, 0.3f) : eng::Color(0.7f, 0.7f, 0.7f)));
    m->set_shader_parameter("orm", flat(eng::Color(1, 1, 1)));
    m->set_shader_parameter("prints", flat(eng::Color(1, 1, 1, 1)));
    return m;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto own = dressed(mb._cloth_mat(r.part, r.ranger), r.ranger);
    own->set_shader_parameter("color", r.part == 1 ? legs : top);
    own->set_shader_parameter("pattern", r.part == 1 ? r.legs_pattern : r.top_pattern);
    // Built as part 0 for every row, so legs and feet can only come out right if the shader takes
    // the part from the vertices.
    auto merged = dressed(mb._cloth_mat(0, r.ranger), r.ranger);
    merged->set_shader_parameter("part_from_vertex", 1);
    merged->set_shader_parameter("color", top);
    merged->set_shader_parameter("pattern", r.top_pattern);
    merged->set_shader_parameter("color_alt", legs);
    merged->set_shader_parameter("pattern_alt", r.legs_pattern);
    // The part mark in vertex alpha: 1 for the body, 0.5 for the legs and 0 for the feet. Both
    // quads carry it, so the geometry is identical and only the materials differ.
    const float alpha = 1.0f - 0.5f * static_cast<float>(r.part);
    const Vec3 span(0.3f, 0.3f, 0.0f);
    auto* q = quad(own, Vec3(0.1f, 0.9f, 0.0f), Vec3(0, 0, 1), 1.0f, span, nullptr, alpha);
    const eng::Image want = render(32, 32);
    drop(q);
    q = quad(merged, Vec3(0.1f, 0.9f, 0.0f), Vec3(0, 0, 1), 1.0f, span, nullptr, alpha);
    const eng::Image got = render(32, 32);
    drop(q);
    // worst is the largest difference in one channel between the two images. spread is how far the
    // reference strays from its own centre pixel, needed because two blank images would also
    // agree.
    float worst = 0.0f, spread = 0.0f;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const eng::Color a = want.get_pixel(x, y), b = got.get_pixel(x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        const eng::Color c = want.get_pixel(16, 16);
        spread = std::max(spread, std::abs(a.r - c.r) + std::abs(a.g - c.g) + std::abs(a.b - c.b));
      }
    // One 8-bit step of rounding passes, two do not.
    EXPECT_LE(worst, 1.5f / 255);
    // The quad is drawn and not one flat colour where a pattern is on.
    EXPECT_GT(want.get_pixel(16, 16).r + want.get_pixel(16, 16).g + want.get_pixel(16, 16).b, 0.05f);
    // (Shoes are never painted.)
    if (r.part != 2 && (r.part == 1 ? r.legs_pattern : r.top_pattern) != 0) {
      EXPECT_GT(spread, 0.05f);
    }
  }
}
