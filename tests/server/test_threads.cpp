// The room server with its rooms on four threads while clients join, leave, are cut off and are
// taken over from four threads of their own: every frame a client gets is its own room's, every
// room's host stays seated through it all, and the server ends cleanly. VOLKARO_STRESS_SERVER
// names another build of the server to run it against (`make test-tsan` passes the thread
// sanitizer's build, which then ends with an error status on any data race).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/options.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

constexpr int ROOMS = 8;
constexpr int CLIENT_THREADS = 4;
constexpr int STEPS = 200;  // what each client thread does: join, speak, leave, cut or stay

std::string token_from(std::mt19937_64& r) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) s += hex[r() % 16];
  return s;
}

std::string join_query(const std::string& name, bool create, const std::string& token) {
  return "ad=" + name + "&kur=" + (create ? "1" : "0") + "&davet=" + (create ? "0" : "1") + "&sv=5&hesap=" + token +
         "&dil=tr";
}

// A voice frame that names its room: [199][2][code].
std::string voice_of(const std::string& code) { return std::string("\xC7\x02", 2) + code + std::string(24, 'v'); }

struct Seen {
  std::mutex mutex;
  std::vector<std::string> strays;  // what a client got that belongs to another room
  std::atomic<int> joins{0}, voices{0}, lists{0};
  void stray(const std::string& what) {
    std::lock_guard lock(mutex);
    if (strays.size() < 20) strays.push_back(what);
  }
};

// Reads what a client of room `code` was sent and notes anything of another room's.
void check_inbox(RoomClient& c, const std::string& code, Seen& seen) {
  for (auto& f : c.inbox()) {
    if (!f.text) {
      // [sender id][199][2][code]...
      if (f.data.size() >= 7 && static_cast<unsigned char>(f.data[1]) == 199) {
        ++seen.voices;
        if (f.data.compare(3, 4, code) != 0) seen.stray(code + " got voice of " + f.data.substr(3, 4));
      }
      continue;
    }
    auto j = json::parse(f.data, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.value("t", "") != "oyuncular") continue;
    ++seen.lists;
    for (auto& e : j["players"]) {
      std::string name = e.value("name", std::string());
      if (name.rfind(code, 0) != 0) seen.stray(code + " listed " + name);
    }
  }
  c.inbox().clear();
}

