// The settings in a headless game through the test driver: the side panel over a solo match with
// its live sliders and the way out to the menu; the full screen in the menu switched to English;
// pictures of the tabs in both languages and of the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

struct SettingsE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", json(), limit::answer)) << p.history_text();
  }
  static json state(DriverProcess& p) {
    auto st = p.state();
    return st ? *st : json::object();
  }
  static void click(DriverProcess& p, const std::string& node) {
    auto e = p.send_and_wait({{"op", "click"}, {"node", node}}, "input", json(), limit::answer);
    ASSERT_TRUE(e && (*e)["ok"].get<bool>()) << node << " " << p.history_text();
  }
  static void shot(DriverProcess& p, const std::string& name) {
    auto e = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", json(), limit::picture);
    ASSERT_TRUE(e && (*e)["ok"].get<bool>()) << p.log();
    EXPECT_GT(std::filesystem::file_size((*e)["path"].get<std::string>()), 20000u);
  }
};

TEST_F(SettingsE2E, ThePanelOverAMatchAppliesItsSlidersAtOnceAndLeavesToTheMenu) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url())) << p.log();
  ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << p.history_text();
  wait(p, 3.0);  // the match's track has faded in
  auto opened = p.send_and_wait({{"op", "open_settings"}}, "opened", json(), limit::answer);
  ASSERT_TRUE(opened && (*opened)["ok"].get<bool>()) << p.history_text();
  wait(p, 0.5);
  shot(p, "ayar_paneli");

  const double db0 = state(p)["muzik"]["db"].get<double>();
  auto moved = p.send_and_wait({{"op", "set_slider"}, {"text", "Müzik"}, {"value", 0.2}}, "input", json(), limit::answer);
  ASSERT_TRUE(moved && (*moved)["ok"].get<bool>()) << p.history_text();
  wait(p, 0.1);
  const double db1 = state(p)["muzik"]["db"].get<double>();
  EXPECT_NEAR(db0, -12.10, 0.05) << "the track at volume 0.7";
  EXPECT_NEAR(db1, -22.98, 0.05) << "the track at volume 0.2";
  std::ifstream in(std::filesystem::path(p.user_dir()) / "profil.cfg");
  const std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(profile.find("\"muzik_ses\":0.2"), std::string::npos) << profile;

  moved = p.send_and_wait({{"op", "set_slider"}, {"text", "Hassasiyet"}, {"value", 1.5}}, "input", json(), limit::answer);
  ASSERT_TRUE(moved && (*moved)["ok"].get<bool>());
  wait(p, 0.05);
  EXPECT_NEAR(state(p)["flow"]["sensitivity"].get<double>(), 1.5, 1e-6);

  // The leave button at the panel's foot, then "ÇIK" in the confirmation (a 1280 × 720 window).
  for (const json& at : {json::array({975, 671}), json::array({783, 465})}) {
    auto e = p.send_and_wait({{"op", "click"}, {"at", at}}, "input", json(), limit::answer);
    ASSERT_TRUE(e && (*e)["ok"].get<bool>()) << p.history_text();
    wait(p, 0.5);
  }
  // The reload may come while the last wait still runs: an event already read counts.
  ASSERT_TRUE(p.seen_or_wait("reloaded", limit::flow)) << p.history_text();
  EXPECT_FALSE(state(p)["flow"].value("playing", true));
}

TEST_F(SettingsE2E, TheMenuScreenSwitchesToEnglishAndShowsEveryTabInBothLanguages) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url())) << p.log();
  auto opened = p.send_and_wait({{"op", "open_settings"}}, "opened", json(), limit::answer);
  ASSERT_TRUE(opened && (*opened)["ok"].get<bool>()) << p.history_text();
  wait(p, 0.5);
  // The first language is Turkish, whatever the machine's.
  auto tr = p.send_and_wait({{"op", "click"}, {"at", {790, 545}}}, "input", json(), limit::answer);
  ASSERT_TRUE(tr && (*tr)["ok"].get<bool>());
  wait(p, 0.4);
  ASSERT_EQ(state(p)["ui"]["dil"], "tr");
  const std::vector<std::string> names = {"profil", "ses", "goruntu", "kontroller"};
  for (int i = 0; i < 4; ++i) {
    click(p, "sekme_" + std::to_string(i));
    wait(p, 0.5);
    shot(p, "ayarlar_" + names[static_cast<std::size_t>(i)] + "_tr");
  }
  click(p, "sekme_0");
  wait(p, 0.3);
  // "English", the second button of the language row (the layout of a 1280 × 720 window).
  auto en = p.send_and_wait({{"op", "click"}, {"at", {1098, 545}}}, "input", json(), limit::answer);
  ASSERT_TRUE(en && (*en)["ok"].get<bool>());
  wait(p, 0.5);
  json st = state(p);
  EXPECT_EQ(st["ui"]["dil"], "en");
  for (int i = 0; i < 4; ++i) {
    click(p, "sekme_" + std::to_string(i));
    wait(p, 0.5);
    shot(p, "ayarlar_" + names[static_cast<std::size_t>(i)] + "_en");
  }
  st = state(p);
  const std::vector<std::string> ours = {"PROFİL", "SES", "GÖRÜNTÜ", "KONTROLLER", "HESAP", "Dil / Language",
                                         "KARAKTERİ DÜZENLE", "MAÇ", "GALİBİYET", "KAZANMA", "KASA", "Müzik",
                                         "Efektler", "Sesli sohbet", "Zil sesi", "Mikrofon testi", "Bas-konuş",
                                         "Grafik kalitesi", "Görüş açısı", "FPS göster", "Bakış hassasiyeti",
                                         "Joystick", "Türkçe", "English", "Titreşim", "Kafa sallanması", "TEST ET", "Otomatik"};
  for (const auto& pair : st["untranslated"])
    for (const auto& t : ours) EXPECT_NE(pair[1].get<std::string>(), t);
}

}  // namespace
