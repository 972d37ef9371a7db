// The great escape's staged screens through the driver's "ekran" command, from the menu: a tunnel
// underground, the guard at a door during a count and the escape scene turning into the spectator,
// pictured in Turkish and English.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_fixture.h"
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

}  // namespace
