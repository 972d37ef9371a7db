/*
 * Runs a WebSocket client connection as a chain of asynchronous steps that advance when somebody
 * polls. A public call locks the Impl mutex and passes to the Session, which goes through lookup,
 * TCP connect, optional TLS handshake and WebSocket upgrade, then keeps one read and one write
 * going. Session handlers record the results in PeerState, which outlives the session, so packets
 * and the close code can still be fetched after the end. A keeper thread polls under the same
 * mutex when the owner stalls. Exceptions caught around session calls end in Impl::fault(), which
 * drops the session.
 */
#include "engine/net/websocket_peer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "engine/net/detail/net_log.h"
#include "engine/net/detail/polled_connection.h"
#include "engine/net/detail/tls_context.h"
#include "engine/net/detail/headers.h"
#include "engine/net/uri.h"

namespace eng {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// One deadline for the TCP connect and the TLS handshake together: it is set before the connect
// and lifted in upgrade().
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// A peer its owner has not polled for this long is kept alive from its own thread: a ping control
// frame (answered by any WebSocket server, counted by ours as a sign of life) and a poll.
constexpr auto kStallPing = std::chrono::seconds(2);
// A control frame carries at most 125 bytes of payload, and the close code takes two of them.
constexpr std::size_t kMaxCloseReason = 123;

struct Packet {
  std::vector<std::uint8_t> data;
  bool text = false;
};

struct Outgoing {
  std::string data;
  bool text = false;
};

// What the public peer sees; written by the session's handlers (which run inside poll()).
struct PeerState {
  WebSocketPeer::State state = WebSocketPeer::STATE_CLOSED;
  std::deque<Packet> inbound;
  // Kept equal to the summed sizes of the packets in `inbound`; read_next() compares it with the
  // limit to decide whether to read on.
  std::size_t inbound_bytes = 0;
  // Grows when a frame is queued and shrinks when that frame's write completes, so a frame being
  // written still counts.
  std::size_t outbound_bytes = 0;
  int close_code = -1;
  std::string close_reason;
  std::size_t inbound_limit = 65536;
  std::size_t outbound_limit = 65536;
  std::size_t max_message = 1 << 20;
  bool log_failures = true;
};

// Accepts 1000 to 1014 less the reserved ones, and 3000 to 4999. So 1000 and 3000 pass, while 1005
// and 2000 do not.
bool valid_close_code(int code) {
  if (code < 1000 || code > 4999) return false;
  // Reserved: never sent on the wire.
  return code != 1004 && code != 1005 && code != 1006 && code != 1015 && (code < 1016 || code >= 3000);
}

// Lets Impl hold a plain or a TLS session through one pointer, as the two are different instances
// of the Session template.
class SessionBase : public net_detail::PolledConnection {
 public:
  virtual void start() = 0;
  virtual void send(std::string data, bool text) = 0;
  virtual void close(int code, std::string reason) = 0;
  virtual void resume_read() = 0;
  // Sends a ping control frame unless one is still on its way.
  virtual void ping() = 0;
};

// One connection attempt from start to end; a reconnect builds a new object. After finish() has
// set done_, handlers that still arrive must return before they touch the queue or the state, so a
// new handler needs the same check first.
template <bool Tls>
class Session final : public SessionBase {
  using Lowest = beast::tcp_stream;
  using Layer = std::conditional_t<Tls, beast::ssl_stream<Lowest>, Lowest>;
  using Stream = websocket::stream<Layer>;

 public:
  Session(PeerState& st, Url url, std::vector<net_detail::Header> headers,
          std::unique_ptr<ssl::context> tls)
      : st_(st), url_(std::move(url)), headers_(std::move(headers)), tls_(std::move(tls)) {
    if constexpr (Tls)
      ws_ = std::make_unique<Stream>(io_, *tls_);
    else
      ws_ = std::make_unique<Stream>(io_);
  }

  void start() override {
    st_.state = WebSocketPeer::STATE_CONNECTING;
    reach(url_.host, url_.port);
  }

  void send(std::string data, bool text) override {
    st_.outbound_bytes += data.size();
    // A write may be using the front element now. Appending to a deque leaves references to its
    // elements valid, so the buffer of that write stays good.
    queue_.push_back({std::move(data), text});
    pump_writes();
  }

