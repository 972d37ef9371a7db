/*
 * Looks up a host name on a detached thread that shares only a State object with its owner. The
 * thread and the Resolve each hold a shared_ptr to it, so whichever ends last frees it and
 * dropping the Resolve does not wait. The error and endpoints are meaningful only once done() is
 * true.
 */
#include "engine/net/detail/resolve.h"

#include <thread>

#include <boost/asio/io_context.hpp>

namespace eng::net_detail {

std::optional<std::vector<boost::asio::ip::tcp::endpoint>> literal_endpoint(const std::string& host,
                                                                            std::uint16_t port) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return std::vector<boost::asio::ip::tcp::endpoint>{{address, port}};
}

Resolve::Resolve(std::string host, std::uint16_t port) : state_(std::make_shared<State>()) {
  std::thread([st = state_, host = std::move(host), port] {
    boost::system::error_code ec;
    std::vector<boost::asio::ip::tcp::endpoint> eps;
    try {
      boost::asio::io_context io;
      boost::asio::ip::tcp::resolver resolver(io);
      auto results = resolver.resolve(host, std::to_string(port), ec);
      if (!ec)
        for (auto& r : results) eps.push_back(r.endpoint());
    } catch (const std::exception&) {
      ec = boost::asio::error::host_not_found;
    }
    // A look-up that succeeds with no entries counts as a failure, so no error means at least one
    // endpoint.
    if (!ec && eps.empty()) ec = boost::asio::error::host_not_found;
    // Locked only after the blocking look-up, so done() does not wait for DNS.
    std::lock_guard lock(st->mutex);
    st->error = ec;
    st->endpoints = std::move(eps);
    st->done = true;
  }).detach();
}

bool Resolve::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

boost::system::error_code Resolve::error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

std::vector<boost::asio::ip::tcp::endpoint> Resolve::endpoints() const {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints;
}

}  // namespace eng::net_detail
