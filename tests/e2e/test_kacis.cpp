// One headless instance and a bot play the great escape against the stand-in server up to the
// open toilet: night falls, the notebook and the hideouts appear, every spot is searched with the
// progress bar, finds fly into the hand and onto the items bar, a shovel and a dummy are made in
// the notebook, the dummy goes to bed, four screws come out and the toilet opens. Pictures of the
// cell at night, the items bar with a notice, a find in flight, the notebook and the dummy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/core/math_constants.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;

namespace {

struct KacisE2E : volkaro::test::WithServer {
  static const json& kacis(const json& s) {
    static const json none;
    return s.contains("kacis") ? s["kacis"] : none;
  }
  static bool has(const json& list, const std::string& v) {
    if (!list.is_array()) return false;
    for (const auto& x : list)
      if (x == v) return true;
    return false;
  }
  static void pose(DriverProcess& p, double x, double y, double z, double yaw, double pitch = 0.0) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, y, z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose"));
  }
  static bool act(DriverProcess& p, const std::string& target) {
    auto r = p.send_and_wait({{"op", "act"}, {"target", target}}, "act");
    return r && (*r).value("ok", false);
  }
  static bool click(DriverProcess& p, const std::string& node) {
    auto r = p.send_and_wait({{"op", "click"}, {"node", node}}, "input");
    return r.has_value();
  }

