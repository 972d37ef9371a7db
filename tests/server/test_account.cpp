// The account socket against the real server: identity, sessions, the economy's integrity,
// friends and blocks, and what survives a crash.
#include <signal.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

#include "common/catalog.h"
#include "tests/server/account_helpers.h"

namespace volkaro::test {

namespace {

// What the store charges today for an item: the deal price when it is on deal.
int shop_price(const json& eco, const std::string& kat, const std::string& id) {
  // Rows of firsatlar are read by position: 0 holds the category, 1 the item id and 4 the price to
  // pay. A matching row decides the price even when the catalog lists another one.
  for (auto& d : eco["firsatlar"])
    if (d[0] == kat && d[1] == id) return d[4].get<int>();
  return Catalog::price(kat, id);
}

// A file that cannot be opened gives an empty string instead of an error. A search for something
// that must be absent would pass on such a string, so the secrets test first asserts that the
// database text is not empty.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(AccountTest, GuestGreetingAndMalformedTokenClosed) {
  auto g = open(token32());
  ASSERT_TRUE(g);
  EXPECT_EQ(g.ben["hesap"], false);
  EXPECT_EQ(g.ben["handle"], "");
  EXPECT_TRUE(g.ben["profil"].is_null());
  EXPECT_EQ(g.eco["elmas"], 0);
  EXPECT_EQ(g.eco["gunluk_hazir"], true);
  // This is the bare text ping, not JSON and not a WebSocket control frame. The answer has to be
  // read with expect_text, which compares the raw frame; take() skips frames that do not parse as
  // JSON objects.
  g->send_text("ping");
  EXPECT_TRUE(g->expect_text("pong"));

  // One token is too short. The other two have the right 32 characters, but one uses upper-case
  // hex digits and one ends in g, so both the length and the alphabet of token32() are required.
  for (std::string bad : {"short", "ABCDEF0123456789ABCDEF0123456789", "0123456789abcdef0123456789abcdeg"}) {
    RoomClient c;
    // The upgrade itself must succeed even for a bad token. The refusal comes afterwards as
    // WebSocket close code 1008, with no message before it, which the empty inbox shows.
    ASSERT_TRUE(c.connect_target(port(), "/hesap?token=" + bad));
    EXPECT_EQ(c.wait_closed(3.0), 1008) << bad;
    EXPECT_TRUE(c.inbox().empty()) << bad;
  }
}

TEST_F(AccountTest, SignUpSignInAndResetRotateTokens) {
  std::string guest_token = token32();
  auto guest = open(guest_token);
  ASSERT_TRUE(guest);
  // The handle is deliberately untidy: an @ in front, a capital letter and a trailing space. The
  // account must end up as kedi_34, which the checks on acc.ben and the later sign-ins by that
  // name rely on.
  send(guest, {{"t", "uye_ol"}, {"handle", "@Kedi_34 "}, {"eposta", "kedi@ornek.test"}, {"sifre", "uzun-sifre-1"},
               {"dil", "tr"}});
  // Answers that wait on password hashing get 10 seconds here instead of the default 3.
  auto ok = guest->expect("giris_ok", 10.0);
  ASSERT_TRUE(ok);
  std::string a = (*ok)["token"];
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, guest_token);
  auto acc = open(a);
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc.ben["hesap"], true);
  EXPECT_EQ(acc.ben["handle"], "kedi_34");
  EXPECT_EQ(acc.ben["eposta"], "k***@ornek.test");
  EXPECT_EQ(acc.ben["eposta_ok"], false);

  // The device's own guest token never becomes the account's credential.
  {
    RoomClient old;
    ASSERT_TRUE(old.connect_target(port(), "/hesap?token=" + guest_token));
    // expect() leaves messages of other types in the inbox. The take("ben") after it therefore
    // also catches a greeting that was sent ahead of the closing message.
    EXPECT_TRUE(old.expect("oturum_kapandi"));
    EXPECT_FALSE(old.take("ben"));
  }

  // Sign-in from a second device gives a token of its own; both work.
  auto other = open(token32());
  // The handle field of a sign-in also accepts the e-mail address; this one signs in by address,
  // the ones at the end of the test by handle.
  send(other, {{"t", "giris"}, {"handle", "kedi@ornek.test"}, {"sifre", "uzun-sifre-1"}});
  auto ok2 = other->expect("giris_ok", 10.0);
  ASSERT_TRUE(ok2);
  std::string b = (*ok2)["token"];
  EXPECT_NE(b, a);
  auto acc_b = open(b);
  ASSERT_TRUE(acc_b);
  EXPECT_EQ(acc_b.ben["handle"], "kedi_34");

  // Verify the address with the mailed code (the socket never carries it).
  std::string code = code_for("kedi@ornek.test");
  // The length is pinned before the search below, because an empty string is found at position 0
  // of any frame and would make the loop fail for a misleading reason.
  ASSERT_EQ(code.size(), 6u);
  for (auto& f : acc->inbox()) EXPECT_EQ(f.data.find(code), std::string::npos);
  // The wrong code must really be wrong: 000000 is sent unless that happens to be the mailed code,
  // in which case 111111 is. The correct code must still work after this one failed attempt.
  send(acc, {{"t", "eposta_dogrula"}, {"kod", code == "000000" ? "111111" : "000000"}});
  EXPECT_TRUE(acc->expect("hata"));
  send(acc, {{"t", "eposta_dogrula"}, {"kod", code}});
  ASSERT_TRUE(acc->expect("dogrulandi"));
  auto ben = acc->expect("ben");
  ASSERT_TRUE(ben);
  EXPECT_EQ((*ben)["eposta_ok"], true);

  // Reset by code: every old session ends, the reset device gets a fresh token.
  auto dev = open(token32());
  send(dev, {{"t", "sifre_unuttum"}, {"kim", "kedi_34"}, {"cihaz", "Telefon · Android"}});
  auto sent = dev->expect("sifirla_gitti");
  ASSERT_TRUE(sent);
  // The sentence says a code was sent if there is an account, so it does not tell the asker
  // whether kedi_34 exists.
  EXPECT_EQ((*sent)["m_k"][0], "Hesabın varsa e-postana 6 haneli bir kod gönderdik.");
  std::string reset = code_for("kedi@ornek.test");
  ASSERT_EQ(reset.size(), 6u);
  // Both codes go to the same address. The inequality shows that the reset mail was read and not
  // the verification mail from before.
  ASSERT_NE(reset, code);
  send(dev, {{"t", "sifre_sifirla"}, {"kim", "kedi_34"}, {"kod", reset}, {"sifre", "yeni-sifre-22"}, {"cihaz", "x"}});
  ASSERT_TRUE(dev->expect("sifre_yenilendi", 10.0));
  auto ok3 = dev->expect("giris_ok", 10.0);
  ASSERT_TRUE(ok3);
  // Two things are checked for the old sessions: the connections that are still open are told that
  // they ended, and below, new connections with tokens a and b are turned away as well.
  EXPECT_TRUE(acc->expect("oturum_kapandi", 5.0));
  EXPECT_TRUE(acc_b->expect("oturum_kapandi", 5.0));
  for (const std::string& t : {a, b}) {
    RoomClient old;
    ASSERT_TRUE(old.connect_target(port(), "/hesap?token=" + t));
    EXPECT_TRUE(old.expect("oturum_kapandi"));
  }
  auto fresh = open((*ok3)["token"]);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh.ben["handle"], "kedi_34");

  // The spent code does not work twice, and the old password is gone.
  send(dev, {{"t", "sifre_sifirla"}, {"kim", "kedi_34"}, {"kod", reset}, {"sifre", "baska-sifre-3"}, {"cihaz", "x"}});
  EXPECT_EQ((*dev->expect("hata"))["m"], "Kod yanlış ya da süresi dolmuş.");
  // The old password is tried before the new one on the same connection. The 10-second waits allow
  // for the hash being computed for each attempt.
  send(dev, {{"t", "giris"}, {"handle", "kedi_34"}, {"sifre", "uzun-sifre-1"}});
  EXPECT_TRUE(dev->expect("hata", 10.0));
  send(dev, {{"t", "giris"}, {"handle", "kedi_34"}, {"sifre", "yeni-sifre-22"}});
  EXPECT_TRUE(dev->expect("giris_ok", 10.0));
}

