#pragma once
// A bare scene tree with its own asset and user folders, so interface pictures can be written
// by a test and the toolkit's process-wide caches and switches start afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/i18n.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "engine/render/image.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "scripts/ui/titresim.h"
#include "scripts/ui/ui.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace volkaro::test {

struct UiFixture : ::testing::Test {
  KeptEnv assets_env{"VOLKARO_ASSETS"}, user_env{"VOLKARO_USER_DIR"};
  std::string assets, user;
  eng::SceneTree tree;

  void SetUp() override {
    // Fonts come from the build's font map; pictures from a folder of the test's own.
    static bool fonts = eng::Font::load_font_map(volkaro::test::assets_dir() + "/fonts/font_map.json");
    (void)fonts;
    assets = make_temp_dir("ui_assets");
    user = make_temp_dir("ui_user");
    setenv("VOLKARO_ASSETS", assets.c_str(), 1);
    setenv("VOLKARO_USER_DIR", user.c_str(), 1);
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    eng::OS::singleton().reset();
    UI::_tex.clear();
    UI::_anahtarlari_yeniden_oku();
    UI::_centik_yeniden_oku();
    UI::GeriTusu::yigin.clear();
    UI::GeriTusu::son_kare_var = false;
    Titresim::_sifirla();
    Titresim::saat = nullptr;
    Titresim::profil = [] { return static_cast<const Profile*>(nullptr); };
  }
  void TearDown() override {
    Titresim::saat = nullptr;
    Titresim::profil = nullptr;
    eng::UserArgs::set_user_args({});
  }

  void args(const std::vector<std::string>& a) {
    eng::UserArgs::set_user_args(a);
    UI::_anahtarlari_yeniden_oku();
    UI::_centik_yeniden_oku();
  }

  // An opaque picture (or one whose visible part is `used`) at assets/ui/<name>.png.
  void picture(const std::string& name, int w, int h, eng::Color c = eng::Color(0.8f, 0.4f, 0.2f),
               eng::Rect2i used = {}) {
    eng::Image img(w, h, used.w > 0 ? eng::Color(0, 0, 0, 0) : c);
    if (used.w > 0) img.fill_rect(used, c);
    const std::string path = assets + "/ui/" + name + ".png";
    ASSERT_TRUE(eng::paths::make_dirs(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(img.save_png(path));
  }

  eng::Control* in_tree(std::unique_ptr<eng::Control> c) { return tree.get_root()->add_child(std::move(c)); }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) tree.iteration(dt);
  }
};

}  // namespace volkaro::test
