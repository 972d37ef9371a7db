// The driver's "ekran" command for games other than the great escape, through the in-game screen
// harness's staging: a screen of another game's mode stages nothing, and the average-number
// reveal reads its sample's own average and target, in English with nothing left untranslated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/time_limits.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;
namespace limit = volkaro::test::limit;

namespace {

struct OyunIciEkran : volkaro::test::WithServer {
  static std::vector<std::string> shown(DriverProcess& p) {
    std::vector<std::string> out;
    auto t = p.send_and_wait({{"op", "texts"}}, "texts", json(), limit::answer);
    if (!t) return out;
    for (const auto& layer : (*t)["layers"])
      for (const auto& s : layer["texts"])
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
  }
  static bool ekran(DriverProcess& p, const std::string& oyun, const std::string& ek) {
    auto r = p.send_and_wait({{"op", "ekran"}, {"oyun", oyun}, {"ek", ek}}, "ekran");
    return r && (*r)["ok"].get<bool>();
  }
};

TEST_F(OyunIciEkran, AnotherGamesScreenStagesNothingAndTheRevealReadsItsSample) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=en"})) << a.log();
  EXPECT_FALSE(ekran(a, "tahta", "ortalama_sonuc")) << a.history_text();
  json st = until_state(a, [](const json& j) { return j.value("game_ui", json::object()).value("task", "") == "tahta"; }, 10.0);
  EXPECT_EQ(st["game_ui"].value("task", ""), "tahta") << st.dump();

  ASSERT_TRUE(ekran(a, "ortalama", "ortalama_sonuc")) << a.history_text();
  wait(a, 3.0);  // four pairs, then the average, the target and the winners
  const auto texts = shown(a);
  for (const char* want : {"16", "/ 2 =", "8", "Kerem, Ayşe", "YOU"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << "\n" << testing::PrintToString(texts);
  take_shot(a, "oyunici_ortalama_sonuc_en");
  st = a.state().value_or(json::object());
  EXPECT_TRUE(st.value("untranslated", json::array()).empty()) << st.value("untranslated", json::array()).dump();
}

}  // namespace