// Three sign-ins fail for different reasons: a wrong password, an unknown handle and an unknown
// address. If the answers differed, a caller could find out which names are registered.
TEST_F(AccountTest, WrongPasswordAndUnknownUserGetTheSameAnswer) {
  ASSERT_TRUE(sign_up("ayse", "dogru-sifre"));
  auto g = open(token32());
  send(g, {{"t", "giris"}, {"handle", "ayse"}, {"sifre", "yanlis-sifre"}});
  auto wrong = g->expect("hata", 10.0);
  send(g, {{"t", "giris"}, {"handle", "kimseyok"}, {"sifre", "yanlis-sifre"}});
  auto unknown = g->expect("hata", 10.0);
  send(g, {{"t", "giris"}, {"handle", "kimse@yok.test"}, {"sifre", "yanlis-sifre"}});
  auto unknown_mail = g->expect("hata", 10.0);
  ASSERT_TRUE(wrong && unknown && unknown_mail);
  EXPECT_EQ((*wrong)["m"], "Kullanıcı adı, e-posta ya da şifre yanlış.");
  // The whole messages are compared, not just their text, so an extra field or a different code in
  // one of them would also fail the test.
  EXPECT_EQ(*wrong, *unknown);
  EXPECT_EQ(*wrong, *unknown_mail);

  // Repeated failures lock the name for a while, with its own text; the right password waits too.
  for (int i = 0; i < 4; ++i) {
    // Together with the wrong password at the top of the test these four make five failures for
    // ayse; the attempts on the unknown names were made under other names. The sixth attempt for
    // ayse, with the right password, must then be refused.
    send(g, {{"t", "giris"}, {"handle", "ayse"}, {"sifre", "yanlis-sifre"}});
    ASSERT_TRUE(g->expect("hata", 10.0));
  }
  send(g, {{"t", "giris"}, {"handle", "ayse"}, {"sifre", "dogru-sifre"}});
  auto locked = g->expect("hata", 10.0);
  ASSERT_TRUE(locked);
  // Only the fixed sentence is searched for, so the rest of the text may vary.
  EXPECT_NE((*locked)["m"].get<std::string>().find("Çok fazla deneme yaptın."), std::string::npos);
  EXPECT_FALSE(g->take("giris_ok"));
}

TEST_F(AccountTest, SecretsAreNotStoredInTheClear) {
  const std::string password = "cok-gizli-parola-77";
  auto acc = sign_up("gizlici", password);
  ASSERT_TRUE(acc);
  // The server is stopped first, so the files are read when nothing writes to them any more. The
  // later checks use only the data folder and the captured log, not a connection.
  server_->stop();
  std::string everything;
  // The test on the name is a prefix test: rfind with start position 0 can match only at the
  // beginning. It takes in hesaplar.db and also the companion files SQLite keeps beside it under
  // longer names, where recent rows may still sit.
  for (auto& f : std::filesystem::directory_iterator(server_->data_dir()))
    if (f.is_regular_file() && f.path().filename().string().rfind("hesaplar.db", 0) == 0)
      everything += read_all(f.path().string());
  ASSERT_FALSE(everything.empty());
  EXPECT_EQ(everything.find(password), std::string::npos);
  EXPECT_EQ(everything.find(acc.token), std::string::npos);
  // This is the positive half of the check. The Argon2id string of the password must be there,
  // which shows that the right files were searched and that a hash was stored.
  EXPECT_NE(everything.find("$argon2id$"), std::string::npos);
  // Nothing secret in the log either, and the database and spool are the owner's alone.
  std::string log = read_all(server_->data_dir() + "/server.log") + server_->log();
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(acc.token), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((server_->data_dir() + "/hesaplar.db").c_str(), &st), 0);
  // The mask 077 covers all rights of group and others. Mode 0600 gives 0 and passes; mode 0640
  // leaves 040 and fails.
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(stat((server_->data_dir() + "/posta").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(AccountTest, PurchasesTrustOnlyTheServersPricesAndGems) {
  auto acc = sign_up("alici");
  ASSERT_TRUE(acc);
  json eco = economy(acc);
  const std::string kat = "sapka", id = "tac";
  // The price is worked out from the economy record the server just sent, so the test holds on
  // days when the item is on deal and on days when it is not.
  int price = shop_price(eco, kat, id);
  ASSERT_GT(price, 0);

  // Too few gems: refused, nothing changes.
  give_gems("alici", price - 1);
  // The balance is one gem short of the price, the closest case that must still be refused. The
  // record from before is kept so that both the gems and the owned items can be compared
  // afterwards.
  json before = economy(acc);
  send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", price}});
  auto h = acc->expect("hata");
  ASSERT_TRUE(h);
  EXPECT_EQ((*h)["m"], "Elmas yetmiyor.");
  json after = economy(acc);
  EXPECT_EQ(after["elmas"], before["elmas"]);
  EXPECT_EQ(after["sahip"], before["sahip"]);

  // A price that is not the server's is refused even when the gems would cover it.
  give_gems("alici", price * 3);
  // The balance is now three times the price, so none of these refusals can come from a lack of
  // gems. The list has prices below and above the real one; a price that is too high is refused
  // too, not charged.
  for (int shown : {price - 5, 1, 0, price + 5}) {
    send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", shown}});
    auto r = acc->expect("hata");
    ASSERT_TRUE(r) << shown;
    EXPECT_EQ((*r)["m"], "Fiyat değişti, mağazayı yenile.") << shown;
  }
  // Here the price has the wrong JSON type. Only the fact of a refusal is checked, not its
  // wording.
  send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", "bedava"}});
  EXPECT_TRUE(acc->expect("hata"));
  // The balance is exactly price * 3, not price * 4 - 1: give_gems sets the balance and does not
  // add to the earlier price - 1. It also shows that none of the refused purchases took a gem.
  EXPECT_EQ(economy(acc)["elmas"], price * 3);

  // Unknown and free items are not for sale.
  for (auto [k, i] : {std::pair{"sapka", "yok_boyle"}, std::pair{"bilinmez", "tac"}, std::pair{"sapka", "yok"}}) {
    // The three pairs are an unknown id in a real category, a real id in an unknown category, and
    // the free default hat.
    send(acc, {{"t", "satin_al"}, {"kat", k}, {"id", i}, {"firsat", true}});
    ASSERT_TRUE(acc->expect("hata")) << k << ":" << i;
  }

  // The right price buys once; a second time it is already owned.
  send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", price}});
  ASSERT_TRUE(acc->expect("satin_alindi"));
  json bought = economy(acc);
  // One purchase takes price * 3 down to price * 2, and the repeat below must leave it there.
  EXPECT_EQ(bought["elmas"], price * 2);
  EXPECT_TRUE(owns(bought, "sapka:tac"));
  send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", price}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Bu eşya zaten sende.");
  EXPECT_EQ(economy(acc)["elmas"], price * 2);
  // The ledger is counted as well as the balance: of all the attempts in this test only the
  // successful one may have written a satin_al row.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ledger WHERE reason='satin_al' AND identity_id=(SELECT id FROM identity "
                      "WHERE handle=?1)",
                      "alici"),
            1);

  // Uploaded gems and items are never believed.
  send(acc, {{"t", "profil_kaydet"},
             {"p", {{"ad", "alici"}, {"elmas", 99999}, {"sahip", {"sapka:hale"}},
                    {"gorunum", {{"sapka", "hale"}, {"kiyafet", "gri"}}}, {"gunluk", "2099-01-01"}}}});
  json later = economy(acc);
  EXPECT_EQ(later["elmas"], price * 2);
  EXPECT_FALSE(owns(later, "sapka:hale"));
  // A new connection shows what the server kept, not what the client sent. The hat that is not
  // owned is replaced, the allowed clothing stays, and the gem count in the profile is the
  // server's own and not the uploaded 99999.
  auto again = open(acc.token);
  ASSERT_TRUE(again.ben["profil"].is_object());
  EXPECT_EQ(again.ben["profil"]["gorunum"]["sapka"], "yok");  // not owned: back to the default
  EXPECT_EQ(again.ben["profil"]["gorunum"]["kiyafet"], "gri");
  EXPECT_EQ(again.ben["profil"]["elmas"], price * 2);
}

