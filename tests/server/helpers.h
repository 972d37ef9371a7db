#pragma once
// Shared set-up for the room-server tests: one server per test program run, clients that join.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tests/server/room_client.h"
#include "tests/support/server_fixture.h"

namespace volkaro::test {

inline std::string token32() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) s += hex[rng() % 16];
  return s;
}

// A room code nobody else in this run uses.
inline std::string fresh_code() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const std::string alphabet = "ABCDEFGHJKLMNPRSTUVYZ23456789";
  return {alphabet[rng() % 29], alphabet[rng() % 29], alphabet[rng() % 29], alphabet[rng() % 29]};
}

struct Joined {
  std::unique_ptr<RoomClient> c;
  json welcome;
  std::string hesap;
  RoomClient* operator->() { return c.get(); }
};

// Waits for a player list in which player `id` has `key` == `value`.
inline bool wait_entry(RoomClient& c, int id, const char* key, const json& value, double timeout_s = 3.0) {
  bool seen = false;
  c.run_until([&] {
    while (auto l = c.take("oyuncular"))
      for (auto& e : (*l)["players"])
        if (e["id"] == id && e[key] == value) seen = true;
    return seen;
  }, timeout_s);
  return seen;
}

// The next "oyun" whose phase is `phase`.
inline std::optional<json> wait_phase(RoomClient& c, const std::string& phase, double timeout_s = 5.0) {
  std::optional<json> found;
  c.run_until([&] {
    while (auto s = c.take("oyun"))
      if ((*s)["phase"] == phase) found = s;
    return found.has_value();
  }, timeout_s);
  return found;
}

class RoomServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_server(ServerProcess::Program::shipped); }
  // A suite that needs injected faults hides SetUpTestSuite with one that starts the tests' build.
  static void start_server(ServerProcess::Program program, std::vector<std::string> extra = {}) {
    server_ = new ServerProcess(program);
    // A suite shares one server and every socket comes from loopback: the per-address socket
    // limits are raised well above what one suite opens (test_limits.cpp checks the defaults).
    std::vector<std::string> args = {"--hiz", "0.05", "--seed", "7", "--ws-open-per-ip", "200",
                                     "--ws-new-per-ip-minute", "5000"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!server_->start(args)) {
      std::string e = server_->error();
      delete server_;
      server_ = nullptr;
      FAIL() << e;
    }
  }
  static void TearDownTestSuite() {
    if (server_) {
      EXPECT_EQ(server_->stop(), 0);
      delete server_;
      server_ = nullptr;
    }
  }
  void SetUp() override { ASSERT_NE(server_, nullptr); }
  static int port() { return server_->port(); }

  static std::string encode(const std::string& v) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  }

  static std::string query(const std::string& name, bool create, const std::string& hesap,
                           const std::string& extra = "", int sv = 5) {
    std::string q = "ad=" + encode(name) + "&kur=" + (create ? "1" : "0") + "&davet=" + (create ? "0" : "1") +
                    "&sv=" + std::to_string(sv);
    if (!extra.empty()) q += "&" + extra;
    if (!hesap.empty()) q += "&hesap=" + hesap;
    return q + "&dil=tr";
  }

  // Joins and waits for the welcome; the client is empty when it was refused.
  static Joined join(const std::string& code, const std::string& name, bool create,
                     const std::string& extra = "", int sv = 5, std::string hesap = "") {
    Joined j;
    if (hesap.empty()) hesap = token32();
    j.hesap = hesap;
    j.c = std::make_unique<RoomClient>();
    if (!j.c->connect(port(), code, query(name, create, hesap, extra, sv))) return {};
    auto w = j.c->expect("hosgeldin");
    if (!w) return j;
    j.welcome = *w;
    return j;
  }

  static ServerProcess* server_;
};

inline ServerProcess* RoomServerTest::server_ = nullptr;

}  // namespace volkaro::test
