#pragma once
// What the end-to-end tests share: a stand-in server for instances a test starts itself, or one
// solo game already past its loading curtain; and pictures checked on disk (with
// VOLKARO_KEEP_SHOTS set, also copied into that folder).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/hash.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

namespace volkaro::test {

// With VOLKARO_KEEP_SHOTS set, copies the picture at `path` into that folder as `name`.png.
inline void keep_copy(const std::string& path, const std::string& name) {
  if (const char* keep = std::getenv("VOLKARO_KEEP_SHOTS")) {
    std::error_code ec;
    std::filesystem::create_directories(keep, ec);
    std::filesystem::copy_file(path, std::filesystem::path(keep) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
}

// Takes picture `name`; when the instance draws, the file must be written and larger than `min_bytes`.
inline void take_shot(DriverProcess& p, const std::string& name, std::uintmax_t min_bytes = 20000,
                      double timeout_s = limit::picture) {
  auto s = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", nlohmann::json(), timeout_s);
  ASSERT_TRUE(s) << p.history_text();
  if (!p.history().front().value("drawing", false)) return;
  ASSERT_TRUE((*s)["ok"].get<bool>()) << s->dump();
  const std::string path = (*s)["path"];
  EXPECT_GT(std::filesystem::file_size(path), min_bytes) << path;
  keep_copy(path, name);
}

// A stand-in server for tests that start their own game instances, and the two commands they all use.
struct WithServer : ::testing::Test {
  ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  // The instance's flow record (an empty object when it does not answer).
  static nlohmann::json flow(DriverProcess& p) {
    auto st = p.state();
    return st ? (*st)["flow"] : nlohmann::json::object();
  }
  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", nlohmann::json(), limit::answer)) << p.history_text();
  }
  // The state once `pred` holds for it, polled every tenth of a second of game time for at most
  // `game_s` of it (the driven game's fixed-step clock makes that at least as long in wall time);
  // otherwise the last state read (an empty object when none came).
  static nlohmann::json until_state(DriverProcess& p, const std::function<bool(const nlohmann::json&)>& pred,
                                    double game_s) {
    nlohmann::json last = nlohmann::json::object();
    for (int i = 0; i < static_cast<int>(game_s * 10); ++i) {
      if (auto st = p.state(limit::answer)) {
        last = *st;
        if (pred(last)) return last;
      }
      wait(p, 0.1);
    }
    return last;
  }
  // Starts `p` in the language `dil`, waits for its first identity (kept in the state, since its
  // event may come before the driver reports ready) and signs it up as a new account whose handle
  // starts with `prefix`; the handle, once the client reports the account (waiting at most `t`).
  std::string sign_up_new(DriverProcess& p, const std::string& dil, const std::string& prefix, double t) {
    EXPECT_TRUE(p.start(server.ws_url(), "", {"dil=" + dil})) << p.log();
    EXPECT_TRUE(p.until([](const nlohmann::json& s) {
      return s["account"].value("ben_geldi", false) && s["account"].value("connected", false);
    })) << p.history_text() << p.log();
    const std::string handle = prefix + eng::secure_random_hex(4);
    p.send({{"op", "account"}, {"do", "sign_up"}, {"handle", handle}, {"eposta", handle + "@ornek.com"},
            {"sifre", "Tekir.2026"}});
    EXPECT_TRUE(p.wait_for(
        [](const nlohmann::json& e) {
          return e.value("ev", "") == "acc_me_changed" && e.value("has_account", false);
        },
        t))
        << p.history_text() << p.log();
    return handle;
  }
};

struct SoloGame : ::testing::Test {
  ServerProcess server;
  DriverProcess p;
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_TRUE(p.start(server.ws_url())) << p.log();
    ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << p.history_text();
    wait(4.0);  // the loading curtain fades out first
  }
  void wait(double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", nlohmann::json(), s + limit::answer));
  }
  void shot(const std::string& name) { take_shot(p, name); }
};

}  // namespace volkaro::test
