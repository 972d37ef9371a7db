// Per-address WebSocket limits: sockets open at once and new ones a minute, loopback included.
// Client sockets bind 127.0.0.2 or 127.0.0.3 to be other peers on loopback.
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "server/options.h"
#include "server/peer_limits.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

using server::PeerLimits;

TEST(PeerLimits, CountsOpenPlacesAndTheMinutesConnectsOfEachAddress) {
  PeerLimits l(2, 3);
  auto a1 = l.admit("a", 0.0);
  auto a2 = l.admit("a", 1.0);
  ASSERT_TRUE(a1 && a2);
  EXPECT_FALSE(l.admit("a", 2.0));  // two open already
  EXPECT_TRUE(l.admit("b", 2.0));   // another address is not touched
  a1.reset();                       // a closed socket frees its place
  EXPECT_EQ(l.open_count("a"), 1);
  auto a3 = l.admit("a", 3.0);
  ASSERT_TRUE(a3);
  a2.reset();
  a3.reset();
  EXPECT_EQ(l.open_count("a"), 0);
  EXPECT_FALSE(l.admit("a", 59.9));  // a fourth connect inside the minute
  EXPECT_TRUE(l.admit("a", 60.0));   // the first one has left the window
  l.prune(1000.0);
  EXPECT_TRUE(l.admit("a", 1000.0));
}

TEST(PeerLimits, ZeroLiftsALimitAndAPlaceMayOutliveItsLimits) {
  std::vector<std::shared_ptr<void>> held;
  PeerLimits open_only(0, 0);
  for (int i = 0; i < 500; ++i) held.push_back(open_only.admit("a", 0.0));
  for (auto& p : held) ASSERT_TRUE(p);
  EXPECT_EQ(open_only.open_count("a"), 500);
  std::shared_ptr<void> late;
  {
    PeerLimits gone(1, 1);
    late = gone.admit("a", 0.0);
  }
  late.reset();  // frees nothing, and does not touch freed memory
}

