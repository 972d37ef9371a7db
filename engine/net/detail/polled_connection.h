#pragma once
// One client connection driven by the frame loop: its io_context is polled each frame, and the
// host look-up that comes before connecting is checked there too. A literal address connects at
// once; a host name is looked up on the side (see Resolve).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "engine/net/detail/resolve.h"
#include "engine/net/uri.h"

namespace eng::net_detail {

class PolledConnection {
 public:
  virtual ~PolledConnection() = default;
  void poll() {
    check_lookup();
    if (io_.stopped()) io_.restart();
    io_.poll();
  }

 protected:
  using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
  // Connects to `host` now, or once its look-up is done. A host off this machine while the
  // process is kept on loopback fails at the next poll, as one that cannot be reached.
  void reach(const std::string& host, std::uint16_t port) {
    if (loopback_only() && !is_loopback_host(host)) {
      refused_ = true;
      return;
    }
    if (auto eps = literal_endpoint(host, port)) return on_endpoints(*eps);
    resolve_.emplace(host, port);
  }
  // Forgets a look-up still running: its answer is never used.
  void drop_lookup() {
    resolve_.reset();
    refused_ = false;
  }
  // True once the attempt has ended otherwise: a late look-up result is then ignored.
  virtual bool ended() const = 0;
  virtual void on_endpoints(const Endpoints& eps) = 0;
  virtual void on_lookup_failed(boost::system::error_code e) = 0;

  // Declared first so it is destroyed last: every socket and timer of the connection lives on it,
  // and destroying it drops (never runs) the handlers still queued.
  boost::asio::io_context io_;

 private:
  void check_lookup() {
    if (refused_) {
      refused_ = false;
      if (!ended()) on_lookup_failed(boost::asio::error::connection_refused);
      return;
    }
    if (!resolve_ || !resolve_->done()) return;
    auto e = resolve_->error();
    auto eps = resolve_->endpoints();
    resolve_.reset();
    if (ended()) return;
    if (e) return on_lookup_failed(e);
    on_endpoints(eps);
  }

  std::optional<Resolve> resolve_;
  bool refused_ = false;
};

}  // namespace eng::net_detail
