// The HUD's lobby panel, call strip, contacts and toasts in headless game instances against the
// real stand-in server: two players in a room mark themselves ready and the host starts by
// clicking; a player leaves by the panel's own button; and pictures of the panel, the strip's
// states, the contacts dialog and the toast kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include "scripts/online/net.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

// Each test gets its own server and starts its own game instances. The helpers take the instance
// to act on and report through gtest, so a failed ASSERT in one of them ends only that helper and
// marks the test failed; the calling test still runs on.
struct LobbyPanel : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }

  // Every call asks the instance anew, so two calls can see two different moments. Checks that
  // belong together read one stored result. No answer gives an empty object.
  static json flow(DriverProcess& p) {
    auto st = p.state();
    return st ? (*st)["flow"] : json::object();
  }
  // -1 stands for no answer from the instance.
  static int my_id(DriverProcess& p) {
    auto st = p.state();
    return st ? (*st)["id"].get<int>() : -1;
  }
  // Matches a whole entry, not a part of one: "Can" alone does not find "Can odaya katıldı."
  static bool holds(const json& list, const std::string& text) {
    return std::find(list.begin(), list.end(), json(text)) != list.end();
  }
  // Returns once the press is answered with ok. What the press leads to may come later, so callers
  // poll or wait before checking anything that travels through the server.
  static void click(DriverProcess& p, const std::string& node) {
    auto r = p.send_and_wait({{"op", "click"}, {"node", node}}, "input", json(), limit::answer);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << node << "\n" << p.history_text();
  }
  // `args` is the list of the call's arguments, so an argument that is itself a list needs a
  // second array around it.
  static void hud(DriverProcess& p, const std::string& call, const json& args) {
    auto r = p.send_and_wait({{"op", "hud"}, {"call", call}, {"args", args}}, "hud", json(), limit::answer);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << call << "\n" << p.history_text();
  }
  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", json(), limit::answer)) << p.history_text();
  }
  // A picture of some substance, when the instance draws at all.
  static void shot(DriverProcess& p, const std::string& name) {
    // The first picture compiles the scene's shaders, far longer than a command's answer under load.
    auto s = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", json(), limit::picture);
    ASSERT_TRUE(s);
    // The first message of the history says whether this instance draws. Without drawing, an
    // answer to the request is enough and no file is looked for.
    if (!p.history().front().value("drawing", false)) return;
    ASSERT_TRUE((*s)["ok"].get<bool>()) << s->dump() << p.log();
    EXPECT_GT(std::filesystem::file_size((*s)["path"].get<std::string>()), 20000u);
  }
  // A ("Ali") creates the room and B ("Can") joins it; both play the chalkboard game only.
  void two_in_a_room(DriverProcess& a, DriverProcess& b, const std::string& code) {
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"oyunlar=tahta", "dil=tr"}));
    ASSERT_TRUE(b.start(server.ws_url(), {}, {"oyunlar=tahta", "dil=tr"}));
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    // B may join only after this: the room exists under `code` once A's creating join has been
    // welcomed.
    ASSERT_TRUE(a.wait_event("welcomed", limit::flow)) << a.history_text() << a.log();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    ASSERT_TRUE(b.wait_event("welcomed", limit::flow)) << b.history_text() << b.log();
    // Read from the room's player list, which stays, not from one of its change events.
    ASSERT_TRUE(a.until([](const json& s) { return s["players"].is_array() && s["players"].size() == 2; }))
        << a.history_text();
    // The list has both players, but the tests read toasts and cards right after this helper, so
    // the HUD gets a moment to follow.
    wait(a, 0.5);
  }
};

TEST_F(LobbyPanel, ReadyThenTheHostStartsByClickingAndBothCountDown) {
  DriverProcess a, b;
  const std::string code = Net::new_code();
  two_in_a_room(a, b, code);
  const int ida = my_id(a), idb = my_id(b);
  // The same room is checked from both sides; the expected card order differs, A seeing {ida, idb}
  // and B {idb, ida}.
  for (auto [p, own, other] : {std::tuple{&a, ida, idb}, std::tuple{&b, idb, ida}}) {
    const json l = flow(*p)["lobby"];
    ASSERT_TRUE(l.is_object()) << l.dump();
    EXPECT_TRUE(l["shown"].get<bool>());
    EXPECT_EQ(l["code"], code);
    EXPECT_EQ(l["cards"], json::array({own, other})) << "the own card first";
  }
  json fa = flow(a);
  EXPECT_TRUE(holds(fa["toasts"], "Can odaya katıldı.")) << fa["toasts"].dump();
  EXPECT_TRUE(fa["lobby"]["start_shown"].get<bool>());
  EXPECT_TRUE(fa["lobby"]["start_disabled"].get<bool>());
  EXPECT_FALSE(flow(b)["lobby"]["start_shown"].get<bool>());
  shot(a, "lobi_paneli");

  // The button reads as disabled here, yet a press on it still gets an answer: a toast naming who
  // is not ready.
  click(a, "LobiBaslat");
  EXPECT_TRUE(holds(flow(a)["toasts"], "Herkes hazır değil: Can"));

  click(b, "LobiHazir");
  // Waits on A's copy of the list, since A's start button depends on it. Until B is in that list
  // the answer is false and the polling goes on.
  ASSERT_TRUE(a.until([idb](const json& s) {
    for (const auto& p : s.value("players", json::array()))
      if (p["id"] == idb) return p.value("r", false);
    return false;
  })) << a.history_text();
  EXPECT_EQ(flow(b)["lobby"]["ready_text"], "HAZIRSIN");
  fa = flow(a);
  // B alone has pressed ready, hence 1 of 2. The host is the one not counted, and that does not
  // hold the start back, as the next check shows.
  EXPECT_EQ(fa["lobby"]["ready_line"], "1/2 HAZIR");
  EXPECT_FALSE(fa["lobby"]["start_disabled"].get<bool>());
  shot(a, "lobi_hazir");

  click(a, "LobiBaslat");
  // B's event can arrive while A's is still being awaited, so one already received counts too.
  for (DriverProcess* p : {&a, &b}) {
    auto started = p->seen_or_wait("started", limit::flow);
    ASSERT_TRUE(started) << p->history_text();
    const json& f = (*started)["flow"];
    // Read from the flow sent with the event itself; a state asked for later could show a
    // countdown that has moved on.
    EXPECT_EQ(f["countdown"], 3);
    EXPECT_FALSE(f["lobby_panel"].get<bool>());
  }
}