  void close(int code, std::string reason) override {
    if (done_) return;
    if (st_.state == WebSocketPeer::STATE_CONNECTING) {
      // Nothing was said yet: abandon the attempt.
      finish(-1, {});
      return;
    }
    if (st_.state != WebSocketPeer::STATE_OPEN) return;
    // Set before the queue is drained: queue_frame() accepts frames in STATE_OPEN alone, so
    // nothing can be added behind the close. A second close() returns at the check above.
    st_.state = WebSocketPeer::STATE_CLOSING;
    if (reason.size() > kMaxCloseReason) reason.resize(kMaxCloseReason);
    close_wanted_ = true;
    // A code that may not be sent yields an empty close frame, and the reason is dropped with it,
    // since a reason cannot travel without a code.
    close_reason_ = valid_close_code(code)
                        ? websocket::close_reason(static_cast<websocket::close_code>(code), reason)
                        : websocket::close_reason(websocket::close_code::none);
    pump_writes();
  }

  void resume_read() override { read_next(); }

  void ping() override {
    // Beast allows one ping in flight at a time, so a stalled one makes later calls do nothing
    // until its handler has run.
    if (done_ || pinging_ || st_.state != WebSocketPeer::STATE_OPEN) return;
    pinging_ = true;
    ws_->async_ping({}, [this](error_code) { pinging_ = false; });  // a failure shows on the read side
  }

 private:
  bool ended() const override { return done_; }
  void on_lookup_failed(error_code e) override { fail("cannot resolve host", e); }
  void on_endpoints(const Endpoints& eps) override {
    beast::get_lowest_layer(*ws_).expires_after(kConnectTimeout);
    beast::get_lowest_layer(*ws_).async_connect(eps, [this](error_code e, auto) {
      if (done_) return;
      if (e) return fail("cannot connect", e);
      if constexpr (Tls) {
        // The host name goes in here, before the handshake starts, because the TLS stream has to
        // be prepared for that host first.
        if (!net_detail::prepare_client_stream(ws_->next_layer(), url_.host))
          return fail("cannot set up TLS", error_code());
        ws_->next_layer().async_handshake(ssl::stream_base::client, [this](error_code e2) {
          if (done_) return;
          if (e2) return fail("TLS handshake failed", e2);
          upgrade();
        });
      } else {
        upgrade();
      }
    });
  }

