// Characters as the other players see them, between headless game instances against the real
// stand-in server: a remote avatar stands in the idle clip (arms down, not the bind pose) in the
// hall and in the corridor, walks with the walk clip, and the match-end winner dances.
// With VOLKARO_KEEP_SHOTS set, the pictures are also copied into that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/image.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double PI = 3.14159265358979;

// Arms hang down in the idle clip; in the bind pose they point straight out (about 0 degrees).
constexpr double IDLE_ARM_MIN_DEG = 45.0;

struct AvatarPose : volkaro::test::WithServer {
  DriverProcess a, b;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }
  int id_a = 0, id_b = 0, id_bot = 0, cell_a = 0;

  static json remote(const json& f, int id) {
    return f.contains("remotes") ? f["remotes"].value(std::to_string(id), json()) : json();
  }
  // Polls the flow record every tenth of a second of game time until `pred` holds, for at most
  // `game_s` of it (a busy machine makes the frames slower, not fewer); the last record read.
  static bool until(DriverProcess& p, const std::function<bool(const json&)>& pred, double game_s,
                    json* last = nullptr) {
    for (int i = 0; i <= static_cast<int>(game_s * 10); ++i) {
      json f = flow(p);
      if (last) *last = f;
      if (!f.is_null() && pred(f)) return true;
      wait(p, 0.1);
    }
    return false;
  }
  static void pose(DriverProcess& p, double x, double z, double yaw, double pitch = 0.0) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose",
                                json(), 30.0))
        << p.history_text();
  }
  static void shot(DriverProcess& p, const std::string& name) {
    wait(p, 0.3);
    volkaro::test::take_shot(p, name);
  }
  static bool idle(const json& r) {
    return !r.is_null() && r["clip"] == "vl/durma" && r["arm_deg"].get<double>() > IDLE_ARM_MIN_DEG;
  }

  // A hosts and B joins in language `dil`; the host adds a bot.
  void room(const std::string& dil) {
    const std::string code = Net::new_code();
    for (DriverProcess* p : {&a, &b}) ASSERT_TRUE(p->start(server.ws_url(), {}, {"dil=" + dil})) << p->log();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 8}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 15);
    ASSERT_TRUE(wa) << a.history_text() << a.log();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    auto wb = b.wait_event("welcomed", 15);
    ASSERT_TRUE(wb) << b.history_text();
    id_a = (*wa)["id"], id_b = (*wb)["id"];
    cell_a = (*wa)["cell"];
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    auto three = a.wait_for([](const json& e) {
      return e.value("ev", "") == "players_changed" && e["players"].size() == 3;
    }, 15);
    ASSERT_TRUE(three) << a.history_text();
    for (const auto& p : (*three)["players"])
      if (p.value("bot", false)) id_bot = p["id"];
  }
};

TEST_F(AvatarPose, TheOtherPlayerAndTheBotsStandInTheIdleClipInTheHall) {
  room("tr");
  if (HasFatalFailure()) return;
  a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
  auto four = a.wait_for([](const json& e) {
    return e.value("ev", "") == "players_changed" && e["players"].size() == 4;
  }, 15);
  ASSERT_TRUE(four) << a.history_text();
  std::vector<int> others;
  for (const auto& p : (*four)["players"])
    if (p["id"].get<int>() != id_a) others.push_back(p["id"]);
  json fa;
  // B's avatar and the bots, as A sees them, play the idle clip with the arms down.
  ASSERT_TRUE(until(a, [&](const json& f) {
    for (int id : others)
      if (!idle(remote(f, id))) return false;
    return true;
  }, 20.0, &fa)) << fa["remotes"].dump();
  const double at = remote(fa, id_b)["clip_pos"].get<double>();
  wait(a, 0.5);
  fa = flow(a);
  EXPECT_NE(remote(fa, id_b)["clip_pos"].get<double>(), at) << "the idle clip runs on";
  // A steps back from the three slots and looks at them.
  const json pb = remote(fa, id_b)["pos"];
  pose(a, pb[0].get<double>() + 1.3, pb[2].get<double>() - 3.2, PI, -0.12);
  shot(a, "salon_uc_beden");

  // In its cell A faces the mirror with the right hand raised to the ear: the twin raises it too.
  const double zc = (cell_a - 3.5) * 6.6;
  pose(a, -0.75, zc + 1.05, PI / 2, 0.05);
  ASSERT_TRUE(until(a, [&](const json& f) { return f["cells"][cell_a]["mirror"].get<bool>(); }, 10.0))
      << flow(a)["cells"].dump();
  auto r = a.send_and_wait({{"op", "player"}, {"do", "hand_pose"}, {"side", 1}, {"pose", "ahize"}}, "player", json(), 30.0);
  ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << a.history_text();
  wait(a, 0.8);
  shot(a, "ayna_el");
}

