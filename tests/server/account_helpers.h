#pragma once
// Set-up for the account-server tests: a server of its own per test (limits are per address, and
// every test comes from loopback), account sockets, the mail spool and direct database checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <map>
#include <deque>
#include <chrono>
#include <sstream>

#include "tests/server/helpers.h"
#include "tests/server/room_client.h"
#include "tests/support/server_db.h"
#include "tests/support/server_fixture.h"

namespace volkaro::test {

struct Hesap {
  std::unique_ptr<RoomClient> c;
  std::string token;
  json ben, eco, liste;
  RoomClient* operator->() { return c.get(); }
  explicit operator bool() const { return c != nullptr; }
};

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>();
    ASSERT_TRUE(server_->start({"--hiz", "0.05", "--seed", "3"})) << server_->error();
  }
  void TearDown() override {
    if (server_->running()) {
      EXPECT_EQ(server_->stop(), 0);
    }
  }
  int port() const { return server_->port(); }

  // Opens /hesap with `token` and takes the greeting (ben, ekonomi, liste). The socket comes from
  // loopback address `source` when one is given (per-address limits count each apart).
  Hesap open(const std::string& token, bool expect_greeting = true, const std::string& source = "") {
    Hesap h;
    h.token = token;
    h.c = std::make_unique<RoomClient>();
    if (!h.c->connect_target(port(), "/hesap?token=" + token, source)) return {};
    if (!expect_greeting) return h;
    auto b = h.c->expect("ben", 5.0);
    auto e = h.c->expect("ekonomi", 5.0);
    auto l = h.c->expect("liste", 5.0);
    if (!b || !e || !l) return {};
    h.ben = *b;
    h.eco = *e;
    h.liste = *l;
    return h;
  }

  // A guest signs up; returns the account's socket on its new token.
  Hesap sign_up(const std::string& handle, const std::string& password = "gizli-parola-9",
                const std::string& source = "") {
    Hesap guest = open(token32(), true, source);
    if (!guest) return {};
    guest->send({{"t", "uye_ol"}, {"handle", handle}, {"eposta", handle + "@ornek.test"}, {"sifre", password}, {"dil", "tr"}});
    auto ok = guest->expect("giris_ok", 10.0);
    if (!ok) return {};
    Hesap acc = open((*ok)["token"].get<std::string>(), true, source);
    return acc;
  }

  // The newest mail to `to` in the spool, and the six-digit code in it.
  std::string code_for(const std::string& to) {
    std::string best_name, code;
    std::error_code ec;
    for (auto& f : std::filesystem::directory_iterator(server_->data_dir() + "/posta", ec)) {
      std::ifstream in(f.path());
      std::stringstream ss;
      ss << in.rdbuf();
      std::string text = ss.str();
      if (text.find("To: " + to + "\n") == std::string::npos) continue;
      std::smatch m;
      if (f.path().filename().string() >= best_name && std::regex_search(text, m, std::regex(R"(: (\d{6})\n)"))) {
        best_name = f.path().filename().string();
        code = m[1];
      }
    }
    return code;
  }
  int mails_to(const std::string& to) {
    int n = 0;
    std::error_code ec;
    for (auto& f : std::filesystem::directory_iterator(server_->data_dir() + "/posta", ec)) {
      std::ifstream in(f.path());
      std::stringstream ss;
      ss << in.rdbuf();
      if (ss.str().find("To: " + to + "\n") != std::string::npos) ++n;
    }
    return n;
  }

  // Direct access to the database (tests/support/server_db.h); a failed statement fails the test.
  void sql(const std::string& statement, const std::string& text_param) {
    std::string err;
    EXPECT_TRUE(volkaro::test::sql(*server_, statement, text_param, &err)) << err;
  }
  void give_gems(const std::string& handle, int gems) { EXPECT_TRUE(volkaro::test::give_gems(*server_, handle, gems)); }
  int64_t query_int(const std::string& statement, const std::string& text_param) {
    return volkaro::test::query_int(*server_, statement, text_param);
  }

  // Economy changes are limited to a few a second per account (per address for guests, and every
  // test comes from loopback); tests stay under the limit.
  void send(Hesap& h, const json& m) {
    static const std::set<std::string> paced = {"gunluk_al", "vitrin_bakti", "istek_listesi", "satin_al", "set_al",
                                                "hediye", "kasa_ac", "yol_al", "gorev_al", "basarim_al"};
    if (paced.count(m.value("t", ""))) {
      auto& q = sent_[h.ben.value("hesap", false) ? h.ben.value("handle", "") : std::string()];
      using clock = std::chrono::steady_clock;
      const auto window = std::chrono::milliseconds(1100);
      while (!q.empty() && clock::now() - q.front() >= window) q.pop_front();
      if (q.size() >= 4) {
        h->pump(std::chrono::duration<double>(q.front() + window - clock::now()).count());
        q.pop_front();
      }
      q.push_back(clock::now());
    }
    h->send(m);
  }

  // The next message of type `t` for which `pred` holds (earlier ones of that type are dropped).
  template <class P>
  static std::optional<json> expect_where(Hesap& h, const std::string& t, P pred, double timeout_s = 5.0) {
    std::optional<json> found;
    h->run_until([&] {
      while (auto m = h->take(t))
        if (pred(*m)) {
          found = m;
          return true;
        }
      return false;
    }, timeout_s);
    return found;
  }

  // A fresh "ekonomi" on request.
  static json economy(Hesap& h) {
    h->take("ekonomi");
    while (h->take("ekonomi")) {
    }
    h->send({{"t", "ekonomi"}});
    auto e = h->expect("ekonomi");
    return e ? *e : json();
  }

  static bool owns(const json& eco, const std::string& key) {
    for (auto& s : eco["sahip"])
      if (s == key) return true;
    return false;
  }

  std::unique_ptr<ServerProcess> server_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> sent_;  // by handle, "" for guests
};

}  // namespace volkaro::test
