// The searchlight yard played over the wire by scripted clients: one follows a light and is
// caught, one waits in a cover until the search finds it, a bot runs for cover; the result and
// the match table's points.
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "common/projektor_isik.h"
#include "protocol/mode_projektor.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

namespace pj = volkaro::projektor;

class ProjektorGame : public RoomServerTest {};

TEST_F(ProjektorGame, ALightCatchesASearchFindsABotRunsAndTheResultScores) {
  const std::string code = fresh_code();
  auto a = join(code, "Ayse", true);
  auto b = join(code, "Burak", false);
  ASSERT_TRUE(a.c && b.c);
  const int ida = a.welcome["id"], idb = b.welcome["id"];
  b->send({{"t", "hazir"}, {"on", true}});
  ASSERT_TRUE(wait_entry(*a.c, idb, "r", true));
  a->send({{"t", "bot_ekle"}});
  int bot = 0;
  a->run_until([&] {
    while (auto l = a->take("oyuncular"))
      for (auto& e : (*l)["players"])
        if (e["bot"].get<bool>()) bot = e["id"];
    return bot != 0;
  }, 3.0);
  ASSERT_NE(bot, 0);
  a->send({{"t", "basla"}, {"oyunlar", {"projektor"}}, {"hiz", 0.2}});
  auto anons = wait_phase(*a.c, "anons", 8.0);
  ASSERT_TRUE(anons);
  ASSERT_TRUE(protocol::read(protocol::projektor_book().oyun, *anons));
  EXPECT_EQ((*anons)["players"].size(), 3u);
  EXPECT_EQ((*anons)["zor"], false);

  // In the count the bot runs from its entry spot to a cover.
  std::optional<json> run;
  a->run_until([&] {
    while (auto e = a->take("olay")) {
      const json& list = (*e)["tur"] == "coklu" ? (*e)["liste"] : json::array({*e});
      for (const json& x : list)
        if (x["tur"] == "bot_kos" && x["id"] == bot) run = x;
    }
    return run.has_value();
  }, 10.0);
  ASSERT_TRUE(run);
  EXPECT_GE(pj::siperde({(*run)["b"][0].get<double>(), (*run)["b"][1].get<double>()}), 0);

  auto av = wait_phase(*a.c, "av", 6.0);
  ASSERT_TRUE(av);
  ASSERT_TRUE(av->contains("gecen"));
  const auto params = pj::isiklar((*av)["tohum"].get<std::int64_t>());
  const double gecen0 = (*av)["gecen"].get<double>();
  const auto local0 = std::chrono::steady_clock::now();
  auto gecen = [&] {
    return gecen0 + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - local0).count();
  };
  // Burak hides in a cover; Ayse walks with light 0 until it catches her.
  const pj::Nokta cover = pj::SIPERLER[11];
  b->send({{"t", "konum"}, {"p", {cover.x, cover.z}}, {"y", 0.0}});
  std::optional<double> lit_at, caught_at;
  bool burak_lit = false;
  const auto t0 = std::chrono::steady_clock::now();
  auto secs = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  // Both sockets are pumped a little at a time, Ayse's position sent between.
  auto steps_until = [&](auto done, double timeout_s) {
    const double until = secs() + timeout_s;
    while (!done() && secs() < until) {
      a->pump(0.04);
      b->pump(0.01);
    }
    return done();
  };
  steps_until([&] {
    const pj::Nokta c = pj::isik_merkez(params[0], gecen() + 60.0, false);
    a->send({{"t", "konum"}, {"p", {c.x, c.z}}, {"y", 0.0}});
    while (auto e = a->take("olay")) {
      if ((*e)["tur"] == "isikta" && !lit_at) lit_at = secs();
      if ((*e)["tur"] == "yakalandi" && (*e)["id"] == ida) {
        EXPECT_EQ((*e)["neden"], "isik");
        caught_at = secs();
      }
    }
    while (auto e = b->take("olay"))
      if ((*e)["tur"] == "isikta") burak_lit = true;
    return caught_at.has_value();
  }, 4.0);
  ASSERT_TRUE(lit_at);
  ASSERT_TRUE(caught_at);
  EXPECT_GE(*caught_at - *lit_at, 1.0) << "the grace in a light is 1.2 s, never scaled";
  EXPECT_FALSE(burak_lit);

  // The first search (4 s into the hunt at this speed) warns Burak's cover and finds him there.
  std::optional<json> warning, search;
  steps_until([&] {
    while (auto e = b->take("olay")) {
      if (!warning && (*e)["tur"] == "arama_uyari") warning = e;
      if ((*e)["tur"] == "isikta") burak_lit = true;
      const json& list = (*e)["tur"] == "coklu" ? (*e)["liste"] : json::array({*e});
      for (const json& x : list) {
        if (!warning && x["tur"] == "arama_uyari") warning = x;
        if (x["tur"] == "arama") search = x;
      }
    }
    return search.has_value();
  }, 8.0);
  ASSERT_TRUE(warning);
  ASSERT_TRUE(search);
  EXPECT_FALSE(burak_lit) << "a player in cover is never in a light";
  EXPECT_EQ((*warning)["ms"], 1000);
  bool listed = false;
  for (const json& s : (*search)["siper"]) listed = listed || s == 11;
  EXPECT_TRUE(listed) << "occupied covers are searched first";
  bool found = false;
  for (const json& id : (*search)["yakalanan"]) found = found || id == idb;
  EXPECT_TRUE(found);

  // At most the bot is left: the game ends.
  auto sonuc = a->expect("sonuc", 5.0);
  ASSERT_TRUE(sonuc);
  ASSERT_TRUE(protocol::read(protocol::projektor_book().sonuc, *sonuc));
  for (const char* k : {"kazanan", "kazanan_ad", "hayatta", "yakalanan"}) EXPECT_TRUE(sonuc->contains(k)) << k;
  const bool bot_left = (*sonuc)["kazanan"] == bot;
  if (bot_left) EXPECT_EQ((*sonuc)["hayatta"], json({bot}));
  else EXPECT_EQ((*sonuc)["kazanan"], 0);
  auto bitti = a->expect("bitti", 10.0);
  ASSERT_TRUE(bitti);
  for (auto& row : (*bitti)["table"])
    EXPECT_EQ(row["score"], row["id"] == bot && bot_left ? 4 : 0) << row.dump();
}

}  // namespace
}  // namespace volkaro::test
