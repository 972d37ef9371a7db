// The great escape's staged screens through the driver's "ekran" command, from the menu: a tunnel
// underground, the guard at a door during a count and the escape scene turning into the spectator,
// pictured in Turkish and English.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/modlar/kacis_ui.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/kacis_demo.h"
#include "tests/support/time_limits.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;

namespace {

struct KacisEkran : volkaro::test::WithServer {
  static json kacis(const json& st) { return st.contains("kacis") ? st["kacis"] : json(); }
};

TEST_F(KacisEkran, TunnelGuardAndSpectatorScreensInBothLanguages) {
  struct Screen {
    const char* ek;
    json args;
    bool (*ready)(const json&);
  } screens[] = {
      {"tunel", json::object(), [](const json& k) { return k.is_object() && k.value("yer_alti", false); }},
      {"gardiyan", {{"koridor", "1"}}, [](const json& k) { return k.is_object() && k.value("gardiyan", false); }},
      {"kacis", json::object(),
       [](const json& k) { return k.is_object() && k.value("kactim", 0) == 1 && k.value("izlenen", -1) == 0; }},
  };
  for (const std::string lang : {"tr", "en"})
    for (const Screen& s : screens) {
      SCOPED_TRACE(lang + " " + s.ek);
      DriverProcess a;
      ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang})) << a.log();
      auto r = a.send_and_wait({{"op", "ekran"}, {"ek", s.ek}, {"args", s.args}}, "ekran");
      ASSERT_TRUE(r) << a.history_text();
      EXPECT_TRUE((*r)["ok"].get<bool>());
      const json st = until_state(a, [&](const json& j) { return s.ready(kacis(j)); }, 30.0);
      ASSERT_TRUE(s.ready(kacis(st))) << st.dump();
      if (std::string(s.ek) == "kacis") wait(a, 7.0);  // the spectator starts 6.5 s into the scene
      take_shot(a, std::string("kacis_ekran_") + s.ek + "_" + lang);
    }
}

// Underground in both languages: the tunnel's line ending at a closed grate in the foundation,
// and the own well seen from below, lit, with the toilet open above it.
TEST_F(KacisEkran, AGrateInTheTunnelAndTheLitWellFromBelow) {
  const auto [tx, tz] = KacisUI::klozet_kare(0);  // the staged own cell
  const double y = KacisUI::TY + 0.05;
  for (const std::string lang : {"tr", "en"}) {
    SCOPED_TRACE(lang);
    DriverProcess a;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang})) << a.log();
    auto r = a.send_and_wait({{"op", "ekran"}, {"ek", "tunel"}, {"args", {{"izgara", "1"}}}}, "ekran");
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << a.history_text();
    json st = until_state(a, [](const json& j) { return kacis(j).is_object() && kacis(j).value("yer_alti", false); }, 30);
    ASSERT_TRUE(kacis(st).value("yer_alti", false)) << st.dump();
    wait(a, 1.0);  // the staging's own placement comes 0.8 s after going down
    ASSERT_TRUE(a.send_and_wait({{"op", "pose"}, {"at", {-6.6, y, tz + 0.5}}, {"yaw", 1.5708}, {"pitch", -0.05}}, "pose"));
    wait(a, 0.3);
    take_shot(a, "kacis_izgara_" + lang);
    ASSERT_TRUE(a.send_and_wait({{"op", "pose"}, {"at", {tx + 0.5, y, tz + 0.98}}, {"yaw", 0.0}, {"pitch", 1.45}}, "pose"));
    wait(a, 0.3);
    take_shot(a, "kacis_kuyu_" + lang);  // from its south edge, looking up into it
  }
}

// The walk-through prints its captions in its own order with the frame each came at, sends no
// decision while it plays, and with "cik" ends the program itself. It plays on the game's own
// clock alone, so its frames run unpaced.
TEST_F(KacisEkran, DemoCaptionsInOrderWithoutDecisionsThenQuits) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr", "sabit_adim=hizli"})) << a.log();
  auto r = a.send_and_wait({{"op", "ekran"}, {"ek", "gosterim"}, {"args", {{"cik", "1"}}}}, "ekran");
  ASSERT_TRUE(r) << a.history_text();
  EXPECT_TRUE((*r)["ok"].get<bool>());
  // Every decision of the play (searches, recipes, the dummy, screws, digs, digging up) lies
  // before the escape, which comes some seconds before the end.
  json k;
  for (int i = 0; i < 600; ++i) {
    auto st = a.state();
    ASSERT_TRUE(st) << a.history_text();
    k = kacis(*st);
    ASSERT_TRUE(k.is_object());
    if (k.value("kactim", 0) == 1 || k.value("karar", 0) > 0) break;
    wait(a, 0.5);
  }
  EXPECT_EQ(k.value("kactim", 0), 1) << k.dump();
  EXPECT_EQ(k.value("karar", -1), 0) << k.dump();
  // Nothing more is asked: the program ends by itself.
  EXPECT_FALSE(a.wait_for([](const json&) { return false; }, 120.0));
  EXPECT_TRUE(a.output_closed());
  EXPECT_EQ(a.stop(), 0);

  EXPECT_EQ(volkaro::test::kacis_demo_steps(a.stray_lines()), volkaro::test::kacis_demo_captions());
}

}  // namespace