TEST(RoomThreadsOption, OnePerCoreUpToTheCapUnlessTold) {
  std::string error;
  auto d = server::parse_options({}, error);
  ASSERT_TRUE(d);
  struct Case {
    int asked;
    unsigned cores;
    int threads;
  };
  for (Case c : {Case{0, 16, server::DEFAULT_THREADS_CAP}, Case{0, 2, 2}, Case{0, 0, 1}, Case{1, 16, 1},
                 Case{12, 4, 12}}) {
    server::Options o = *d;
    o.threads = c.asked;
    EXPECT_EQ(server::room_threads(o, c.cores), c.threads) << c.asked << " on " << c.cores;
  }
  auto o = server::parse_options({"--threads", "4"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->threads, 4);
  for (const char* bad : {"0", "-1", "65", "x", "", "2.5"})
    EXPECT_FALSE(server::parse_options({"--threads", bad}, error)) << bad;
}

class RoomThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* other = std::getenv("VOLKARO_STRESS_SERVER");
    server_ = other && *other ? std::make_unique<ServerProcess>(std::string(other)) : std::make_unique<ServerProcess>();
    ASSERT_TRUE(server_->start({"--threads", "4", "--hiz", "0.05", "--seed", "7", "--ws-open-per-ip", "0",
                                "--ws-new-per-ip-minute", "0"},
                               30.0))
        << server_->error();
  }
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(RoomThreads, JoinsLeavesAndCutsRacingNeverCrossRooms) {
  const int port = server_->port();
  std::vector<std::string> codes;
  std::vector<std::unique_ptr<RoomClient>> hosts;
  std::mt19937_64 setup_rng(5);
  for (int i = 0; i < ROOMS; ++i) {
    std::string code = fresh_code();
    bool taken = false;
    for (auto& c : codes) taken = taken || c == code;
    if (taken) {
      --i;
      continue;
    }
    auto host = std::make_unique<RoomClient>();
    ASSERT_TRUE(host->connect(port, code, join_query(code + "h", true, token_from(setup_rng))));
    ASSERT_TRUE(host->expect("hosgeldin")) << code;
    codes.push_back(code);
    hosts.push_back(std::move(host));
  }

  Seen seen;
  auto churn = [&](int thread) {
    std::mt19937_64 r(100 + static_cast<uint64_t>(thread));
    struct Live {
      std::unique_ptr<RoomClient> c;
      std::string code, token;
    };
    std::vector<Live> live;
    int made = 0;
    for (int step = 0; step < STEPS; ++step) {
      int action = static_cast<int>(r() % 10);
      if (live.size() < 3 || action < 3) {
        // A join, now and then with the account of one of this thread's live sockets, in another
        // room: the older socket is then closed by the server (4001) on its own room's thread.
        Live l;
        l.code = codes[r() % codes.size()];
        bool takeover = !live.empty() && action == 0;
        size_t victim = takeover ? r() % live.size() : 0;
        l.token = takeover ? live[victim].token : token_from(r);
        l.c = std::make_unique<RoomClient>();
        std::string name = l.code + "t" + std::to_string(thread) + "n" + std::to_string(made++);
        if (!l.c->connect(port, l.code, join_query(name, false, l.token))) continue;
        if (l.c->expect("hosgeldin")) ++seen.joins;
        if (takeover) {
          live[victim].c->wait_closed(3.0);
          check_inbox(*live[victim].c, live[victim].code, seen);
          live.erase(live.begin() + static_cast<long>(victim));
        }
        live.push_back(std::move(l));
      } else if (action < 6) {
        auto& l = live[r() % live.size()];
        l.c->send_binary(voice_of(l.code));
        l.c->send({{"t", "konum"}, {"p", {0.5, -3.0}}, {"y", 0.0}, {"o", false}, {"c", false}, {"k", false}});
      } else {
        size_t k = r() % live.size();
        auto& l = live[k];
        l.c->pump(0.005);
        check_inbox(*l.c, l.code, seen);
        if (action == 6) {
          l.c->send({{"t", "cik"}});
          l.c->close();
        } else if (action == 7) {
          l.c->cut();
        } else {
          continue;  // it stays
        }
        live.erase(live.begin() + static_cast<long>(k));
      }
      for (auto& l : live) {
        l.c->pump(0.001);
        check_inbox(*l.c, l.code, seen);
      }
    }
    for (auto& l : live) {
      l.c->pump(0.05);
      check_inbox(*l.c, l.code, seen);
      if (r() % 2) l.c->cut(); else l.c->close();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < CLIENT_THREADS; ++t) threads.emplace_back(churn, t);
  // The hosts are read meanwhile, so that their sockets never back up, and the room list is
  // asked for, which reads every room's summary from the home thread while the rooms change.
  std::atomic<bool> done{false};
  std::atomic<int> listings{0};
  std::thread host_reader([&] {
    while (!done) {
      if (http_request(port, "POST", "/odalar", "{}").status == 200) ++listings;
      for (int i = 0; i < ROOMS; ++i) {
        hosts[static_cast<size_t>(i)]->pump(0.002);
        check_inbox(*hosts[static_cast<size_t>(i)], codes[static_cast<size_t>(i)], seen);
      }
    }
  });
  for (auto& t : threads) t.join();
  done = true;
  host_reader.join();

  {
    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.strays.empty()) << seen.strays.front();
  }
  // The churn did happen: joins (at least a third of the steps ask for one), voice relays and
  // player lists.
  EXPECT_GT(seen.joins.load(), CLIENT_THREADS * STEPS / 3 / 2);
  EXPECT_GT(seen.voices.load(), 0);
  EXPECT_GT(seen.lists.load(), seen.joins.load());
  EXPECT_GT(listings.load(), 0);
  // Every host is still connected and served.
  for (int i = 0; i < ROOMS; ++i) {
    auto& host = *hosts[static_cast<size_t>(i)];
    EXPECT_FALSE(host.closed()) << codes[static_cast<size_t>(i)];
    host.send_text("ping");
    EXPECT_TRUE(host.expect_text("pong")) << codes[static_cast<size_t>(i)];
  }
  for (auto& h : hosts) h->close();
  EXPECT_EQ(server_->stop(10.0), 0) << server_->log().substr(0, 4000);
  EXPECT_EQ(server_->log().find("fault"), std::string::npos);
}

}  // namespace
}  // namespace volkaro::test
