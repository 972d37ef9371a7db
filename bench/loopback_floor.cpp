// The machine's floor for the room server's writes: what one send of a 64-byte frame costs the
// sender on loopback when a reader waits on the other end (in epoll), the kernel's part of every
// write the server makes. Senders go round their sockets at a fixed rate, one frame per system
// call; readers sleep in epoll and take whatever arrives. The load benchmark runs it with the
// server's socket count, send rate and thread count, and prints the server's cost per send as a
// multiple of this one. Its last line is `floor_per_send_us <n>`: sender CPU per send.
//
//   bench_loopback_floor [--sockets N] [--rate SENDS_PER_S] [--seconds S] [--senders N] [--readers N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t FRAME = 64;

double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Config {
  int sockets = 400;
  double rate = 40000;
  double seconds = 3;
  int senders = 1;
  int readers = 4;
};

std::atomic<bool> g_run{true};

void reader(std::vector<int> fds) {
  int ep = epoll_create1(0);
  for (int fd : fds) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  }
  std::vector<epoll_event> events(256);
  char buf[16384];
  while (g_run.load(std::memory_order_relaxed)) {
    int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
    for (int i = 0; i < n; ++i)
      while (recv(events[static_cast<size_t>(i)].data.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
  }
  close(ep);
}

struct SendResult {
  double cpu_s = 0;
  long long sends = 0;
};

// One frame per call, round the sockets, paced in 1 ms steps so that the readers are asleep
// between frames as the server's listeners are.
void sender(std::vector<int> fds, double rate, double seconds, SendResult* out) {
  char frame[FRAME];
  for (size_t i = 0; i < FRAME; ++i) frame[i] = static_cast<char>(i);
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  double cpu0 = thread_cpu_s();
  long long due = 0, sent = 0;
  size_t next = 0;
  while (Clock::now() < end) {
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    due = static_cast<long long>(t * rate);
    while (sent < due) {
      ssize_t n = send(fds[next], frame, FRAME, MSG_NOSIGNAL | MSG_DONTWAIT);
      (void)n;
      ++sent;
      next = (next + 1) % fds.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  out->cpu_s = thread_cpu_s() - cpu0;
  out->sends = sent;
}

}  // namespace

int main(int argc, char** argv) {
  Config cfg;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    double v = std::atof(argv[i + 1]);
    if (k == "--sockets") cfg.sockets = std::clamp(static_cast<int>(v), 1, 20000);
    else if (k == "--rate") cfg.rate = std::max(100.0, v);
    else if (k == "--seconds") cfg.seconds = std::max(0.5, v);
    else if (k == "--senders") cfg.senders = std::clamp(static_cast<int>(v), 1, 64);
    else if (k == "--readers") cfg.readers = std::clamp(static_cast<int>(v), 1, 64);
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY) {
    rlim_t want = static_cast<rlim_t>(cfg.sockets) * 2 + 64;
    if (nofile.rlim_cur < want) {
      nofile.rlim_cur = nofile.rlim_max == RLIM_INFINITY ? want : std::min(want, nofile.rlim_max);
      setrlimit(RLIMIT_NOFILE, &nofile);
    }
  }

  int lis = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(lis, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lis, 4096) != 0 ||
      getsockname(lis, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  std::vector<int> near, far;  // the sender's ends, the readers' ends
  for (int i = 0; i < cfg.sockets; ++i) {
    int c = socket(AF_INET, SOCK_STREAM, 0);
    if (c < 0 || connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("connect");
      return 1;
    }
    int s = accept(lis, nullptr, nullptr);
    if (s < 0) {
      std::perror("accept");
      return 1;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    near.push_back(s);
    far.push_back(c);
  }
  close(lis);

  std::vector<std::thread> readers;
  for (int r = 0; r < cfg.readers; ++r) {
    std::vector<int> mine;
    for (size_t i = static_cast<size_t>(r); i < far.size(); i += static_cast<size_t>(cfg.readers)) mine.push_back(far[i]);
    if (!mine.empty()) readers.emplace_back(reader, std::move(mine));
  }
  // Socket i is read by reader i mod readers. Each sender takes whole rounds of the readers
  // (sockets i with (i / readers) mod senders == k), so that its consecutive sends go to every
  // reader in turn, as a server thread's do: a room's members sit on different client threads.
  // Dealing the sockets out one by one instead would, whenever the two counts are equal, pair
  // each sender with one reader, which is woken once a burst and makes the floor look cheap.
  std::vector<SendResult> results(static_cast<size_t>(cfg.senders));
  std::vector<std::thread> senders;
  const size_t round = static_cast<size_t>(cfg.readers);
  for (int k = 0; k < cfg.senders; ++k) {
    std::vector<int> mine;
    for (size_t i = 0; i < near.size(); ++i)
      if ((i / round) % static_cast<size_t>(cfg.senders) == static_cast<size_t>(k)) mine.push_back(near[i]);
    if (mine.empty()) continue;
    senders.emplace_back(sender, std::move(mine), cfg.rate / cfg.senders, cfg.seconds, &results[static_cast<size_t>(k)]);
  }
  for (auto& t : senders) t.join();
  g_run = false;
  for (auto& t : readers) t.join();
  for (int fd : near) close(fd);
  for (int fd : far) close(fd);

  double cpu = 0;
  long long sends = 0;
  for (auto& r : results) {
    cpu += r.cpu_s;
    sends += r.sends;
  }
  double per_send_us = sends > 0 ? 1e6 * cpu / static_cast<double>(sends) : 0;
  std::printf("loopback floor: %d sockets, %.0f sends/s of %zu bytes from %d sender(s) to %d reader(s) for %.1f s: "
              "%.2f us of sender CPU per send\n",
              cfg.sockets, cfg.rate, FRAME, cfg.senders, cfg.readers, cfg.seconds, per_send_us);
  std::printf("floor_per_send_us %.2f\n", per_send_us);
  return 0;
}
