#pragma once
// One room WebSocket: reading, a bounded write queue, close codes, flood and idle accounting.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <deque>
#include <memory>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "server/conn.h"
#include "server/room.h"

namespace volkaro::server {

class Server;

class WsSession : public Conn, public std::enable_shared_from_this<WsSession> {
 public:
  // `hesap`: an account socket (smaller frames, fewer messages a second) instead of a room socket.
  WsSession(boost::asio::ip::tcp::socket socket, Server& server, bool hesap = false);
  // The same over TLS (the handshake is done).
  WsSession(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, Server& server, bool hesap = false);
  void run(boost::beast::http::request<boost::beast::http::string_body> req);

  void send_text(std::string text) override;
  void send_text(std::shared_ptr<const std::string> text) override;
  void send_binary(std::shared_ptr<const std::string> frame) override;
  void close(int code) override;
  bool open() const override { return !closing_ && !closed_; }

  const std::string& target() const { return target_; }
  const std::string& peer() const { return peer_; }
  bool hesap() const { return hesap_; }
  double last_rx() const { return last_rx_; }

  // Where the socket sits once joined.
  std::shared_ptr<Room> room;
  int player_id = 0;
  std::string account_key;
  // This socket's place among its address's connections (freed when it closes).
  std::shared_ptr<void> admission;

 private:
  struct Out {
    std::shared_ptr<const std::string> data;
    bool binary;
  };
  void read();
  void on_read(boost::beast::error_code ec, size_t n);
  void push(Out o);
  void write();
  void finish_close();

  using PlainWs = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using SecureWs = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;
  // Runs `f` on whichever stream this socket has.
  template <class F>
  decltype(auto) with_ws(F&& f) {
    if (secure_) return f(*secure_);
    return f(*plain_);
  }
  boost::beast::tcp_stream& lowest() {
    return secure_ ? boost::beast::get_lowest_layer(*secure_) : boost::beast::get_lowest_layer(*plain_);
  }
  void init_peer();

  std::unique_ptr<PlainWs> plain_;
  std::unique_ptr<SecureWs> secure_;
  boost::beast::flat_buffer buffer_;
  Server& server_;
  std::string target_;
  std::string peer_;
  bool hesap_ = false;
  std::deque<Out> queue_;
  size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool close_sent_ = false;
  int close_code_ = 1000;
  double last_rx_ = 0;
  // Flood accounting: JSON messages in the current one-second window; voice frames likewise.
  double window_start_ = 0;
  int window_msgs_ = 0;
  int window_voice_ = 0;
};

}  // namespace volkaro::server