TEST_F(LobbyPanel, LeavingByThePanelTellsTheHostWhoThenStartsAlone) {
  DriverProcess a, b;
  two_in_a_room(a, b, Net::new_code());
  click(b, "LobiCik");
  ASSERT_TRUE(a.until([](const json& s) { return s["players"].is_array() && s["players"].size() == 1; }))
      << a.history_text() << "\n-- the leaver:\n" << b.history_text() << "\n-- the server:\n" << server.log();
  wait(a, 0.3);
  const json fa = flow(a);
  EXPECT_TRUE(holds(fa["toasts"], "Can odadan ayrıldı.")) << fa["toasts"].dump();
  EXPECT_EQ(fa["lobby"]["cards"].size(), 1u);
  // With B unready this button was disabled; with B gone nobody is left to wait for, so the host
  // can start alone.
  EXPECT_FALSE(fa["lobby"]["start_disabled"].get<bool>());
  click(a, "LobiBaslat");
  auto started = a.seen_or_wait("started", limit::flow);
  ASSERT_TRUE(started) << a.history_text();
  EXPECT_EQ((*started)["flow"]["countdown"], 3);
}

TEST_F(LobbyPanel, PicturesOfTheStripContactsAndToasts) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url(), {}, {"dil=tr"}));
  ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << p.history_text();
  wait(p, 1.0);

  struct Step {
    const char* name;
    const char* call;
    json args;
    // The call state expected after the step. Two steps use the same show_call and differ only in
    // the second text: "Çalıyor…" must give "ariyor", the running talk time "hatta".
    const char* state;
  } steps[] = {
      {"serit_ariyor", "show_call", {"Murat", "Çalıyor…"}, "ariyor"},
      {"serit_caliyor", "ring", {"Telefon çalıyor: Murat", true}, "caliyor"},
      {"serit_hatta", "show_call", {"Murat", "Konuşuyorsunuz  0:23"}, "hatta"},
      {"serit_mesgul", "show_busy", {"Murat"}, "mesgul"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Both the ringing and the call are cleared before each step, with time to settle, so that a
    // state left by the step before cannot pass for this one's.
    hud(p, "ring", {"", false});
    hud(p, "hide_call", json::array());
    wait(p, 0.4);
    hud(p, s.call, s.args);
    wait(p, 0.5);
    const json f = flow(p);
    EXPECT_EQ(f["call"]["state"], s.state) << f["call"].dump();
    shot(p, s.name);
  }
  hud(p, "ring", {"", false});
  hud(p, "hide_call", json::array());

  // The outer array is the argument list, the inner one the single argument: the contacts.
  hud(p, "show_contacts",
      json::array({json::array({{{"id", 2}, {"name", "Murat  (hücre 12)"}}, {{"id", 3}, {"name", "Zeynep  (hücre 13)"}},
                                {{"id", 4}, {"name", "Kemal  (hücre 14)"}}})}));
  // Only id 3 is marked, so the cards of 2 and 4 must stay free.
  hud(p, "mark_busy", json::array({json::array({3})}));
  wait(p, 0.6);
  const json c = flow(p)["contacts"];
  EXPECT_TRUE(c["shown"].get<bool>());
  EXPECT_EQ(c["cards"], json::array({{{"id", 2}, {"busy", false}}, {{"id", 3}, {"busy", true}},
                                     {{"id", 4}, {"busy", false}}}));
  shot(p, "kisiler");
  // The card's node name ends in the contact's id. Choosing a contact that is not busy closes the
  // dialog.
  click(p, "Kisi_2");
  wait(p, 0.4);
  EXPECT_FALSE(flow(p)["contacts"]["shown"].get<bool>());

  // Two toasts at a time: information and success, then success and error.
  hud(p, "show_toast", {"Ayna sol duvarda."});
  hud(p, "bildirim", {"katildi", "Can odaya katıldı."});
  hud(p, "bildirim", {"koptu", "Can bağlantısı koptu, bekleniyor…"});
  wait(p, 0.5);
  shot(p, "toast_bilgi_basari");
  // About 3.3 s after the three calls the first toast has made room for the third, which had to
  // wait its turn.
  wait(p, 2.8);
  shot(p, "toast_basari_hata");
}

}  // namespace