TEST_F(AvatarPose, InTheCorridorTheAvatarStandsIdleAndWalksAndTheWinnerDances) {
  room("en");
  if (HasFatalFailure()) return;
  // Out in the corridor, 3 m apart: B stands, then walks toward A.
  const double x = 3.9, z = 0.5;
  pose(a, x, z, PI);
  pose(b, x, z + 3.0, 0.0);
  json fa;
  ASSERT_TRUE(until(a, [&](const json& f) {
    const json r = remote(f, id_b);
    return idle(r) && std::hypot(r["pos"][0].get<double>() - x, r["pos"][2].get<double>() - z - 3.0) < 0.05;
  }, 20.0, &fa)) << fa["remotes"].dump();
  shot(a, "koridor_duran");
  b.send({{"op", "key"}, {"key", "W"}, {"down", true}});
  ASSERT_TRUE(until(a, [&](const json& f) { return remote(f, id_b)["clip"] == "vl/yurume"; }, 20.0, &fa))
      << fa["remotes"].dump();
  shot(a, "koridor_yuruyen");
  b.send({{"op", "key"}, {"key", "W"}, {"down", false}});
  ASSERT_TRUE(until(a, [&](const json& f) { return idle(remote(f, id_b)); }, 20.0, &fa)) << fa["remotes"].dump();

  // A match of one short game; on the match-end stage the winner dances.
  b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
  // Read from the room's player list, which stays, not from one of its change events.
  ASSERT_TRUE(a.until([](const json& s) {
    if (!s["players"].is_array() || s["players"].size() != 3) return false;
    for (const auto& p : s["players"])
      if (!p.value("host", false) && !p.value("bot", false) && !p.value("r", false)) return false;
    return true;
  })) << a.history_text();
  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
  for (DriverProcess* p : {&a, &b}) {
    auto secret = p->wait_event("game_secret", 30);
    ASSERT_TRUE(secret) << p->history_text();
    if ((*secret)["d"].value("yazan", false)) p->send({{"op", "send"}, {"msg", {{"t", "karar"}, {"v", "Kilit"}}}});
  }
  for (DriverProcess* p : {&a, &b}) ASSERT_TRUE(p->wait_event("game_over", 90)) << p->history_text();

  // On the match-end stage the winner dances: within the next second the pose differs (a dance can
  // bring the arm back to one angle at two moments, so it is read every quarter second).
  json ms;
  ASSERT_TRUE(until(a, [&](const json&) {
    auto st = a.state(30.0);
    ms = st ? (*st)["game_ui"]["mac_sonu"] : json();
    return ms.is_object() && ms["winner"].is_object() && ms["winner"]["clip"] == "vl/dans";
  }, 60.0)) << ms.dump();
  EXPECT_GT(ms["winner"]["arm_deg"].get<double>(), 5.0) << ms.dump();
  volkaro::test::take_shot(a, "podyum_dans_1");
  const double t1 = ms["winner"]["clip_pos"].get<double>();
  auto changed = [&](const json& w) {
    return std::fabs(w["arm_deg"].get<double>() - ms["winner"]["arm_deg"].get<double>()) > 0.5 ||
           w["clip"] != ms["winner"]["clip"];
  };
  json w2;
  for (int i = 0; i < 4 && !(w2.is_object() && changed(w2)); ++i) {
    wait(a, 0.25);  // 15 frames
    auto st = a.state(30.0);
    ASSERT_TRUE(st);
    w2 = (*st)["game_ui"]["mac_sonu"]["winner"];
    ASSERT_TRUE(w2.is_object()) << st->dump();
  }
  volkaro::test::take_shot(a, "podyum_dans_2");
  EXPECT_GT(w2["clip_pos"].get<double>(), t1) << w2.dump();
  EXPECT_TRUE(changed(w2)) << "the pose changes between the pictures: " << ms["winner"].dump() << " " << w2.dump();

}

// The thumbnails of three beards, each drawn in the frame its textures are first uploaded, put
// side by side for looking at: the beards are shaded evenly, without stripes of colour.
TEST_F(AvatarPose, BeardThumbnailsOfABeardedLook) {
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"})) << a.log();
  const json look = {{"govde", "erkek"}, {"sakal", "sakal"}, {"sac", "kisa"}, {"sac_renk", 3}};
  ASSERT_TRUE(a.send_and_wait({{"op", "set_look"}, {"look", look}}, "look", json(), 60.0)) << a.history_text();
  eng::Image sheet(256 * 3, 256, eng::Color(0.45f, 0.5f, 0.45f, 1));
  int i = 0;
  for (const char* id : {"sakal", "keci", "dolgun"}) {
    auto t = a.send_and_wait({{"op", "thumb"}, {"look", look}, {"cat", "sakal"}, {"id", id}}, "thumb", json(), 60.0);
    ASSERT_TRUE(t && t->value("ok", false)) << id << " " << (t ? t->dump() : "");
    auto img = eng::Image::load((*t)["file"].get<std::string>());
    ASSERT_TRUE(img) << id;
    for (int y = 0; y < std::min(256, img->height()); ++y)
      for (int x = 0; x < std::min(256, img->width()); ++x) {
        const eng::Color c = img->get_pixel(x, y);
        if (c.a > 0.05f) sheet.set_pixel(256 * i + x, y, c);
      }
    ++i;
  }
  const std::string path = a.user_dir() + "/sakal_resimleri.png";
  ASSERT_TRUE(sheet.save_png(path));
  volkaro::test::keep_copy(path, "sakal_resimleri");
}

}  // namespace
