// Load on the room server: 50 rooms of 8 scripted clients at the client's real cadences
// (a position every 0.12 s, 25 voice frames a second per speaker, a ping every 4 s) against a
// server process on loopback, for 60 s. Prints the server's CPU per room, its memory, the
// ping round trip and the relay latencies (p50/p99), and every message that did not arrive.
// Then the machine's floor: bench_loopback_floor (beside this program) sends 64-byte frames, one
// per system call, to as many sockets at the server's own send rate with readers waiting, and
// the server's CPU per send is printed as a multiple of that sender's. Its last lines are
// `server_threads`, `rooms_per_core` (rooms that one core of server CPU carries at this load),
// `lost_messages` (positions, voice frames and pongs that never arrived), `ping_p99_ms`,
// `relay_p99_ms` (the worse of positions and voice), `cpu_per_message_us` (server CPU per
// delivered message), `floor_per_send_us` and `vs_floor`.
//
//   bench_server_load [--rooms N] [--clients N] [--seconds S] [--speakers N] [--threads N]
//                     [--client-threads N] [--gather-ms X]
//
// `--threads` is the server's (its default: one per core up to its cap); the load program's own
// sockets run on `--client-threads` (4). The server binary is the one the build made
// (VOLKARO_SERVER overrides it). It is started with --ws-open-per-ip 0 --ws-new-per-ip-minute 0,
// since all its sockets come from one address and the server otherwise allows 10 open and 30
// new WebSockets a minute per address. Senders stamp their traffic so that listeners in the
// same process can time it: a voice frame carries its send time in its payload; a position
// carries a sequence number in its yaw, looked up in the sender's table of send times. The
// server's count of sends is read from its log, which it writes on SIGUSR1.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "bench/server_proc.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double KONUM_S = 0.12;
constexpr double VOICE_S = 0.04;
constexpr double PING_S = 4.0;
constexpr size_t OPUS_BYTES = 160;  // 32 kbit/s over 40 ms
constexpr int SEQ_SLOTS = 20000;    // yaw carries the sequence: -100.00 .. 99.99

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::duration secs(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

struct Config {
  int rooms = 50;
  int clients = 8;
  double seconds = 60;
  int speakers = 2;
  int threads = 0;         // the server's --threads; 0: its own default
  int client_threads = 4;
  double gather_ms = -1;  // the server's --gather-ms; below 0 its own default
};

// ---- the server process ------------------------------------------------------------------------

struct LoadServer : ServerProc {
  bool start(double gather_ms, int threads) {
    // Every client of this program comes from one address: the per-address socket limits are lifted.
    std::vector<std::string> extra = {"--ws-open-per-ip", "0", "--ws-new-per-ip-minute", "0"};
    if (gather_ms >= 0) extra.insert(extra.end(), {"--gather-ms", std::to_string(gather_ms)});
    if (threads > 0) extra.insert(extra.end(), {"--threads", std::to_string(threads)});
    return ServerProc::start("load", extra);
  }

  // The server's log lines that start with `key ` (the last one's rest), waiting up to a second.
  std::string last_log(const std::string& key, size_t seen_before, size_t* count = nullptr) const {
    for (int i = 0; i < 100; ++i) {
      std::ifstream f(dir + "/stderr.log");
      std::string line, last;
      size_t n = 0;
      while (std::getline(f, line)) {
        size_t at = line.find(" " + key + " ");
        if (at == std::string::npos) continue;
        ++n;
        last = line.substr(at + key.size() + 2);
      }
      if (n > seen_before) {
        if (count) *count = n;
        return last;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  // The server's data-carrying system calls so far, from its log.
  long long sends() {
    kill(pid, SIGUSR1);
    size_t n = 0;
    std::string v = last_log("sends", sends_asked_, &n);
    sends_asked_ = n;
    return v.empty() ? -1 : std::atoll(v.c_str());
  }
  size_t sends_asked_ = 0;

  // The room threads the server reported at its start.
  int threads() const {
    std::string v = last_log("room threads:", 0);
    return v.empty() ? 0 : std::atoi(v.c_str());
  }

  // User plus system CPU seconds so far.
  double cpu_seconds() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close_paren = s.rfind(')');
    if (close_paren == std::string::npos) return 0;
    std::istringstream in(s.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // A "VmRSS"/"VmHWM" line of /proc/<pid>/status, in MiB.
  double memory_mib(const std::string& key) const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0;
  }
};

// ---- scripted clients --------------------------------------------------------------------------

struct Client;

struct RoomState {
  std::string code;
  std::vector<Client*> members;
};

struct Stats {
  int64_t konum_sent = 0, voice_sent = 0, pings_sent = 0;
  int64_t konum_got = 0, voice_got = 0, pongs_got = 0;
  int64_t konum_unknown = 0;  // relayed positions whose stamp matched nothing
  std::vector<float> rtt_ms, konum_ms, voice_ms;
};

std::atomic<bool> g_measure{false};
std::atomic<bool> g_sending{false};
std::atomic<bool> g_closing{false};
std::atomic<int> g_welcomed{0};
std::atomic<int> g_failed{0};

struct Client : std::enable_shared_from_this<Client> {
  Client(asio::io_context& ioc, RoomState& room, int index, bool host, bool speaker, int port)
      : ioc(ioc), ws(ioc), room(room), index(index), host(host), speaker(speaker), port(port),
        konum_timer(ioc), voice_timer(ioc), ping_timer(ioc) {
    for (auto& t : konum_sent_at) t.store(0, std::memory_order_relaxed);
  }

  asio::io_context& ioc;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buf;
  RoomState& room;
  int index;
  bool host, speaker;
  int port;
  std::atomic<int> id{0};
  asio::steady_timer konum_timer, voice_timer, ping_timer;
  Clock::time_point konum_next, voice_next, ping_next;
  std::deque<std::pair<std::shared_ptr<std::string>, bool>> out;
  bool writing = false;
  bool open = false;
  int konum_seq = 0;
  uint16_t tick = 0;
  std::deque<int64_t> pings;
  Stats st;
  // Send time of each stamped position, read by the listeners' threads.
  std::array<std::atomic<int64_t>, SEQ_SLOTS> konum_sent_at;

  void start() {
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(20));
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    beast::get_lowest_layer(ws).async_connect(ep, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail("connect", ec);
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true), ignored);
      self->handshake();
    });
  }

  void handshake() {
    static const char* hex = "0123456789abcdef";
    // Every client its own account token: a token seen twice closes the older socket (4001).
    std::mt19937_64 r(std::hash<std::string>{}(room.code) * 31 + static_cast<uint64_t>(index));
    std::string token;
    for (int i = 0; i < 32; ++i) token += hex[r() % 16];
    std::string target = "/oda/" + room.code + "?ad=Yuk" + std::to_string(index) + "&kur=" + (host ? "1" : "0") +
                         "&davet=" + (host ? "0" : "1") + "&sv=5&hesap=" + token + "&dil=tr";
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::client);
    t.keep_alive_pings = false;
    ws.set_option(t);
    ws.read_message_max(1 << 20);
    ws.async_handshake("127.0.0.1:" + std::to_string(port), target, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail("handshake", ec);
      self->open = true;
      self->read();
    });
  }

  void fail(const char* what, beast::error_code ec) {
    if (!g_closing.load()) {
      std::fprintf(stderr, "client %s/%d: %s: %s\n", room.code.c_str(), index, what, ec.message().c_str());
      g_failed.fetch_add(1);
    }
    open = false;
  }

  void read() {
    ws.async_read(buf, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->fail("read", ec);
        return;
      }
      self->on_frame();
      self->buf.consume(self->buf.size());
      self->read();
    });
  }

  void on_frame() {
    int64_t t = now_ns();
    bool measuring = g_measure.load(std::memory_order_relaxed);
    if (!ws.got_text()) {
      // [sender id][199][2][tick lo][tick hi][send time, 8 bytes]...
      auto data = buf.data();
      if (data.size() >= 13) {
        int64_t sent = 0;
        std::memcpy(&sent, static_cast<const char*>(data.data()) + 5, sizeof sent);
        ++st.voice_got;
        if (measuring) st.voice_ms.push_back(static_cast<float>((t - sent) / 1e6));
      }
      return;
    }
    std::string text = beast::buffers_to_string(buf.data());
    if (text == "pong") {
      if (!pings.empty()) {
        if (measuring) st.rtt_ms.push_back(static_cast<float>((t - pings.front()) / 1e6));
        pings.pop_front();
      }
      ++st.pongs_got;
      return;
    }
    auto j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    const std::string type = j.value("t", std::string());
    if (type == "konum") {
      ++st.konum_got;
      int sender = j.value("id", 0);
      int seq = static_cast<int>(std::lround((j.value("y", -100.0) + 100.0) * 100.0));
      Client* from = nullptr;
      for (Client* c : room.members)
        if (c->id.load(std::memory_order_relaxed) == sender) from = c;
      int64_t sent = from && seq >= 0 && seq < SEQ_SLOTS ? from->konum_sent_at[static_cast<size_t>(seq)].load(
                                                               std::memory_order_acquire)
                                                         : 0;
      if (sent == 0) {
        ++st.konum_unknown;
      } else if (measuring) {
        st.konum_ms.push_back(static_cast<float>((t - sent) / 1e6));
      }
    } else if (type == "hosgeldin") {
      id.store(j.value("id", 0));
      send(std::make_shared<std::string>(
               json({{"t", "profil"}, {"ad", "Yuk" + std::to_string(index)}, {"g", json::object()}}).dump()),
           false);
      g_welcomed.fetch_add(1);
    } else if (type == "hata") {
      std::fprintf(stderr, "client %s/%d refused: %s\n", room.code.c_str(), index, text.c_str());
      g_failed.fetch_add(1);
    }
  }

  void send(std::shared_ptr<std::string> data, bool binary) {
    if (!open) return;
    out.emplace_back(std::move(data), binary);
    if (!writing) write();
  }

  void write() {
    if (out.empty() || !open) {
      writing = false;
      return;
    }
    writing = true;
    ws.binary(out.front().second);
    ws.async_write(asio::buffer(*out.front().first), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->out.pop_front();
      if (ec) {
        self->writing = false;
        self->fail("write", ec);
        return;
      }
      self->write();
    });
  }

  // Starts the cadences, each with its own phase so that a room's traffic is spread out. The
  // schedules are fixed: a late tick does not push every later one back.
  void begin_load(std::mt19937& r) {
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    auto t = Clock::now();
    konum_next = t + secs(phase(r) * KONUM_S);
    ping_next = t + secs(phase(r) * PING_S);
    voice_next = t + secs(phase(r) * VOICE_S);
    konum_wait();
    ping_wait();
    if (speaker) voice_wait();
  }

  void konum_wait() {
    konum_timer.expires_at(konum_next);
    konum_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !g_sending.load()) return;
      self->send_konum();
      self->konum_next += secs(KONUM_S);
      self->konum_wait();
    });
  }
  void voice_wait() {
    voice_timer.expires_at(voice_next);
    voice_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !g_sending.load()) return;
      self->send_voice();
      self->voice_next += secs(VOICE_S);
      self->voice_wait();
    });
  }
  void ping_wait() {
    ping_timer.expires_at(ping_next);
    ping_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !g_sending.load()) return;
      self->send_ping();
      self->ping_next += secs(PING_S);
      self->ping_wait();
    });
  }

  void send_konum() {
    int seq = konum_seq++;
    if (seq >= SEQ_SLOTS) return;
    double a = seq * 0.05 + index;
    double x = std::round((2.0 * std::cos(a)) * 100) / 100;
    double z = std::round((-10.0 + 2.0 * std::sin(a)) * 100) / 100;
    double y = seq / 100.0 - 100.0;
    json m = {{"t", "konum"}, {"p", {x, z}}, {"y", y}, {"o", false}, {"c", false}, {"k", false}};
    if (seq % 9 == 0) m["kp"] = json::array();  // the heartbeat form
    konum_sent_at[static_cast<size_t>(seq)].store(now_ns(), std::memory_order_release);
    ++st.konum_sent;
    send(std::make_shared<std::string>(m.dump()), false);
  }

  void send_voice() {
    auto f = std::make_shared<std::string>(OPUS_BYTES, '\0');
    (*f)[0] = static_cast<char>(199);
    (*f)[1] = 2;
    (*f)[2] = static_cast<char>(tick & 0xFF);
    (*f)[3] = static_cast<char>(tick >> 8);
    ++tick;
    int64_t t = now_ns();
    std::memcpy(f->data() + 4, &t, sizeof t);
    ++st.voice_sent;
    send(std::move(f), true);
  }

  void send_ping() {
    pings.push_back(now_ns());
    ++st.pings_sent;
    send(std::make_shared<std::string>("ping"), false);
  }

  void stop_timers() {
    konum_timer.cancel();
    voice_timer.cancel();
    ping_timer.cancel();
  }

  void close() {
    if (!open) return;
    ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
  }
};

