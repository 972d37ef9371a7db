#include "server/ws_session.h"

#include <sys/socket.h>

#include <cerrno>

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

WsSession::WsSession(boost::asio::ip::tcp::socket socket, Server& server, std::shared_ptr<Lane> lane,
                     std::string code, bool hesap)
    : plain_(std::make_unique<PlainWs>(std::move(socket))),
      server_(server),
      lane_(std::move(lane)),
      code_(std::move(code)),
      hesap_(hesap) {
  init_peer();
}

WsSession::WsSession(beast::ssl_stream<beast::tcp_stream> stream, Server& server, std::shared_ptr<Lane> lane,
                     std::string code, bool hesap)
    : secure_(std::make_unique<SecureWs>(std::move(stream))),
      server_(server),
      lane_(std::move(lane)),
      code_(std::move(code)),
      hesap_(hesap) {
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
  // The session's own writes try the socket at once and never block on it.
  beast::error_code ignored;
  lowest().socket().non_blocking(true, ignored);
  with_ws([&](auto& ws) {
    ws.next_layer().set_sink(weak_from_this());
    ws.set_option(t);
    ws.read_message_max(hesap_ ? MAX_ACCOUNT_MESSAGE : MAX_MESSAGE);
    // The idle rule counts every frame from the client: a ping control frame (what a client whose
    // frame loop stands still sends from its own thread) is a sign of life as much as a message.
    ws.control_callback([w = weak_from_this()](websocket::frame_type, beast::string_view) {
      if (auto self = w.lock()) self->last_rx_ = monotonic_seconds();
    });
    ws.auto_fragment(false);
    ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        self->closed_ = true;
        self->server_.ws_closed(self);
        return;
      }
      // The server starts the reading once it has settled where the socket belongs, so that no
      // message of the client's overtakes its own join.
      self->server_.ws_opened(self);
    });
  });
}

void WsSession::start_reading() { read(); }

void WsSession::read() {
  with_ws([&](auto& ws) {
    ws.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t n) { self->on_read(ec, n); });
  });
}

void WsSession::on_read(beast::error_code ec, size_t) {
  if (ec) {
    closed_ = true;
    pending_.clear();
    pending_bytes_ = 0;
    if (!writing_) drained();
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

namespace {

// A server's data frame header (RFC 6455 5.2): FIN, the opcode, no mask, the shortest length.
void append_header(std::string& out, bool binary, size_t n) {
  char h[10];
  size_t len = 2;
  h[0] = static_cast<char>(0x80 | (binary ? 0x2 : 0x1));
  if (n < 126) {
    h[1] = static_cast<char>(n);
  } else if (n <= 0xFFFF) {
    h[1] = 126;
    h[2] = static_cast<char>(n >> 8);
    h[3] = static_cast<char>(n & 0xFF);
    len = 4;
  } else {
    h[1] = 127;
    for (int i = 0; i < 8; ++i) h[2 + i] = static_cast<char>((static_cast<uint64_t>(n) >> (56 - 8 * i)) & 0xFF);
    len = 10;
  }
  out.append(h, len);
}

}  // namespace

void WsSession::send_text(std::string text) { push(text, false); }

void WsSession::send_text(std::shared_ptr<const std::string> text) { push(*text, false); }

void WsSession::send_binary(std::shared_ptr<const std::string> frame) {
  if (queued_bytes_ > VOICE_BACKLOG) return;
  push(*frame, true);
}

bool WsSession::reserve(size_t n) {
  queued_bytes_ += n;
  if (queued_bytes_ <= MAX_BACKLOG) return true;
  // A listener this far behind is gone in all but name.
  closing_ = true;
  write_failed_ = true;
  pending_.clear();
  pending_bytes_ = 0;
  beast::error_code ignored;
  lowest().socket().close(ignored);
  drained();
  return false;
}

void WsSession::push(const std::string& data, bool binary) {
  if (closing_ || closed_ || write_failed_) return;
  if (!reserve(data.size())) return;
  append_header(pending_, binary, data.size());
  pending_.append(data);
  pending_bytes_ += data.size();
  schedule();
}

bool WsSession::take_raw(std::string bytes) {
  if (closed_ || write_failed_) return false;
  // A close frame of Beast's own (a refused message, the answer to the client's close): nothing
  // of ours may follow it.
  if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x88) {
    closing_ = true;
    close_sent_ = true;
  }
  if (!reserve(bytes.size())) return false;
  pending_.append(bytes);
  pending_bytes_ += bytes.size();
  schedule();
  return true;
}

void WsSession::after_drain(std::function<void()> f) {
  if (!writing_ && pending_.empty()) {
    boost::asio::post(lowest().get_executor(), std::move(f));
    return;
  }
  on_drained_.push_back(std::move(f));
}

WriteGather::WriteGather(Strand strand, double hold_s) : strand_(strand), timer_(strand), hold_(hold_s) {}

void WriteGather::add(std::shared_ptr<WsSession> s) {
  due_.push_back(std::move(s));
  if (posted_) return;
  posted_ = true;
  double wait = hold_ > 0 ? last_flush_ + hold_ - monotonic_seconds() : 0;
  if (wait <= 0) {
    boost::asio::post(strand_, [this] { flush(); });
    return;
  }
  timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait)));
  timer_.async_wait([this](beast::error_code ec) {
    if (!ec) flush();
  });
}