TEST_F(AccountTest, ChestSentTwiceQuicklyDebitsOnceAndGrantsOnePrize) {
  auto acc = sign_up("kasaci");
  ASSERT_TRUE(acc);
  give_gems("kasaci", 150);
  json before = economy(acc);
  // Both requests go out before either answer is awaited. A chest costs 100, so 150 gems pay for
  // one and leave 50; if the two were checked against the same starting balance, both would be
  // granted.
  send(acc, {{"t", "kasa_ac"}, {"kasa", "tahta"}, {"hak", false}});
  send(acc, {{"t", "kasa_ac"}, {"kasa", "tahta"}, {"hak", false}});
  auto first = acc->expect("kasa_sonuc", 5.0);
  auto refused = acc->expect("hata", 5.0);
  ASSERT_TRUE(first && refused);
  EXPECT_EQ((*refused)["m"], "Elmas yetmiyor.");
  // The refusal has already arrived at this point, so a second prize sent before it would be
  // waiting in the inbox.
  EXPECT_FALSE(acc->take("kasa_sonuc"));
  json after = economy(acc);
  EXPECT_EQ(after["elmas"], 50);
  EXPECT_EQ(after["sahip"].size(), before["sahip"].size() + 1);
  EXPECT_EQ(after["istatistik"]["kasa"], 1);
  // The prize is drawn at random, so two values pass: 9, which is one opening counted off ten, and
  // 10, the full count.
  EXPECT_EQ(after["pity"]["tahta"]["kalan"].get<int>() + 1 == 10 || after["pity"]["tahta"]["kalan"] == 10, true);
  EXPECT_FALSE((*first)["kopya"].get<bool>());
  EXPECT_TRUE(owns(after, (*first)["kat"].get<std::string>() + ":" + (*first)["id"].get<std::string>()));

  // Free openings and gift chests are spent only when there are any.
  send(acc, {{"t", "kasa_ac"}, {"kasa", "tahta"}, {"hak", true}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Ücretsiz kasa hakkın yok.");
  // The account holds 50 gems here, and neither of these two refusals may use them as a substitute
  // for the missing opening or gift chest; the balance check that follows shows this.
  send(acc, {{"t", "kasa_ac"}, {"kasa", "nadir"}, {"hak", false}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Hediye kasan yok.");
  EXPECT_EQ(economy(acc)["elmas"], 50);
  // The published odds are the ones in use.
  EXPECT_EQ(after["olasilik"]["tahta"]["yuzde"], json({55, 35, 9, 1}));
  EXPECT_EQ(after["olasilik"]["altin"]["yuzde"], json({0, 35, 45, 20}));
}

TEST_F(AccountTest, DailyGiftRoadAndQuestsPayOnce) {
  auto acc = sign_up("odulcu");
  ASSERT_TRUE(acc);
  send(acc, {{"t", "gunluk_al"}});
  auto gift = acc->expect("odul");
  ASSERT_TRUE(gift);
  EXPECT_EQ((*gift)["elmas"], 3);
  send(acc, {{"t", "gunluk_al"}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Günlük ödülü bugün aldın.");
  // The record is taken after the refused second claim, so a streak of 1 also shows that the
  // refusal did not count as another day.
  json eco = economy(acc);
  EXPECT_EQ(eco["gunluk_hazir"], false);
  EXPECT_EQ(eco["seri"], 1);
  EXPECT_EQ(eco["yol_hazir"], 1);

  send(acc, {{"t", "yol_al"}, {"s", 1}});
  auto road = acc->expect("yol_alindi");
  ASSERT_TRUE(road);
  EXPECT_EQ((*road)["odul"]["tur"], "elmas");
  EXPECT_EQ((*road)["odul"]["n"], 15);
  send(acc, {{"t", "yol_al"}, {"s", 1}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Bu ödülü zaten aldın.");
  send(acc, {{"t", "yol_al"}, {"s", 2}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Bu seviyeye henüz ulaşmadın.");
  // A new account has three quests, so valid places are 0 to 2. The values -1 and 3 lie just
  // outside that range, and the string and the null have the wrong type.
  for (json bad : {json(-1), json(3), json("0"), json(nullptr)}) {
    send(acc, {{"t", "gorev_al"}, {"i", bad}});
    EXPECT_TRUE(acc->expect("hata")) << bad;
  }
  send(acc, {{"t", "basarim_al"}, {"k", "mac1"}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Bu görev henüz bitmedi.");
  // The sum is 3 from the daily gift and 15 from the first step of the road. Every refused claim
  // in between added nothing.
  EXPECT_EQ(economy(acc)["elmas"], 18);
  EXPECT_EQ(eco["gorevler"].size(), 3u);
}

// A quest is claimed by its place in today's list and, when the client names it, by its key: a
// list renewed at midnight or ordered otherwise never pays another quest than the one tapped.
TEST_F(AccountTest, QuestClaimWithItsKeyPaysOnlyThatQuest) {
  auto acc = sign_up("gorevci");
  ASSERT_TRUE(acc);
  json quests = economy(acc)["gorevler"];
  ASSERT_EQ(quests.size(), 3u);
  // Each quest is brought to its target before the claims start. A refusal in the table can then
  // only come from the key or from an earlier claim, not from an unfinished quest.
  for (auto& q : quests)
    ASSERT_TRUE(volkaro::test::set_quest_progress(*server_, "gorevci", q["k"].get<std::string>(),
                                                  q["hedef"].get<int>()));
  struct Case {
    int i;
    json k;  // null: the message has no key
    const char* paid_or_error;  // "" when it pays the quest at i
  };
  // The rows run in order against one account and depend on each other: a row that expects the
  // already-claimed text works only because an earlier row was paid. The row with the empty key
  // relies on this too, because a key taken as wrong would be answered with the renewed-list text
  // instead.
  const Case cases[] = {
      {0, quests[1]["k"], "Görev listesi yenilendi."},  // another quest's key
      {0, "yok_boyle", "Görev listesi yenilendi."},
      {0, quests[0]["k"], ""},
      {0, quests[0]["k"], "Bu ödülü zaten aldın."},
      {1, nullptr, ""},  // without a key, as older clients send it
      {1, "", "Bu ödülü zaten aldın."},  // an empty key is no key
      {2, quests[1]["k"], "Görev listesi yenilendi."},
  };
  int gems = economy(acc)["elmas"].get<int>();
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.i) + " " + c.k.dump();
    json m = {{"t", "gorev_al"}, {"i", c.i}};
    // A null key is left out of the message altogether; it is not sent as a JSON null.
    if (!c.k.is_null()) m["k"] = c.k;
    // Records that are still queued are thrown away first. Otherwise the wait for ekonomi further
    // down could be satisfied by one from before this claim, with an old balance.
    acc->take("ekonomi");
    while (acc->take("ekonomi")) {
    }
    send(acc, m);
    if (std::string(c.paid_or_error).empty()) {
      auto paid = acc->expect("odul");
      ASSERT_TRUE(paid) << what;
      EXPECT_EQ((*paid)["elmas"], quests[c.i]["odul"]) << what;
      gems += quests[c.i]["odul"].get<int>();
    } else {
      auto err = acc->expect("hata");
      ASSERT_TRUE(err) << what;
      EXPECT_EQ((*err)["m"], c.paid_or_error) << what;
    }
    // A payment and a renewed list are followed by the record as it now stands.
    if (std::string(c.paid_or_error) == "Bu ödülü zaten aldın.") continue;
    auto eco = acc->expect("ekonomi");
    ASSERT_TRUE(eco) << what;
    // The variable gems grows only when a claim is paid, so after a renewed-list refusal this
    // checks that the balance has not moved.
    EXPECT_EQ((*eco)["elmas"], gems) << what;
  }
  json after = economy(acc)["gorevler"];
  EXPECT_EQ(after[0]["alindi"], true);
  EXPECT_EQ(after[1]["alindi"], true);
  // The third quest is finished but unpaid: its only claim carried the key of the second quest.
  EXPECT_EQ(after[2]["alindi"], false);
}

TEST_F(AccountTest, AnswersKeepTheOrderOfRequests) {
  auto acc = sign_up("sirali");
  ASSERT_TRUE(acc);
  // The order is judged over everything that arrives from here on, so messages left from signing
  // up must go first.
  acc->clear();
  // A sign-in waits on the slow hash; the requests behind it must not overtake its answer.
  send(acc, {{"t", "giris"}, {"handle", "sirali"}, {"sifre", "yanlis-yanlis"}});
  send(acc, {{"t", "liste"}});
  send(acc, {{"t", "engeller"}});
  std::vector<std::string> order;
  // expect() would hide a wrong order, because it picks a message by type and ignores what came
  // before it. This collects the type of each JSON message in order of arrival, empties the inbox
  // every time so that nothing is counted twice, and stops at three.
  acc->run_until([&] {
    for (auto& f : acc->inbox()) {
      auto j = json::parse(f.data, nullptr, false);
      if (j.is_object()) order.push_back(j.value("t", ""));
    }
    acc->inbox().clear();
    return order.size() >= 3;
  }, 10.0);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "hata");
  EXPECT_EQ(order[1], "liste");
  EXPECT_EQ(order[2], "engeller");
}

TEST_F(AccountTest, FriendRequestsReachTheOtherConnectionAndBlocksSilenceInvitations) {
  auto a = sign_up("ali");
  auto b = sign_up("berk");
  auto c = sign_up("can");
  ASSERT_TRUE(a && b && c);
  // The request is addressed to @Berk and must reach berk, so the leading @ and the capital letter
  // do not matter.
  send(a, {{"t", "istek"}, {"handle", "@Berk"}});
  EXPECT_TRUE(a->expect("bilgi"));
  auto came = b->expect("istek_geldi");
  ASSERT_TRUE(came);
  EXPECT_EQ((*came)["handle"], "ali");
  send(b, {{"t", "kabul"}, {"handle", "ali"}});
  // Lists can arrive more than once, so the test waits for one that already has a friend in it and
  // does not take the first.
  auto lb = expect_where(b, "liste", [](const json& l) { return !l["friends"].empty(); });
  ASSERT_TRUE(lb);
  ASSERT_EQ((*lb)["friends"].size(), 1u);
  EXPECT_EQ((*lb)["friends"][0]["handle"], "ali");
  EXPECT_EQ((*lb)["friends"][0]["online"], true);
  send(a, {{"t", "istek"}, {"handle", "can"}});
  EXPECT_TRUE(a->expect("bilgi"));
  ASSERT_TRUE(c->expect("istek_geldi"));
  send(c, {{"t", "kabul"}, {"handle", "ali"}});
  ASSERT_TRUE(c->expect("liste"));

  // Nobody can accept a request that was never made, or act for someone else.
  send(b, {{"t", "kabul"}, {"handle", "can"}});
  EXPECT_EQ((*b->expect("hata"))["m"], "Bekleyen bir istek yok.");

  // Ali sits in a room: the invitation reaches a friend, but not one who blocked him.
  std::string code = fresh_code();
  RoomClient room;
  // The room is joined with the token of ali's account. That ties the seat to the account whose
  // other connection sends the invitations.
  ASSERT_TRUE(room.connect(port(), code, "ad=ali&kur=1&davet=0&sv=5&hesap=" + a.token + "&dil=tr"));
  ASSERT_TRUE(room.expect("hosgeldin"));
  send(a, {{"t", "durum"}, {"oda", code}, {"oyun", false}});
  auto lc = c->expect("liste");
  ASSERT_TRUE(lc);
  send(b, {{"t", "engelle"}, {"handle", "ali"}});
  auto blocks = b->expect("engeller");
  ASSERT_TRUE(blocks);
  EXPECT_EQ((*blocks)["liste"], json({"ali"}));
  // All three inboxes are emptied, so the answers below belong to the invitations. For berk it
  // also means that anything found at the end arrived after he blocked ali.
  b->clear();
  a->clear();
  c->clear();
  send(a, {{"t", "davet"}, {"handle", "can"}, {"oda", code}});
  EXPECT_EQ((*a->expect("bilgi"))["m"], "Davet gönderildi.");
  auto inv = c->expect("davet_geldi");
  ASSERT_TRUE(inv);
  EXPECT_EQ((*inv)["oda"], code);
  EXPECT_EQ((*inv)["handle"], "ali");
  send(a, {{"t", "davet"}, {"handle", "berk"}, {"oda", code}});
  EXPECT_EQ((*a->expect("hata"))["m"], "Davet gönderilemedi.");
  // A room he does not sit in cannot be offered either.
  send(a, {{"t", "davet"}, {"handle", "can"}, {"oda", code == "ABCD" ? "ABCE" : "ABCD"}});
  // A blocked invitation and one for a room the sender does not sit in get the same text, so ali
  // cannot tell from it that berk blocked him.
  EXPECT_EQ((*a->expect("hata"))["m"], "Davet gönderilemedi.");
  // The blocked player's new request looks sent but never arrives.
  send(a, {{"t", "istek"}, {"handle", "berk"}});
  EXPECT_EQ((*a->expect("bilgi"))["m"], "İstek gönderildi.");
  // take() looks only at what has already been received. Half a second of reading gives an
  // invitation or a request that slipped through time to show up.
  b->pump(0.5);
  EXPECT_FALSE(b->take("davet_geldi"));
  EXPECT_FALSE(b->take("istek_geldi"));
}

TEST_F(AccountTest, FriendsOnlyRoomsAreListedOnlyToFriendsOfAPlayerInThem) {
  auto a = sign_up("deniz");
  auto b = sign_up("ece");
  auto c = sign_up("fatih");
  ASSERT_TRUE(a && b && c);
  send(a, {{"t", "istek"}, {"handle", "ece"}});
  ASSERT_TRUE(b->expect("istek_geldi"));
  send(b, {{"t", "kabul"}, {"handle", "deniz"}});
  // The friendship has to be in place before the room list is asked for, so the test waits until
  // deniz's own list shows a friend.
  ASSERT_TRUE(expect_where(a, "liste", [](const json& l) { return !l["friends"].empty(); }));

  std::string code = fresh_code();
  RoomClient room;
  ASSERT_TRUE(room.connect(port(), code, "ad=ece&kur=1&davet=0&sv=5&gor=arkadas&max=6&oda_ad=Ece&hesap=" + b.token +
                                             "&dil=tr"));
  ASSERT_TRUE(room.expect("hosgeldin"));
  std::string ark = R"({"ark":[")" + code + R"("]})";
  // Every caller sends the same body, which names the room's code, and only the token differs. The
  // result is empty when the room is not listed or the reply is malformed. The status uses EXPECT
  // because the ASSERT macros cannot be used in a function that returns a value.
  auto listed = [&](const std::string& token) -> std::optional<json> {
    auto r = http_request(port(), "POST", "/odalar", ark, token);
    EXPECT_EQ(r.status, 200);
    auto body = json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body["o"].is_array()) return std::nullopt;
    for (auto& row : body["o"])
      if (row["k"] == code) return row;
    return std::nullopt;
  };
  // A friend sees the room as a friend's room; nobody else finds it by naming its code.
  auto row = listed(a.token);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["f"], 1);
  EXPECT_EQ((*row)["a"], "Ece");
  EXPECT_EQ((*row)["h"], "ece");
  EXPECT_EQ((*row)["n"], 1);
  EXPECT_EQ((*row)["x"], 6);
  // Three kinds of stranger ask: an account that is no friend, a request without the X-Hesap
  // header, which http_request leaves out for an empty token, and a guest token nobody has used.
  EXPECT_FALSE(listed(c.token));
  EXPECT_FALSE(listed(""));
  EXPECT_FALSE(listed(token32()));
}

TEST_F(AccountTest, TheWeeksTopPlayersGetAGiftChestOnceTheWeekIsOver) {
  auto top = sign_up("birinci");
  auto none = sign_up("puansiz");
  ASSERT_TRUE(top && none);
  EXPECT_EQ(economy(top)["hediye_kasa"], 0);
  // The server settled the week before it started; give that week a score as if it was played.
  std::string dir = server_->data_dir();
  ASSERT_EQ(server_->stop(), 0);
  // The score must be inserted before the reward row is deleted below, because the number of the
  // week is read from that very row.
  sql("INSERT INTO weekly_score(week, identity_id, points, reached_at) SELECT (SELECT week FROM weekly_reward), id, "
      "70, 1 FROM identity WHERE handle=?1",
      "birinci");
  // Without its reward row the week counts as not yet settled, and the next start has to settle
  // it. The condition ?1=?1 is true for the bound text; it only gives the helper's parameter a
  // place.
  sql("DELETE FROM weekly_reward WHERE ?1=?1", "");
  for (int restart = 0; restart < 2; ++restart) {
    // A new server process takes over the same data folder, so its state comes from the database
    // alone. The first round must grant the chest, and the second must find the week already
    // settled.
    server_ = std::make_unique<ServerProcess>();
    ASSERT_TRUE(server_->start({}, 10.0, dir)) << server_->error();
    auto a = open(top.token);
    auto b = open(none.token);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.eco["hediye_kasa"], 1) << restart;  // granted once, not again on the next start
    EXPECT_EQ(b.eco["hediye_kasa"], 0) << restart;
    EXPECT_EQ(server_->stop(), 0);
  }
}

TEST_F(AccountTest, AWeakerPasswordHashIsRenewedAtTheNextSignIn) {
  ASSERT_TRUE(sign_up("eskihash", "eski-parola-7"));
  // libsodium has to be initialised in the test program before it can hash. The call returns 1
  // when that was done before, so only a negative result is a failure.
  ASSERT_GE(sodium_init(), 0);
  char weak[crypto_pwhash_STRBYTES];
  const std::string pw = "eski-parola-7";
  // The hash is for the same password but uses the lowest cost limits of the library, so the
  // sign-in still succeeds while the stored hash is weaker than a normal one.
  ASSERT_EQ(crypto_pwhash_str(weak, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
  sql("UPDATE identity SET pass_hash=?1 WHERE handle='eskihash'", weak);
  for (int round = 0; round < 2; ++round) {
    auto g = open(token32());
    ASSERT_TRUE(g);
    send(g, {{"t", "giris"}, {"handle", "eskihash"}, {"sifre", pw}});
    ASSERT_TRUE(g->expect("giris_ok", 8.0)) << round;
    // The stored hash must differ from the weak one after both rounds. The second sign-in is
    // checked against the renewed hash, which shows that it still fits the same password.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM identity WHERE handle='eskihash' AND pass_hash<>?1", weak), 1);
  }
}

TEST_F(AccountTest, HandlesWithSqlOrControlCharactersAreRefused) {
  struct Case {
    std::string handle, text;
  };
  // The expected texts also fix which rule answers first: the first handle breaks several rules,
  // but the space is reported. The lengths sit just outside the limits, with 2 and 17 characters
  // for a range of 3 to 16. The literal with \x01 is in two pieces because c and d are hex digits
  // and would otherwise become part of the escape.
  const std::vector<Case> cases = {
      {"x'); DROP TABLE identity;--", "Kullanıcı adında boşluk olamaz."},
      {"robert'--", "Kullanıcı adında sadece harf, rakam, _ ve . olabilir."},
      {"ab\x01" "cd", "Kullanıcı adında sadece harf, rakam, _ ve . olabilir."},
      {"a\u202ebc", "Kullanıcı adında sadece harf, rakam, _ ve . olabilir."},
      {"çağrı", "Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü)."},
      {"ab", "Kullanıcı adı en az 3 karakter olmalı."},
      {"abcdefghijklmnopq", "Kullanıcı adı en fazla 16 karakter olabilir."},
      {"___", "Kullanıcı adında en az bir harf ya da rakam olmalı."},
      {"", "Kullanıcı adını yaz."},
      {"admin", "Bu kullanıcı adı kullanılamaz."},
  };
  auto g = open(token32());
  for (auto& c : cases) {
    // The address and the password are acceptable in every case, so only the handle can be the
    // reason for the refusal.
    send(g, {{"t", "uye_ol"}, {"handle", c.handle}, {"eposta", "x@ornek.test"}, {"sifre", "uzun-sifre-1"}, {"dil", "tr"}});
    auto h = g->expect("hata", 5.0);
    ASSERT_TRUE(h) << c.handle;
    EXPECT_EQ((*h)["m"], c.text) << c.handle;
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM identity WHERE registered=1 AND ?1=?1", ""), 0);
  // The table is intact and a proper name still signs up.
  EXPECT_TRUE(sign_up("duzgun.ad_1"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM identity WHERE handle=?1", "duzgun.ad_1"), 1);
}

TEST_F(AccountTest, BalancesSurviveACrashInTheMiddleOfPurchases) {
  auto acc = sign_up("dayanikli");
  ASSERT_TRUE(acc);
  give_gems("dayanikli", 100000);
  // This one record supplies the prices for the whole test, both for the purchases and for the
  // sums after the restart.
  json eco = economy(acc);
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& it : Catalog::shop_items()) items.emplace_back(std::string(it.kat), std::string(it.id));
  int spent = 0;
  std::vector<std::string> acknowledged;
  // Purchases go out one after another, the server is killed right behind the last one.
  for (size_t i = 0; i < 16; ++i) {
    auto& [kat, id] = items[i];
    send(acc, {{"t", "satin_al"}, {"kat", kat}, {"id", id}, {"firsat", true}, {"fiyat", shop_price(eco, kat, id)}});
  }
  // The answers have not been read yet, so the kill can fall between a stored purchase and its
  // confirmation. The short pump afterwards takes in the confirmations that were already on their
  // way.
  server_->kill_hard();
  acc->pump(0.2);
  while (acc->take("satin_alindi")) {
    // Confirmations are matched to items by their position: the third satin_alindi belongs to
    // items[2]. This holds only because requests on one connection are answered in order.
    auto& [kat, id] = items[acknowledged.size()];
    acknowledged.push_back(kat + ":" + id);
    spent += shop_price(eco, kat, id);
  }
  // At least half of the 16 purchases must have been confirmed, otherwise the checks after the
  // restart would prove little.
  ASSERT_GE(acknowledged.size(), 8u);

  std::string dir = server_->data_dir();
  server_ = std::make_unique<ServerProcess>();
  ASSERT_TRUE(server_->start({}, 10.0, dir)) << server_->error();
  auto back = open(acc.token);
  ASSERT_TRUE(back);
  for (auto& k : acknowledged) EXPECT_TRUE(owns(back.eco, k)) << k;
  // Whatever went through is charged exactly once: the balance and the ledger agree.
  int owned_cost = 0;
  // The cost is summed over everything the account owns, which works because a new account owns
  // nothing that has a price. A key such as sapka:tac is split at the colon into category and id.
  for (auto& s : back.eco["sahip"]) {
    std::string key = s;
    auto colon = key.find(':');
    owned_cost += shop_price(eco, key.substr(0, colon), key.substr(colon + 1));
  }
  // More may be owned than was confirmed, since a purchase can be stored and its answer lost in
  // the crash. Less would mean that a confirmed purchase was lost.
  EXPECT_GE(owned_cost, spent);
  EXPECT_EQ(back.eco["elmas"].get<int>(), 100000 - owned_cost);
  // The newest ledger row records the balance after the last purchase, so it must give the same
  // number as the account's own balance.
  EXPECT_EQ(query_int("SELECT balance_after FROM ledger WHERE identity_id=(SELECT id FROM identity WHERE "
                      "handle=?1) ORDER BY id DESC LIMIT 1",
                      "dayanikli"),
            100000 - owned_cost);
}

TEST_F(AccountTest, BannedAccountsAreToldAndKeptOutOfRooms) {
  auto acc = sign_up("yasakli");
  ASSERT_TRUE(acc);
  // The ban is written to the database while the server runs, and the new connections below must
  // already meet it.
  sql("UPDATE identity SET banned_until=9999999999, ban_text='Kurallara uymadığın için hesabın 3 gün askıda.' "
      "WHERE handle=?1",
      "yasakli");
  RoomClient again;
  ASSERT_TRUE(again.connect_target(port(), "/hesap?token=" + acc.token));
  auto y = again.expect("yasak");
  ASSERT_TRUE(y);
  EXPECT_EQ((*y)["m"], "Kurallara uymadığın için hesabın 3 gün askıda.");
  EXPECT_FALSE(again.take("ben"));
  EXPECT_NE(again.wait_closed(), 0);

  RoomClient room;
  // The room upgrade succeeds for a banned account too; the refusal follows as a message and close
  // code 4000. The HTTP request below has no such channel and answers with status 403.
  ASSERT_TRUE(room.connect(port(), fresh_code(), "ad=x&kur=1&davet=0&sv=5&hesap=" + acc.token + "&dil=tr"));
  auto h = room.expect("hata");
  ASSERT_TRUE(h);
  EXPECT_EQ((*h)["m"], "Kurallara uymadığın için hesabın 3 gün askıda.");
  EXPECT_EQ(room.wait_closed(), 4000);
  EXPECT_EQ(http_request(port(), "GET", "/hizli", "", acc.token).status, 403);
}

TEST_F(AccountTest, DeletionRemovesTheAccountAndEndsItsSessions) {
  auto a = sign_up("silinen");
  auto b = sign_up("kalan");
  ASSERT_TRUE(a && b);
  send(a, {{"t", "istek"}, {"handle", "kalan"}});
  ASSERT_TRUE(b->expect("istek_geldi"));
  send(b, {{"t", "kabul"}, {"handle", "silinen"}});
  ASSERT_TRUE(expect_where(b, "liste", [](const json& l) { return !l["friends"].empty(); }));
  // A second connection of the same account is opened to show that deleting from one device also
  // ends the session on the others.
  auto second = open(a.token);
  ASSERT_TRUE(second);
  // Lists from before the friendship have no friends in them and would satisfy the wait below at
  // once. Clearing them makes sure that the empty list found is the one sent because of the
  // deletion.
  b->clear();
  send(a, {{"t", "hesap_sil"}});
  EXPECT_TRUE(a->expect("hesap_silindi"));
  EXPECT_TRUE(second->expect("oturum_kapandi"));
  auto lb = expect_where(b, "liste", [](const json& l) { return l["friends"].empty(); });
  ASSERT_TRUE(lb);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM identity WHERE handle=?1", "silinen"), 0);
  RoomClient old;
  ASSERT_TRUE(old.connect_target(port(), "/hesap?token=" + a.token));
  EXPECT_TRUE(old.expect("oturum_kapandi"));
}

TEST_F(AccountTest, HandleChangeOncePerWeekAndGuestsMayNotUseAccountRequests) {
  auto acc = sign_up("eskiad");
  ASSERT_TRUE(acc);
  send(acc, {{"t", "ad_degistir"}, {"handle", "yeniad"}});
  auto ben = acc->expect("ben");
  ASSERT_TRUE(ben);
  EXPECT_EQ((*ben)["handle"], "yeniad");
  send(acc, {{"t", "ad_degistir"}, {"handle", "dahayeni"}});
  EXPECT_EQ((*acc->expect("hata"))["m"], "Kullanıcı adını 7 günde bir değiştirebilirsin.");
  // The old handle stays reserved for a while.
  auto g = open(token32());
  send(g, {{"t", "uye_ol"}, {"handle", "eskiad"}, {"eposta", "baska@ornek.test"}, {"sifre", "uzun-sifre-1"}, {"dil", "tr"}});
  EXPECT_EQ((*g->expect("hata"))["m"], "@eskiad alınmış, başka bir ad dene.");
  // The sign-up just before was refused, so g is still a guest. All three requests are
  // well-formed, and each must fail for the missing account alone.
  for (json m : {json{{"t", "istek"}, {"handle", "yeniad"}}, json{{"t", "ad_degistir"}, {"handle", "misafir1"}},
                 json{{"t", "hediye"}, {"handle", "yeniad"}, {"kat", "sapka"}, {"id", "tac"}, {"fiyat", 600}}}) {
    send(g, m);
    auto h = g->expect("hata");
    ASSERT_TRUE(h) << m;
    EXPECT_EQ((*h)["m"], "Bunun için önce hesap aç.");
  }
  // Quiet list requests get empty lists, not errors.
  g->clear();
  send(g, {{"t", "liste"}});
  auto l = g->expect("liste");
  ASSERT_TRUE(l);
  EXPECT_TRUE((*l)["friends"].empty());
  EXPECT_FALSE(g->take("hata"));
}

TEST_F(AccountTest, RoomNameCheckAnswersWithTheSameName) {
  auto g = open(token32());
  struct Case {
    std::string in, out;
    bool ok;
  };
  // An accepted name comes back with its outer spaces removed, and a refused one comes back
  // unchanged, so the client can tell which name an answer belongs to.
  for (auto& c : std::vector<Case>{{"  Koğuş 4 ", "Koğuş 4", true},
                                   {"www.site.com", "www.site.com", false},
                                   {"ad<script>", "ad<script>", false}}) {
    send(g, {{"t", "ad_kontrol"}, {"ad", c.in}});
    auto r = g->expect("ad_kontrol");
    ASSERT_TRUE(r) << c.in;
    EXPECT_EQ((*r)["ad"], c.out);
    EXPECT_EQ((*r)["ok"], c.ok) << c.in;
  }
}

}  // namespace volkaro::test

namespace volkaro::test {

TEST_F(AccountTest, FinishedMatchPaysEachAccountAndFillsTheLeaderboard) {
  auto a = sign_up("yazar");
  auto b = sign_up("bilen");
  ASSERT_TRUE(a && b);
  std::string code = fresh_code();
  RoomClient ra, rb;
  ASSERT_TRUE(ra.connect(port(), code, "ad=yazar&kur=1&davet=0&sv=5&hesap=" + a.token + "&dil=tr"));
  auto wa = ra.expect("hosgeldin");
  // The second player joins with kur=0, so the first one must have been welcomed to the new room
  // before this connection is made.
  ASSERT_TRUE(rb.connect(port(), code, "ad=bilen&kur=0&davet=1&sv=5&hesap=" + b.token + "&dil=tr"));
  auto wb = rb.expect("hosgeldin");
  ASSERT_TRUE(wa && wb);
  rb.send({{"t", "hazir"}, {"on", true}});
  // The ready message and the start message travel on different sockets, so nothing orders them.
  // The pause gives the server time to handle the first before the second is sent.
  ra.pump(0.2);
  ra.send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}});
  auto ga = ra.expect("gizli", 6.0);
  auto gb = rb.expect("gizli", 6.0);
  ASSERT_TRUE(ga && gb);
  // The server decides who writes. From here on the test speaks of writer and guesser, so it works
  // with either outcome.
  bool a_writes = (*ga)["yazan"].get<bool>();
  RoomClient& writer = a_writes ? ra : rb;
  RoomClient& guesser = a_writes ? rb : ra;
  // The decision is sent only once the writer's game has reached the phase anons. If that phase
  // never comes, this wait merely runs out, and the missing karar_alindi below fails the test.
  writer.run_until([&] {
    while (auto s = writer.take("oyun"))
      if ((*s)["phase"] == "anons") return true;
    return false;
  }, 5.0);
  writer.send({{"t", "karar"}, {"v", "Kilit"}});
  ASSERT_TRUE(writer.expect("karar_alindi"));
  guesser.run_until([&] {
    while (auto s = guesser.take("oyun"))
      if ((*s)["phase"] == "telefon") return true;
    return false;
  }, 6.0);
  guesser.send({{"t", "karar"}, {"v", "kilit"}});
  auto bitti = guesser.expect("bitti", 10.0);
  ASSERT_TRUE(bitti);
  // The writer is expected to win. The rewards are read from the account connections, not from the
  // room sockets, so each room client has to be paired with its own account: ra with a, rb with b.
  Hesap& win = a_writes ? a : b;
  Hesap& lose = a_writes ? b : a;
  auto mw = win->expect("mac_odul", 5.0);
  auto ml = lose->expect("mac_odul", 5.0);
  ASSERT_TRUE(mw && ml);
  EXPECT_EQ((*mw)["xp"], 60);
  EXPECT_EQ((*mw)["elmas"], 15);
  EXPECT_EQ((*ml)["xp"], 40);
  EXPECT_EQ((*ml)["elmas"], 5);
  json ew = economy(win);
  // Both accounts started without gems, so the whole balance equals the reward of this one match.
  EXPECT_EQ(ew["elmas"], 15);
  EXPECT_EQ(ew["xp_ic"], 60);
  EXPECT_EQ(ew["istatistik"]["mac"], 1);
  EXPECT_EQ(ew["istatistik"]["galibiyet"], 1);

  send(lose, {{"t", "liderlik"}});
  auto board = lose->expect("liderlik");
  ASSERT_TRUE(board);
  ASSERT_EQ((*board)["liste"].size(), 2u);
  EXPECT_EQ((*board)["liste"][0]["handle"], a_writes ? "yazar" : "bilen");
  EXPECT_GT((*board)["liste"][0]["puan"].get<int>(), (*board)["liste"][1]["puan"].get<int>());
  // The board was asked for by the loser, so the caller's own rank is 2 of 2.
  EXPECT_EQ((*board)["benim_sira"], 2);
  EXPECT_EQ((*board)["aktif_sayi"], 2);

  // The first-match achievement can now be claimed, once.
  send(win, {{"t", "basarim_al"}, {"k", "mac1"}});
  auto od = win->expect("odul");
  ASSERT_TRUE(od);
  EXPECT_EQ((*od)["elmas"], 50);
  send(win, {{"t", "basarim_al"}, {"k", "mac1"}});
  EXPECT_EQ((*win->expect("hata"))["m"], "Bu ödülü zaten aldın.");
}

TEST_F(AccountTest, GiftsGoOnlyToFriendsAndArriveOnTheirConnection) {
  auto a = sign_up("veren");
  auto b = sign_up("alan");
  auto c = sign_up("yabanci");
  ASSERT_TRUE(a && b && c);
  // Level and gems are set directly, which spares the test from earning them. The known 2000 is
  // the starting point for the balance checks below.
  sql("UPDATE economy SET level=5, gems=2000 WHERE identity_id=(SELECT id FROM identity WHERE handle=?1)", "veren");
  send(a, {{"t", "istek"}, {"handle", "alan"}});
  ASSERT_TRUE(b->expect("istek_geldi"));
  send(b, {{"t", "kabul"}, {"handle", "veren"}});
  ASSERT_TRUE(expect_where(a, "liste", [](const json& l) { return !l["friends"].empty(); }));
  json eco = economy(a);
  int price = shop_price(eco, "sapka", "kep");
  a->clear();
  // The price is correct here, so the missing friendship is the only reason to refuse. The next
  // message reverses this, with a friend and a price that is one too high.
  send(a, {{"t", "hediye"}, {"handle", "yabanci"}, {"kat", "sapka"}, {"id", "kep"}, {"fiyat", price}});
  EXPECT_EQ((*a->expect("hata"))["m"], "Sadece arkadaşlarına hediye gönderebilirsin.");
  send(a, {{"t", "hediye"}, {"handle", "alan"}, {"kat", "sapka"}, {"id", "kep"}, {"fiyat", price + 1}});
  EXPECT_EQ((*a->expect("hata"))["m"], "Fiyat değişti, mağazayı yenile.");
  send(a, {{"t", "hediye"}, {"handle", "alan"}, {"kat", "sapka"}, {"id", "kep"}, {"fiyat", price}});
  ASSERT_TRUE(a->expect("hediye_gitti"));
  auto got = b->expect("hediye_geldi");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["handle"], "veren");
  EXPECT_EQ((*got)["id"], "kep");
  EXPECT_TRUE(owns(economy(b), "sapka:kep"));
  json after = economy(a);
  EXPECT_EQ(after["elmas"], 2000 - price);
  // Two refusals and one delivered gift came before this, and only the delivered one may have used
  // up a gift.
  EXPECT_EQ(after["hediye"]["kalan"], 2);
  EXPECT_FALSE(owns(after, "sapka:kep"));
  send(a, {{"t", "hediye"}, {"handle", "alan"}, {"kat", "sapka"}, {"id", "kep"}, {"fiyat", price}});
  // The second copy is refused because the friend already owns the item, and the giver must not
  // pay for the attempt.
  EXPECT_EQ((*a->expect("hata"))["m"], "@alan bu eşyaya zaten sahip.");
  EXPECT_EQ(economy(a)["elmas"], 2000 - price);
}

}  // namespace volkaro::test

namespace volkaro::test {

TEST_F(AccountTest, ModeratorsNotesArriveOnceAndTextsFollowTheLanguage) {
  auto g = open(token32());
  send(g, {{"t", "uye_ol"}, {"handle", "english"}, {"eposta", "en@ornek.test"}, {"sifre", "long-password-1"}, {"dil", "en"}});
  auto ok = g->expect("giris_ok", 10.0);
  ASSERT_TRUE(ok);
  auto acc = open((*ok)["token"]);
  ASSERT_TRUE(acc);
  send(acc, {{"t", "yol_al"}, {"s", 3}});
  auto h = acc->expect("hata");
  ASSERT_TRUE(h);
  // The field m follows the language chosen at sign-up, while the first entry of m_k keeps the
  // Turkish sentence.
  EXPECT_EQ((*h)["m"], "You have not reached this level yet.");
  EXPECT_EQ((*h)["m_k"][0], "Bu seviyeye henüz ulaşmadın.");

  sql("INSERT INTO moderation(identity_id, kind, text, created_at) SELECT id, 'uyari', 'Please mind your language.', 0 "
      "FROM identity WHERE handle=?1",
      "english");
  sql("INSERT INTO moderation(identity_id, kind, text, created_at) SELECT id, 'ad', 'Oyuncu', 0 "
      "FROM identity WHERE handle=?1",
      "english");
  // The rows were added behind the server's back, so they are looked for on a new connection. The
  // kind decides the message: uyari carries its text in m, and ad arrives as ad_sifirlandi with
  // the text as the name.
  auto again = open((*ok)["token"]);
  ASSERT_TRUE(again);
  auto w = again->expect("uyari");
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["m"], "Please mind your language.");
  auto r = again->expect("ad_sifirlandi");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["ad"], "Oyuncu");
  auto third = open((*ok)["token"]);
  ASSERT_TRUE(third);
  // A note shown a second time could come a little after the greeting, so the socket is read for a
  // moment before the inbox is checked.
  third->pump(0.3);
  EXPECT_FALSE(third->take("uyari"));
}

}  // namespace volkaro::test
