/*
 * Follows telemetry records from their source to the queue, the session file and the sending step.
 * Events enter kuyruk at once, whereas logged errors are handed over and taken in by the next tree
 * iteration, so tests run a frame before counting them. oturum.cfg holds the running flag with the
 * last event, screen and errors, and the next start reads it to tell whether the previous run was
 * cut off.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/config_file.h"
#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "scripts/core/telemetri.h"
#include "tests/scripts/main_fixture.h"
#include "tests/support/test_env.h"

namespace {

using Json = nlohmann::json;

struct Telemetry : ::testing::Test {
  std::string dir = volkaro::test::make_temp_dir("telemetri");
  eng::SceneTree tree;
  Telemetri* t = nullptr;

  void SetUp() override { setenv("VOLKARO_USER_DIR", dir.c_str(), 1); }
  Telemetri* start(const std::string& url = "") {
    auto node = std::make_unique<Telemetri>();
    // The address is set before the node enters the tree, because the start-up records are already
    // queued when add_child returns.
    node->server_url = url;
    t = tree.get_root()->add_child(std::move(node));
    return t;
  }
  // Taking the node out of the tree counts as a clean stop and sets acik to false in the file.
  void stop() {
    tree.get_root()->remove_child(t);
    t = nullptr;
  }
  // Reads the file anew at each call, so a check sees what is on disk at that moment and not what
  // the node remembers.
  eng::ConfigFile flag() {
    eng::ConfigFile f;
    f.load(dir + "/oturum.cfg");
    return f;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const auto& r : t->kuyruk) k.push_back(r["k"]);
    return k;
  }
};

TEST_F(Telemetry, ARunThatNeverStoppedIsReportedFirstAtTheNextStartAndACleanStopIsNot) {
  start();
  t->event("mac_basla", {{"oyuncu", 3}});
  Telemetri::ekran("magaza");
  ENG_ERROR("the fuse box lost its door");
  tree.iteration(0.016);
  // Killed here: the flag still says running, and a new start in the same folder reads it.
  t->set_process(false);
  eng::ConfigFile f = flag();
  ASSERT_TRUE(f.get_value("o", "acik", false).get<bool>());

  start();
  ASSERT_GE(t->kuyruk.size(), 2u);
  EXPECT_EQ(kinds()[0], "onceki_cokme");
  EXPECT_EQ(kinds()[1], "oturum");
  const Json& d = t->kuyruk[0]["d"];
  EXPECT_EQ(d["son_olay"], "mac_basla");
  EXPECT_EQ(d["son_ekran"], "magaza");
  ASSERT_EQ(d["son_hatalar"].size(), 1u);
  EXPECT_NE(d["son_hatalar"][0].get<std::string>().find("the fuse box lost its door"), std::string::npos);
  for (const char* k : {"surum", "sure_sn", "bellek", "vram", "tepe_bellek", "tepe_vram", "uyari"})
    EXPECT_TRUE(d.contains(k)) << k;
  // The earlier errors have moved into the report, and the new run begins with an empty list.
  EXPECT_TRUE(flag().get_value("o", "son_hatalar", Json()).empty());

  stop();
  // The default is the opposite of the expected value, so a missing key fails the check instead of
  // passing by accident.
  EXPECT_FALSE(flag().get_value("o", "acik", true).get<bool>());
  start();
  EXPECT_EQ(kinds()[0], "oturum");
}

TEST_F(Telemetry, ErrorsAreCountedOnceAndAtMostTwentyFivePerRun) {
  start();
  for (int i = 0; i < 1000; ++i) ENG_ERROR("the same failure");
  tree.iteration(0.016);
  EXPECT_EQ(t->hata_sayisi(), 1);
  // The repeated failure took one of the 25 places, so numbers 0 to 23 fill the other 24 and
  // number 24 is the first one refused.
  for (int i = 0; i < 30; ++i) ENG_WARN("failure number {}", i);
  tree.iteration(0.016);
  EXPECT_EQ(t->hata_sayisi(), 25);
  int records = 0;
  for (const auto& r : t->kuyruk)
    if (r["k"] == "hata") {
      ++records;
      EXPECT_EQ(r["m"].get<std::string>().find("failure number 24"), std::string::npos);
    }
  EXPECT_EQ(records, 25);
  // The file keeps the last three captured errors, and not the 26th.
  const Json last = flag().get_value("o", "son_hatalar", Json());
  ASSERT_EQ(last.size(), 3u);
  EXPECT_NE(last[2].get<std::string>().find("failure number 23"), std::string::npos);
  EXPECT_NE(last[2].get<std::string>().find("test_telemetri.cpp:"), std::string::npos);
}

TEST_F(Telemetry, AnErrorFromAnotherThreadReachesTheQueueOnTheMainThread) {
  start();
  // join() ensures the worker has logged before the count is read, so the 0 below does not depend
  // on timing.
  std::thread([] { ENG_ERROR("logged by a worker"); }).join();
  EXPECT_EQ(t->hata_sayisi(), 0);  // handed over, not yet taken
  tree.iteration(0.016);
  EXPECT_EQ(t->hata_sayisi(), 1);
}

TEST_F(Telemetry, NoAccountCredentialLeavesInAnErrorText) {
  const std::string token = "tk_live_abcdefghijkl";
  EXPECT_EQ(Telemetri::temizle("connect failed ws://h/oda?hesap=" + token + "&x=1", token),
            "connect failed ws://h/oda?hesap=***&x=1");
  // This text and the next are recognised by shape: a token= value, and a run of 32 hex digits in
  // either case. The bearer text has neither shape and is caught by comparison with the token
  // passed in.
  EXPECT_EQ(Telemetri::temizle("GET /giris?token=abc123 failed", ""), "GET /giris?token=*** failed");
  EXPECT_EQ(Telemetri::temizle("id 0123456789abcdef0123456789ABCDEF seen", ""), "id *** seen");
  EXPECT_EQ(Telemetri::temizle("bearer " + token + " refused", token), "bearer *** refused");

  // Through the queue: the root scene's profile holds the token.
  volkaro::test::TracingMain m;
  Profile p;
  p.token = token;
  m.profile = &p;
  auto* tel = m.make_child<Telemetri>();
  // Called directly, so no frame is needed, and the queue holds this record alone, without a
  // start-up record.
  tel->_add_error("sign-in failed for " + token, 0);
  ASSERT_EQ(tel->kuyruk.size(), 1u);
  EXPECT_EQ(tel->kuyruk[0]["m"], "sign-in failed for ***");
}

TEST_F(Telemetry, EventsAreCutToThirtyTwoAndTheQueueDropsEventsBeyondTwoHundred) {
  start();
  const std::string name(40, 'x');
  t->event(name);
  EXPECT_EQ(t->kuyruk.back()["k"], std::string(32, 'x'));
  EXPECT_TRUE(t->kuyruk.back()["d"].contains("mb"));
  Telemetri::ekran("menu");  // writes the flag now
  EXPECT_EQ(flag().get_value("o", "son_olay", "").get<std::string>(), std::string(32, 'x'));
  for (int i = 0; i < 300; ++i) t->event("e");
  // Over 300 events were offered, yet the queue settles at 201.
  EXPECT_EQ(t->kuyruk.size(), 201u);
}

TEST_F(Telemetry, BatchesOfFortyGoNoSoonerThanTenSecondsToTheHttpAddress) {
  EXPECT_EQ(Telemetri::adres("wss://h/p"), "https://h/p/telemetri");
  EXPECT_EQ(Telemetri::adres("ws://127.0.0.1:8520"), "http://127.0.0.1:8520/telemetri");
  start("ws://127.0.0.1:9");
  for (int i = 0; i < 60; ++i) t->event("e");
  const std::size_t queued = t->kuyruk.size();
  // Nine one-second frames stay short of the ten-second wait; the tenth reaches it and takes 40
  // records, leaving the rest queued.
  for (int i = 0; i < 9; ++i) tree.iteration(1.0);
  EXPECT_EQ(t->kuyruk.size(), queued);
  tree.iteration(1.0);
  EXPECT_EQ(t->kuyruk.size(), queued - 40);
  // Without an address nothing leaves.
  stop();
  start();
  for (int i = 0; i < 20; ++i) tree.iteration(1.0);
  EXPECT_EQ(kinds().front(), "oturum");
}

TEST_F(Telemetry, ALowMemoryWarningEmptiesTheCachesAndIsCounted) {
  start();
  // No frame runs before the checks, so both the record and the count in the file must be written
  // within this call.
  eng::OS::singleton().notify_low_memory();
  EXPECT_EQ(kinds().back(), "bellek_uyarisi");
  EXPECT_TRUE(t->kuyruk.back()["d"]["once"].is_array());
  EXPECT_EQ(flag().get_value("o", "uyari", 0).get<int>(), 1);
}

}  // namespace