void WriteGather::flush() {
  posted_ = false;
  if (hold_ > 0) last_flush_ = monotonic_seconds();
  std::swap(due_, spare_);
  // The sockets of this batch may be the last ones holding the lane, and with it this gather:
  // it goes only after the batch is let go.
  std::shared_ptr<Lane> keep = spare_.empty() ? nullptr : spare_.front()->lane_;
  for (auto& s : spare_) {
    s->in_gather_ = false;
    s->write();
  }
  spare_.clear();
}

void WsSession::schedule() {
  if (writing_ || in_gather_) return;
  in_gather_ = true;
  lane_->gather.add(shared_from_this());
}

void WsSession::write() {
  if (writing_ || write_failed_) return;
  if (pending_.empty()) {
    drained();
    if (closing_) finish_close();
    return;
  }
  writing_ = true;
  sending_.swap(pending_);
  pending_.clear();
  sending_bytes_ = pending_bytes_;
  pending_bytes_ = 0;
  // The completion keeps the session alive; made only for a write that waits (one reference count
  // less per write when the kernel takes it at once).
  auto done = [this] { return [self = shared_from_this()](beast::error_code ec, size_t) { self->on_written(ec); }; };
  lane_->gather.count_send();
  if (secure_) {
    boost::asio::async_write(secure_->next_layer().next_layer(), boost::asio::buffer(sending_), done());
    return;
  }
  // Plain sockets: the kernel nearly always takes the whole write at once, without the round trip
  // through the reactor; only what it leaves waits for the socket to become writable. The call
  // goes to the kernel directly: on a busy server Asio's wrappers around it were a measurable
  // part of every write.
  auto& sock = lowest().socket();
  ssize_t sent = ::send(sock.native_handle(), sending_.data(), sending_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  size_t n = 0;
  beast::error_code ec;
  if (sent >= 0)
    n = static_cast<size_t>(sent);
  else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
    ec = beast::error_code(errno, boost::asio::error::get_system_category());
  if (ec || n == sending_.size()) {
    on_written(ec);
    return;
  }
  boost::asio::async_write(sock, boost::asio::buffer(sending_) + n, done());
}

void WsSession::on_written(beast::error_code ec) {
  writing_ = false;
  queued_bytes_ -= sending_bytes_;
  sending_bytes_ = 0;
  // A listener that once fell far behind may have left a large buffer: it is not kept.
  if (sending_.capacity() > 64 * 1024) std::string().swap(sending_);
  sending_.clear();
  if (ec) {
    write_failed_ = true;
    pending_.clear();
    pending_bytes_ = 0;
    queued_bytes_ = 0;
    drained();
    return;
  }
  write();
}

void WsSession::drained() {
  if (on_drained_.empty()) return;
  auto fs = std::move(on_drained_);
  on_drained_.clear();
  for (auto& f : fs) f();
}

void WsSession::close(int code) {
  if (closing_ || closed_) return;
  closing_ = true;
  close_code_ = code;
  // What is queued goes first; the close follows once the queue is empty.
  if (writing_ || !pending_.empty())
    schedule();
  else
    finish_close();
}

void WsSession::abort() {
  beast::error_code ignored;
  lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  lowest().socket().close(ignored);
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
