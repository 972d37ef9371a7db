// Headless game instances against the real stand-in server's account socket: the required login
// for a fresh player, sign-up, e-mail verification with the code from the server's mail spool, the
// daily gift, a second device taking over the cloud profile, a match reward, and the client going
// offline and coming back by itself. No output of any instance may hold its token.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "engine/core/config_file.h"
#include "engine/core/hash.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"
#include "tests/e2e/mail_spool.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

struct AccountE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }

  static bool ev_is(const json& e, const char* ev) { return e.value("ev", "") == ev; }
  static std::optional<json> me_with_account(DriverProcess& p, double timeout = volkaro::test::limit::flow) {
    return p.wait_for([](const json& e) { return ev_is(e, "acc_me_changed") && e.value("has_account", false); },
                      timeout);
  }
  // The instance's state once the account server has introduced it (its first identity can come
  // before the driver reports ready, so the event itself may be gone; the state keeps it).
  static std::optional<json> introduced(DriverProcess& p) {
    return p.until([](const json& s) {
      return s["account"].value("ben_geldi", false) && s["account"].value("connected", false);
    });
  }
  // The last verification code in the server's mail spool.
  std::string mailed_code() const {
    static const std::regex re(R"(kodun: ([A-Za-z0-9]{6}))");
    return volkaro::test::last_mailed(server, re);
  }
  static json profile_file(const std::string& user_dir, const char* key) {
    eng::ConfigFile cfg;
    if (!cfg.load(user_dir + "/profil.cfg")) return json();
    return cfg.get_value("oyuncu", key, json());
  }
  // Nothing any instance printed or logged holds its token.
  static void expect_token_unseen(const DriverProcess& p) {
    const json tok = profile_file(p.user_dir(), "anahtar");
    ASSERT_TRUE(tok.is_string());
    const std::string t = tok.get<std::string>();
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(p.history_text().find(t), std::string::npos);
    EXPECT_EQ(p.log().find(t), std::string::npos);
  }
};

