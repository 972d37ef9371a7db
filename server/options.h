#pragma once
// Command-line options of the server program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volkaro::server {

struct Options {
  int port = 8520;
  std::string bind = "127.0.0.1";
  std::string tls_cert, tls_key;
  std::string data = "volkaro-data";
  double hiz = 1.0;                  // default time scale of every game
  std::optional<uint64_t> seed;
  // WebSocket connections (room and account sockets alike) per client address: at most this many
  // open at once, and this many new ones a minute. 0 lifts the limit (a load benchmark from one
  // address, a test suite that shares one server).
  int ws_open_per_ip = 10;           // --ws-open-per-ip N
  int ws_new_per_ip_minute = 30;     // --ws-new-per-ip-minute N
  // A socket written less than this long ago waits for the rest of it before the next write,
  // so that a busy listener's messages share system calls (0: each turn of the loop writes).
  double gather_ms = 0;              // --gather-ms X
  // Network threads the rooms run on: 0 picks one per core up to a cap; 1 runs everything on
  // one thread.
  int threads = 0;                   // --threads N
#ifdef VOLKARO_TEST_HOOKS
  bool test_faults = false;          // "ariza" makes its room's rules fail (the tests' build only)
#endif
};

// Parses argv; on failure returns nullopt and sets `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
bool is_loopback(const std::string& addr);
// The room threads `opts` asks for on a machine with `cores` cores.
int room_threads(const Options& opts, unsigned cores);
constexpr int MAX_THREADS = 64;
constexpr int DEFAULT_THREADS_CAP = 8;

}  // namespace volkaro::server
