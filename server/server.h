#pragma once
// The room server: one port, the room WebSocket /oda/<code> and the HTTP paths /hizli, /odalar
// and /telemetri. Everything runs on one network thread.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "server/accounts.h"
#include "server/options.h"
#include "server/peer_limits.h"
#include "server/room.h"

namespace volkaro::server {

class WsSession;
class WriteGather;

class Server : public RoomDirectory {
 public:
  Server(boost::asio::io_context& ioc, Options opts, std::unique_ptr<Accounts> accounts);
  ~Server() override;
  // Binds and starts accepting; returns the bound port, or -1 with `error` set.
  int start(std::string& error);
  // Closes every socket and stops the loop shortly after.
  void stop();

  // Called by the sessions.
  void ws_opened(const std::shared_ptr<WsSession>& s);
  void ws_text(const std::shared_ptr<WsSession>& s, const nlohmann::json& msg);
  void ws_binary(const std::shared_ptr<WsSession>& s, const std::string& frame);
  void ws_closed(const std::shared_ptr<WsSession>& s);
  void ws_flooded(const std::shared_ptr<WsSession>& s);
  boost::beast::http::response<boost::beast::http::string_body> http(
      const boost::beast::http::request<boost::beast::http::string_body>& req, const std::string& peer);

  // A place for one more WebSocket from `peer`, held by the socket; null when the address is over
  // its limits.
  std::shared_ptr<void> admit_ws(const std::string& peer);

  size_t room_count() const { return rooms_.size(); }
  WriteGather& write_gather() { return *gather_; }
  std::optional<bool> seat_of(const std::string& account_key, const std::string& code) override;

 private:
  void accept();
  void tick();
  void drop_room_if_empty(const std::string& code);
  template <class F>
  void guarded_accounts(F&& f);
  template <class F>
  void guarded(const std::shared_ptr<Room>& room, F&& f);
  void detach(WsSession& s, bool for_good);

  boost::beast::http::response<boost::beast::http::string_body> hizli(
      const boost::beast::http::request<boost::beast::http::string_body>& req, const std::string& peer);
  boost::beast::http::response<boost::beast::http::string_body> odalar(
      const boost::beast::http::request<boost::beast::http::string_body>& req);
  boost::beast::http::response<boost::beast::http::string_body> telemetri(
      const boost::beast::http::request<boost::beast::http::string_body>& req);

  boost::asio::io_context& ioc_;
  Options opts_;
  std::unique_ptr<WriteGather> gather_;
  std::unique_ptr<Accounts> accounts_;
  std::mt19937_64 rng_;
  RoomContext ctx_;
  std::unique_ptr<boost::asio::ssl::context> tls_;  // set when serving over TLS
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer ticker_;
  bool stopping_ = false;
  PeerLimits peer_limits_;
  double last_prune_ = 0;
  double refused_logged_at_ = -1e9;
  int refused_unlogged_ = 0;

  std::map<std::string, std::shared_ptr<Room>> rooms_;
  std::map<std::string, double> reserved_;  // quick-match codes waiting for their first join
  std::map<std::string, std::deque<double>> quick_asks_;
  std::set<std::shared_ptr<WsSession>> sessions_;
  std::map<std::string, std::weak_ptr<WsSession>> by_account_;
};

double monotonic_seconds();

}  // namespace volkaro::server