TEST_F(AccountE2E, RequiredLoginSignUpVerifyDailyGiftSecondDeviceAndMatchReward) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), "", {"giris_kapisi=1", "dil=tr"})) << a.log();
  // The guest's identity opens the required login at once.
  auto guest = introduced(a);
  ASSERT_TRUE(guest) << a.history_text() << a.log();
  EXPECT_FALSE((*guest)["account"]["has_account"].get<bool>());
  // The driver listens to the account client from its start: the first identity was heard too.
  auto first_me = a.seen_or_wait("acc_me_changed");
  ASSERT_TRUE(first_me) << a.history_text();
  EXPECT_FALSE((*first_me)["has_account"].get<bool>());
  auto st = a.until([](const json& s) { return s["flow"]["login"].value("open", false); });
  ASSERT_TRUE(st) << a.history_text();
  EXPECT_EQ((*st)["flow"]["login"], json({{"open", true}, {"zorunlu", true}}));
  EXPECT_FALSE((*st)["flow"]["rules_open"].get<bool>());

  const std::string handle = "kedi" + eng::secure_random_hex(3);
  a.send({{"op", "account"}, {"do", "sign_up"}, {"handle", handle}, {"eposta", handle + "@ornek.com"},
          {"sifre", "Tekir.2026"}});
  ASSERT_TRUE(a.wait_event("account"));
  ASSERT_TRUE(a.wait_event("acc_token_changed", volkaro::test::limit::flow)) << a.history_text() << a.log();
  auto signed_up = me_with_account(a);
  ASSERT_TRUE(signed_up) << a.history_text();
  EXPECT_EQ((*signed_up)["handle"], handle);
  EXPECT_TRUE((*signed_up)["eposta_var"].get<bool>());
  EXPECT_FALSE((*signed_up)["eposta_ok"].get<bool>());

  // The code from the mail spool verifies the address.
  const std::string code = mailed_code();
  ASSERT_EQ(code.size(), 6u);
  a.send({{"op", "account"}, {"do", "eposta_dogrula"}, {"kod", code}});
  auto verified = a.wait_for([](const json& e) { return ev_is(e, "acc_hesap_olay") && e["t"] == "dogrulandi"; },
                           volkaro::test::limit::flow);
  ASSERT_TRUE(verified) << a.history_text();

  // The daily gift: the economy that follows brings the gems into the profile.
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "gunluk_al"}}}});
  ASSERT_TRUE(a.wait_for([](const json& e) { return ev_is(e, "acc_reward"); }, volkaro::test::limit::flow))
      << a.history_text();
  auto eco = a.wait_event("acc_economy_changed", volkaro::test::limit::flow);
  ASSERT_TRUE(eco) << a.history_text();
  const int gems = (*eco)["elmas"];
  EXPECT_GT(gems, 0);
  st = a.state();
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["flow"]["gems"], gems);
  EXPECT_EQ((*st)["account"]["handle"], handle);
  EXPECT_TRUE((*st)["account"]["eposta_ok"].get<bool>());

  // A second device signs in with "@" and capitals and takes over the look and the gems; the
  // first device's uploaded look is what the server stored.
  const json look_a = profile_file(a.user_dir(), "gorunum");
  DriverProcess b;
  ASSERT_TRUE(b.start(server.ws_url())) << b.log();
  ASSERT_TRUE(introduced(b)) << b.history_text();
  std::string shouted = handle;
  for (auto& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  b.send({{"op", "account"}, {"do", "sign_in"}, {"user", "@" + shouted}, {"sifre", "Tekir.2026"}});
  auto in_b = me_with_account(b);
  ASSERT_TRUE(in_b) << b.history_text() << b.log();
  EXPECT_EQ((*in_b)["handle"], handle);
  ASSERT_TRUE(b.wait_for([](const json& e) { return ev_is(e, "acc_economy_changed"); }, volkaro::test::limit::flow));
  auto st_b = b.state();
  ASSERT_TRUE(st_b);
  EXPECT_EQ((*st_b)["flow"]["gems"], gems);
  EXPECT_EQ(b.stop(), 0) << b.log();
  EXPECT_EQ(profile_file(b.user_dir(), "hesap"), handle);
  EXPECT_EQ(profile_file(b.user_dir(), "gorunum"), look_a);
  expect_token_unseen(b);

  // A one-game match with a bot: the signed-in player gets XP only (one human).
  a.send({{"op", "join"}, {"code", Net::new_code()}, {"name", handle}, {"create", true},
          {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
  ASSERT_TRUE(a.wait_event("welcomed", volkaro::test::limit::flow)) << a.history_text();
  a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
  ASSERT_TRUE(a.wait_for([](const json& e) { return ev_is(e, "players_changed") && e["players"].size() == 2; }));
  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
  auto secret = a.wait_event("game_secret", volkaro::test::limit::flow);
  ASSERT_TRUE(secret) << a.history_text();
  if ((*secret)["d"].value("yazan", false)) a.send({{"op", "send"}, {"msg", {{"t", "karar"}, {"v", "Kilit"}}}});
  auto reward = a.wait_for([](const json& e) { return ev_is(e, "acc_reward") && e["d"].value("t", "") == "mac_odul"; },
                           volkaro::test::limit::game);
  ASSERT_TRUE(reward) << a.history_text();
  const int xp = (*reward)["d"]["xp"];
  EXPECT_GT(xp, 0);
  EXPECT_EQ((*reward)["d"]["elmas"], 0);
  st = a.state();
  ASSERT_TRUE(st);
  const std::string toast = "+" + std::to_string(xp) + " XP   +0 elmas";
  bool shown = false;
  for (const auto& t : (*st)["flow"]["toasts"]) shown = shown || t == toast;
  EXPECT_TRUE(shown) << (*st)["flow"]["toasts"].dump();
  EXPECT_EQ(a.stop(), 0) << a.log();
  expect_token_unseen(a);
}

TEST_F(AccountE2E, OfflineRequestsFailOrVanishAndTheClientComesBackByItself) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), "", {"dil=tr"})) << a.log();
  auto st = introduced(a);
  ASSERT_TRUE(st) << a.history_text();
  // No user argument means no gate here: the instance has its server argument.
  EXPECT_FALSE((*st)["flow"]["login"]["open"].get<bool>());
  EXPECT_TRUE((*st)["account"]["connected"].get<bool>());

  const int port = server.port();
  const std::string data = server.data_dir();
  server.stop();
  st = a.until([](const json& s) { return !s["account"].value("connected", true); });
  ASSERT_TRUE(st) << a.history_text();
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "liste"}}}});
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "kabul"}, {"handle", "tekir"}}}});
  auto msg = a.wait_event("acc_message", volkaro::test::limit::answer);
  ASSERT_TRUE(msg) << a.history_text();
  EXPECT_EQ((*msg)["m"], std::string(Account::OFFLINE_TEXT));
  EXPECT_TRUE((*msg)["son_hata"].get<bool>());
  int messages = 0;
  for (const auto& e : a.history()) messages += ev_is(e, "acc_message");
  EXPECT_EQ(messages, 1);  // the quiet "liste" said nothing

  // The server comes back on the same port: the client reconnects and is introduced again.
  ASSERT_TRUE(server.start({"--hiz", "0.05", "--port", std::to_string(port)}, volkaro::test::limit::start, data))
      << server.error();
  st = introduced(a);
  ASSERT_TRUE(st) << a.history_text();
  EXPECT_TRUE((*st)["account"]["connected"].get<bool>());
  EXPECT_EQ(a.stop(), 0) << a.log();
  expect_token_unseen(a);
}

TEST_F(AccountE2E, WithoutAnyIdentityTheRequiredLoginOpensAfterTwoAndAHalfSeconds) {
  DriverProcess c;
  // Nothing listens on port 1: no identity ever comes.
  ASSERT_TRUE(c.start("ws://127.0.0.1:1", "", {"giris_kapisi=1"})) << c.log();
  ASSERT_TRUE(c.send_and_wait({{"op", "wait"}, {"s", 1.0}}, "waited"));
  auto st = c.state();
  ASSERT_TRUE(st);
  EXPECT_FALSE((*st)["flow"]["login"]["open"].get<bool>());
  ASSERT_TRUE(c.send_and_wait({{"op", "wait"}, {"s", 2.0}}, "waited"));
  st = c.state();
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["flow"]["login"], json({{"open", true}, {"zorunlu", true}}));
  EXPECT_FALSE((*st)["account"]["ben_geldi"].get<bool>());
  EXPECT_EQ(c.stop(), 0) << c.log();
  expect_token_unseen(c);
}

}  // namespace
