#include "server/ws_session.h"

#include "server/server.h"

namespace volkaro::server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr size_t MAX_MESSAGE = 64 * 1024;      // a client never sends more than a few KiB
constexpr size_t VOICE_BACKLOG = 512 * 1024;   // past this, voice to a slow listener is dropped
constexpr size_t MAX_BACKLOG = 8 * 1024 * 1024;  // past this, the listener is cut off
constexpr int MAX_MSGS_PER_S = 60;
constexpr int MAX_VOICE_PER_S = 60;
constexpr int MAX_DEPTH = 16;

// Nesting depth of a JSON text, strings skipped; refuses deep input before the parser sees it.
bool shallow_enough(const std::string& s) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > MAX_DEPTH) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace

constexpr size_t MAX_ACCOUNT_MESSAGE = 16 * 1024;
constexpr int MAX_ACCOUNT_MSGS_PER_S = 20;

WsSession::WsSession(boost::asio::ip::tcp::socket socket, Server& server, bool hesap)
    : plain_(std::make_unique<PlainWs>(std::move(socket))), server_(server), hesap_(hesap) {
  init_peer();
}

WsSession::WsSession(beast::ssl_stream<beast::tcp_stream> stream, Server& server, bool hesap)
    : secure_(std::make_unique<SecureWs>(std::move(stream))), server_(server), hesap_(hesap) {
  init_peer();
}

void WsSession::init_peer() {
  beast::error_code ec;
  auto ep = lowest().socket().remote_endpoint(ec);
  if (!ec) peer_ = ep.address().to_string();
}

void WsSession::run(beast::http::request<beast::http::string_body> req) {
  target_ = std::string(req.target());
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(5);
  t.idle_timeout = websocket::stream_base::none();  // the server's own 15 s rule applies
  t.keep_alive_pings = false;
  last_rx_ = monotonic_seconds();
  with_ws([&](auto& ws) {
    ws.set_option(t);
    ws.read_message_max(hesap_ ? MAX_ACCOUNT_MESSAGE : MAX_MESSAGE);
    ws.auto_fragment(false);
    ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        self->closed_ = true;
        self->server_.ws_closed(self);
        return;
      }
      self->server_.ws_opened(self);
      self->read();
    });
  });
}

void WsSession::read() {
  with_ws([&](auto& ws) {
    ws.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t n) { self->on_read(ec, n); });
  });
}

void WsSession::on_read(beast::error_code ec, size_t) {
  if (ec) {
    closed_ = true;
    queue_.clear();
    server_.ws_closed(shared_from_this());
    return;
  }
  double t = monotonic_seconds();
  last_rx_ = t;
  if (t - window_start_ >= 1.0) {
    window_start_ = t;
    window_msgs_ = 0;
    window_voice_ = 0;
  }
  if (!closing_) {
    if (with_ws([](auto& ws) { return ws.got_text(); })) {
      std::string text = beast::buffers_to_string(buffer_.data());
      if (text == "ping") {
        send_text("pong");
      } else if (++window_msgs_ > (hesap_ ? MAX_ACCOUNT_MSGS_PER_S : MAX_MSGS_PER_S)) {
        server_.ws_flooded(shared_from_this());
      } else if (shallow_enough(text)) {
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.is_object()) server_.ws_text(shared_from_this(), j);
      }
    } else if (!hesap_ && ++window_voice_ <= MAX_VOICE_PER_S) {
      std::string frame = beast::buffers_to_string(buffer_.data());
      server_.ws_binary(shared_from_this(), frame);
    }
  }
  buffer_.consume(buffer_.size());
  read();
}

void WsSession::send_text(std::string text) {
  push({std::make_shared<const std::string>(std::move(text)), false});
}

void WsSession::send_text(std::shared_ptr<const std::string> text) { push({std::move(text), false}); }

void WsSession::send_binary(std::shared_ptr<const std::string> frame) {
  if (queued_bytes_ > VOICE_BACKLOG) return;
  push({std::move(frame), true});
}

void WsSession::push(Out o) {
  if (closing_ || closed_) return;
  queued_bytes_ += o.data->size();
  if (queued_bytes_ > MAX_BACKLOG) {
    // A listener this far behind is gone in all but name.
    closing_ = true;
    queue_.clear();
    beast::error_code ignored;
    lowest().socket().close(ignored);
    return;
  }
  queue_.push_back(std::move(o));
  if (!writing_) write();
}

void WsSession::write() {
  if (queue_.empty()) {
    writing_ = false;
    if (closing_) finish_close();
    return;
  }
  writing_ = true;
  const Out& o = queue_.front();
  with_ws([&](auto& ws) {
    ws.binary(o.binary);
    ws.async_write(boost::asio::buffer(*o.data), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!self->queue_.empty()) {
        self->queued_bytes_ -= self->queue_.front().data->size();
        self->queue_.pop_front();
      }
      if (ec) {
        self->writing_ = false;
        self->queue_.clear();
        self->queued_bytes_ = 0;
        return;
      }
      self->write();
    });
  });
}

void WsSession::close(int code) {
  if (closing_ || closed_) return;
  closing_ = true;
  close_code_ = code;
  if (!writing_) finish_close();
}

void WsSession::finish_close() {
  if (close_sent_ || closed_) return;
  close_sent_ = true;
  lowest().expires_after(std::chrono::seconds(5));
  with_ws([&](auto& ws) {
    ws.async_close(websocket::close_reason(static_cast<uint16_t>(close_code_)),
                   [self = shared_from_this()](beast::error_code) {});
  });
}

}  // namespace volkaro::server
