// The account client: the handle and e-mail rules, the requests as they go out, the four clocks and
// the reconnect on a scripted socket, what each server message does (recorded messages), the
// error routing to waiting requests, and the typed readers of the server's records.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "tests/scripts/account_link.h"

using nlohmann::json;

namespace {

// Thirty-two lower-case hex digits, the same shape that the token test below expects of a guest
// token the client makes for itself.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

using volkaro::test::FakeLink;
using volkaro::test::Wire;

// Runs an Account in a real scene tree with a scripted socket and a hand-moved clock. Time passes
// for the client just when a test moves `now` or runs a frame, so the limits of its timers can be
// checked without waiting.
struct AccountClient : ::testing::Test {
  // The factory adds one wire per socket the client opens, so the size counts connections and the
  // last entry is the current one. Shared ownership keeps a wire readable after the client has
  // dropped its link.
  std::vector<std::shared_ptr<Wire>> wires;
  // Milliseconds, read by both clock hooks. Frames do not move it by themselves: run() advances
  // it, while open() and server() leave it still.
  std::uint64_t now = 1000;
  eng::SceneTree tree;
  Account* a = nullptr;
  std::vector<std::string> seen;  // signals in order, with their arguments

  void SetUp() override {
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    // The hooks are static, so they are set before the client exists. start() then makes its first
    // link through this factory and not over a network.
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    Account::saat = [this] { return now; };
    Account::real_clock = [this] { return now; };
    a = tree.get_root()->add_child(std::make_unique<Account>());
    // Connected before start(), so that signals raised while starting would be recorded too.
    a->me_changed.connect([this] { seen.push_back("me_changed"); });
    a->token_changed.connect([this](const std::string&) { seen.push_back("token_changed"); });
    a->list_changed.connect([this] { seen.push_back("list_changed"); });
    a->economy_changed.connect([this] { seen.push_back("economy_changed"); });
    a->moderation.connect([this](const std::string& k, const std::string& t) { seen.push_back("moderation " + k + " " + t); });
    a->message.connect([this](const std::string& t) { seen.push_back("message " + t); });
    a->purchase_result.connect([this](bool ok, const std::string& m) {
      seen.push_back(std::string("purchase_result ") + (ok ? "true " : "false ") + m);
    });
    a->islem_sonuc.connect([this](bool ok, const json& d) {
      seen.push_back(std::string("islem_sonuc ") + (ok ? "true " : "false ") + d.dump());
    });
    a->hesap_olay.connect([this](const std::string& t, const json&) { seen.push_back("hesap_olay " + t); });
    a->start("ws://127.0.0.1:9", kToken);
  }
  void TearDown() override {
    // The hooks capture this fixture. Left in place, they would be called on a destroyed object by
    // whatever uses Account next.
    Account::link_factory = nullptr;
    Account::saat = nullptr;
    Account::real_clock = nullptr;
  }
  Wire& wire() { return *wires.back(); }
  // Runs frames of `dt` seconds for `seconds` of game time.
  void run(double seconds, double dt = 0.25) {
    // The small margin absorbs rounding in the summed steps, so no extra frame slips in at the
    // end. run(1.0) gives four frames of 0.25 s and moves the clock by 1000 ms, each step before
    // its frame so that the client sees the new time.
    for (double t = 0; t < seconds - 1e-9; t += dt) {
      now += static_cast<std::uint64_t>(dt * 1000);
      tree.iteration(dt);
    }
  }
  void open() {
    // Changing the state is not enough: the client notices it on its next frame, which is why one
    // follows. The same holds for tests that set CLOSED by hand.
    wire().state = Account::Link::OPEN;
    tree.iteration(0.01);
  }
  void server(const json& m) {
    wire().in.push_back(m.dump());
    tree.iteration(0.01);
  }
  std::vector<json> out() const {
    std::vector<json> v;
    // Reads the newest socket alone, so messages sent before a reconnect do not show up. Pings are
    // plain text and not JSON, and parsing one would throw.
    for (const auto& s : wires.back()->out)
      if (s != "ping") v.push_back(json::parse(s));
    return v;
  }
  std::string joined() const {
    std::string s;
    // The bar separates entries because the recorded texts contain spaces themselves.
    for (const auto& x : seen) s += (s.empty() ? "" : " | ") + x;
    return s;
  }
};

// --- the rules --------------------------------------------------------------------------------------

TEST(AccountRules, HandlesAreCleanedThenCheckedRuleByRule) {
  const std::string turkish = "Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü).";
  struct Case {
    const char* typed;
    std::string error;
  } cases[] = {
      {"", "Kullanıcı adını yaz."},
      {"ab", "Kullanıcı adı en az 3 karakter olmalı."},
      {"abcdefghijklmnopq", "Kullanıcı adı en fazla 16 karakter olabilir."},
      {"abcdefghijklmnop", ""},
      {"__..", "Kullanıcı adında en az bir harf ya da rakam olmalı."},
      {"çaycı", turkish},
      {"İpek", turkish},  // lower-cased, the capital's dot stays as a combining mark
      {"ali veli", "Kullanıcı adında boşluk olamaz."},
      {"ali-veli", "Kullanıcı adında sadece harf, rakam, _ ve . olabilir."},
      {"  @Kedi_01 ", ""},
      {"@@kedi", "Kullanıcı adında sadece harf, rakam, _ ve . olabilir."},  // only one "@" goes
  };
  // The check runs on the cleaned handle, as in the client's own use. Sixteen letters pass and
  // seventeen fail, two are too few, and "__.." fails although its characters are allowed, since
  // it has no letter or digit.
  for (const auto& c : cases)
    EXPECT_EQ(Account::handle_error(Account::clean_handle(c.typed)), c.error) << c.typed;
  // The space behind the "@" goes as well, so trimming also takes effect after the sign is
  // removed.
  EXPECT_EQ(Account::clean_handle(" @ KeDi "), "kedi");
  // The two bytes after the "i" are the UTF-8 form of the combining dot U+0307, which is what
  // lower-casing "İ" leaves behind.
  EXPECT_EQ(Account::clean_handle("İ"), "i\xcc\x87");
}

TEST(AccountRules, EmailAddressesAreCheckedRuleByRule) {
  const std::string bad = "E-posta adresi geçerli değil.";
  struct Case {
    const char* typed;
    std::string error;
  } cases[] = {
      {"", "E-posta adresini yaz."},
      {"kedi @x.com", "E-posta adresinde boşluk olamaz."},
      {"kedi.mail.com", "E-posta adresinde @ olmalı (ör. ornek@mail.com)"},
      {"a..b@x.com", bad},
      {"kedi.@mail.com", bad},
      {".kedi@mail.com", bad},
      {"kedi@mail.c", bad},
      {"a@b.co", ""},
      {"kedi@mail", bad},
      {"ke_di+1@posta.mail.com", ""},
      {"  Kedi@Mail.COM ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Account::eposta_hatasi(Account::clean_email(c.typed)), c.error) << c.typed;
}

TEST(AccountRules, DeviceNameLeavesOutTheModelWhenUnknown) {
  EXPECT_EQ(Account::cihaz_adi_for("Pixel 7", "Android"), "Pixel 7 · Android");
  // "GenericDevice" stands for no known model and is treated like an empty one, leaving the system
  // name alone.
  EXPECT_EQ(Account::cihaz_adi_for("GenericDevice", "Linux"), "Linux");
  EXPECT_EQ(Account::cihaz_adi_for("", "iOS"), "iOS");
}

// --- requests ---------------------------------------------------------------------------------------

TEST_F(AccountClient, SignInSendsACleanHandleOrACleanAddress) {
  open();
  // One field carries both kinds of sign-in: an address also goes out under "handle". The name is
  // lower-cased, but the password must go out exactly as typed.
  a->sign_in("  @Kedi ", "Gizli1");
  a->sign_in("Kedi@X.Com", "Gizli2");
  a->sign_up("@Tekir", " Tekir@Mail.Com", "S1fre");
  const auto o = out();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0], json({{"t", "giris"}, {"handle", "kedi"}, {"sifre", "Gizli1"}}));
  EXPECT_EQ(o[1], json({{"t", "giris"}, {"handle", "kedi@x.com"}, {"sifre", "Gizli2"}}));
  // The language comes from the locale that SetUp chose.
  EXPECT_EQ(o[2], json({{"t", "uye_ol"}, {"handle", "tekir"}, {"eposta", "tekir@mail.com"}, {"sifre", "S1fre"}, {"dil", "tr"}}));
}

TEST_F(AccountClient, OfflineQuietRequestsVanishOthersFailWithTheOfflineText) {
  // The link exists but has not opened yet, which counts as offline. These two types fail without
  // a word, while the friend request below has to tell the user.
  a->send({{"t", "liste"}});
  a->send({{"t", "profil_kaydet"}, {"p", json::object()}});
  EXPECT_EQ(joined(), "");
  a->send({{"t", "kabul"}, {"handle", "kedi"}});
  EXPECT_EQ(joined(), std::string("message ") + Account::OFFLINE_TEXT);
  EXPECT_TRUE(a->son_hata);
  EXPECT_EQ(a->sent.size(), 3u);  // every message is recorded, sent or not
  // Offline, a purchase fails at once.
  seen.clear();
  // The failure comes through purchase_result and not message, so the place that started the
  // purchase hears of it.
  a->buy("sapka", "kovboy");
  EXPECT_EQ(joined(), std::string("purchase_result false ") + Account::OFFLINE_TEXT);
}

TEST_F(AccountClient, NameCheckAsksOnceAndAnswersEveryCallerOnce) {
  open();
  std::vector<std::string> calls;
  // Names are compared after trimming, so " Kodes " and "Kodes" share one question. Its answer
  // then runs both callbacks in the order they were added.
  a->ad_dene(" Kodes ", [&](bool ok) { calls.push_back(std::string("1:") + (ok ? "t" : "f")); });
  a->ad_dene("Kodes", [&](bool ok) { calls.push_back(std::string("2:") + (ok ? "t" : "f")); });
  ASSERT_EQ(out().size(), 1u);
  EXPECT_EQ(out()[0], json({{"t", "ad_kontrol"}, {"ad", "Kodes"}}));
  server({{"t", "ad_kontrol"}, {"ad", "Kodes"}, {"ok", false}});
  EXPECT_EQ(calls, (std::vector<std::string>{"1:f", "2:f"}));
  run(5.0);  // the time-out finds nobody left
  EXPECT_EQ(calls.size(), 2u);

  // No answer: the 4 s timer says yes, once; a freed caller is skipped; the late answer finds nothing.
  calls.clear();
  auto owner = std::make_unique<eng::Node>("Pencere");
  a->ad_dene("Mahzen", [&](bool ok) { calls.push_back(std::string("3:") + (ok ? "t" : "f")); });
  a->ad_dene("Mahzen", [&](bool) { calls.push_back("freed"); }, owner.get());
  // The owner is gone before the timer fires. The callback tied to it must be skipped, while the
  // one without an owner still gets its answer.
  owner.reset();
  // 3.5 s is short of the limit and the next second takes it to 4.5 s, so the two runs enclose the
  // 4 s timer.
  run(3.5);
  EXPECT_TRUE(calls.empty());
  run(1.0);
  EXPECT_EQ(calls, (std::vector<std::string>{"3:t"}));
  // The answer says no, but the caller has already been told yes and must not be called a second
  // time.
  server({{"t", "ad_kontrol"}, {"ad", "Mahzen"}, {"ok", false}});
  EXPECT_EQ(calls.size(), 1u);

  // Empty names and an offline client answer yes at once.
  calls.clear();
  a->ad_dene("   ", [&](bool ok) { calls.push_back(ok ? "t" : "f"); });
  // The closed state is seen on the next frame, so the second name is asked while the client knows
  // it is offline.
  wire().state = Account::Link::CLOSED;
  tree.iteration(0.01);
  a->ad_dene("Avlu", [&](bool ok) { calls.push_back(ok ? "t" : "f"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"t", "t"}));
}

// --- the clocks -------------------------------------------------------------------------------------

// The keep-alive reads real time, not frames: long frames on a still clock send no ping; the
// clock alone does; around a long frame (a picture) the client pings at once.
TEST_F(AccountClient, KeepAliveFollowsRealTimeNotFrames) {
  open();
  auto pings = [this] { return std::count(wire().out.begin(), wire().out.end(), "ping"); };
  for (int i = 0; i < 10; ++i) tree.iteration(4.0);  // forty seconds of frames
  EXPECT_EQ(pings(), 0);
  // One millisecond past 20 s on the clock, followed by a frame of zero length, shows that elapsed
  // clock time alone brings the ping.
  now += 20001;
  tree.iteration(0.0);
  EXPECT_EQ(pings(), 1);
  // The call does not wait for the interval: a ping has just gone out, and a second one follows
  // with no time in between.
  a->keep_alive();
  EXPECT_EQ(pings(), 2);
  // Offline there is nobody to ping.
  wire().state = Account::Link::CLOSED;
  tree.iteration(0.01);
  a->keep_alive();
  EXPECT_EQ(pings(), 2);
}

TEST_F(AccountClient, SocketAddressPingAndDurumFirstAfterAReconnect) {
  EXPECT_EQ(wire().url, std::string("ws://127.0.0.1:9/hesap?token=") + kToken);
  // Nothing can be sent yet, so the client keeps the room and reports it as soon as the socket
  // opens.
  a->set_room("ABCD", true);  // offline: quiet
  open();
  EXPECT_TRUE(a->connected);
  ASSERT_FALSE(wire().out.empty());
  EXPECT_EQ(json::parse(wire().out[0]), json({{"t", "durum"}, {"oda", "ABCD"}, {"oyun", true}}));
  run(20.5);
  EXPECT_EQ(std::count(wire().out.begin(), wire().out.end(), "ping"), 1);
  // "pong" is not JSON and raises no signal, yet its arrival restarts the silence clock.
  wire().in.push_back("pong");  // dropped, but it counts as a frame
  tree.iteration(0.01);
  EXPECT_EQ(joined(), "");

  // The server goes away; 5 s later a new socket, and "durum" is its first message.
  wire().state = Account::Link::CLOSED;
  run(4.5);
  EXPECT_EQ(wires.size(), 1u);
  EXPECT_FALSE(a->connected);
  // 4.5 s and then 1 s more enclose the 5 s wait before a new connection.
  run(1.0);
  ASSERT_EQ(wires.size(), 2u);
  // wire() now means the second socket, whose list began empty. Its first entry is therefore the
  // first message after the reconnect, and the room is reported again without a new set_room call.
  open();
  ASSERT_FALSE(wire().out.empty());
  EXPECT_EQ(json::parse(wire().out[0])["t"], "durum");
}

TEST_F(AccountClient, SilenceConnectingAndClosingClocksReopenTheSocket) {
  // The paired times enclose limits of about 50, 12 and 3 seconds. The cases share one client, so
  // each starts with the socket the previous one ended on. The connecting case changes no state:
  // that socket is simply never opened.
  struct Case {
    const char* what;
    Account::Link::State state;
    double before, after;  // no new socket after `before` seconds, one after `after` more
  } cases[] = {
      {"silent while open", Account::Link::OPEN, 49.5, 1.0},
      {"stuck connecting", Account::Link::CONNECTING, 11.5, 1.0},
      {"stuck closing", Account::Link::CLOSING, 2.5, 1.0},
  };
  for (const auto& c : cases) {
    const std::size_t n = wires.size();
    if (c.state == Account::Link::CLOSING) {
      open();
      wire().state = Account::Link::CLOSING;
    } else if (c.state == Account::Link::OPEN) {
      open();
    }
    // In the open case pings still go out during this time, but nothing comes in. Sending does not
    // count as a sign of life, so the silence clock runs on.
    run(c.before);
    EXPECT_EQ(wires.size(), n) << c.what;
    run(c.after);
    EXPECT_EQ(wires.size(), n + 1) << c.what;
    if (c.state == Account::Link::OPEN) {
      // The new socket is at index n, so the one before it is the socket that was given up.
      EXPECT_EQ(wires[n - 1]->close_code, 1000) << c.what;
    }
  }
}

TEST_F(AccountClient, ABanShowsOnceRetriesEveryMinuteAndTheNextBenClearsIt) {
  open();
  server({{"t", "yasak"}, {"m", "Hile yaptın."}});
  // The message and the closed state arrive in the same frame. The client has to read what is
  // waiting before it acts on the close, or the second text would be lost. That text replaces the
  // stored one without raising a second signal.
  wire().in.push_back(json({{"t", "yasak"}, {"m", "Hâlâ yasaklısın."}}).dump());
  wire().state = Account::Link::CLOSED;  // the server closes right after its words
  tree.iteration(0.01);
  EXPECT_EQ(joined(), "moderation yasak Hile yaptın.");
  EXPECT_EQ(a->yasak_metni, "Hâlâ yasaklısın.");
  const std::size_t n = wires.size();
  // Without the ban a new socket would come after 5 s. Here 59.5 s bring none, and one more second
  // does.
  run(59.5);
  EXPECT_EQ(wires.size(), n);
  run(1.0);
  EXPECT_EQ(wires.size(), n + 1);
  open();
  // The account message shows that the server lets the client in again, so the stored ban text has
  // to go.
  server({{"t", "ben"}, {"handle", ""}, {"hesap", false}});
  EXPECT_EQ(a->yasak_metni, "");
}

TEST_F(AccountClient, LeavingTheTreeSaysGoodbye) {
  open();
  // The copy keeps the wire in hand, so the close code and reason can be read after the client has
  // left the tree.
  auto w = wires.back();
  tree.get_root()->remove_child(a);
  EXPECT_EQ(w->close_code, 1000);
  EXPECT_EQ(w->close_reason, "cikis");
}

// --- messages ---------------------------------------------------------------------------------------

TEST_F(AccountClient, BenReadsEveryFieldByItsTypeWithFallbacks) {
  open();
  server({{"t", "ben"}, {"handle", "kedi"}, {"hesap", true}, {"eposta_var", true}, {"eposta_ok", false},
          {"eposta", "k***@x.com"}, {"profil", {{"elmas", 5}}}, {"ayar", {{"yerel_ses", false}}}});
  EXPECT_TRUE(a->ben_geldi && a->has_account && a->eposta_var && !a->eposta_ok);
  EXPECT_EQ(a->handle, "kedi");
  EXPECT_EQ(a->remote_profile["elmas"], 5);
  EXPECT_EQ(a->uzak_ayar, json({{"yerel_ses", false}}));
  // Missing and wrong-typed fields read as their fallbacks, never as an exception.
  server({{"t", "ben"}, {"handle", 7}, {"eposta_var", "evet"}, {"profil", nullptr}, {"ayar", json::array()}});
  EXPECT_FALSE(a->has_account || a->eposta_var);
  EXPECT_EQ(a->handle, "");
  EXPECT_TRUE(a->remote_profile.is_null());
  EXPECT_EQ(a->uzak_ayar, json::object());
  server({{"t", "aktifler"}, {"liste", "x"}});
  EXPECT_EQ(a->aktifler, json::array());
  // The second friend's "1" is a string and does not count as online. The missing list of incoming
  // requests becomes an empty array, so callers can loop over it without a check.
  server({{"t", "liste"}, {"friends", {{{"handle", "a"}, {"online", true}}, {{"handle", "b"}, {"online", "1"}}}}});
  EXPECT_EQ(a->online_count(), 1);
  EXPECT_EQ(a->incoming, json::array());
  // Unknown types and frames that are not objects are dropped.
  seen.clear();
  // The three frames fail at different points: an unknown type, valid JSON that is no object, and
  // text that cannot be parsed. None may raise a signal or stop the frames behind it from being
  // read.
  server({{"t", "bilinmeyen"}});
  wire().in.push_back("[1,2]");
  wire().in.push_back("{bozuk");
  tree.iteration(0.01);
  EXPECT_EQ(joined(), "");
}

TEST_F(AccountClient, TokenSwitchClearsTheIdentityKeepsTheEconomyAndReconnects) {
  open();
  server({{"t", "ben"}, {"handle", "kedi"}, {"hesap", true}});
  server({{"t", "ekonomi"}, {"elmas", 40}, {"vitrin", {{"gun_kalan", 100}}}});
  server({{"t", "liste"}, {"friends", {{{"handle", "a"}}}}});
  seen.clear();
  const std::string fresh = "ffffffffffffffffffffffffffffffff";
  server({{"t", "giris_ok"}, {"token", fresh}});
  // The token is announced first, so a listener that reads the client on me_changed finds the new
  // token in place.
  EXPECT_EQ(joined(), "token_changed | me_changed");
  EXPECT_EQ(a->token, fresh);
  EXPECT_FALSE(a->ben_geldi || a->has_account);
  EXPECT_EQ(a->handle, "");
  EXPECT_EQ(a->friends, json::array());
  // The balance stays on the new token until the server sends another, while the name and the
  // friends are emptied at once.
  EXPECT_EQ(a->eco["elmas"], 40);
  // The new socket is there after the single frame that server() runs, so a token change does not
  // wait out the 5 s reconnect delay.
  EXPECT_EQ(wire().url, "ws://127.0.0.1:9/hesap?token=" + fresh);
  // A token that could change the address is refused.
  server({{"t", "giris_ok"}, {"token", "abc&token=x"}});
  EXPECT_EQ(a->token, fresh);
  // The session ended elsewhere: the event first, then a fresh guest token.
  open();
  seen.clear();
  server({{"t", "oturum_kapandi"}, {"m", "Oturumun kapandı."}});
  // The event comes before the token changes, so its listener runs ahead of the reset that
  // follows.
  EXPECT_EQ(joined(), "hesap_olay oturum_kapandi | token_changed | me_changed");
  EXPECT_EQ(a->token.size(), 32u);
  EXPECT_NE(a->token, fresh);
  // Checks that the token holds nothing but lower-case hex digits, which can stand in the socket
  // address without escaping.
  EXPECT_EQ(a->token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(AccountClient, ShowcaseCountdownsCountFromTheEconomysArrival) {
  open();
  // -1 means unknown: no economy has arrived yet. The same value covers a field of the wrong type,
  // while 0 means the countdown has run out.
  EXPECT_EQ(a->kalan_sn("gun_kalan"), -1);
  server({{"t", "ekonomi"}, {"vitrin", {{"gun_kalan", 100}, {"hafta_kalan", "x"}}}});
  now += 30900;
  // 30.9 s have gone from 100, which leaves 69.1, and the result is 70: a second that has begun
  // still counts in full.
  EXPECT_EQ(a->kalan_sn("gun_kalan"), 70);
  EXPECT_EQ(a->kalan_sn("hafta_kalan"), -1);
  // Far past the end the result stays at 0, so it cannot be mistaken for the unknown value -1.
  now += 1000000;
  EXPECT_EQ(a->kalan_sn("gun_kalan"), 0);
}

TEST_F(AccountClient, ErrorsGoToAWaitingPurchaseThenAWaitingRequestThenToMessage) {
  open();
  // An answer nobody awaits raises nothing.
  server({{"t", "set_alindi"}});
  EXPECT_EQ(joined(), "");
  // Both wait: the purchase takes the error, the economy request the next one.
  a->buy("sapka", "kovboy", true, 40);
  a->islem({{"t", "set_al"}, {"k", "kovboy"}, {"fiyat", 90}}, "set_alindi");
  EXPECT_EQ(out()[0], json({{"t", "satin_al"}, {"kat", "sapka"}, {"id", "kovboy"}, {"firsat", true}, {"fiyat", 40}}));
  // An error does not say which request it answers, so the client goes by what is waiting: the
  // purchase first, then the economy request, then the general message. Each error ends one wait,
  // which is why three errors in a row take three different ways.
  server({{"t", "hata"}, {"m", "Yetersiz elmas."}});
  EXPECT_EQ(joined(), "purchase_result false Yetersiz elmas.");
  seen.clear();
  server({{"t", "hata"}, {"m", "Set yok."}});
  EXPECT_EQ(joined(), R"(islem_sonuc false {"m":"Set yok."})");
  seen.clear();
  server({{"t", "hata"}, {"m", "İstek gönderilemedi."}});
  EXPECT_EQ(joined(), "message İstek gönderilemedi.");
  EXPECT_TRUE(a->son_hata);
  // A plain notice uses the same message signal as an error. son_hata tells the two apart, so it
  // has to be cleared here.
  server({{"t", "bilgi"}, {"m", "İstek gönderildi."}});
  EXPECT_FALSE(a->son_hata);

  // The awaited answer closes its wait; another type leaves it alone.
  seen.clear();
  a->islem({{"t", "yol_al"}, {"s", 3}}, "yol_alindi");
  // The type is not the awaited one, so the wait stays open and nothing is raised.
  server({{"t", "hediye_gitti"}});
  server({{"t", "yol_alindi"}, {"odul", {{"tur", "elmas"}, {"n", 5}}}});
  // The whole answer is passed on. Its keys appear in alphabetical order because the JSON library
  // keeps objects sorted.
  EXPECT_EQ(joined(), R"(islem_sonuc true {"odul":{"n":5,"tur":"elmas"},"t":"yol_alindi"})");
}

TEST_F(AccountClient, AStaleWaitNoLongerSwallowsAnUnrelatedError) {
  open();
  a->buy("sapka", "kovboy");
  a->islem({{"t", "hediye"}, {"handle", "a"}, {"kat", "sapka"}, {"id", "x"}}, "hediye_gitti");
  // No frame runs with this jump, so the age of a wait is taken from the clock. After 10 s both
  // waits have lapsed and the error reaches the user as an ordinary message.
  now += 10000;  // the store gave up on both
  server({{"t", "hata"}, {"m", "Bu kişi zaten arkadaşın."}});
  EXPECT_EQ(joined(), "message Bu kişi zaten arkadaşın.");
  EXPECT_FALSE(a->purchase_waiting());
  EXPECT_EQ(a->islem_waiting(), "");
  // A late answer no longer counts as the request's success.
  seen.clear();
  server({{"t", "hediye_gitti"}});
  EXPECT_EQ(joined(), "");
  // A new request replaces an older one of its kind.
  a->islem({{"t", "set_al"}, {"k", "a"}}, "set_alindi");
  // There is one place for a waiting economy request. This call takes it over, so the answer to
  // the first request now matches nothing.
  a->islem({{"t", "yol_al"}, {"s", 2}}, "yol_alindi");
  server({{"t", "set_alindi"}});
  EXPECT_EQ(joined(), "");
}

// --- records ----------------------------------------------------------------------------------------

TEST(AccountRecords, MissingOrMistypedFieldsReadAsTheirFallbacks) {
  // One record mixes missing, mistyped and good fields, so a reader that threw on a bad one would
  // fail the checks of the good ones too.
  const json eco = json::parse(R"({
    "xp_gerek": 0, "seviye": "9", "gorevler": {"x": 1},
    "pity": {"tahta": {"n": 8}, "altin": {"n": 6, "kalan": 2, "min": 3}},
    "olasilik": {"tahta": {"yuzde": [70, 25, 5]}, "altin": {"yuzde": [40, 35, 20, 5]}},
    "kasa_hak": {"tahta": 2, "altin": "1"}, "istek": ["sapka:kovboy", 4],
    "istatistik": {"mac": 3, "galibiyet": 2}})");
  kayit::Eco e{eco};
  // A required amount of 0 is raised to 1, while a missing one reads as 100. A record that is
  // present but too low is thus not the same as no record.
  EXPECT_EQ(e.xp_gerek(), 1);
  EXPECT_EQ(kayit::Eco{json::object()}.xp_gerek(), 100);
  EXPECT_EQ(e.seviye(), 1);
  EXPECT_EQ(e.gorevler(), json::array());
  // The caller supplies the fallback here, and the record has no "elmas", so 12 comes back.
  EXPECT_EQ(e.elmas(12), 12);
  const auto p = e.pity("tahta");
  // With n alone given, the remaining count starts at the full 8 and min falls back to 2. The
  // "altin" entry below has the three fields and keeps its own values.
  EXPECT_EQ(std::vector<int>({p.n, p.kalan, p.min}), std::vector<int>({8, 8, 2}));
  const auto q = e.pity("altin");
  EXPECT_EQ(std::vector<int>({q.n, q.kalan, q.min}), std::vector<int>({6, 2, 3}));
  EXPECT_EQ(e.pity("nadir").n, 10);
  // Three shares are refused and four accepted. The result is optional, so callers must test it
  // before reading an index as the line for "altin" does.
  EXPECT_FALSE(e.yuzde("tahta"));
  ASSERT_TRUE(e.yuzde("altin"));
  EXPECT_EQ((*e.yuzde("altin"))[3], 5.0);
  // The string "1" reads as 0, so the sum is 2 and not 3.
  EXPECT_EQ(e.kasa_hak("tahta") + e.kasa_hak("altin"), 2);
  EXPECT_EQ(e.istek(), std::vector<std::string>{"sapka:kovboy"});
  const auto h = e.hediye();
  EXPECT_EQ(std::vector<int>({h.kalan, h.sinir, h.min_seviye}), std::vector<int>({3, 3, 5}));
  // Two wins in three matches are 66.67 percent, rounded to 67. Without matches there is nothing
  // to divide by, and a dash is shown.
  EXPECT_EQ(e.istatistik().oran(), "67");
  EXPECT_EQ(kayit::Eco{json::object()}.istatistik().oran(), "—");

  const auto g = kayit::Gorev::oku({{"k", "mac"}, {"ilerleme", 1}});
  // A missing target reads as 1, so progress of 1 already reaches it. In the next check 5 of 5 is
  // reached as well, but a reward already taken cannot be taken again.
  EXPECT_EQ(g.hedef, 1);
  EXPECT_TRUE(g.alinabilir());
  EXPECT_FALSE(kayit::Gorev::oku({{"ilerleme", 5}, {"hedef", 5}, {"alindi", true}}).alinabilir());

  struct Friend {
    json d;
    const char* durum;
  } friends[] = {
      {{{"online", false}, {"room", "ABCD"}}, "cevrimdisi"},
      {{{"online", true}}, "cevrimici"},
      {{{"online", true}, {"room", "ABCD"}}, "odada"},
      {{{"online", true}, {"room", "ABCD"}, {"oyun", true}}, "oyunda"},
  };
  // Being offline outweighs the rest: the first friend still has a room in the record but reads as
  // offline. For those online, a room comes next, and the game flag turns "odada" into "oyunda".
  for (const auto& f : friends) EXPECT_EQ(kayit::Arkadas::oku(f.d).durum(), f.durum) << f.d.dump();

  // An explicit 0 is what the server refunded; only an answer without the key falls back to half.
  const std::pair<json, int> iadeler[] = {{{{"kopya", true}, {"iade", 0}}, 0},
                                          {{{"kopya", true}, {"iade", 25}}, 25},
                                          {{{"kopya", true}}, 60},
                                          {{{"kopya", true}, {"iade", "30"}}, 60}};
  // The 120 passed in gives the fallback of 60. The string "30" is no number and is treated like a
  // missing key, so it shows 60 as well.
  for (const auto& [d, shown] : iadeler) EXPECT_EQ(kayit::KasaSonuc::oku(d).gosterilen_iade(120), shown) << d.dump();
  const auto r = kayit::MacOdul::oku({{"xp", 40}, {"elmas", "5"}});
  // The mistyped gem count and the missing level-up both read as 0, so a reward screen shows no
  // gain that the server did not state.
  EXPECT_EQ(std::vector<int>({r.xp, r.elmas, r.seviye_atladi}), std::vector<int>({40, 0, 0}));
}

}  // namespace
