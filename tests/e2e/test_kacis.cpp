// One headless instance and a bot play the great escape against the stand-in server up to the
// open toilet: night falls, the notebook and the hideouts appear, every spot is searched with the
// progress bar, finds fly into the hand and onto the items bar, a shovel and a dummy are made in
// the notebook, the dummy goes to bed, four screws come out and the toilet opens. Pictures of the
// cell at night, the items bar with a notice, a find in flight, the notebook and the dummy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math_constants.h"
#include "scripts/modlar/kacis_ui.h"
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
  // The first spot still to search that the record offers ("ara:<spot>"), or "".
  static std::string next_search(const json& s) {
    for (const auto& id : kacis(s)["hedefler"])
      if (id.get<std::string>().rfind("ara:", 0) == 0) return id.get<std::string>();
    return "";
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


  // --- the whole game, played as a player would through the driver ---

  // The state once `pred` holds, asked for every `step` seconds of game time for at most
  // `game_s` of it: the long plays poll less often than the fixture's tenth of a second, since
  // every state read costs the busy machine a whole record.
  static json until_k(DriverProcess& p, const std::function<bool(const json&)>& pred, double game_s, double step = 0.3) {
    json last = json::object();
    for (int i = 0; i <= static_cast<int>(game_s / step); ++i) {
      if (auto st = p.state()) {
        last = *st;
        if (pred(last)) return last;
      }
      if (!p.send_and_wait({{"op", "wait"}, {"s", step}}, "waited")) break;
    }
    return last;
  }

  // One instance and a bot in a new room playing the great escape at `hiz`, up to the night in
  // the own cell; gives the own cell.
  int begin_game(DriverProcess& a, double hiz) {
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 20);
    EXPECT_TRUE(wa) << a.history_text();
    if (!wa) return -1;
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    EXPECT_TRUE(a.wait_for([](const json& e) { return e.value("ev", "") == "players_changed" && e["players"].size() == 2; }, 20));
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"kacis"}}, {"hiz", hiz}}}});
    const json s = until_k(a, [](const json& s) {
      return s["mode"].value("phase", "") == "kacis" && kacis(s).is_object() && !kacis(s)["hedefler"].empty();
    }, 90);
    EXPECT_FALSE(kacis(s)["hedefler"].empty()) << s.dump();
    return (*wa).value("cell", 0);
  }

  // Searches the own cell's spots in the order offered until every item of `need` is held (every
  // spot when `need` is empty).
  void search_for(DriverProcess& a, int cell, const std::set<std::string>& need) {
    for (int guard = 0; guard < 20; ++guard) {
      json s = until_k(a, [](const json& s) { return kacis(s).value("is", "x") == "" && !kacis(s).value("ucan", true); }, 20);
      bool all = !need.empty();
      for (const auto& n : need) all = all && has(kacis(s)["env"], n);
      if (all) return;
      const std::string next = next_search(s);
      if (next.empty()) break;
      const std::string key = std::to_string(cell) + ":" + next.substr(4);
      ASSERT_TRUE(act(a, next)) << next;
      s = until_k(a, [&](const json& s) { return has(kacis(s)["aranan"], key); }, 30);
      ASSERT_TRUE(has(kacis(s)["aranan"], key)) << kacis(s).dump();
    }
    const json s = until_k(a, [](const json& s) { return kacis(s).value("is", "x") == ""; }, 10);
    for (const auto& n : need) EXPECT_TRUE(has(kacis(s)["env"], n)) << n << " " << kacis(s).dump();
  }

  void make(DriverProcess& a, const std::string& item) {
    ASSERT_TRUE(act(a, "defter"));
    json s = until_k(a, [](const json& s) { return kacis(s).value("defter", false); }, 10);
    ASSERT_TRUE(kacis(s).value("defter", false));
    ASSERT_TRUE(click(a, "yap_" + item));
    s = until_k(a, [&](const json& s) { return has(kacis(s)["env"], item) && !kacis(s).value("defter", true); }, 15);
    ASSERT_TRUE(has(kacis(s)["env"], item)) << kacis(s).dump();
  }

  void dummy_to_bed(DriverProcess& a) {
    json s = until_k(a, [](const json& s) { return has(kacis(s)["hedefler"], "kukla"); }, 10);
    ASSERT_TRUE(act(a, "kukla")) << kacis(s).dump();
    s = until_k(a, [&](const json& s) { return !kacis(s)["kuklalar"].empty() && kacis(s).value("is", "x") == ""; }, 20);
    ASSERT_FALSE(kacis(s)["kuklalar"].empty()) << kacis(s).dump();
  }

  // Four screws out, the toilet opened once no count is due, down the hole and the toilet shut
  // from below: from then on a count finds the cell as the player left it.
  void down_and_shut(DriverProcess& a, int cell) {
    for (int n = 1; n <= 4; ++n) {
      json s = until_k(a, [](const json& s) { return has(kacis(s)["hedefler"], "vida"); }, 10);
      ASSERT_TRUE(act(a, "vida")) << kacis(s).dump();
      s = until_k(a, [&](const json& s) { return kacis(s).value("vida", 0) == n && kacis(s).value("is", "x") == ""; }, 20);
      ASSERT_EQ(kacis(s).value("vida", 0), n) << kacis(s).dump();
    }
    // An open toilet is a capture at the own door: the guard may not be due there while it stands
    // open for the few seconds of going down and shutting it.
    auto safe = [](const json& s) {
      const double left = kacis(s).value("sayim", 0.0);
      return left == 0.0 || left > 25000.0;
    };
    json s = until_k(a, safe, 200, 1.0);
    ASSERT_TRUE(safe(s)) << kacis(s).dump();
    ASSERT_TRUE(act(a, "klozet_ac")) << kacis(s).dump();
    const std::string in = "in:" + std::to_string(cell);
    s = until_k(a, [&](const json& s) { return kacis(s).value("klozet", false) && has(kacis(s)["hedefler"], in); }, 15);
    ASSERT_TRUE(act(a, in)) << kacis(s).dump();
    s = until_k(a, [](const json& s) { return kacis(s).value("yer_alti", false) && has(kacis(s)["hedefler"], "klozet_kapa"); }, 15);
    ASSERT_TRUE(kacis(s).value("yer_alti", false)) << kacis(s).dump();
    // The server places the player from its position stream: a close sent before the stream has
    // it under the toilet is refused, and is sent again.
    for (int tries = 0; tries < 10 && kacis(s).value("klozet", true); ++tries) {
      if (has(kacis(s)["hedefler"], "klozet_kapa")) act(a, "klozet_kapa");
      s = until_k(a, [](const json& s) { return !kacis(s).value("klozet", true); }, 2);
    }
    ASSERT_FALSE(kacis(s).value("klozet", true)) << kacis(s).dump();
  }

  // The cheapest way west from the toilet square to x = -20 around the rocks, through the
  // foundation where it is weakest; the squares in digging order.
  static std::vector<std::pair<int, int>> path_west(const json& harita, std::pair<int, int> from) {
    std::set<std::pair<int, int>> rocks;
    std::set<int> grates, bricks;
    for (const auto& k : harita.value("kaya", json::array())) {
      const std::string t = k.get<std::string>();
      rocks.insert({std::stoi(t), std::stoi(t.substr(t.find(',') + 1))});
    }
    for (const auto& z : harita.value("izgara", json::array())) grates.insert(z.get<int>());
    for (const auto& z : harita.value("tugla", json::array())) bricks.insert(z.get<int>());
    auto cost = [&](int x, int z) {
      if (x != KacisUI::TEMEL_X) return 1;
      return grates.count(z) ? 1 : bricks.count(z) ? 4 : 5;
    };
    std::map<std::pair<int, int>, int> dist;
    std::map<std::pair<int, int>, std::pair<int, int>> prev;
    using Item = std::pair<int, std::pair<int, int>>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    dist[from] = 0;
    q.push({0, from});
    std::pair<int, int> goal{1000, 0};
    while (!q.empty()) {
      auto [d, at] = q.top();
      q.pop();
      if (d > dist[at]) continue;
      if (at.first == -20) {
        goal = at;
        break;
      }
      for (auto [dx, dz] : {std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}, std::pair{1, 0}}) {
        const std::pair<int, int> n{at.first + dx, at.second + dz};
        if (n.first < KacisUI::SINIR_X0 || n.first > KacisUI::SINIR_X1 || n.second < KacisUI::SINIR_Z0 ||
            n.second > KacisUI::SINIR_Z1 || rocks.count(n))
          continue;
        const int nd = d + cost(n.first, n.second);
        if (!dist.count(n) || nd < dist[n]) {
          dist[n] = nd;
          prev[n] = at;
          q.push({nd, n});
        }
      }
    }
    std::vector<std::pair<int, int>> out;
    if (goal.first == 1000) return out;
    for (auto at = goal; at != from; at = prev[at]) out.insert(out.begin(), at);
    return out;
  }

  static double yaw_towards(int dx, int dz) {
    if (dx < 0) return eng::PI<double> / 2;
    if (dx > 0) return -eng::PI<double> / 2;
    return dz > 0 ? eng::PI<double> : 0.0;
  }

  // Digging takes up to twice as long as its base time once the digger is spent, and strength
  // comes back only while resting underground: a digger who rests between squares, as a player
  // does, keeps each dig near its base time, which shortens the tunnel's play by about a minute.
  static constexpr double RESTED = 0.9;
  static bool rested(const json& s) { return kacis(s).value("yorgunluk", 0.0) >= RESTED; }

  // Stands on `at` facing `to`, digs it (rested) and steps into it.
  void dig_into(DriverProcess& a, std::pair<int, int> at, std::pair<int, int> to) {
    const std::string key = KacisUI::anahtar(to.first, to.second);
    const double y = KacisUI::TY + 0.05;
    for (int tries = 0; tries < 4; ++tries) {
      pose(a, at.first + 0.5, y, at.second + 0.5, yaw_towards(to.first - at.first, to.second - at.second));
      json s = until_k(a, [](const json& s) {
        return has(kacis(s)["hedefler"], "kaz") && kacis(s).value("is", "x") == "" && rested(s);
      }, 20);
      ASSERT_TRUE(act(a, "kaz")) << kacis(s).dump();
      s = until_k(a, [&](const json& s) { return has(kacis(s)["kazilan"], key); }, 40);
      if (has(kacis(s)["kazilan"], key)) break;
    }
    json s = until_k(a, [&](const json& s) { return has(kacis(s)["kazilan"], key); }, 1);
    ASSERT_TRUE(has(kacis(s)["kazilan"], key)) << key << " " << kacis(s).dump();
    pose(a, to.first + 0.5, y, to.second + 0.5, yaw_towards(to.first - at.first, to.second - at.second));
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
      const std::string next = next_search(s);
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

// The whole escape at double length: the three tools made, the toilet opened and shut again from
// below over the dummy in bed, a tunnel dug west under the foundation and the fence, three digs
// up, the escape scene and the spectator.
TEST_F(KacisE2E, TheWholeEscape) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"}));
  const int cell = begin_game(a, 2.0);
  ASSERT_GE(cell, 0);
  search_for(a, cell, {});
  if (HasFatalFailure()) return;
  for (const char* item : {"kurek", "fener", "maymuncuk", "kukla"}) {
    make(a, item);
    if (HasFatalFailure()) return;
  }
  dummy_to_bed(a);
  if (HasFatalFailure()) return;
  down_and_shut(a, cell);
  if (HasFatalFailure()) return;
  json s = until_k(a, [](const json& s) { return kacis(s)["harita"].is_object(); }, 5);
  const auto toilet = KacisUI::klozet_kare(cell);
  const auto path = path_west(kacis(s)["harita"], toilet);
  ASSERT_FALSE(path.empty()) << kacis(s)["harita"].dump();
  auto at = toilet;
  for (const auto& to : path) {
    dig_into(a, at, to);
    if (HasFatalFailure()) return;
    at = to;
  }
  EXPECT_LE(at.first, KacisUI::CIT_X - 1);
  for (int n = 1; n <= KacisUI::YUKARI; ++n) {
    s = until_k(a, [](const json& s) {
      return has(kacis(s)["hedefler"], "yukari") && kacis(s).value("is", "x") == "" && rested(s);
    }, 20);
    ASSERT_TRUE(act(a, "yukari")) << kacis(s).dump();
    s = until_k(a, [&](const json& s) { return kacis(s).value("yukari", 0) >= n || kacis(s).value("kactim", 0) > 0; }, 40);
    ASSERT_TRUE(kacis(s).value("yukari", 0) >= n || kacis(s).value("kactim", 0) > 0) << kacis(s).dump();
  }
  s = until_k(a, [](const json& s) { return kacis(s).is_object() && kacis(s).value("kactim", 0) == 1; }, 10);
  ASSERT_TRUE(kacis(s).is_object() && kacis(s).value("kactim", 0) == 1) << s.dump();
  EXPECT_FALSE(kacis(s).value("yer_alti", true));
  wait(a, 2.5);  // out of the hole: the camera has risen and turned to the forest
  take_shot(a, "kacis_oyun_kacis_tr");
  // The only player inside has escaped: the spectator takes over the scene at its end, unless
  // the room's result (three seconds of play, stretched by the length) ends the game first.
  s = until_k(a, [](const json& s) { return !kacis(s).is_object() || kacis(s).value("izlenen", -1) == 0; }, 20);
  EXPECT_TRUE(!kacis(s).is_object() || kacis(s).value("izlenen", -1) == 0) << s.dump();
}

