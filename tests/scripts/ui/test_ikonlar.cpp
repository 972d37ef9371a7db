// Every icon name the game passes to the toolkit has a picture of its own in the build's asset
// tree; the drawn disc is left only for a name nobody uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/paths.h"
#include "engine/render/image.h"
#include "scripts/ui/ui.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace {

namespace fs = std::filesystem;

// The icon names written as literals where the code hands a name to an icon-taking builder:
// icon, icon_button, icon_texture, button's icon argument, tab, status block, tile, screen,
// counter, the HUD's round buttons and the tables' `icon`/`ikon` fields. Each name maps to the
// files that use it.
std::map<std::string, std::set<std::string>> names_in_code() {
  static const std::regex patterns[] = {
      std::regex(R"re(\bicon(?:_button|_texture)?\(\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(UI::button\(\s*"[^"]*"\s*,\s*"[^"]*"\s*,\s*[^,()]+,\s*[^,()]+,\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(UI::tab\(\s*"[^"]*"\s*,\s*[^,()]+,\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(\bdurum\(\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(\btile\(\s*"[^"]*"\s*,\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(\bscreen(?:_in)?\([^;]*?"[A-ZÇĞİÖŞÜ][^"]*"\s*,\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(\bcounter\(\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(_yuvarlak\(\s*[^,()]+,\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(\b(?:icon|ikon)\s*=\s*"([a-z_0-9]+)")re"),
      std::regex(R"re(_pbaslik\(\s*"([a-z_0-9]+)")re"),
      // Tables of [shown text, icon] pairs: tabs, tiles, menu entries.
      std::regex(R"re(\{\s*"[A-ZÇĞİÖŞÜ][^"]*"\s*,\s*"([a-z_0-9]+)"\s*[,}])re"),
  };
  // Files whose [capitalised text, name] pairs are no icons: game titles to task ids, model
  // names to body kinds, and the toolkit's tables (read whole below).
  static const std::set<std::string> not_icon_pairs = {"oyun_ici.cpp", "hair.cpp", "ui_tokens.cpp"};
  std::map<std::string, std::set<std::string>> out;
  const fs::path root = fs::path(volkaro::test::source_dir()) / "scripts";
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream f(e.path());
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const std::string file = e.path().filename().string();
    for (const auto& re : patterns) {
      if (&re == &patterns[std::size(patterns) - 1] && not_icon_pairs.count(file)) continue;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out[(*it)[1].str()].insert(file);
    }
  }
  // Button kinds sit in the same argument places of other overloads; they are no icons.
  for (const auto& [kind, key] : UI::TUR_ESLE()) out.erase(kind);
  return out;
}

// The build's own tree, whatever folder an earlier test pointed the engine at.
const std::string& build_assets() {
  static const std::string dir = VOLKARO_TEST_ASSETS;
  return dir;
}

struct BuildAssets : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  void SetUp() override {
    setenv("VOLKARO_ASSETS", build_assets().c_str(), 1);
    UI::_tex.clear();
  }
  void TearDown() override { UI::_tex.clear(); }
};

TEST_F(BuildAssets, EveryIconNameTheCodeUsesHasAPicture) {
  std::set<std::string> names;
  const auto in_code = names_in_code();
  for (const auto& [n, files] : in_code) names.insert(n);
  // The toolkit's own tables: its kit icons, and the English and older names it maps.
  for (const auto& n : UI::KIT_IKONLAR()) names.insert(n);
  for (const auto& [english, stem] : UI::IKON_KIT()) names.insert(english);
  for (const auto& [name, older] : UI::IKON_ESKI()) names.insert(name);
  // The scan must see the names every screen shows, or it has stopped reading the code.
  for (const char* known : {"ayarlar", "kopyala", "xp", "el", "mikrofon", "liderlik", "basarim", "profile", "controls"})
    EXPECT_TRUE(names.count(known)) << known;
  for (const auto& n : names) {
    std::string where;
    if (auto it = in_code.find(n); it != in_code.end())
      for (const auto& f : it->second) where += " " + f;
    EXPECT_TRUE(UI::icon_texture(n, 48)) << "the icon \"" << n << "\" has no picture (used in:" << where << ")";
  }
}

TEST_F(BuildAssets, NamesThatShareAFallbackDrawingHaveTheirOwnPictures) {
  // These once fell back to one drawing each: a trophy, a gear.
  const std::pair<const char*, const char*> distinct[] = {
      {"basarim", "liderlik"}, {"ses", "graphics"}, {"graphics", "controls"}, {"ses", "controls"}, {"ayarlar", "profile"}};
  auto picture = [](const std::string& stem) {
    return eng::Image::load(build_assets() + "/ui/kit/ikon_" + stem + ".png");
  };
  for (const auto& [a, b] : distinct) {
    auto ia = picture(a), ib = picture(b);
    ASSERT_TRUE(ia && ib && !ia->empty() && !ib->empty()) << a << " " << b;
    ASSERT_EQ(ia->width(), ib->width());
    const std::size_t n = static_cast<std::size_t>(ia->width()) * ia->height() * 4;
    EXPECT_NE(std::memcmp(ia->data(), ib->data(), n), 0) << a << " and " << b << " must not look the same";
  }
}

TEST_F(BuildAssets, AnUnknownNameStillGetsTheDrawnFallback) {
  EXPECT_FALSE(UI::icon_texture("no_such_icon_name", 48));
  auto c = UI::icon("no_such_icon_name", 48);
  EXPECT_NE(dynamic_cast<UI::DrawnIcon*>(c.get()), nullptr);
}

}  // namespace