  void upgrade() {
    // The WebSocket stream runs its own timers from here on. The connect deadline left in place
    // would cut off a healthy connection once its 30 seconds ran out.
    beast::get_lowest_layer(*ws_).expires_never();
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // The maximum is copied into the stream at this point, so a later change of max_message does
    // not reach this connection.
    ws_->read_message_max(st_.max_message);
    ws_->set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
      // set() replaces a field of the same name, so a User-Agent among the caller's headers wins
      // over this one.
      req.set(beast::http::field::user_agent, "Volkaro/" VOLKARO_VERSION);
      for (auto& h : headers_) req.set(h.name, h.value);
    }));
    ws_->async_handshake(url_.host_header(), url_.target, [this](error_code e) {
      if (done_) return;
      if (e) return fail("WebSocket handshake failed", e);
      // The state must change before the two calls below, as both return at once while it is still
      // STATE_CONNECTING.
      st_.state = WebSocketPeer::STATE_OPEN;
      read_next();
      pump_writes();
    });
  }

  // Keeps at most one read pending, as Beast requires. It is called after the upgrade, after each
  // message and from get_packet(), and the flags make a surplus call harmless.
  void read_next() {
    if (done_ || reading_) return;
    if (st_.state != WebSocketPeer::STATE_OPEN && st_.state != WebSocketPeer::STATE_CLOSING) return;
    // The test looks at what is held already, not at the size of the next message. With a limit of
    // 65536 and 65000 bytes held, one more message is read whole, and then reading pauses.
    if (st_.inbound_bytes >= st_.inbound_limit) return;  // resumed when the caller takes packets
    reading_ = true;
    ws_->async_read(rbuf_, [this](error_code e, std::size_t) {
      reading_ = false;
      if (done_) return;
      if (e) return on_read_error(e);
      Packet p;
      auto data = rbuf_.cdata();
      p.data.assign(static_cast<const std::uint8_t*>(data.data()),
                    static_cast<const std::uint8_t*>(data.data()) + data.size());
      p.text = ws_->got_text();
      // The bytes were copied into the packet above. Without this, the next message would be
      // appended to this one.
      rbuf_.consume(rbuf_.size());
      st_.inbound_bytes += p.data.size();
      st_.inbound.push_back(std::move(p));
      read_next();
    });
  }

  // The order of the tests decides which close code the owner sees: the peer's own close frame
  // first, then our 1009 for an oversized message, and -1 through fail() when the connection broke
  // with no close under way.
  void on_read_error(error_code e) {
    if (e == websocket::error::closed) return finish_with_peer_reason();
    if (e == websocket::error::message_too_big) {
      // Beast has already sent our 1009 close frame and torn the connection down.
      net_detail::net_warning("incoming message over the maximum from " + url_.redacted());
      return finish(1009, {});
    }
    // A close that has started can cancel the pending read. Finishing here would report a result
    // before the async_close handler knows the real one.
    if (e == asio::error::operation_aborted && close_started_) return;  // the close completes it
    if (close_started_ || peer_reason_received()) return finish_with_peer_reason();
    fail("connection lost", e);
  }

  // Sends one frame at a time and calls itself again from the write handler until the queue is
  // empty. The close frame goes out after that, since no data may follow it on the wire.
  void pump_writes() {
    if (done_ || writing_) return;
    if (st_.state != WebSocketPeer::STATE_OPEN && st_.state != WebSocketPeer::STATE_CLOSING) return;
    if (!queue_.empty()) {
      writing_ = true;
      // The text flag belongs to the stream and applies to the next message, so it is set anew for
      // each frame.
      ws_->text(queue_.front().text);
      // The buffer points into the queue's front element and copies nothing, which is why the
      // frame is popped in the handler and not here.
      ws_->async_write(asio::buffer(queue_.front().data), [this](error_code e, std::size_t) {
        writing_ = false;
        // finish() empties the queue, so reading front() below without this check would be
        // undefined behaviour.
        if (done_) return;
        st_.outbound_bytes -= queue_.front().data.size();
        queue_.pop_front();
        if (e) {
          if (peer_reason_received()) return finish_with_peer_reason();
          return fail("send failed", e);
        }
        pump_writes();
      });
      return;
    }
    if (close_wanted_ && !close_started_) {
      close_started_ = true;
      ws_->async_close(close_reason_, [this](error_code e) {
        if (done_) return;
        // An error with no close frame from the peer gives -1. If the peer's frame did arrive, its
        // code is kept in spite of the error.
        if (e && !peer_reason_received()) return finish(-1, {});
        finish_with_peer_reason();
      });
    }
  }

  bool peer_reason_received() const { return ws_->reason().code != websocket::close_code::none; }

  void finish_with_peer_reason() {
    const auto& r = ws_->reason();
    // 1005 is the protocol's code for "no status received". A peer that closes with 1000 is
    // reported as 1000.
    int code = r.code == websocket::close_code::none ? 1005 : static_cast<int>(r.code);
    finish(code, std::string(r.reason.data(), r.reason.size()));
  }

  void fail(const char* what, error_code e) {
    std::string msg = std::string(what) + " (" + url_.redacted() + ")";
    if (e) msg += ": " + e.message();
    if (st_.log_failures) net_detail::net_warning(msg);
    finish(-1, {});
  }

  // The single way a session ends by itself; the first call wins, so a late error cannot overwrite
  // the code already recorded. It often runs inside one of the stream's own handlers, so it closes
  // the socket but leaves the stream object alive. Received packets stay in PeerState for the
  // owner to take.
  void finish(int code, std::string reason) {
    if (done_) return;
    done_ = true;
    st_.state = WebSocketPeer::STATE_CLOSED;
    st_.close_code = code;
    st_.close_reason = std::move(reason);
    st_.outbound_bytes = 0;
    queue_.clear();
    drop_lookup();
    error_code ignored;
    // Closing the socket makes pending operations complete with an error; their handlers then see
    // done_ and return.
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  PeerState& st_;
  Url url_;
  std::vector<net_detail::Header> headers_;
  std::unique_ptr<ssl::context> tls_;  // outlives the stream that refers to it
  std::unique_ptr<Stream> ws_;
  beast::flat_buffer rbuf_;
  std::deque<Outgoing> queue_;
  websocket::close_reason close_reason_;
  bool reading_ = false;
  bool writing_ = false;
  // close_wanted_ means the owner has asked for a close, close_started_ that the close frame was
  // handed to the stream. Between the two, queued frames are still being written.
  bool close_wanted_ = false;
  bool close_started_ = false;
  bool pinging_ = false;
  bool done_ = false;
};

}  // namespace

