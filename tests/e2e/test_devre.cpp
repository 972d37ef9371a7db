// Two headless instances and a bot play the circuit game against the stand-in server: B's box is
// repaired from the schematic on A's board (read from the secrets, standing in for the call),
// with one wrong plug on the way; A burns its own box. Pictures of the box, the schematic and
// the blackout title are saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

constexpr float ROWS[] = {196, 320, 444, 568};

struct DevreE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.25"})) << server.error(); }

  static json state(DriverProcess& p) {
    auto s = p.state();
    return s ? *s : json();
  }
  static json ui(DriverProcess& p) { return state(p)["game_ui"]; }
  static void wait(DriverProcess& p, double s) { p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited"); }
  // At least `s` seconds of frame time spread over many frames: one long frame (the box caching
  // its background) advances the box's clocks by a quarter second only.
  static void settle(DriverProcess& p, double s) {
    for (int i = 0; i < static_cast<int>(s / 0.05); ++i) wait(p, 0.05);
  }
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double seconds = 10.0) {
    json last;
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
      last = ui(p);
      if (!last.is_null() && pred(last)) return last;
      wait(p, 0.1);
    }
    return last;
  }
  static void shot(DriverProcess& p, const std::string& name) {
    auto s = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", json(), limit::picture);
    ASSERT_TRUE(s);
    if (!p.history().front().value("drawing", false)) return;
    ASSERT_TRUE((*s)["ok"].get<bool>()) << s->dump();
    volkaro::test::keep_copy((*s)["path"].get<std::string>(), name);
  }
  static std::optional<json> seen(DriverProcess& p, const std::function<bool(const json&)>& pred, double t = limit::flow) {
    for (const auto& e : p.history())
      if (pred(e)) return e;
    return p.wait_for(pred, t);
  }
  static int count(DriverProcess& p, const std::string& olay) {
    int n = 0;
    for (const auto& e : p.history())
      if (e.value("ev", "") == "devre_event" && (olay.empty() || e["d"].value("olay", "") == olay)) ++n;
    return n;
  }
  // The next circuit event of that kind after `before` of them were seen (it may already be in).
  static std::optional<json> devre(DriverProcess& p, const std::string& olay, int before, double t = 10.0) {
    for (int i = 0; i < static_cast<int>(t * 10); ++i) {
      int n = 0;
      for (const auto& e : p.history())
        if (e.value("ev", "") == "devre_event" && (olay.empty() || e["d"].value("olay", "") == olay))
          if (++n > before) return e;
      wait(p, 0.1);
    }
    return std::nullopt;
  }
  // The last circuit record a player was sent.
  static json secret(DriverProcess& p) {
    json last;
    for (const auto& e : p.history())
      if (e.value("ev", "") == "game_secret" && e["d"].value("task", "") == "devre") last = e["d"];
    return last;
  }
  static std::vector<std::string> texts(DriverProcess& p) {
    std::vector<std::string> out;
    auto t = p.send_and_wait({{"op", "texts"}}, "texts");
    if (t)
      for (const auto& l : (*t)["layers"])
        for (const auto& s : l["texts"]) out.push_back(s.get<std::string>());
    return out;
  }
  static bool shows(DriverProcess& p, const std::string& s) {
    for (const auto& t : texts(p))
      if (t.find(s) != std::string::npos) return true;
    return false;
  }
  // Drags cable i of the open box into socket j (the pointer 34 below the socket, as a finger).
  static void plug(DriverProcess& p, int i, int j) {
    p.send_and_wait({{"op", "drag"}, {"space", "kutu"}, {"from", {356, ROWS[i] + 22}}, {"to", {690, ROWS[j] + 34}},
                     {"steps", 10}},
                    "input");
  }

  void play(const std::string& lang, const std::string& suffix) {
    DriverProcess a, b;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang}));
    ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=" + lang}));
    // The five-row schematic and the blackout title, as samples.
    for (const char* sample : {"devre_sema5", "devre_baslik"}) {
      auto d = a.send_and_wait({{"op", "ui_demo"}, {"name", sample}}, "ui_demo");
      ASSERT_TRUE(d && (*d)["ok"].get<bool>()) << a.history_text();
      shot(a, std::string(sample) + suffix);
    }
    a.send_and_wait({{"op", "ui_demo"}, {"name", ""}}, "ui_demo");

    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    ASSERT_TRUE(b.wait_event("welcomed")) << b.history_text();
    // B's first picture of the block compiles its shaders; taken in the hall, it costs none of
    // the game's time.
    shot(b, "devre_salon" + suffix);
    shot(a, "devre_salon_a" + suffix);
    b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    // Read from the room's player list, which stays, not from one of its change events.
    ASSERT_TRUE(a.until([](const json& s) {
      if (!s["players"].is_array() || s["players"].size() != 3) return false;
      for (const auto& p : s["players"])
        if (!p.value("host", false) && !p.value("r", false)) return false;
      return true;
    })) << a.history_text();
    // At this speed the working phase lasts two minutes of the server's time, room enough for
    // the repair, the burnt box and their pictures on a busy machine; the bot still repairs
    // before it ends.
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"devre", "tahta"}}, {"hiz", 1.0}}}});

    // The blackout: the title over the dark veil.
    ASSERT_TRUE(seen(a, [](const json& e) { return e.value("ev", "") == "game_state" && e["d"].value("phase", "") == "anons"; }))
        << a.history_text();
    wait(a, 0.9);
    shot(a, "devre_karartma" + suffix);
    EXPECT_FALSE(state(a)["flow"]["cells"][state(a)["flow"]["my_cell"].get<int>()]["power"].get<bool>())
        << "the blackout cuts the own cell's power";

    // The role card comes 3.4 s of the game's time after the record and stays a few seconds, in
    // the blackout or early in the working phase; a tap sends it away. Each instance keeps its own
    // clock (a picture of one stops only that one), so a card can come and go while the test deals
    // with the other: the titles the game UI keeps of the cards it showed say that it came, and a
    // card still up is pictured (B's) and tapped away.
    for (int k = 0; k < 2; ++k) {
      DriverProcess& p = k == 0 ? a : b;
      const json g = until(p, [](const json& g) { return g["cards_shown"].is_array() && !g["cards_shown"].empty(); }, 20);
      EXPECT_EQ(g["cards_shown"], json::array({"KUTUNU ONAR"})) << (k == 0 ? "A, " : "B, ") << lang;
      if (g["card"] == "") continue;
      if (k == 1) shot(b, "devre_kart" + suffix);
      p.send_and_wait({{"op", "click"}, {"at", {640, 600}}}, "input");
      EXPECT_EQ(until(p, [](const json& g) { return g["card"] == ""; }, 3)["card"], "");
    }
    for (DriverProcess* p : {&a, &b})
      EXPECT_EQ(until(*p, [](const json& g) { return g["phase"] == "calisma"; }, 20)["phase"], "calisma");
    const json sa = secret(a), sb = secret(b);
    ASSERT_EQ(sa.value("yardim_ad", ""), "Can") << sa.dump();
    const std::vector<std::string> wires = sb["kablolar"], syms = sb["semboller"];
    ASSERT_EQ(wires.size(), 4u);
    // What A would read out: B's cable colours and the socket each goes to.
    std::map<std::string, int> socket_of;
    for (const auto& r : sa["sema"]) {
      const std::string target = r[1] == "N" ? syms.at(r[2].get<int>() - 1) : r[2].get<std::string>();
      socket_of[r[0]] = static_cast<int>(std::find(syms.begin(), syms.end(), target) - syms.begin());
    }

    // A's schematic.
    ASSERT_TRUE(a.send_and_wait({{"op", "game_ui"}, {"do", "open_board"}}, "game_ui"));
    wait(a, 0.3);
    EXPECT_EQ(ui(a)["panel"], "sema");
    shot(a, "devre_sema4" + suffix);
    a.send_and_wait({{"op", "click"}, {"space", "sema"}, {"at", {1060, 20}}}, "input");
    EXPECT_EQ(until(a, [](const json& g) { return g["panel"] == ""; }, 3)["panel"], "");

    // B opens the box; one wrong plug first.
    ASSERT_TRUE(b.send_and_wait({{"op", "game_ui"}, {"do", "open_box"}}, "game_ui"));
    settle(b, 0.8);
    ASSERT_TRUE(ui(b)["box"].get<bool>());
    const int wrong = (socket_of.at(wires[0]) + 1) % 4;
    plug(b, 0, wrong);
    ASSERT_TRUE(devre(b, "yanlis", 0)) << b.history_text();
    wait(b, 0.05);
    shot(b, "devre_yanlis" + suffix);
    EXPECT_EQ(ui(b)["box_state"]["hak"], 2);
    EXPECT_FALSE(shows(b, "KISA DEVRE!")) << "the open box shows the verdict itself";
    settle(b, 2.0);

    for (int i = 0; i < 4; ++i) {
      const int j = socket_of.at(wires[i]);
      const int before = count(b, "adim");
      if (i == 2 && lang == "tr") {
        // Held over its socket: the hover glow, two cables already in.
        b.send_and_wait({{"op", "touch"}, {"space", "kutu"}, {"at", {356, ROWS[i] + 22}}, {"down", true}}, "input");
        for (int k = 1; k <= 6; ++k) {
          const float x = 356 + (690 - 356) * k / 6.0f, y = ROWS[i] + 22 + (ROWS[j] + 34 - ROWS[i] - 22) * k / 6.0f;
          b.send_and_wait({{"op", "touch"}, {"space", "kutu"}, {"at", {x, y}}}, "input");
          wait(b, 0.03);
        }
        wait(b, 0.4);
        shot(b, "devre_kutu");
        b.send_and_wait({{"op", "touch"}, {"space", "kutu"}, {"at", {690, ROWS[j] + 34}}, {"down", false}}, "input");
      } else {
        plug(b, i, j);
      }
      auto ok = devre(b, "adim", before);
      ASSERT_TRUE(ok) << "cable " << i << "\n" << b.history_text();
      wait(b, 0.2);
    }
    EXPECT_EQ(ui(b)["box_state"]["plugged"].size(), 4u);
    b.send_and_wait({{"op", "drag"}, {"space", "kutu"}, {"from", {1062, 540}}, {"to", {1062, 300}}, {"steps", 8}}, "input");
    ASSERT_TRUE(devre(b, "tamir", 0)) << b.history_text();
    ASSERT_TRUE(seen(a, [](const json& e) { return e.value("ev", "") == "devre_event" && e["d"].value("olay", "") == "yardim"; }))
        << a.history_text();
    if (lang == "tr") {
      EXPECT_TRUE(shows(a, "İŞE YARADI"));
    }
    wait(b, 1.6);
    shot(b, "devre_onardin" + suffix);
    EXPECT_EQ(ui(b)["box_state"]["status"], "tamir");
    const json sbs = state(b);
    EXPECT_TRUE(sbs["flow"]["cells"][sbs["flow"]["my_cell"].get<int>()]["power"].get<bool>()) << "B's lights are back";
    for (DriverProcess* p : {&a, &b}) {
      json g = until(*p, [](const json& g) { return g["banner"].size() == 2; }, 3);
      ASSERT_EQ(g["banner"].size(), 2u) << p->history_text();
      const std::string info = g["banner"][1];
      EXPECT_EQ(info.find("0/3"), std::string::npos) << info;
      EXPECT_NE(info.find("/3"), std::string::npos) << info;
    }
    b.send_and_wait({{"op", "game_ui"}, {"do", "geri_kapat"}}, "game_ui");

    // A burns its own box: three wrong plugs of its first cable (B's board says where it goes).
    const std::vector<std::string> wa = sa["kablolar"], syms_a = sa["semboller"];
    int right_a = -1;
    for (const auto& r : sb["sema"])
      if (r[0] == wa[0]) {
        const std::string target = r[1] == "N" ? syms_a.at(r[2].get<int>() - 1) : r[2].get<std::string>();
        right_a = static_cast<int>(std::find(syms_a.begin(), syms_a.end(), target) - syms_a.begin());
      }
    ASSERT_GE(right_a, 0) << sb.dump();
    ASSERT_TRUE(a.send_and_wait({{"op", "game_ui"}, {"do", "open_box"}}, "game_ui"));
    settle(a, 0.8);
    for (int k = 1; k <= 3; ++k) {
      const int before = count(a, "");
      const int sock = (right_a + k) % 4;
      a.send_and_wait({{"op", "drag"}, {"space", "kutu"}, {"from", {356, ROWS[0] + 22}}, {"to", {690, ROWS[sock] + 34}},
                       {"steps", 10}},
                      "input");
      auto v = devre(a, "", before);
      ASSERT_TRUE(v) << a.history_text();
      EXPECT_EQ((*v)["d"]["olay"], k < 3 ? "yanlis" : "kilit");
      if (k < 3) settle(a, 2.0);
    }
    EXPECT_EQ(ui(a)["box_state"]["status"], "kilit");
    // The result: the box closes and the round-end screen counts the repaired boxes. It shows for
    // a few seconds only at this speed, so it is watched for from here on.
    wait(a, 0.3);
    if (ui(a)["box"].get<bool>()) shot(a, "devre_yandi" + suffix);
    bool got[2] = {false, false};
    for (int i = 0; i < 700 && !(got[0] && got[1]); ++i) {
      for (int k = 0; k < 2; ++k) {
        DriverProcess& p = k == 0 ? a : b;
        const json g = ui(p);
        if (got[k] || g["overlay"] != "tur_sonu") continue;
        got[k] = true;
        EXPECT_FALSE(g["box"].get<bool>());
        if (lang == "tr") {
          EXPECT_TRUE(shows(p, "Onarılan kutu: ")) << p.history_text();
        }
        if (k == 1) shot(b, "devre_tur_sonu" + suffix);
      }
      wait(a, 0.1);
    }
    EXPECT_TRUE(got[0] && got[1]) << "both show the round-end screen";
    if (lang == "en") {
      for (DriverProcess* p : {&a, &b}) {
        auto u = p->send_and_wait({{"op", "untranslated"}}, "untranslated");
        ASSERT_TRUE(u);
        static const std::set<std::string> ours = {
            "IŞIKLAR KESİLDİ", "Sigorta kutunu onar.", "KUTUNU ONAR", "Onu ara, şemasını oku.", "TAHTANDAKİ ŞEMA",
            "Ara: %s · %d/%d onarıldı", "SİGORTA KUTUSU", "%s İÇİN", "%d NOLU", "ARA VE OKU", "NO", "İŞE YARADI",
            "%s kutusunu onardı", "ŞALTERİ KALDIR", "DOĞRU!", "ONARDIN!", "KISA DEVRE!", "KUTU YANDI",
            "KUTU YANDI!", "YANLIŞ PRİZ!", "-1 SİGORTA", "KABLOYU DOĞRU PRİZE TAK", "TAHTAN DEĞİŞTİ",
            "Şimdi %s için şema var", "Onarılan kutu: %d / %d", "İlk onaran: %s", "IŞIKLAR GELDİ!", "SÜRE BİTTİ",
            "KIRMIZI", "MAVİ", "SARI", "YEŞİL", "MOR", "TURUNCU", "KARE", "YILDIZ", "DAİRE", "ÜÇGEN"};
        for (const auto& t : (*u)["texts"]) EXPECT_FALSE(ours.count(t.get<std::string>())) << t;
      }
    }
  }
};

}  // namespace

TEST_F(DevreE2E, BoxRepairedFromTheReadSchematicWithAWrongPlugOnTheWay) { play("tr", ""); }

TEST_F(DevreE2E, TheSameGameInEnglishLeavesNoTextOfItUntranslated) { play("en", "_en"); }
