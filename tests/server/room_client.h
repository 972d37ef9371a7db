#pragma once
// A scripted room client for the server tests: Beast WebSocket on loopback, every wait bounded.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace volkaro::test {

using json = nlohmann::json;

struct Frame {
  bool text = true;
  std::string data;
};

class RoomClient {
 public:
  // Connects to /oda/<code>?<query>; false when the upgrade failed.
  bool connect(int port, const std::string& code, const std::string& query) {
    return connect_target(port, "/oda/" + code + (query.empty() ? "" : "?" + query));
  }
  // Any WebSocket path of the server ("/hesap?token=…"). A `source` such as "127.0.0.2" binds the
  // socket's own address first, so one test can be several peers on loopback.
  bool connect_target(int port, const std::string& target, const std::string& source = "") {
    namespace beast = boost::beast;
    try {
      if (!source.empty()) {
        auto& sock = beast::get_lowest_layer(ws_).socket();
        sock.open(boost::asio::ip::tcp::v4());
        sock.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(source), 0));
      }
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(3));
      beast::get_lowest_layer(ws_).connect(boost::asio::ip::tcp::endpoint(
          boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
      beast::get_lowest_layer(ws_).expires_never();
      ws_.read_message_max(4 * 1024 * 1024);
    } catch (const std::exception&) {
      return false;
    }
    // Asynchronous, so that a refused upgrade still yields the server's status.
    boost::beast::websocket::response_type res;
    bool done = false;
    boost::beast::error_code ec;
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(3));
    ws_.async_handshake(res, "127.0.0.1", target, [&](boost::beast::error_code e) {
      ec = e;
      done = true;
    });
    run_until([&] { return done; }, 4.0);
    beast::get_lowest_layer(ws_).expires_never();
    if (!done) {  // the time-out fires first; this only makes sure the handler is gone
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      run_until([&] { return done; }, 1.0);
      return false;
    }
    status_ = static_cast<int>(res.result_int());
    if (ec) return false;
    ws_.control_callback([this](boost::beast::websocket::frame_type kind, boost::beast::string_view payload) {
      if (kind == boost::beast::websocket::frame_type::pong) pongs_.emplace_back(payload.data(), payload.size());
    });
    arm();
    return true;
  }

  // A WebSocket control ping (not the "ping" text); its pongs' payloads gather in pongs().
  void control_ping(const std::string& payload) {
    if (closed_) return;
    bool done = false;
    ws_.async_ping(boost::beast::websocket::ping_data(payload.c_str()), [&done](boost::beast::error_code) { done = true; });
    run_until([&] { return done; }, 3.0);
  }
  const std::vector<std::string>& pongs() const { return pongs_; }

  void send(const json& j) { send_text(j.dump()); }
  void send_text(const std::string& s) { write(s, false); }
  void send_binary(const std::string& s) { write(s, true); }

  // Runs the socket until `pred` holds or `timeout_s` passed.
  template <class P>
  bool run_until(P pred, double timeout_s) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!pred()) {
      auto now = std::chrono::steady_clock::now();
      if (now >= end) return false;
      io_.restart();
      io_.run_one_for(std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                      std::chrono::milliseconds(1));
    }
    return true;
  }
  // Lets the socket take in whatever arrives for a while.
  void pump(double seconds) {
    run_until([] { return false; }, seconds);
  }

  // The first JSON message of type `t` (earlier ones of other types stay queued).
  std::optional<json> expect(const std::string& t, double timeout_s = 3.0) {
    std::optional<json> found;
    run_until([&] { return (found = take(t)).has_value() || closed_; }, timeout_s);
    if (!found) found = take(t);
    return found;
  }
  std::optional<json> take(const std::string& t) {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
      if (!it->text) continue;
      auto j = json::parse(it->data, nullptr, false);
      if (!j.is_discarded() && j.is_object() && j.value("t", "") == t) {
        inbox_.erase(it);
        return j;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> expect_text(const std::string& raw, double timeout_s = 3.0) {
    auto find = [&]() -> bool {
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
        if (it->text && it->data == raw) {
          inbox_.erase(it);
          return true;
        }
      return false;
    };
    bool got = false;
    run_until([&] { return (got = find()); }, timeout_s);
    return got ? std::optional<std::string>(raw) : std::nullopt;
  }
  std::optional<std::string> expect_binary(double timeout_s = 3.0) {
    std::optional<std::string> out;
    auto find = [&]() -> bool {
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
        if (!it->text) {
          out = it->data;
          inbox_.erase(it);
          return true;
        }
      return false;
    };
    run_until(find, timeout_s);
    return out;
  }
  // Waits for the server to close the socket; returns its close code (0 = not closed).
  int wait_closed(double timeout_s = 3.0) {
    run_until([&] { return closed_; }, timeout_s);
    return closed_ ? close_code_ : 0;
  }
  bool closed() const { return closed_; }
  // The HTTP status of the upgrade's answer (101 when it opened, 0 when none came).
  int status() const { return status_; }
  void clear() { inbox_.clear(); }
  // Drops the TCP connection without a close handshake, like a lost network.
  void cut() {
    boost::beast::error_code ec;
    boost::beast::get_lowest_layer(ws_).socket().close(ec);
    closed_ = true;
  }
  void close() {
    boost::beast::error_code ec;
    ws_.close(boost::beast::websocket::close_code::normal, ec);
    closed_ = true;
  }
  std::deque<Frame>& inbox() { return inbox_; }

 private:
  void arm() {
    ws_.async_read(buf_, [this](boost::beast::error_code ec, size_t) {
      if (ec) {
        closed_ = true;
        close_code_ = ws_.reason().code;
        return;
      }
      inbox_.push_back({ws_.got_text(), boost::beast::buffers_to_string(buf_.data())});
      buf_.consume(buf_.size());
      arm();
    });
  }
  void write(const std::string& s, bool binary) {
    if (closed_) return;
    bool done = false;
    auto data = std::make_shared<std::string>(s);
    ws_.binary(binary);
    ws_.async_write(boost::asio::buffer(*data), [&done, data](boost::beast::error_code, size_t) { done = true; });
    run_until([&] { return done; }, 3.0);
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
  boost::beast::flat_buffer buf_;
  std::deque<Frame> inbox_;
  std::vector<std::string> pongs_;
  bool closed_ = false;
  int close_code_ = 0;
  int status_ = 0;
};

struct HttpReply {
  int status = 0;
  std::string body;
};

// One HTTP request on loopback.
inline HttpReply http_request(int port, const std::string& method, const std::string& target,
                              const std::string& body = "", const std::string& hesap = "") {
  namespace beast = boost::beast;
  namespace http = beast::http;
  HttpReply out;
  try {
    boost::asio::io_context io;
    beast::tcp_stream s(io);
    s.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                             static_cast<unsigned short>(port)));
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1");
    if (!hesap.empty()) req.set("X-Hesap", hesap);
    if (!body.empty()) {
      req.set(http::field::content_type, "application/json");
      req.body() = body;
    }
    req.prepare_payload();
    http::write(s, req);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res);
    out.status = static_cast<int>(res.result_int());
    out.body = res.body();
  } catch (const std::exception&) {
  }
  return out;
}

}  // namespace volkaro::test