// The owner polls the peer once per frame on its own thread. A frame can stand still for long (a
// first draw compiling its shaders on a busy machine), longer than a server waits for a silent
// socket: the keeper thread then pings and polls in the owner's place, on real time, whatever the
// frames do. Every public call holds `mutex`, so the two never touch the connection at once.
struct WebSocketPeer::Impl {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  PeerState st;
  // Holds a reference to `st`, so it is declared after it and destroyed before it.
  std::unique_ptr<SessionBase> session;
  std::string ca_file;
  std::string redacted_url;
  bool last_was_text = false;
  // Time of the owner's last poll() or successful connect. The keeper does not update it, so its
  // own polls never hide that the owner is still stalled.
  Clock::time_point polled_at = Clock::now();

  std::condition_variable wake;
  bool stopping = false;
  std::thread keeper;

  // The lock must be released before join(), because the keeper needs the mutex to wake up and
  // leave its loop. Setting the flag under the lock makes sure the wake-up is not missed. A peer
  // that never connected has no thread to join.
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    if (keeper.joinable()) keeper.join();
  }

  void start_keeper() {
    // Started on the first successful connect and then reused by later ones until the peer is
    // destroyed.
    if (!keeper.joinable()) keeper = std::thread([this] { keep(); });
  }
  void keep() {
    std::unique_lock lock(mutex);
    // wait_for() gives the mutex up while it sleeps, so the owner's calls get through. If the last
    // poll came half a second before a check, the next two checks see about 1.5 and 2.5 seconds,
    // and the second of them pings. Pings then repeat about every second until the owner polls
    // again.
    while (!wake.wait_for(lock, std::chrono::seconds(1), [this] { return stopping; })) {
      if (!session || st.state != STATE_OPEN || Clock::now() - polled_at < kStallPing) continue;
      try {
        session->ping();
        // Session handlers run on this thread here. They may change PeerState because the mutex is
        // held for the whole step.
        session->poll();
      } catch (const std::exception&) {
        fault("keep-alive");
      }
    }
  }

  // Expects the mutex to be held. It runs after the session call has thrown, outside any handler,
  // so the session can be destroyed here.
  void fault(const char* where) {
    // A library exception must not cross into the game: the connection is simply over.
    net_detail::net_warning(std::string("unexpected error in ") + where + " (" + redacted_url + ")");
    session.reset();
    st.state = STATE_CLOSED;
    st.close_code = -1;
    st.outbound_bytes = 0;
  }
};

WebSocketPeer::WebSocketPeer() : impl_(std::make_unique<Impl>()) {}
WebSocketPeer::~WebSocketPeer() = default;

NetError WebSocketPeer::connect_to_url(const std::string& url, const std::vector<std::string>& headers) {
  auto& im = *impl_;
  std::lock_guard lock(im.mutex);
  // URL and headers are checked before anything is changed: a call refused with INVALID_PARAMETER
  // leaves a running connection as it was.
  auto parsed = parse_url(url);
  if (!parsed || (parsed->scheme != "ws" && parsed->scheme != "wss")) return NetError::INVALID_PARAMETER;
  auto hdrs = net_detail::parse_headers(headers);
  if (!hdrs) return NetError::INVALID_PARAMETER;

  // The old session goes first because it writes into the state that is reset below. Packets not
  // yet taken from the old connection are lost.
  im.session.reset();
  im.st.inbound.clear();
  im.st.inbound_bytes = 0;
  im.st.outbound_bytes = 0;
  im.st.close_code = -1;
  im.st.close_reason.clear();
  im.st.state = STATE_CLOSED;
  im.redacted_url = parsed->redacted();
  try {
    if (parsed->is_secure()) {
      std::string err;
      auto ctx = net_detail::make_client_context(im.ca_file, &err);
      if (!ctx) {
        net_detail::net_warning(err);
        // The old connection is already gone by now, so the peer stays in STATE_CLOSED.
        return NetError::FAILED;
      }
      im.session = std::make_unique<Session<true>>(im.st, *parsed, std::move(*hdrs), std::move(ctx));
    } else {
      im.session = std::make_unique<Session<false>>(im.st, *parsed, std::move(*hdrs), nullptr);
    }
    im.session->start();
  } catch (const std::exception&) {
    im.fault("connect");
    return NetError::FAILED;
  }
  im.polled_at = Impl::Clock::now();
  im.start_keeper();
  // OK means that the attempt has begun; whether it succeeds shows later in get_ready_state(),
  // after further polls.
  return NetError::OK;
}

void WebSocketPeer::poll() {
  auto& im = *impl_;
  std::lock_guard lock(im.mutex);
  im.polled_at = Impl::Clock::now();
  if (!im.session) return;
  try {
    im.session->poll();
  } catch (const std::exception&) {
    im.fault("poll");
  }
}

WebSocketPeer::State WebSocketPeer::get_ready_state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->st.state;
}

