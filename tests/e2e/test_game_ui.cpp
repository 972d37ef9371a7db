// Two headless instances play a match of two chalkboard games against the stand-in server: the
// writer's input opens by itself, a typed word reaches the server and the own board, the first
// result opens the round-end screen, the last shows none, and the match end hands over to the
// match-end screen. Pictures of the role card, the word input, the banner, the help window and the
// round-end screen are saved in Turkish and in English.
#include <gtest/gtest.h>

#include <optional>
#include <functional>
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

struct GameUiE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.25"})) << server.error(); }

  static json ui(DriverProcess& p) {
    auto s = p.state();
    return s ? (*s)["game_ui"] : json();
  }
  // Polls the state until `pred` holds for the game_ui record (or the time passes).
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double seconds = 10.0) {
    json last;
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
      last = ui(p);
      if (!last.is_null() && pred(last)) return last;
      p.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited");
    }
    return last;
  }
  static void shot(DriverProcess& p, const std::string& name) {
    volkaro::test::take_shot(p, name, 2000, limit::picture);
  }
  // An event already read while waiting for something else, or the next one to come.
  static std::optional<json> seen(DriverProcess& p, const std::function<bool(const json&)>& pred, double t = limit::flow) {
    for (const auto& e : p.history())
      if (pred(e)) return e;
    return p.wait_for(pred, t);
  }
  static bool typed(DriverProcess& p, const std::string& word) {
    auto t = p.send_and_wait({{"op", "type"}, {"text", word}}, "input");
    return t && (*t)["ok"].get<bool>();
  }

  // A creates a room, B joins (both in `lang` when given), both are ready; the host starts two
  // chalkboard games. Pictures carry `suffix`.
  void play(const std::string& lang, const std::string& suffix) {
    DriverProcess a, b;
    std::vector<std::string> args;
    args.push_back("dil=" + lang);
    ASSERT_TRUE(a.start(server.ws_url(), {}, args));
    ASSERT_TRUE(b.start(server.ws_url(), {}, args));

    // The help window outside a match, its button found by its text, and the layer hidden again.
    ASSERT_TRUE(a.send_and_wait({{"op", "game_ui"}, {"do", "show_help"}}, "game_ui"));
    a.send_and_wait({{"op", "wait"}, {"s", 0.8}}, "waited");
    EXPECT_EQ(ui(a)["overlay"], "yardim");
    shot(a, "yardim" + suffix);
    auto pressed = a.send_and_wait({{"op", "press"}, {"text", "ANLADIM"}}, "pressed");
    ASSERT_TRUE(pressed && (*pressed)["ok"].get<bool>()) << a.history_text();
    EXPECT_FALSE(until(a, [](const json& g) { return !g["visible"].get<bool>(); })["visible"].get<bool>());

    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    ASSERT_TRUE(b.wait_event("welcomed")) << b.history_text();
    // Each one's first picture of the block compiles its shaders; taken in the hall, it costs
    // none of a game's time.
    for (DriverProcess* p : {&a, &b}) shot(*p, std::string("salon_") + (p == &a ? "a" : "b") + suffix);
    b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
    // Read from the room's player list, which stays, not from one of its change events.
    ASSERT_TRUE(a.until([](const json& s) {
      if (!s["players"].is_array() || s["players"].size() != 2) return false;
      for (const auto& p : s["players"])
        if (!p.value("host", false) && !p.value("r", false)) return false;
      return true;
    })) << a.history_text();
    // The phone phase runs to its end on the server's clock whatever the players did: at this
    // speed it lasts 45 s, room for the word, the guess and their pictures on a busy machine.
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta", "tahta"}}, {"hiz", 0.6}}}});

    for (int game = 1; game <= 2; ++game) {
      DriverProcess* writer = nullptr;
      DriverProcess* other = nullptr;
      for (DriverProcess* p : {&a, &b}) {
        auto s = seen(*p, [game](const json& e) {
          return e.value("ev", "") == "game_secret" && e["d"].value("round", 0) == game;
        });
        ASSERT_TRUE(s) << p->history_text();
        ((*s)["d"].value("yazan", false) ? writer : other) = p;
      }
      ASSERT_TRUE(writer && other);
      if (game == 1) {
        writer->send_and_wait({{"op", "wait"}, {"s", 0.5}}, "waited");
        EXPECT_EQ(ui(*writer)["card"], "SEN YAZIYORSUN");
        shot(*writer, "rol_karti" + suffix);
      }
      // The writer's input opens by itself at "telefon".
      json w = until(*writer, [](const json& g) { return g["panel"] == "tahta"; }, 15);
      ASSERT_EQ(w["panel"], "tahta") << writer->history_text();
      EXPECT_EQ(w["phase"], "telefon");
      if (game == 2) {
        EXPECT_EQ(w["task"], "tahta");
      }
      ASSERT_TRUE(typed(*writer, "Kalem")) << writer->history_text();
      if (game == 1) shot(*writer, "kelime" + suffix);
      writer->send({{"op", "key"}, {"key", "Enter"}});
      auto ack = writer->wait_for([](const json& e) { return e.value("ev", "") == "written"; });
      ASSERT_TRUE(ack) << writer->history_text();
      EXPECT_EQ((*ack)["ne"], "kelime");
      if (lang == "tr") {
        json after = until(*writer, [](const json& g) {
          return g["banner"].size() == 2 && g["banner"][1] == "KALEM · şimdi telefonla söyle";
        });
        EXPECT_EQ(after["banner"], json::array({"GİZLİ KELİMEN", "KALEM · şimdi telefonla söyle"}));
      }
      EXPECT_EQ(ui(*writer)["written"], "KALEM");
      // The own board writes the word in letter by letter.
      std::string on_board;
      for (int i = 0; i < 50 && on_board != "KALEM"; ++i) {
        auto st = writer->state();
        ASSERT_TRUE(st);
        const int cell = (*st)["flow"]["my_cell"];
        on_board = (*st)["flow"]["cells"][cell]["board"];
        if (on_board != "KALEM") writer->send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited");
      }
      EXPECT_EQ(on_board, "KALEM");
      until(*writer, [](const json& g) { return g["panel"] == ""; });
      if (game == 1) shot(*writer, "bant" + suffix);

      // The other player writes a guess on the own board.
      ASSERT_TRUE(other->send_and_wait({{"op", "game_ui"}, {"do", "open_board"}}, "game_ui"));
      EXPECT_EQ(ui(*other)["panel"], "tahta");
      ASSERT_TRUE(typed(*other, "kalem"));
      other->send({{"op", "key"}, {"key", "Enter"}});
      ASSERT_TRUE(other->wait_for([](const json& e) { return e.value("ev", "") == "written"; }));

      for (DriverProcess* p : {&a, &b}) {
        auto r = seen(*p, [game](const json& e) {
          return e.value("ev", "") == "game_result" && e["d"].value("round", 0) == game;
        }, limit::game);
        ASSERT_TRUE(r) << p->history_text();
      }
      for (DriverProcess* p : {&a, &b}) {
        if (game == 1) EXPECT_EQ(ui(*p)["overlay"], "tur_sonu") << p->history_text();
        else EXPECT_EQ(ui(*p)["overlay"], "") << "the last result shows no round-end screen";
      }
      if (game == 1) {
        other->send_and_wait({{"op", "wait"}, {"s", 0.6}}, "waited");
        shot(*other, "tur_sonu" + suffix);
      }
      if (game == 1) {
        // Gone by its countdown, or freed by the second game's first phase.
        for (DriverProcess* p : {&a, &b})
          EXPECT_EQ(until(*p, [](const json& g) { return g["overlay"] == ""; }, 8)["overlay"], "");
      }
    }
    for (DriverProcess* p : {&a, &b}) {
      ASSERT_TRUE(seen(*p, [](const json& e) { return e.value("ev", "") == "game_over"; }, limit::game)) << p->history_text();
      EXPECT_EQ(until(*p, [](const json& g) { return g["overlay"] == "mac_sonu"; })["overlay"], "mac_sonu");
    }
    for (DriverProcess* p : {&a, &b}) {
      if (lang == "tr") break;
      auto u = p->send_and_wait({{"op", "untranslated"}}, "untranslated");
      ASSERT_TRUE(u);
      static const std::set<std::string> ours = {
          "SÜRE BİTTİ", "Tahtaya yaz", "TAHTAYA YAZ", "SIRADAKİ", "hazırlanıyor...", "TAMAM", "SIRADAKİ OYUN",
          "SEN", "SEN YAZIYORSUN", "Gizli kelime yaz. Tam %d kişi bilsin.", "KELİMEYİ BUL",
          "Kelimeyi telefonda öğren, tahtana yaz.", "GİZLİ KELİMEN", "Tahtana yaz", "%s · tam %d kişi bilsin",
          "Tahtanda: %s", "Telefonla öğren", "%s · şimdi telefonla söyle", "Gizli kelimen", "Tahminin",
          "Tam %d kişi bilsin", "kelime...", "Yaz", "En az 2 harf", "Tahtaya yazıldı!", "%s tahtaya yazmıştı",
          "Senin tahminin: %s", "Biri gizli kelime yazar", "Telefonla öğren, tahtana yaz",
          "Tam hedef kadar kişi bilsin", "KARA TAHTA", "ANLADIM"};
      for (const auto& t : (*u)["texts"]) EXPECT_FALSE(ours.count(t.get<std::string>())) << t;
    }
  }
};

}  // namespace

TEST_F(GameUiE2E, TwoChalkboardGamesFromTheWordToTheMatchEnd) { play("tr", ""); }

TEST_F(GameUiE2E, TheSameMatchInEnglishLeavesNoTextOfTheFrameUntranslated) { play("en", "_en"); }
