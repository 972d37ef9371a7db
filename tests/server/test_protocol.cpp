// The room server reads every client message through its description: a table of messages, one
// or more for each type, each valid one doing its work and each malformed one (wrong kind, out
// of range, overlong, a required field missing) changing nothing, or reading as its fallback.
// The room runs in process here, on a recording socket, so "nothing applied" is what went out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <unistd.h>

#include <boost/asio.hpp>

#include "protocol/account.h"
#include "protocol/room.h"
#include "server/account/account_server.h"
#include "server/accounts.h"
#include "server/room.h"
#include "tests/support/time_limits.h"

namespace volkaro::server {
namespace {

struct Recorder : Conn {
  std::vector<json> texts;
  void send_text(std::string text) override { texts.push_back(json::parse(text)); }
  void send_text(std::shared_ptr<const std::string> text) override { texts.push_back(json::parse(*text)); }
  void send_binary(std::shared_ptr<const std::string>) override {}
  void close(int) override {}
  bool open() const override { return true; }
  // The types sent since the last call, in order, as one string.
  std::string types() {
    std::string out;
    for (auto& t : texts) out += (out.empty() ? "" : " ") + t.value("t", std::string("?"));
    return out;
  }
};

struct NoAccounts : Accounts {
  int reports = 0, blocks = 0;
  std::optional<AccountInfo> lookup(std::string_view) override { return std::nullopt; }
  bool may_quick_match(std::string_view) override { return true; }
  bool is_friend(std::string_view, std::string_view) override { return false; }
  bool name_allowed(std::string_view) override { return true; }
  bool blocked_either(const std::string&, const std::string&) override { return false; }
  void room_block(const std::string&, const std::string&, const std::string&) override { ++blocks; }
  void room_report(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&) override { ++reports; }
  void match_over(const std::vector<MatchOutcome>&, int) override {}
  void call_made(const std::string&) override {}
  void seat_changed(const std::string&) override {}
  void hesap_open(const std::shared_ptr<Conn>&, std::string_view, const std::string&) override {}
  void hesap_text(const std::shared_ptr<Conn>&, const json&) override {}
  void hesap_closed(const std::shared_ptr<Conn>&) override {}
  void set_rooms(RoomDirectory*) override {}
  void tick() override {}
};

double fixed_clock() { return 100.0; }

// Two players in the lobby of one room; the host's messages are the ones under test, the
// guest's socket shows what the room did with them.
struct RoomFixture {
  std::mt19937_64 rng{7};
  NoAccounts accounts;
  std::unique_ptr<Room> room;
  std::shared_ptr<Recorder> host = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> guest = std::make_shared<Recorder>();
  int host_id = 0, guest_id = 0;
  RoomFixture() {
    RoomContext ctx;
    ctx.rng = &rng;
    ctx.accounts = &accounts;
    ctx.data_dir = ::testing::TempDir();
    ctx.clock = &fixed_clock;
    room = std::make_unique<Room>("ABCD", ctx);
    JoinRequest a, b;
    a.name = "Ali";
    b.name = "Can";
    room->join(host, a, host_id);
    room->join(guest, b, guest_id);
    host->texts.clear();
    guest->texts.clear();
  }
};

struct Case {
  std::string what;
  std::string msg;          // from the host; "@G" stands for the guest's id
  std::string guest_sees;   // the types the guest then receives ("" = nothing applied)
  std::string check = "";   // a field of the guest's first message, as key=json
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::string with_ids(std::string s, int guest) {
  for (size_t p; (p = s.find("@G")) != std::string::npos;) s.replace(p, 2, std::to_string(guest));
  return s;
}

class ServerReads : public ::testing::TestWithParam<Case> {};

TEST_P(ServerReads, EachMessageIsAcceptedOrRefusedWhole) {
  const Case& c = GetParam();
  RoomFixture f;
  f.room->on_text(f.host_id, json::parse(with_ids(c.msg, f.guest_id)));
  EXPECT_EQ(f.guest->types(), c.guest_sees) << c.msg;
  const std::string& check = c.check;
  if (!check.empty() && !f.guest->texts.empty()) {
    auto eq = check.find('=');
    EXPECT_EQ(f.guest->texts[0][check.substr(0, eq)], json::parse(check.substr(eq + 1))) << c.msg;
  }
}

const std::string kLong(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Room, ServerReads,
    ::testing::Values(
        // konum: a two-number position, clamped; the flags read false when bad.
        Case{"konum valid", R"({"t":"konum","p":[1.234,900],"y":1,"o":true})", "konum", "p=[1.23,500.0]"},
        Case{"konum wrong kind", R"({"t":"konum","p":"here"})", ""},
        Case{"konum three numbers", R"({"t":"konum","p":[1,2,3]})", ""},
        Case{"konum missing p", R"({"t":"konum","y":1})", ""},
        Case{"konum bad flag reads false", R"({"t":"konum","p":[0,0],"o":"yes"})", "konum", "o=false"},
        Case{"konum bad height reads 0", R"({"t":"konum","p":[0,0],"y":"up"})", "konum", "y=0.0"},
        Case{"konum height clamped", R"({"t":"konum","p":[0,0],"y":1000})", "konum", "y=100.0"},
        // profil: the name and the look, each ignored when bad.
        Case{"profil valid", R"({"t":"profil","ad":"Deniz"})", "oyuncular"},
        Case{"profil wrong kind", R"({"t":"profil","ad":5})", ""},
        Case{"profil overlong name", std::string(R"({"t":"profil","ad":")") + kLong + R"("})", ""},
        // hazir: "on" is required.
        Case{"hazir valid", R"({"t":"hazir","on":true})", "oyuncular"},
        Case{"hazir wrong kind", R"({"t":"hazir","on":"yes"})", ""},
        Case{"hazir missing", R"({"t":"hazir"})", ""},
        // bot_ekle / bot_cikar: no fields.
        Case{"bot_ekle", R"({"t":"bot_ekle"})", "oyuncular"},
        Case{"bot_cikar without a bot", R"({"t":"bot_cikar"})", ""},
        // emote: a known word, required.
        Case{"emote valid", R"({"t":"emote","e":"dur"})", "emote", "id=1"},
        Case{"emote wrong kind", R"({"t":"emote","e":3})", ""},
        Case{"emote overlong", std::string(R"({"t":"emote","e":")") + kLong + R"("})", ""},
        Case{"emote missing", R"({"t":"emote"})", ""},
        // kapi: a cell 0..7 and a flag, both required; in the lobby only a player in the block moves doors.
        Case{"kapi out of range", R"({"t":"kapi","cell":8,"open":true})", ""},
        Case{"kapi fraction", R"({"t":"kapi","cell":1.5,"open":true})", ""},
        Case{"kapi missing flag", R"({"t":"kapi","cell":1})", ""},
        // mik: required flag.
        Case{"mik valid", R"({"t":"mik","kapali":true})", "mik", "kapali=true"},
        Case{"mik wrong kind", R"({"t":"mik","kapali":1})", ""},
        Case{"mik missing", R"({"t":"mik"})", ""},
        // oda_ayar: each setting ignored when bad; the size clamped into 4..8.
        Case{"oda_ayar valid", R"({"t":"oda_ayar","max":6,"ad":"Koğuş"})", "oda_ayar", "max=6"},
        Case{"oda_ayar size clamped", R"({"t":"oda_ayar","max":50})", "oda_ayar", "max=8"},
        Case{"oda_ayar wrong kind reads as before", R"({"t":"oda_ayar","max":"six","botla":1})", "oda_ayar", "max=8"},
        Case{"oda_ayar overlong name ignored", std::string(R"({"t":"oda_ayar","ad":")") + kLong + R"("})", "oda_ayar", "ad=\"\""},
        // ara: a JSON integer; outside a match the line just hangs up (only the caller hears it).
        Case{"ara wrong kind", R"({"t":"ara","to":"x"})", ""},
        // hatlar / durum / tekrar / cevap / kapat: no fields, answered to the sender only.
        Case{"hatlar", R"({"t":"hatlar"})", ""},
        Case{"durum in the lobby", R"({"t":"durum"})", ""},
        // karar: "v" required; ignored outside a game anyway.
        Case{"karar missing", R"({"t":"karar"})", ""},
        // sikayet / engelle: the id required.
        Case{"engelle wrong kind", R"({"t":"engelle","id":"x"})", ""},
        Case{"sikayet missing reason", R"({"t":"sikayet","id":@G})", ""},
        Case{"sikayet overlong reason", std::string(R"({"t":"sikayet","id":@G,"neden":")") + kLong + R"("})", ""},
        // Not objects or unknown types.
        Case{"unknown type", R"({"t":"bilinmeyen"})", ""},
        Case{"no type", R"({"on":true})", ""},
        Case{"not an object", R"([1,2])", ""},
        // cik: the host leaves; the guest hears it.
        Case{"cik", R"({"t":"cik"})", "bilgi ayrildi oyuncular bilgi"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string n;
      for (char ch : info.param.what) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(ServerReads, ReportsReachTheAccountsOnlyWhenWhole) {
  RoomFixture f;
  f.room->on_text(f.host_id, {{"t", "sikayet"}, {"id", f.guest_id}, {"neden", 5}});
  f.room->on_text(f.host_id, {{"t", "sikayet"}, {"id", "x"}, {"neden", "kufur"}});
  EXPECT_EQ(f.accounts.reports, 0);
  f.room->on_text(f.host_id, {{"t", "sikayet"}, {"id", f.guest_id}, {"neden", "kufur"}});
  EXPECT_EQ(f.accounts.reports, 1);
}

TEST(ServerReads, WhatTheRoomWritesFitsWhatTheGameReads) {
  // Every message a short lobby session sends out reads back whole through the game's book.
  RoomFixture f;
  for (const char* m : {R"({"t":"hazir","on":true})", R"({"t":"bot_ekle"})", R"({"t":"mik","kapali":true})",
                        R"({"t":"oda_ayar","max":5})", R"({"t":"emote","e":"dur"})", R"({"t":"konum","p":[1,2],"h":-1})"})
    f.room->on_text(f.host_id, json::parse(m));
  f.room->on_text(f.guest_id, {{"t", "cik"}});
  ASSERT_FALSE(f.host->texts.empty());
  for (const auto& t : f.host->texts) {
    std::string why;
    EXPECT_TRUE(protocol::room_to_client().read(t, &why)) << t.dump() << ": " << why;
  }
}

// The account requests: every text field reads as "" when it is missing, not a string or over
// its limit; the few required fields refuse the request.
struct AccountCase {
  std::string msg;
  bool accepted;
  const char* check;  // key=json of what was read
};

TEST(AccountReads, TextsReadAsEmptyWhenBadAndRequiredFieldsRefuse) {
  const std::string long_handle(129, 'a');
  const AccountCase cases[] = {
      {R"({"t":"uye_ol","handle":"ali","eposta":"a@b.c","sifre":"gizli1"})", true, "handle=\"ali\""},
      {R"({"t":"uye_ol","handle":5})", true, "handle=\"\""},
      {R"({"t":"uye_ol"})", true, "sifre=\"\""},
      {R"({"t":"uye_ol","handle":")" + long_handle + R"("})", true, "handle=\"\""},
      {R"({"t":"giris","handle":"ali","sifre":[1]})", true, "sifre=\"\""},
      {R"({"t":"durum","oda":"ABCD","oyun":"evet"})", true, "oyun=false"},
      {R"({"t":"durum","oda":"ABCDEFGHI"})", true, "oda=\"\""},
      {R"({"t":"kasa_ac","kasa":"demir","hak":1})", true, "hak=false"},
      {R"({"t":"istek_listesi","kat":"sapka","id":"x","ekle":true})", true, "ekle=true"},
      {R"({"t":"istek_listesi","kat":"sapka","id":"x"})", false, ""},
      {R"({"t":"istek_listesi","ekle":"yes"})", false, ""},
      {R"({"t":"satin_al","kat":"sapka","id":"x","fiyat":40})", true, "fiyat=40"},
      {R"({"t":"satin_al","kat":"sapka","id":"x","fiyat":40.5})", true, "fiyat=null"},
      {R"({"t":"satin_al","kat":"sapka","id":"x","fiyat":5000000})", true, "fiyat=null"},
      {R"({"t":"satin_al","kat":"sapka","id":"x","fiyat":40,"firsat":true})", true, "firsat=true"},
      {R"({"t":"satin_al","kat":"sapka","id":"x","fiyat":40})", true, "firsat=false"},
      {R"({"t":"set_al","k":"x","fiyat":"40"})", true, "k=\"x\""},
      {R"({"t":"yol_al","s":2})", true, "s=2"},
      {R"({"t":"profil_kaydet","p":{"gorunum":{}}})", true, "p={\"gorunum\":{}}"},
      {R"({"t":"profil_kaydet","p":"x"})", false, ""},
      {R"({"t":"profil_kaydet"})", false, ""},
      {R"({"t":"sikayet","neden":"kufur","hedef":"@ali"})", true, "neden=\"kufur\""},
      {R"({"t":"sikayet","neden":"kufur"})", false, ""},
      {R"({"t":"sikayet","neden":"kufur","hedef":7})", false, ""},
      {R"({"t":"davet","handle":"ali","oda":7})", true, "oda=\"\""},
      {R"({"t":"engel_kaldir","k":"x","handle":"ali"})", true, "handle=\"ali\""},
      {R"({"t":"liderlik"})", true, ""},
      {R"({"t":"bilinmeyen"})", false, ""},
      {R"("uye_ol")", false, ""},
  };
  for (const auto& c : cases) {
    auto got = protocol::account_to_server().read(json::parse(c.msg));
    ASSERT_EQ(got.has_value(), c.accepted) << c.msg;
    std::string check = c.check;
    if (!got || check.empty()) continue;
    auto eq = check.find('=');
    EXPECT_EQ((*got)[check.substr(0, eq)], json::parse(check.substr(eq + 1))) << c.msg;
  }
  // A missing shown price stays missing (the purchase then takes the current price).
  auto got = protocol::account_to_server().read(json::parse(R"({"t":"satin_al","kat":"sapka","id":"x"})"));
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->contains("fiyat"));
}

TEST(AccountReads, InviterAndGiftSenderNamesReadAsEmptyWhenBadOrTooLong) {
  const std::string long_name(protocol::HANDLE_MAX_BYTES + 1, 'a');
  const std::string full_name(protocol::HANDLE_MAX_BYTES, 'a');
  const AccountCase cases[] = {
      {R"({"t":"davet_geldi","handle":"ali","name":"Ali","oda":"ABCD"})", true, "name=\"Ali\""},
      {R"({"t":"davet_geldi","handle":"ali","oda":"ABCD"})", true, "name=\"\""},
      {R"({"t":"davet_geldi","handle":"ali","name":7,"oda":"ABCD"})", true, "name=\"\""},
      {R"({"t":"davet_geldi","handle":"ali","name":")" + long_name + R"(","oda":"ABCD"})", true, "name=\"\""},
      {R"({"t":"hediye_geldi","kat":"sapka","id":"kep","handle":"ali","ad":"Ali"})", true, "ad=\"Ali\""},
      {R"({"t":"hediye_geldi","kat":"sapka","id":"kep","handle":"ali"})", true, "ad=\"\""},
      {R"({"t":"hediye_geldi","kat":"sapka","id":"kep","handle":"ali","ad":")" + long_name + R"("})", true,
       "ad=\"\""},
      {R"({"t":"hediye_geldi","kat":"sapka","id":"kep","ad":"Ali"})", false, ""},
  };
  for (const auto& c : cases) {
    auto got = protocol::account_to_client().read(json::parse(c.msg));
    ASSERT_EQ(got.has_value(), c.accepted) << c.msg;
    std::string check = c.check;
    if (!got || check.empty()) continue;
    auto eq = check.find('=');
    EXPECT_EQ((*got)[check.substr(0, eq)], json::parse(check.substr(eq + 1))) << c.msg;
  }
  // A name of exactly the limit is kept whole.
  auto whole = protocol::account_to_client().read(
      json{{"t", "davet_geldi"}, {"handle", "ali"}, {"name", full_name}, {"oda", "ABCD"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ((*whole)["name"], full_name);
}

// What the account server writes is checked against its book on the way out; a slip is only
// logged there (the wire does not change), so this session catches one: every answer and push
// of a guest's and a new account's requests reads whole through the book, and none was logged.
std::mutex g_misfit_mutex;
std::vector<std::string> g_misfits;
void keep_misfit(const std::string& line) {
  std::lock_guard lock(g_misfit_mutex);
  g_misfits.push_back(line);
}

TEST(AccountWrites, EveryAnswerAndPushFitsTheBookTheGameReads) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("account-book-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  boost::asio::io_context ioc;
  std::vector<json> got;
  {
    auto account = std::make_unique<account::AccountServer>(ioc, dir.string());
    std::string error;
    ASSERT_TRUE(account->open(error)) << error;
    protocol::set_misfit_sink(&keep_misfit);
    auto conn = std::make_shared<Recorder>();
    // The answers of slow requests (a password's hash is worked out on the server's pool) come
    // back through the io_context. A request that is answered is waited for until its answer is
    // in, however long the pool takes on a busy machine, and the pushes that follow until the
    // io_context has been quiet a while.
    auto settle = [&](size_t before, bool answered) {
      const auto limit = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(1000 * volkaro::test::scaled(volkaro::test::limit::answer)));
      size_t seen = conn->texts.size();
      auto quiet_since = std::chrono::steady_clock::now();
      for (;;) {
        ioc.restart();
        ioc.poll();
        const auto now = std::chrono::steady_clock::now();
        if (conn->texts.size() != seen) {
          seen = conn->texts.size();
          quiet_since = now;
        }
        const bool due = answered && seen == before && now < limit;
        if (!due && now - quiet_since >= std::chrono::milliseconds(300)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    account->hesap_open(conn, "token=0123456789abcdef0123456789abcdef", "127.0.0.1");
    settle(0, true);
    // Every request here is answered but the presence report.
    for (const char* m : {R"({"t":"ekonomi"})", R"({"t":"gunluk_al"})", R"({"t":"ad_kontrol","ad":"Koğuş"})",
                          R"({"t":"liderlik"})", R"({"t":"durum","oda":"ABCD","oyun":false})",
                          R"({"t":"satin_al","kat":"sapka","id":"yok_boyle","fiyat":1})",
                          R"({"t":"uye_ol","handle":"kisa"})",
                          R"({"t":"uye_ol","handle":"deniz_k","eposta":"deniz@example.com","sifre":"gizli123","dil":"tr"})",
                          R"({"t":"ad_degistir","handle":"deniz_x"})", R"({"t":"eposta_dogrula","kod":"000000"})",
                          R"({"t":"giris","handle":"deniz_k","sifre":"yanlis00"})", R"({"t":"hesap_sil"})"}) {
      const json msg = json::parse(m);
      const size_t before = conn->texts.size();
      account->hesap_text(conn, msg);
      settle(before, msg["t"] != "durum");
    }
    account->hesap_closed(conn);
    settle(conn->texts.size(), false);
    got = conn->texts;
    account.reset();
    protocol::set_misfit_sink(nullptr);
  }
  fs::remove_all(dir);
  ASSERT_GT(got.size(), 10u);
  std::set<std::string> types;
  for (const auto& t : got) {
    std::string why;
    types.insert(t.value("t", std::string("?")));
    EXPECT_TRUE(protocol::account_to_client().read(t, &why)) << t.dump() << ": " << why;
  }
  for (const char* t : {"ben", "ekonomi", "liste", "ad_kontrol", "liderlik", "hata", "giris_ok"})
    EXPECT_TRUE(types.count(t)) << t;
  std::lock_guard lock(g_misfit_mutex);
  EXPECT_TRUE(g_misfits.empty()) << g_misfits.front();
}

}  // namespace
}  // namespace volkaro::server