double percentile(std::vector<float>& v, double q) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

std::string room_code(int i) {
  static const std::string alphabet = "ABCDEFGHJKLMNPRSTUVYZ23456789";
  std::string c(4, 'A');
  int n = i;
  for (int k = 3; k >= 0; --k) {
    c[static_cast<size_t>(k)] = alphabet[static_cast<size_t>(n % 29)];
    n /= 29;
  }
  return c;
}

template <class Pred>
bool wait_for(Pred p, double seconds) {
  auto end = Clock::now() + secs(seconds);
  while (!p()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Config cfg;
  for (int i = 1; i < argc; i += 2) {
    std::string k = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "option %s needs a value\n", k.c_str());
      return 2;
    }
    double v = std::atof(argv[i + 1]);
    if (k == "--rooms") cfg.rooms = std::clamp(static_cast<int>(v), 1, 5000);
    else if (k == "--clients") cfg.clients = std::clamp(static_cast<int>(v), 1, 8);
    else if (k == "--seconds") cfg.seconds = std::max(1.0, v);
    else if (k == "--speakers") cfg.speakers = std::clamp(static_cast<int>(v), 0, 8);
    else if (k == "--threads") cfg.threads = std::clamp(static_cast<int>(v), 1, 64);
    else if (k == "--client-threads") cfg.client_threads = std::clamp(static_cast<int>(v), 1, 64);
    else if (k == "--gather-ms") cfg.gather_ms = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  cfg.speakers = std::min(cfg.speakers, cfg.clients);
  std::signal(SIGPIPE, SIG_IGN);
  // Two descriptors a client (its socket and the server's end), which the server inherits: a
  // few hundred rooms need more than the usual soft limit of 1024.
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY) {
    rlim_t want = static_cast<rlim_t>(cfg.rooms) * static_cast<rlim_t>(cfg.clients) * 2 + 256;
    if (nofile.rlim_cur < want) {
      nofile.rlim_cur = nofile.rlim_max == RLIM_INFINITY ? want : std::min(want, nofile.rlim_max);
      setrlimit(RLIMIT_NOFILE, &nofile);
    }
    getrlimit(RLIMIT_NOFILE, &nofile);
    if (nofile.rlim_cur != RLIM_INFINITY && nofile.rlim_cur < want)
      std::fprintf(stderr, "only %llu file descriptors allowed, %llu wanted\n",
                   static_cast<unsigned long long>(nofile.rlim_cur), static_cast<unsigned long long>(want));
  }

  LoadServer server;
  if (!server.start(cfg.gather_ms, cfg.threads)) return 1;
  int server_threads = server.threads();
  double rss_idle = server.memory_mib("VmRSS");

  std::vector<std::unique_ptr<asio::io_context>> iocs;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (int i = 0; i < cfg.client_threads; ++i) {
    iocs.push_back(std::make_unique<asio::io_context>(1));
    guards.push_back(asio::make_work_guard(*iocs.back()));
  }
  std::vector<std::thread> threads;
  for (auto& ioc : iocs) threads.emplace_back([io = ioc.get()] { io->run(); });

  std::vector<std::unique_ptr<RoomState>> rooms;
  std::vector<std::shared_ptr<Client>> clients;
  int next_ioc = 0;
  for (int r = 0; r < cfg.rooms; ++r) {
    auto room = std::make_unique<RoomState>();
    room->code = room_code(1000 + r * 97);
    for (int c = 0; c < cfg.clients; ++c) {
      auto& ioc = *iocs[static_cast<size_t>(next_ioc++ % cfg.client_threads)];
      auto cl = std::make_shared<Client>(ioc, *room, c, c == 0, c < cfg.speakers, server.port);
      room->members.push_back(cl.get());
      clients.push_back(cl);
    }
    rooms.push_back(std::move(room));
  }

  auto shut_down = [&] {
    g_closing = true;
    for (auto& g : guards) g.reset();
    for (auto& ioc : iocs) ioc->stop();
    for (auto& t : threads) t.join();
    server.stop();
  };

  // Hosts create their rooms first; then everybody else joins.
  auto t_join = Clock::now();
  for (auto& c : clients)
    if (c->host) asio::post(c->ioc, [c] { c->start(); });
  bool ok = wait_for([&] { return g_welcomed.load() >= cfg.rooms || g_failed.load() > 0; }, 20);
  if (ok && g_failed.load() == 0) {
    for (auto& c : clients)
      if (!c->host) asio::post(c->ioc, [c] { c->start(); });
    ok = wait_for([&] { return g_welcomed.load() >= cfg.rooms * cfg.clients || g_failed.load() > 0; }, 30);
  }
  double join_s = std::chrono::duration<double>(Clock::now() - t_join).count();
  if (!ok || g_failed.load() > 0) {
    std::fprintf(stderr, "only %d of %d clients were welcomed\n", g_welcomed.load(), cfg.rooms * cfg.clients);
    shut_down();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the join traffic settles
  double rss_joined = server.memory_mib("VmRSS");

  g_sending = true;
  std::mt19937 r(11);
  for (auto& c : clients) {
    unsigned seed = static_cast<unsigned>(r());
    asio::post(c->ioc, [c, seed] {
      std::mt19937 rr(seed);
      c->begin_load(rr);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // warm-up, not measured
  rusage ru0{};
  getrusage(RUSAGE_SELF, &ru0);
  long long sends0 = server.sends();
  double cpu0 = server.cpu_seconds();
  auto t0 = Clock::now();
  g_measure = true;
  std::this_thread::sleep_for(secs(cfg.seconds));
  g_measure = false;
  double cpu1 = server.cpu_seconds();
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  long long sends1 = server.sends();
  rusage ru1{};
  getrusage(RUSAGE_SELF, &ru1);
  double rss = server.memory_mib("VmRSS");
  double hwm = server.memory_mib("VmHWM");

  g_sending = false;
  for (auto& c : clients) asio::post(c->ioc, [c] { c->stop_timers(); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // everything in flight arrives
  std::atomic<int> connected{0}, counted{0};
  for (auto& c : clients)
    asio::post(c->ioc, [&, c] {
      connected += c->open ? 1 : 0;
      ++counted;
    });
  wait_for([&] { return counted.load() == static_cast<int>(clients.size()); }, 10);
  g_closing = true;
  for (auto& c : clients) asio::post(c->ioc, [c] { c->close(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  shut_down();

  // Totals. Each position and voice frame should reach every other member of its room.
  Stats all;
  int64_t konum_expected = 0, voice_expected = 0;
  for (auto& room : rooms) {
    int64_t konum_sent = 0, voice_sent = 0;
    for (Client* c : room->members) {
      konum_sent += c->st.konum_sent;
      voice_sent += c->st.voice_sent;
    }
    for (Client* c : room->members) {
      konum_expected += konum_sent - c->st.konum_sent;
      voice_expected += voice_sent - c->st.voice_sent;
      all.konum_sent += c->st.konum_sent;
      all.voice_sent += c->st.voice_sent;
      all.pings_sent += c->st.pings_sent;
      all.konum_got += c->st.konum_got;
      all.voice_got += c->st.voice_got;
      all.pongs_got += c->st.pongs_got;
      all.konum_unknown += c->st.konum_unknown;
      all.rtt_ms.insert(all.rtt_ms.end(), c->st.rtt_ms.begin(), c->st.rtt_ms.end());
      all.konum_ms.insert(all.konum_ms.end(), c->st.konum_ms.begin(), c->st.konum_ms.end());
      all.voice_ms.insert(all.voice_ms.end(), c->st.voice_ms.begin(), c->st.voice_ms.end());
    }
  }

  double cpu = cpu1 - cpu0;
  double load_cpu = static_cast<double>(ru1.ru_utime.tv_sec - ru0.ru_utime.tv_sec + ru1.ru_stime.tv_sec -
                                        ru0.ru_stime.tv_sec) +
                    static_cast<double>(ru1.ru_utime.tv_usec - ru0.ru_utime.tv_usec + ru1.ru_stime.tv_usec -
                                        ru0.ru_stime.tv_usec) /
                        1e6;
  double msgs_in = static_cast<double>(all.konum_sent + all.voice_sent + all.pings_sent);
  double msgs_out = static_cast<double>(all.konum_got + all.voice_got + all.pongs_got);
  std::printf("room server load: %d rooms x %d clients (%d speaking in each) for %.0f s; all joined in %.2f s\n",
              cfg.rooms, cfg.clients, cfg.speakers, wall, join_s);
  std::printf("  traffic: %.0f messages/s in, %.0f messages/s out\n", msgs_in / (wall + 2), msgs_out / (wall + 2));
  std::printf("  server CPU: %.1f%% of one core in all, %.3f%% per room (%.2f ms of CPU a second per room)\n",
              100 * cpu / wall, 100 * cpu / wall / cfg.rooms, 1000 * cpu / wall / cfg.rooms);
  std::printf("  server memory: %.1f MiB resident (%.1f idle, %.1f after the joins, peak %.1f); %.0f KiB per room\n",
              rss, rss_idle, rss_joined, hwm, 1024 * (rss - rss_idle) / cfg.rooms);
  auto latency = [](const char* what, std::vector<float>& v) {
    std::printf("  %s p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms (%zu samples)\n", what,
                percentile(v, 0.5), percentile(v, 0.9), percentile(v, 0.99), percentile(v, 0.999),
                percentile(v, 1.0), v.size());
  };
  latency("ping round trip:", all.rtt_ms);
  latency("position relay: ", all.konum_ms);
  latency("voice relay:    ", all.voice_ms);
  std::printf("  lost: %lld of %lld positions, %lld of %lld voice frames, %lld of %lld pongs; %lld unmatched "
              "positions; %d of %d sockets still open\n",
              static_cast<long long>(konum_expected - all.konum_got), static_cast<long long>(konum_expected),
              static_cast<long long>(voice_expected - all.voice_got), static_cast<long long>(voice_expected),
              static_cast<long long>(all.pings_sent - all.pongs_got), static_cast<long long>(all.pings_sent),
              static_cast<long long>(all.konum_unknown), connected.load(), static_cast<int>(clients.size()));
  std::printf("  load program CPU: %.1f%% of one core\n", 100 * load_cpu / wall);
  // What one delivered message costs the server, reading and relaying included: the figure that
  // sets how many rooms a core carries.
  std::printf("  server CPU per delivered message: %.2f us\n",
              msgs_out > 0 ? 1e6 * cpu / (msgs_out * wall / (wall + 2)) : 0.0);
  int64_t lost_messages = (konum_expected - all.konum_got) + (voice_expected - all.voice_got) +
                          (all.pings_sent - all.pongs_got);
  double sends = sends0 >= 0 && sends1 >= sends0 ? static_cast<double>(sends1 - sends0) : 0;
  double send_rate = sends / wall;
  double us_per_send = sends > 0 ? 1e6 * cpu / sends : 0;
  std::printf("  server sends: %.0f a second, %.2f delivered messages each, %.2f us of server CPU each\n", send_rate,
              sends > 0 ? msgs_out * wall / (wall + 2) / sends : 0.0, us_per_send);

  // The machine's floor at the same sockets, send rate and threads, with the load gone.
  double floor_us = -1;
  {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string cmd = self + "/bench_loopback_floor --sockets " + std::to_string(cfg.rooms * cfg.clients) +
                      " --rate " + std::to_string(static_cast<long long>(std::max(1000.0, send_rate))) +
                      " --seconds 3 --senders " + std::to_string(std::max(1, server_threads)) + " --readers " +
                      std::to_string(cfg.client_threads);
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, p)) {
        if (std::strncmp(line, "floor_per_send_us ", 18) == 0)
          floor_us = std::atof(line + 18);
        else
          std::printf("  %s", line);
      }
      pclose(p);
    }
  }
  double p99_ping = percentile(all.rtt_ms, 0.99);
  double p99_relay = std::max(percentile(all.konum_ms, 0.99), percentile(all.voice_ms, 0.99));
  std::printf("server_threads %d\n", server_threads);
  std::printf("rooms_per_core %.0f\n", cpu > 0 ? cfg.rooms / (cpu / wall) : 0.0);
  std::printf("lost_messages %lld\n", static_cast<long long>(lost_messages));
  std::printf("ping_p99_ms %.2f\n", p99_ping);
  std::printf("relay_p99_ms %.2f\n", p99_relay);
  std::printf("cpu_per_message_us %.2f\n", msgs_out > 0 ? 1e6 * cpu / (msgs_out * wall / (wall + 2)) : 0.0);
  std::printf("floor_per_send_us %.2f\n", floor_us);
  std::printf("vs_floor %.2f\n", floor_us > 0 && us_per_send > 0 ? us_per_send / floor_us : 0.0);
  bool lost = lost_messages != 0 || connected.load() != static_cast<int>(clients.size());
  return lost ? 1 : 0;
}
