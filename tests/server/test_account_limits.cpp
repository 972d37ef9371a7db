// The account side's limits on every path that reaches them: the friend cap on both sides of a
// new friendship, the economy's pace across all of an account's sockets, and a chest guarantee
// that is due when the player already owns the guaranteed tier.
#include <algorithm>
#include <chrono>
#include <vector>

#include "common/catalog.h"
#include "server/account/params.h"
#include "tests/server/account_helpers.h"

namespace volkaro::test {
namespace {

namespace params = server::account::params;

const std::string kOwnFull = "Arkadaş listen dolu.";
const std::string kTheirsFull = "@{0} kullanıcısının arkadaş listesi dolu.";
const std::string kTooFast = "Çok hızlı denedin, biraz bekle.";

int64_t wall_s() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

class AccountLimits : public AccountTest {
 protected:
  // `n` other accounts made friends of `handle` straight in the database, as years of play would.
  void add_friends(const std::string& handle, int n) {
    sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<" + std::to_string(n) +
            ") INSERT INTO identity(registered, handle, created_at, last_seen) SELECT 1, 'd' || i || '_' || ?1, 0, 0 "
            "FROM k",
        handle);
    sql("INSERT INTO friendship(a_id, b_id, created_at) SELECT min(f.id, d.id), max(f.id, d.id), 0 FROM identity f "
        "JOIN identity d ON d.handle GLOB 'd*_' || ?1 WHERE f.handle=?1",
        handle);
  }
  int64_t friend_count(const std::string& handle) {
    return query_int("SELECT COUNT(*) FROM friendship f JOIN identity i ON f.a_id=i.id OR f.b_id=i.id "
                     "WHERE i.handle=?1",
                     handle);
  }
  static bool lists_friend(const json& liste, const std::string& handle) {
    for (auto& f : liste["friends"])
      if (f["handle"] == handle) return true;
    return false;
  }
  // Every catalog item of the given tiers becomes owned by `handle`.
  void own_tiers(const std::string& handle, std::initializer_list<int> tiers) {
    std::string rows;
    for (auto& it : Catalog::shop_items())
      if (std::find(tiers.begin(), tiers.end(), params::tier_of(it.price)) != tiers.end())
        rows += std::string(rows.empty() ? "" : ", ") + "('" + std::string(it.kat) + "', '" + std::string(it.id) + "')";
    ASSERT_FALSE(rows.empty());
    sql("INSERT INTO owned_item(identity_id, kat, item, source, acquired_at) SELECT i.id, v.column1, v.column2, "
        "'test', 0 FROM identity i, (VALUES " + rows + ") v WHERE i.handle=?1",
        handle);
  }
};

TEST_F(AccountLimits, NoPathMakesAFriendshipPastTheCapOfEitherSide) {
  auto full = sign_up("dolu");
  ASSERT_TRUE(full);
  std::vector<Hesap> p;
  for (int i = 0; i < 5; ++i) {
    // Sign-ups are limited per address: the others come from two more.
    p.push_back(sign_up("oyuncu" + std::to_string(i), "gizli-parola-9", i < 4 ? "127.0.0.2" : "127.0.0.3"));
    ASSERT_TRUE(p.back()) << i;
  }
  // Requests made while there was room: one to accept each way, one each way to answer with a
  // request of one's own.
  send(p[1], {{"t", "istek"}, {"handle", "dolu"}});
  send(full, {{"t", "istek"}, {"handle", "oyuncu2"}});
  send(p[3], {{"t", "istek"}, {"handle", "dolu"}});
  send(full, {{"t", "istek"}, {"handle", "oyuncu4"}});
  for (Hesap* h : {&p[1], &full, &p[3], &full}) ASSERT_TRUE((*h)->expect("bilgi")) << "request not sent";
  add_friends("dolu", params::FRIEND_CAP);
  ASSERT_EQ(friend_count("dolu"), params::FRIEND_CAP);
  sql("UPDATE identity SET lang='en' WHERE handle=?1", "oyuncu0");

  struct Case {
    const char* what;
    Hesap* who;
    json request;
    std::string key, shown;
  } cases[] = {
      {"a request from the full list", &full, {{"t", "istek"}, {"handle", "oyuncu0"}}, kOwnFull, kOwnFull},
      {"a request to the full list", &p[0], {{"t", "istek"}, {"handle", "dolu"}}, kTheirsFull,
       "@dolu's friend list is full."},
      {"the full list accepts", &full, {{"t", "kabul"}, {"handle", "oyuncu1"}}, kOwnFull, kOwnFull},
      {"the other accepts", &p[2], {{"t", "kabul"}, {"handle", "dolu"}}, kTheirsFull,
       "@dolu kullanıcısının arkadaş listesi dolu."},
      {"the full list asks back", &full, {{"t", "istek"}, {"handle", "oyuncu3"}}, kOwnFull, kOwnFull},
      {"the other asks back", &p[4], {{"t", "istek"}, {"handle", "dolu"}}, kTheirsFull,
       "@dolu kullanıcısının arkadaş listesi dolu."},
  };
  for (auto& c : cases) {
    (*c.who)->clear();
    send(*c.who, c.request);
    auto refused = (*c.who)->expect("hata");
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ((*refused)["m"], c.shown) << c.what;
    json piece = c.key == kOwnFull ? json(c.key) : json::array({c.key, {"dolu"}});
    EXPECT_EQ((*refused)["m_k"], json::array({piece})) << c.what;
    EXPECT_FALSE((*c.who)->take("bilgi")) << c.what;
  }
  EXPECT_EQ(friend_count("dolu"), params::FRIEND_CAP);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(friend_count("oyuncu" + std::to_string(i)), 0) << i;

  // A refused acceptance leaves the request waiting: once a place is free it goes through.
  send(full, {{"t", "sil"}, {"handle", "d1_dolu"}});
  ASSERT_TRUE(full->expect("liste"));
  send(full, {{"t", "kabul"}, {"handle", "oyuncu1"}});
  auto now = expect_where(full, "liste", [](const json& l) { return lists_friend(l, "oyuncu1"); });
  EXPECT_TRUE(now);
  EXPECT_EQ(friend_count("dolu"), params::FRIEND_CAP);
}

TEST_F(AccountLimits, AcceptancesArrivingTogetherTakeOnlyTheLastPlace) {
  auto host = sign_up("kalabalik");
  ASSERT_TRUE(host);
  std::vector<Hesap> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(sign_up("kabulcu" + std::to_string(i), "gizli-parola-9", "127.0.0.2"));
    ASSERT_TRUE(others.back()) << i;
    send(host, {{"t", "istek"}, {"handle", "kabulcu" + std::to_string(i)}});
    ASSERT_TRUE(host->expect("bilgi"));
    ASSERT_TRUE(others.back()->expect("istek_geldi"));
  }
  add_friends("kalabalik", params::FRIEND_CAP - 1);
  // Every acceptance is on the wire before any answer is read.
  for (auto& o : others) o->clear();
  for (auto& o : others) o->send({{"t", "kabul"}, {"handle", "kalabalik"}});
  int made = 0, refused = 0;
  for (auto& o : others) {
    bool answered = o->run_until([&] {
      if (auto h = o->take("hata")) {
        EXPECT_EQ((*h)["m"], "@kalabalik kullanıcısının arkadaş listesi dolu.");
        ++refused;
        return true;
      }
      while (auto l = o->take("liste"))
        if (lists_friend(*l, "kalabalik")) {
          ++made;
          return true;
        }
      return false;
    }, 10.0);
    EXPECT_TRUE(answered);
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(friend_count("kalabalik"), params::FRIEND_CAP);
}

TEST_F(AccountLimits, EconomyPaceHoldsAcrossEverySocketOfAnAccount) {
  auto first = sign_up("hizli");
  ASSERT_TRUE(first);
  std::vector<Hesap> socks;
  socks.push_back(std::move(first));
  for (const char* source : {"", "", "127.0.0.2", "127.0.0.2", "127.0.0.2"}) {
    socks.push_back(open(socks.front().token, true, source));
    ASSERT_TRUE(socks.back());
  }
  // A free chest that is not there: every request that gets past the pace is answered so.
  const json ask = {{"t", "kasa_ac"}, {"kasa", "tahta"}, {"hak", true}};
  auto burst = [&](std::vector<Hesap*> from, int each, int& passed, int& slowed) {
    for (auto* h : from) (*h)->clear();
    for (int i = 0; i < each; ++i)
      for (auto* h : from) (*h)->send(ask);
    for (auto* h : from)
      for (int i = 0; i < each; ++i) {
        auto a = (*h)->expect("hata", 5.0);
        ASSERT_TRUE(a);
        ((*a)["m"] == kTooFast ? slowed : passed) += 1;
      }
  };
  std::vector<Hesap*> all;
  for (auto& s : socks) all.push_back(&s);
  int passed = 0, slowed = 0;
  int64_t from = wall_s();
  burst(all, 5, passed, slowed);
  int64_t to = wall_s();
  EXPECT_EQ(passed + slowed, 30);
  // At most a second's share for each second the burst lasted on the server, however slow the
  // machine; the burst fits in one or two on any ordinary one, against six sockets' worth before.
  EXPECT_GE(passed, params::ECONOMY_PER_S);
  EXPECT_LE(passed, params::ECONOMY_PER_S * (to - from + 1));
  EXPECT_GT(slowed, 0);

  // Guests share their address's pace; a guest elsewhere has its own.
  Hesap g1 = open(token32()), g2 = open(token32()), g3 = open(token32(), true, "127.0.0.3");
  ASSERT_TRUE(g1 && g2 && g3);
  passed = slowed = 0;
  from = wall_s();
  burst({&g1, &g2}, 5, passed, slowed);
  to = wall_s();
  EXPECT_GE(passed, params::ECONOMY_PER_S);
  EXPECT_LE(passed, params::ECONOMY_PER_S * (to - from + 1));
  int apart = 0, apart_slowed = 0;
  burst({&g3}, params::ECONOMY_PER_S, apart, apart_slowed);
  EXPECT_EQ(apart, params::ECONOMY_PER_S);
}

TEST_F(AccountLimits, ADueGuaranteeIsNeverLoweredBelowItsTier) {
  struct Case {
    const char* kind;
    std::initializer_list<int> owned_tiers;
    int left;          // opens left until the guarantee
    int refund;        // 0: an item comes
    int lowest, highest;  // the tiers the item may have
    int left_after;
  } cases[] = {
      {"tahta", {2, 3}, 1, 50, 0, 0, 10},  // all of EPİK and up owned: the guarantee pays the refund
      {"altin", {3}, 1, 200, 0, 0, 10},
      {"tahta", {2}, 1, 0, 3, 3, 10},      // EPİK all owned: the guarantee goes up, not down
      {"tahta", {2, 3}, 5, 0, 0, 1, 4},    // not due: a lower item, and the count goes on
  };
  int n = 0;
  for (auto& c : cases) {
    std::string handle = "kasaci" + std::to_string(n++);
    auto acc = sign_up(handle);
    ASSERT_TRUE(acc) << handle;
    own_tiers(handle, c.owned_tiers);
    sql(std::string("INSERT INTO pity(identity_id, kind, left_n) SELECT id, '") + c.kind + "', " +
            std::to_string(c.left) + " FROM identity WHERE handle=?1",
        handle);
    const int price = c.kind == std::string("tahta") ? 100 : 400;
    give_gems(handle, price);
    json before = economy(acc);
    ASSERT_EQ(before["pity"][c.kind]["kalan"], c.left) << handle;
    send(acc, {{"t", "kasa_ac"}, {"kasa", c.kind}, {"hak", false}});
    auto got = acc->expect("kasa_sonuc", 5.0);
    ASSERT_TRUE(got) << handle;
    json after = economy(acc);
    if (c.refund) {
      EXPECT_TRUE((*got)["kopya"].get<bool>()) << handle;
      EXPECT_EQ((*got)["iade"], c.refund) << handle;
      EXPECT_EQ(after["elmas"], c.refund) << handle;
      EXPECT_EQ(after["sahip"].size(), before["sahip"].size()) << handle;
    } else {
      ASSERT_FALSE((*got)["kopya"].get<bool>()) << handle;
      int tier = params::tier_of(Catalog::price((*got)["kat"].get<std::string>(), (*got)["id"].get<std::string>()));
      EXPECT_GE(tier, c.lowest) << handle << " " << *got;
      EXPECT_LE(tier, c.highest) << handle << " " << *got;
      EXPECT_EQ(after["elmas"], 0) << handle;
      EXPECT_EQ(after["sahip"].size(), before["sahip"].size() + 1) << handle;
    }
    EXPECT_EQ(after["pity"][c.kind]["kalan"], c.left_after) << handle;
  }
}

}  // namespace
}  // namespace volkaro::test
