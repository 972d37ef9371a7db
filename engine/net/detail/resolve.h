#pragma once
// Host name resolution on a detached thread. Asio's own asynchronous resolver joins its worker
// thread when its io_context goes away, so dropping a connection during a slow DNS look-up would
// block the main thread until the look-up gave up; this one is simply abandoned.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace eng::net_detail {

// The endpoint of a host given as a literal address ("127.0.0.1", "::1"), which needs no look-up;
// nothing for a host name.
std::optional<std::vector<boost::asio::ip::tcp::endpoint>> literal_endpoint(const std::string& host,
                                                                            std::uint16_t port);

class Resolve {
 public:
  Resolve(std::string host, std::uint16_t port);
  // True once finished (the caller polls it each frame).
  bool done() const;
  boost::system::error_code error() const;
  std::vector<boost::asio::ip::tcp::endpoint> endpoints() const;

 private:
  struct State {
    std::mutex mutex;
    bool done = false;
    boost::system::error_code error;
    std::vector<boost::asio::ip::tcp::endpoint> endpoints;
  };
  std::shared_ptr<State> state_;
};

}  // namespace eng::net_detail
