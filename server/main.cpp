// The stand-in back end: the room server and the account server on one port.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "server/account/account_server.h"
#include "server/log.h"
#include "server/options.h"
#include "server/server.h"

int main(int argc, char** argv) {
  using namespace volkaro::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto opts = parse_options(args, error);
  if (!opts) {
    std::fprintf(stderr, "volkaro-server: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: volkaro-server [--port N] [--bind ADDR --tls-cert F --tls-key F] [--data DIR] "
                 "[--hiz X] [--seed N] [--ws-open-per-ip N] [--ws-new-per-ip-minute N] [--threads N]\n"
                 "  --ws-open-per-ip N        WebSockets one client address may hold open (default 10, 0: no limit)\n"
                 "  --ws-new-per-ip-minute N  new WebSockets one address may open a minute (default 30, 0: no limit)\n"
                 "  --threads N               network threads the rooms run on (default one per core, at most 8;\n"
                 "                            1: everything on one thread)\n");
    return 2;
  }
  // Comes before the account server is built, since tokens and hashes rely on libsodium. A return
  // of 1 means it was already initialised and is not an error.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "volkaro-server: libsodium failed to start\n");
    return 1;
  }
  std::error_code ec;
  // An existing folder is not an error. The folder must be there before the log file opens in it.
  std::filesystem::create_directories(opts->data, ec);
  if (ec) {
    std::fprintf(stderr, "volkaro-server: cannot create %s\n", opts->data.c_str());
    return 1;
  }
  log_open(opts->data + "/server.log");
  // Writing to a socket whose peer has gone then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // The home thread (this one) runs the account side and the HTTP paths; the rooms run on their
  // own pool, unless there is one thread for everything.
  int threads = room_threads(*opts, std::thread::hardware_concurrency());
  boost::asio::io_context ioc(1);
  std::vector<std::unique_ptr<boost::asio::io_context>> room_contexts;
  std::vector<boost::asio::io_context*> rooms;
  if (threads > 1)
    for (int i = 0; i < threads; ++i) {
      // An io_context cannot be moved, so each one lives on the heap; the raw pointers in `rooms`
      // stay valid while the vector grows.
      room_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
      rooms.push_back(room_contexts.back().get());
    }
  else
    rooms.push_back(&ioc);
  auto accounts = std::make_unique<account::AccountServer>(ioc, opts->data);
  if (!accounts->open(error)) {
    std::fprintf(stderr, "volkaro-server: account store: %s\n", error.c_str());
    return 1;
  }
  // Declared after the contexts, so it is destroyed before them.
  Server server(ioc, rooms, *opts, std::move(accounts));
  int port = server.start(error);
  if (port < 0) {
    std::fprintf(stderr, "volkaro-server: %s\n", error.c_str());
    return 1;
  }
  boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { server.stop(); });
  // SIGUSR1 logs the sockets' data-carrying system calls so far (the load benchmark reads it).
  boost::asio::signal_set counters(ioc, SIGUSR1);
  // async_wait fires once per call, so the handler calls this function again to catch the next
  // signal. An error, such as a cancelled wait, ends the chain.
  std::function<void()> wait_counters = [&] {
    counters.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      log_line("sends " + std::to_string(server.sends()));
      wait_counters();
    });
  };
  wait_counters();
  std::printf("listening %d\n", port);
  // Output to a pipe is buffered, so without the flush a waiting parent process might not see the
  // port.
  std::fflush(stdout);
  log_line("listening on port " + std::to_string(port));

  log_line("room threads: " + std::to_string(threads));
  std::vector<std::thread> pool;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep;
  for (auto& c : room_contexts) {
    // Without a guard, run() would return at once on a context that has no work yet, and its
    // thread would end. With a single thread there are no room contexts and this loop does
    // nothing.
    keep.push_back(boost::asio::make_work_guard(*c));
    pool.emplace_back([c = c.get()] { c->run(); });
  }
  // Blocks this thread until the home context is stopped or runs out of work.
  ioc.run();
  keep.clear();
  // Dropping the guards is not enough while a context still has pending work; stop() makes run()
  // return so that the joins below can finish.
  for (auto& c : room_contexts) c->stop();
  for (auto& t : pool) t.join();
  log_line("stopped");
  // The log closes after the joins, so the last lines of the room threads still reach the file.
  log_close();
  return 0;
}
