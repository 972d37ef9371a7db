#pragma once
// The room server: one port, the room WebSocket /oda/<code> and the HTTP paths /hizli, /odalar
// and /telemetri.
//
// Threads: the home thread runs the acceptor, the HTTP paths, the account side and its sockets,
// the idle check and the server-wide maps. Each room runs on a lane (a strand) of its own on one
// of the room threads (the one with the fewest lanes when the room's first socket came), with
// every socket that asked for that room: its messages, its ticks and its writes. With one thread (`--threads 1`) the two are the same thread. What the home thread
// and the lanes share is guarded here: the room and socket maps by their mutexes, a room's
// public summary (room lists, quick match, presence) by the summary's own lock, and the account
// side by running it on the home thread only.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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
struct Lane;

// What the home thread may read of a room: copied out by the room's lane after every change.
struct RoomSummary {
  RoomSettings settings;
  int heads = 0;
  bool running = false;
  std::string host;  // the host's name, "" with no host
  struct Seat {
    bool bot = false;
    std::string account_key, handle;
  };
  std::vector<Seat> seats;
};

// A room with what the server keeps beside it. Only its lane touches `room`.
struct HostedRoom {
  std::mt19937_64 rng;  // the room's own draws, seeded from the server's
  std::shared_ptr<Lane> lane;
  std::unique_ptr<Room> room;
  std::atomic<bool> tick_queued{false};
  uint64_t summary_print = 0;  // the lane's fingerprint of what `summary` shows
  bool dropped = false;        // out of the room map (the lane's flag)
  mutable std::mutex summary_mutex;
  RoomSummary summary;
  RoomSummary read_summary() const {
    std::lock_guard lock(summary_mutex);
    return summary;
  }
  ~HostedRoom();
};

class Server : public RoomDirectory {
 public:
  // `home` is run by one thread; each of `rooms` by a room thread of its own (just `home` when
  // there is only one thread). A context per thread: each thread waits on its own sockets and
  // runs its own rooms, with no hand-over between threads on the way.
  Server(boost::asio::io_context& home, std::vector<boost::asio::io_context*> rooms, Options opts,
         std::unique_ptr<Accounts> accounts);
  ~Server() override;
  // Binds and starts accepting; returns the bound port, or -1 with `error` set.
  int start(std::string& error);
  // Closes every socket and stops both contexts shortly after.
  void stop();
  // The lane of a room code, or the home lane for anything else (and for everything over TLS,
  // whose streams cannot move to another strand once the handshake is done).
  std::shared_ptr<Lane> lane_for(const std::string& code);
  const std::shared_ptr<Lane>& home_lane() const { return home_lane_; }
  bool serial() const { return serial_; }
  // Data-carrying system calls of every socket so far.
  uint64_t sends() const;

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

  std::optional<bool> seat_of(const std::string& account_key, const std::string& code) override;

 private:
  class RoomAccounts;
  struct Join;
  void accept();
  void tick();
  void join_on_home(std::shared_ptr<WsSession> s, std::shared_ptr<Join> j);
  void join_on_lane(const std::shared_ptr<WsSession>& s, const Join& j);
  void refuse(const std::shared_ptr<WsSession>& s, const char* text);
  void drop_room_if_empty(const std::shared_ptr<HostedRoom>& hr);
  std::shared_ptr<HostedRoom> find_room(const std::string& code);
  std::shared_ptr<HostedRoom> make_room(const std::string& code);
  void publish(HostedRoom& hr);
  template <class F>
  void guarded_accounts(F&& f);
  template <class F>
  void guarded(const std::shared_ptr<HostedRoom>& hr, F&& f);
  void detach(WsSession& s, bool for_good);
  void forget_session(const std::shared_ptr<WsSession>& s);

  boost::beast::http::response<boost::beast::http::string_body> hizli(
      const boost::beast::http::request<boost::beast::http::string_body>& req, const std::string& peer);
  boost::beast::http::response<boost::beast::http::string_body> odalar(
      const boost::beast::http::request<boost::beast::http::string_body>& req);
  boost::beast::http::response<boost::beast::http::string_body> telemetri(
      const boost::beast::http::request<boost::beast::http::string_body>& req);

  boost::asio::io_context& home_;
  std::vector<boost::asio::io_context*> room_contexts_;
  std::vector<std::shared_ptr<std::atomic<int>>> lanes_on_;  // live lanes of each room context
  Options opts_;
  bool serial_;  // one thread for everything
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<RoomAccounts> room_accounts_;  // what the rooms call, from their lanes
  std::shared_ptr<Lane> home_lane_;
  RoomContext ctx_;
  std::unique_ptr<boost::asio::ssl::context> tls_;  // set when serving over TLS
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer ticker_;
  std::atomic<bool> stopping_{false};
  PeerLimits peer_limits_;
  double last_prune_ = 0;
  double refused_logged_at_ = -1e9;
  int refused_unlogged_ = 0;
  std::map<std::string, std::deque<double>> quick_asks_;  // home only

  // The rooms, the quick-match codes waiting for their first join and the server's own draws.
  std::mutex rooms_mutex_;
  std::mt19937_64 rng_;
  std::map<std::string, std::shared_ptr<HostedRoom>> rooms_;
  std::map<std::string, double> reserved_;

  // The open sockets and the socket of each account.
  std::mutex sessions_mutex_;
  std::set<std::shared_ptr<WsSession>> sessions_;
  std::map<std::string, std::weak_ptr<WsSession>> by_account_;

  // One lane per room code while anything of that code lives; sends of the lanes already gone.
  mutable std::mutex lanes_mutex_;
  std::unordered_map<std::string, std::weak_ptr<Lane>> lanes_;
  std::shared_ptr<std::atomic<uint64_t>> sends_of_gone_lanes_ = std::make_shared<std::atomic<uint64_t>>(0);
};

double monotonic_seconds();

}  // namespace volkaro::server