// Places are taken on the home thread and given back on whichever room thread a socket ends:
// the counts hold with both going on at once on several threads.
TEST(PeerLimits, PlacesTakenAndFreedOnManyThreadsKeepTheCount) {
  PeerLimits l(3, 0);
  std::atomic<int> held{0}, most{0}, admitted{0};
  std::mutex handed_mutex;
  std::vector<std::shared_ptr<void>> handed;  // places one thread takes and another frees
  auto work = [&](int t) {
    for (int i = 0; i < 3000; ++i) {
      auto p = l.admit("a", 0.0);
      if (p) {
        ++admitted;
        int now = ++held;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --held;  // counted out before the place goes, so `held` never runs ahead of the limits
        if ((i + t) % 4 == 0) {
          std::lock_guard lock(handed_mutex);
          handed.push_back(std::move(p));
        }
      }
      std::shared_ptr<void> other;
      {
        std::lock_guard lock(handed_mutex);
        if (!handed.empty() && (i + t) % 4 != 0) {
          other = std::move(handed.back());
          handed.pop_back();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (auto& th : threads) th.join();
  EXPECT_GT(admitted.load(), 0);
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(l.open_count("a"), static_cast<int>(handed.size()));
  handed.clear();
  EXPECT_EQ(l.open_count("a"), 0);
  EXPECT_TRUE(l.admit("a", 0.0));
}

TEST(PeerLimits, TheServerTakesTheLimitsAsSettings) {
  std::string error;
  auto d = server::parse_options({}, error);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ws_open_per_ip, 10);
  EXPECT_EQ(d->ws_new_per_ip_minute, 30);
  auto o = server::parse_options({"--ws-open-per-ip", "0", "--ws-new-per-ip-minute", "500"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->ws_open_per_ip, 0);
  EXPECT_EQ(o->ws_new_per_ip_minute, 500);
  for (const char* bad : {"-1", "x", "", "9999999999"}) {
    EXPECT_FALSE(server::parse_options({"--ws-open-per-ip", bad}, error)) << bad;
    EXPECT_FALSE(server::parse_options({"--ws-new-per-ip-minute", bad}, error)) << bad;
  }
  EXPECT_FALSE(server::parse_options({"--ws-open-per-ip"}, error));
  EXPECT_EQ(d->gather_ms, 0);
  auto g = server::parse_options({"--gather-ms", "2.5"}, error);
  ASSERT_TRUE(g) << error;
  EXPECT_EQ(g->gather_ms, 2.5);
  for (const char* bad : {"-1", "x", "", "nan", "101", "3ms"})
    EXPECT_FALSE(server::parse_options({"--gather-ms", bad}, error)) << bad;
}

// A server of its own per test, with the shipped limits unless the test says otherwise.
class WsLimits : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& extra = {}) { ASSERT_TRUE(server_.start(extra)) << server_.error(); }
  void TearDown() override {
    if (server_.running()) {
      EXPECT_EQ(server_.stop(), 0);
    }
  }
  // An account socket from `source`; every socket of a test shares one guest token, so the
  // guest quota never enters into it.
  std::unique_ptr<RoomClient> hesap(const std::string& source) {
    auto c = std::make_unique<RoomClient>();
    if (!c->connect_target(server_.port(), "/hesap?token=" + token_, source)) {
      last_status_ = c->status();
      return nullptr;
    }
    if (!c->expect("ben", 5.0)) return nullptr;
    return c;
  }
  ServerProcess server_;
  std::string token_ = token32();
  int last_status_ = 0;
};

TEST_F(WsLimits, AnAddressHoldsAtMostTenSocketsOfEitherKind) {
  start();
  std::vector<std::unique_ptr<RoomClient>> held;
  for (int i = 0; i < 10; ++i) {
    held.push_back(hesap("127.0.0.2"));
    ASSERT_TRUE(held.back()) << "socket " << i;
  }
  EXPECT_FALSE(hesap("127.0.0.2"));
  EXPECT_EQ(last_status_, 429);
  RoomClient room;
  EXPECT_FALSE(room.connect_target(server_.port(), "/oda/" + fresh_code() + "?ad=A&kur=1&davet=0&sv=5&dil=tr",
                                   "127.0.0.2"));
  EXPECT_EQ(room.status(), 429);
  {
    // The refusal is logged without the address.
    std::ifstream f(server_.data_dir() + "/server.log");
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("websockets refused"), std::string::npos);
    EXPECT_EQ(ss.str().find("127.0.0.2"), std::string::npos);
  }

  // Other addresses, plain loopback among them, are not affected.
  EXPECT_TRUE(hesap("127.0.0.3"));
  RoomClient other;
  ASSERT_TRUE(other.connect(server_.port(), fresh_code(), "ad=B&kur=1&davet=0&sv=5&dil=tr"));
  EXPECT_TRUE(other.expect("hosgeldin"));

  // A closed socket gives its place back (once the server has seen the close).
  held.front()->close();
  held.erase(held.begin());
  std::unique_ptr<RoomClient> again;
  for (int tries = 0; tries < 30 && !again; ++tries) {
    again = hesap("127.0.0.2");
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(again);
}

TEST_F(WsLimits, AnAddressOpensAtMostThirtySocketsAMinute) {
  start({"--ws-open-per-ip", "0"});  // only the minute's count is under test
  std::vector<std::unique_ptr<RoomClient>> held;
  for (int i = 0; i < 30; ++i) {
    held.push_back(hesap("127.0.0.3"));
    ASSERT_TRUE(held.back()) << "socket " << i;
  }
  // Closing them does not undo the count.
  for (auto& c : held) c->close();
  EXPECT_FALSE(hesap("127.0.0.3"));
  EXPECT_EQ(last_status_, 429);
  EXPECT_TRUE(hesap("127.0.0.2"));
}

TEST_F(WsLimits, BothLimitsLiftForALoadRunFromOneAddress) {
  start({"--ws-open-per-ip", "0", "--ws-new-per-ip-minute", "0"});
  std::vector<std::unique_ptr<RoomClient>> held;
  for (int i = 0; i < 45; ++i) {
    held.push_back(hesap("127.0.0.2"));
    ASSERT_TRUE(held.back()) << "socket " << i;
  }
}

}  // namespace
}  // namespace volkaro::test
