// The stand-in back end: the room server and the account server on one port.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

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
                 "[--hiz X] [--seed N] [--ws-open-per-ip N] [--ws-new-per-ip-minute N]\n"
                 "  --ws-open-per-ip N        WebSockets one client address may hold open (default 10, 0: no limit)\n"
                 "  --ws-new-per-ip-minute N  new WebSockets one address may open a minute (default 30, 0: no limit)\n");
    return 2;
  }
  if (sodium_init() < 0) {
    std::fprintf(stderr, "volkaro-server: libsodium failed to start\n");
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(opts->data, ec);
  if (ec) {
    std::fprintf(stderr, "volkaro-server: cannot create %s\n", opts->data.c_str());
    return 1;
  }
  log_open(opts->data + "/server.log");
  std::signal(SIGPIPE, SIG_IGN);

  boost::asio::io_context ioc(1);
  auto accounts = std::make_unique<account::AccountServer>(ioc, opts->data);
  if (!accounts->open(error)) {
    std::fprintf(stderr, "volkaro-server: account store: %s\n", error.c_str());
    return 1;
  }
  Server server(ioc, *opts, std::move(accounts));
  int port = server.start(error);
  if (port < 0) {
    std::fprintf(stderr, "volkaro-server: %s\n", error.c_str());
    return 1;
  }
  boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { server.stop(); });
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  log_line("listening on port " + std::to_string(port));

  ioc.run();
  log_line("stopped");
  log_close();
  return 0;
}