  void play(const std::string& lang) {
    DriverProcess a;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang}));
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 20);
    ASSERT_TRUE(wa) << a.history_text();
    const int cell = (*wa).value("cell", 0);
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    ASSERT_TRUE(a.wait_for([](const json& e) { return e.value("ev", "") == "players_changed" && e["players"].size() == 2; }, 20))
        << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"kacis"}}, {"hiz", 0.5}}}});

    // Night, the notebooks and the hideouts come with the game.
    json s = until_state(a, [](const json& s) {
      return s["flow"].value("mode", "") == "kacis" && s["mode"].value("phase", "") == "kacis" && kacis(s).is_object() &&
             kacis(s).value("gece", false) && kacis(s).value("gizli", 0) > 0 && !kacis(s)["hedefler"].empty();
    }, 60);
    ASSERT_TRUE(kacis(s).is_object() && kacis(s).value("gece", false)) << s.dump();
    ASSERT_GE(kacis(s).value("gizli", 0), 2);
    const double cz = (cell - 3.5) * 6.6;
    const double y = s["flow"]["player"][1].get<double>();

    // The cell's back wall at night: vent grille, loose brick, paper holder, bin.
    pose(a, 0.4, y, cz + 0.6, 0.0, -0.12);
    wait(a, 1.0);
    take_shot(a, "kacis_gece_" + lang);

    // Every spot of the own cell, in the order offered; the first find is pictured in flight and
    // then on the items bar with its notice.
    bool flight_shot = false, bar_shot = false;
    for (int guard = 0; guard < 20; ++guard) {
      s = until_state(a, [](const json& s) { return kacis(s).is_object() && kacis(s).value("is", "x") == ""; }, 10);
      std::string next;
      for (const auto& id : kacis(s)["hedefler"])
        if (id.get<std::string>().rfind("ara:", 0) == 0) {
          next = id.get<std::string>();
          break;
        }
      if (next.empty()) break;
      const std::string key = std::to_string(cell) + ":" + next.substr(4);
      const size_t items = kacis(s)["env"].size();
      ASSERT_TRUE(act(a, next)) << next;
      json busy = until_state(a, [](const json& s) { return kacis(s).value("is", "") == "ara"; }, 2);
      EXPECT_EQ(kacis(busy).value("is", ""), "ara");
      EXPECT_TRUE(kacis(busy).value("ilerleme", false));
      s = until_state(a, [&](const json& s) {
        return has(kacis(s)["aranan"], key) && (flight_shot || kacis(s).value("ucan", false) || kacis(s)["env"].size() == items);
      }, 20);
      ASSERT_TRUE(has(kacis(s)["aranan"], key)) << kacis(s).dump();
      if (!flight_shot && kacis(s).value("ucan", false)) {
        wait(a, 0.3);  // on its way up to the hand
        take_shot(a, "kacis_ucus_" + lang);
        flight_shot = true;
        s = until_state(a, [](const json& s) { return !kacis(s).value("ucan", true) && kacis(s).value("bildirim", "") != ""; }, 3);
        if (!bar_shot && kacis(s).value("bildirim", "") != "") {
          take_shot(a, "kacis_esyalar_" + lang);
          bar_shot = true;
        }
      }
    }
    s = until_state(a, [](const json& s) { return kacis(s)["env"].size() == 11; }, 10);
    ASSERT_EQ(kacis(s)["env"].size(), 11u) << kacis(s).dump();
    EXPECT_TRUE(flight_shot);

    // The notebook: a shovel, then a dummy.
    ASSERT_TRUE(act(a, "defter"));
    s = until_state(a, [](const json& s) { return kacis(s).value("defter", false); }, 5);
    ASSERT_TRUE(kacis(s).value("defter", false));
    wait(a, 0.5);
    take_shot(a, "kacis_defter_" + lang);
    ASSERT_TRUE(click(a, "yap_kurek"));
    s = until_state(a, [](const json& s) { return has(kacis(s)["env"], "kurek"); }, 10);
    ASSERT_TRUE(has(kacis(s)["env"], "kurek")) << kacis(s).dump();
    EXPECT_FALSE(has(kacis(s)["env"], "kasik"));
    ASSERT_TRUE(act(a, "defter"));
    until_state(a, [](const json& s) { return kacis(s).value("defter", false); }, 5);
    ASSERT_TRUE(click(a, "yap_kukla"));
    s = until_state(a, [](const json& s) { return has(kacis(s)["env"], "kukla"); }, 10);
    ASSERT_TRUE(has(kacis(s)["env"], "kukla")) << kacis(s).dump();

    // The dummy into the bed.
    s = until_state(a, [](const json& s) { return has(kacis(s)["hedefler"], "kukla"); }, 5);
    ASSERT_TRUE(act(a, "kukla"));
    s = until_state(a, [&](const json& s) { return kacis(s)["kuklalar"].is_array() && !kacis(s)["kuklalar"].empty(); }, 15);
    ASSERT_FALSE(kacis(s)["kuklalar"].empty()) << kacis(s).dump();
    pose(a, 0.4, y, cz - 0.3, eng::PI<double> / 2.4, -0.45);
    wait(a, 0.8);
    take_shot(a, "kacis_kukla_" + lang);

    // Four screws, then the toilet.
    for (int n = 1; n <= 4; ++n) {
      s = until_state(a, [](const json& s) { return has(kacis(s)["hedefler"], "vida"); }, 10);
      ASSERT_TRUE(act(a, "vida")) << kacis(s).dump();
      s = until_state(a, [&](const json& s) { return kacis(s).value("vida", 0) == n && kacis(s).value("is", "x") == ""; }, 15);
      ASSERT_EQ(kacis(s).value("vida", 0), n) << kacis(s).dump();
    }
    s = until_state(a, [](const json& s) { return has(kacis(s)["hedefler"], "klozet_ac"); }, 5);
    ASSERT_TRUE(act(a, "klozet_ac")) << kacis(s).dump();
    s = until_state(a, [](const json& s) { return kacis(s).value("klozet", false); }, 10);
    ASSERT_TRUE(kacis(s).value("klozet", false)) << kacis(s).dump();
    s = until_state(a, [&](const json& s) { return has(kacis(s)["hedefler"], "in:" + std::to_string(cell)); }, 5);
    EXPECT_TRUE(has(kacis(s)["hedefler"], "in:" + std::to_string(cell)));
    // A target the mode does not offer is refused.
    EXPECT_FALSE(act(a, "ara:uzay"));
    if (lang == "en") {
      auto u = a.send_and_wait({{"op", "untranslated"}}, "untranslated");
      ASSERT_TRUE(u);
      static const std::set<std::string> ours = {
          "KAÇ", "Kaçan: %d", "%s BULDUN!", "Burada bir şey yok.", "%s YAPTIN!", "Kafanda. Tüneli aydınlatır.",
          "Yatağına yatır, gardiyanı kandırsın.", "KUKLA YATAKTA", "Gardiyanı kandırır. Klozeti kapalı tut.",
          "KAÇIŞ DEFTERİ", "YAP", "İPUCU: %s", "Izgara: %d. hücre hizası", "Gevşek tuğla: %d. hücre hizası",
          "KÜREK hızlı kazar · FENER aydınlatır · MAYMUNCUK ızgarayı açar",
          "Batıya kaz: önce temel, sonra tel örgü. Geçince YUKARI.", "Arıyorsun...", "Vida sökülüyor...",
          "Kukla yatırılıyor...", "Vida %d/4", "Klozeti çek", "Aşağı in", "Kaçış defteri", "Kukla yatır",
          "Çakı", "Kaşık", "Tahta", "Bant", "Pil", "Ampul", "Tel", "Çatal", "Kürek", "Kukla", "Tuvalet kağıdı",
          "Çarşaf", "Yatak altı", "Tuvalet kağıdını al", "Çarşafı çek", "Alet yap, klozetin altını kaz, kaç. Sayımda hücrende ol."};
      std::string left;
      for (const auto& t : (*u)["texts"])
        if (ours.count(t.get<std::string>())) left += t.get<std::string>() + " | ";
      EXPECT_TRUE(left.empty()) << left;
    }
  }
};

TEST_F(KacisE2E, ToTheOpenToiletTurkish) { play("tr"); }
TEST_F(KacisE2E, ToTheOpenToiletEnglish) { play("en"); }

}  // namespace