// Half-length counts while the player is underground: the dummy in bed and the toilet shut
// from below fool the guard; without the dummy the guard catches the player, who comes up in
// the own cell with the tools gone.
struct KacisSayimE2E : KacisE2E {
  void count_underground(bool dummy) {
    DriverProcess a;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"}));
    const int cell = begin_game(a, 0.5);
    ASSERT_GE(cell, 0);
    if (dummy) {
      search_for(a, cell, {"caki", "kagit", "carsaf"});
      if (HasFatalFailure()) return;
      make(a, "kukla");
      if (HasFatalFailure()) return;
      dummy_to_bed(a);
    } else {
      search_for(a, cell, {"caki"});
    }
    if (HasFatalFailure()) return;
    down_and_shut(a, cell);
    if (HasFatalFailure()) return;
    // The next count may be a whole round of counts away on the server's clock (55 s apart at
    // this length, the guard's walk after a 15 s warning): the guard walking the corridor is the
    // state that says it has come. The game's clock never runs ahead of the server's, so a round
    // of game time covers a round of the server's.
    json s = until_k(a, [](const json& s) { return kacis(s).value("gardiyan", false); }, 120, 1.0);
    ASSERT_TRUE(kacis(s).value("gardiyan", false)) << kacis(s).dump();
    if (dummy) {
      s = until_k(a, [](const json& s) { return kacis(s).value("bildirim", "") == "GARDİYAN KANDI"; }, 60);
      EXPECT_EQ(kacis(s).value("bildirim", ""), "GARDİYAN KANDI") << kacis(s).dump();
      EXPECT_TRUE(kacis(s).value("yer_alti", false));
      return;
    }
    s = until_k(a, [](const json& s) { return !kacis(s).value("yer_alti", true); }, 60);
    ASSERT_FALSE(kacis(s).value("yer_alti", true)) << kacis(s).dump();
    s = until_k(a, [](const json& s) { return kacis(s)["env"].empty() && kacis(s).value("vida", 1) == 0; }, 10);
    EXPECT_TRUE(kacis(s)["env"].empty()) << kacis(s).dump();
    const json& p = s["flow"]["player"];
    const double cz = (cell - 3.5) * KacisUI::HUCRE_ARA;
    EXPECT_LT(std::abs(p[0].get<double>()), 2.0) << p.dump();
    EXPECT_LT(std::abs(p[2].get<double>() - cz), 3.05) << p.dump();
    EXPECT_GT(p[1].get<double>(), -0.5) << p.dump();
  }
};

TEST_F(KacisSayimE2E, TheDummyInBedFoolsTheGuard) { count_underground(true); }
TEST_F(KacisSayimE2E, WithoutTheDummyTheCaptureBringsThePlayerUp) { count_underground(false); }

}  // namespace