namespace {
NetError queue_frame(WebSocketPeer::Impl& im, std::string data, bool text);
}

NetError WebSocketPeer::send_text(std::string_view text) {
  std::lock_guard lock(impl_->mutex);
  return queue_frame(*impl_, std::string(text), true);
}

NetError WebSocketPeer::send_binary(const void* data, std::size_t size) {
  std::lock_guard lock(impl_->mutex);
  const char* p = static_cast<const char*>(data);
  return queue_frame(*impl_, std::string(p, p + size), false);
}

namespace {
// Expects the caller to hold the mutex, as send_text() and send_binary() do. With the default
// limit of 65536 and 65000 bytes waiting, a frame of 536 bytes is accepted and one of 537 is
// refused.
NetError queue_frame(WebSocketPeer::Impl& im, std::string data, bool text) {
  if (!im.session || im.st.state != WebSocketPeer::STATE_OPEN) return NetError::UNAVAILABLE;
  if (im.st.outbound_bytes + data.size() > im.st.outbound_limit) return NetError::OUT_OF_MEMORY;
  try {
    im.session->send(std::move(data), text);
  } catch (const std::exception&) {
    im.fault("send");
    return NetError::FAILED;
  }
  return NetError::OK;
}
}  // namespace

int WebSocketPeer::get_available_packet_count() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->st.inbound.size());
}

std::vector<std::uint8_t> WebSocketPeer::get_packet() {
  std::lock_guard lock(impl_->mutex);
  auto& im = *impl_;
  // An empty frame from the peer also yields an empty vector; get_available_packet_count() tells
  // the two cases apart.
  if (im.st.inbound.empty()) return {};
  Packet p = std::move(im.st.inbound.front());
  im.st.inbound.pop_front();
  // The count has to drop before resume_read(), which compares it with the limit; otherwise a
  // paused reader would stay paused.
  im.st.inbound_bytes -= p.data.size();
  im.last_was_text = p.text;
  if (im.session) {
    try {
      im.session->resume_read();
    } catch (const std::exception&) {
      im.fault("read");
    }
  }
  // The move is spelled out because returning a member of a local object would copy it.
  return std::move(p.data);
}

bool WebSocketPeer::was_string_packet() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_was_text;
}

void WebSocketPeer::set_inbound_buffer_size(int bytes) {
  std::lock_guard lock(impl_->mutex);
  // At least 1: with a limit of 0 the test in read_next() would hold even with nothing buffered,
  // and no message would ever be read.
  impl_->st.inbound_limit = static_cast<std::size_t>(std::max(bytes, 1));
}
int WebSocketPeer::get_inbound_buffer_size() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->st.inbound_limit);
}
void WebSocketPeer::set_outbound_buffer_size(int bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->st.outbound_limit = static_cast<std::size_t>(std::max(bytes, 1));
}
int WebSocketPeer::get_outbound_buffer_size() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->st.outbound_limit);
}
void WebSocketPeer::set_max_message_size(int bytes) {
  std::lock_guard lock(impl_->mutex);
  // At least 1, because Beast takes a maximum of 0 as no limit at all.
  impl_->st.max_message = static_cast<std::size_t>(std::max(bytes, 1));
}
int WebSocketPeer::get_max_message_size() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->st.max_message);
}
void WebSocketPeer::set_log_failures(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->st.log_failures = on;
}
void WebSocketPeer::set_ca_file(std::string path) {
  std::lock_guard lock(impl_->mutex);
  impl_->ca_file = std::move(path);
}

int WebSocketPeer::get_current_outbound_buffered_amount() const {
  std::lock_guard lock(impl_->mutex);
  // Falls by whole frames as each write completes, not byte by byte.
  return static_cast<int>(impl_->st.outbound_bytes);
}

void WebSocketPeer::close(int code, std::string_view reason) {
  std::lock_guard lock(impl_->mutex);
  auto& im = *impl_;
  // Before the first connect, or after fault() has dropped the session, there is nothing to close
  // and the recorded close code stays.
  if (!im.session) return;
  try {
    im.session->close(code, std::string(reason));
  } catch (const std::exception&) {
    im.fault("close");
  }
}

int WebSocketPeer::get_close_code() const {
  std::lock_guard lock(impl_->mutex);
  // Also -1 before any connection has ended, so it means something only in STATE_CLOSED.
  return impl_->st.close_code;
}
std::string WebSocketPeer::get_close_reason() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->st.close_reason;
}
std::string WebSocketPeer::get_redacted_url() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->redacted_url;
}

}  // namespace eng
