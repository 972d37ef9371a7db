#pragma once
// One room WebSocket: reading, a bounded write queue, close codes, flood and idle accounting.
#include <utility>  // before Boost.Asio, which uses std::exchange without it
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
class WsSession;
struct HostedRoom;

// What a `Gate` hands Beast's own writes to.
class GateSink {
 public:
  virtual ~GateSink() = default;
  // Takes bytes Beast wrote (already framed) into the socket's one ordered output; false when the
  // socket can take nothing more.
  virtual bool take_raw(std::string bytes) = 0;
  // Runs `f` once everything taken so far is on the wire (or the socket failed).
  virtual void after_drain(std::function<void()> f) = 0;
};

// The layer between a WebSocket stream and its socket (or TLS stream). Reads pass through. What
// Beast writes by itself (the handshake answer, pongs to control pings, close frames) does not go
// to the socket beside the session's own gathered writes: it joins the session's output queue,
// so that the session is the socket's only writer and every frame goes out whole and in order.
template <class Next>
class Gate {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit Gate(Args&&... args) : next_(std::forward<Args>(args)...) {}

  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() noexcept { return next_.get_executor(); }
  void set_sink(std::weak_ptr<GateSink> sink) { sink_ = std::move(sink); }
  std::shared_ptr<GateSink> sink() const { return sink_.lock(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          std::string bytes(boost::asio::buffer_size(b), '\0');
          boost::asio::buffer_copy(boost::asio::buffer(bytes), b);
          size_t n = bytes.size();
          boost::beast::error_code ec;
          auto sink = sink_.lock();
          if (!sink || !sink->take_raw(std::move(bytes))) {
            ec = boost::asio::error::broken_pipe;
            n = 0;
          }
          boost::asio::post(get_executor(), boost::beast::bind_front_handler(std::move(handler), ec, n));
        },
        token, buffers);
  }

 private:
  Next next_;
  std::weak_ptr<GateSink> sink_;
};

// Beast shuts a WebSocket's connection down through these: only once the close frame it just
// wrote has left the queue.
template <class Next>
void teardown(boost::beast::role_type role, Gate<Next>& gate, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, gate.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, Gate<Next>& gate, Handler&& handler) {
  auto h = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
  auto go = [role, &gate, h] {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, gate.next_layer(), std::move(*h));
  };
  if (auto sink = gate.sink())
    sink->after_drain(std::move(go));
  else
    go();
}

// The sockets with something to send. They are written once the handlers that ran in this turn
// of their strand are done, so that what those handlers queued for one socket goes out in one
// system call. With a hold time, the writes go out at most once per hold, all together, gathering
// what comes in the meantime: on a busy server the kernel's send path (above all, waking the
// reader) is most of the work, and it is paid per call, not per message. One gather per strand:
// only that strand's handlers touch it.
class WriteGather {
 public:
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
  WriteGather(Strand strand, double hold_s);
  void add(std::shared_ptr<WsSession> s);
  bool holds() const { return hold_ > 0; }
  // System calls that sent data, counted for the load benchmark.
  uint64_t sends() const { return sends_.load(std::memory_order_relaxed); }
  void count_send() { sends_.store(sends_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

 private:
  void flush();

  Strand strand_;
  boost::asio::steady_timer timer_;
  double hold_;
  std::vector<std::shared_ptr<WsSession>> due_, spare_;
  double last_flush_ = 0;
  bool posted_ = false;
  std::atomic<uint64_t> sends_{0};  // written by the strand only, read by anyone
};

// One strand of the network threads: a room, every socket that asked for that room, their
// timers and their writes run on it and nowhere else, so that nothing inside a room locks and
// a socket's descriptor is only ever touched by one thread at a time. A lane lives while its
// room or any of those sockets does; the account side and the HTTP paths have a lane of their own.
struct Lane {
  // `gone` (if set) receives the lane's count of sends when it goes; `load` (if set) counts the
  // lanes of its context.
  Lane(boost::asio::io_context& ioc, double hold_s, std::shared_ptr<std::atomic<uint64_t>> gone = nullptr,
       std::shared_ptr<std::atomic<int>> load = nullptr)
      : strand(boost::asio::make_strand(ioc)), gather(strand, hold_s), gone_(std::move(gone)), load_(std::move(load)) {
    if (load_) load_->fetch_add(1, std::memory_order_relaxed);
  }
  ~Lane() {
    if (gone_) gone_->fetch_add(gather.sends(), std::memory_order_relaxed);
    if (load_) load_->fetch_sub(1, std::memory_order_relaxed);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
  WriteGather::Strand strand;
  WriteGather gather;

 private:
  std::shared_ptr<std::atomic<uint64_t>> gone_;
  std::shared_ptr<std::atomic<int>> load_;
};

class WsSession : public Conn, public GateSink, public std::enable_shared_from_this<WsSession> {
 public:
  // `hesap`: an account socket (smaller frames, fewer messages a second) instead of a room socket.
  // `socket` already runs on `lane`'s strand; `code` is the room the address asks for ("" for an
  // account socket).
  WsSession(boost::asio::ip::tcp::socket socket, Server& server, std::shared_ptr<Lane> lane, std::string code,
            bool hesap = false);
  // The same over TLS (the handshake is done); the stream runs on `lane`'s strand.
  WsSession(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, Server& server, std::shared_ptr<Lane> lane,
            std::string code, bool hesap = false);
  void run(boost::beast::http::request<boost::beast::http::string_body> req);

  void send_text(std::string text) override;
  void send_text(std::shared_ptr<const std::string> text) override;
  void send_binary(std::shared_ptr<const std::string> frame) override;
  void close(int code) override;
  // Cuts the socket at once (the server's last step when it stops): what waits on it ends with
  // an error and lets go of the session.
  void abort();
  bool open() const override { return !closing_ && !closed_; }
  // Starts reading the client's messages (a room socket: once its join is settled).
  void start_reading();

  const std::string& target() const { return target_; }
  const std::string& code() const { return code_; }
  Lane& lane() const { return *lane_; }
  const std::string& peer() const { return peer_; }
  bool hesap() const { return hesap_; }
  // Read by the idle check on another thread.
  double last_rx() const { return last_rx_.load(std::memory_order_relaxed); }

  bool take_raw(std::string bytes) override;
  void after_drain(std::function<void()> f) override;

  // Where the socket sits once joined (its lane's room: only that strand reads or changes it).
  std::shared_ptr<HostedRoom> room;
  int player_id = 0;
  std::string account_key;
  // This socket's place among its address's connections (freed when it closes).
  std::shared_ptr<void> admission;

 private:
  void read();
  void on_read(boost::beast::error_code ec, size_t n);
  void push(const std::string& data, bool binary);
  // Counts `n` more bytes waiting; false (and the socket cut) when that is past the backlog limit.
  bool reserve(size_t n);
  void schedule();
  friend class WriteGather;

  void write();
  void on_written(boost::beast::error_code ec);
  void drained();
  void finish_close();

  using PlainWs = boost::beast::websocket::stream<Gate<boost::beast::tcp_stream>>;
  using SecureWs = boost::beast::websocket::stream<Gate<boost::beast::ssl_stream<boost::beast::tcp_stream>>>;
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
  std::shared_ptr<Lane> lane_;
  const std::string code_;
  std::string target_;
  std::string peer_;
  bool hesap_ = false;
  // The output: frames waiting for the next write, gathered across one turn of the event loop, and
  // the write on the wire. `queued_bytes_` counts the messages' bytes in both (frame headers aside).
  std::string pending_;
  std::string sending_;
  size_t pending_bytes_ = 0;
  size_t sending_bytes_ = 0;
  size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool in_gather_ = false;
  bool write_failed_ = false;
  std::vector<std::function<void()>> on_drained_;
  // Changed on the lane only; atomic because the idle check reads them from the home thread.
  std::atomic<bool> closing_{false};
  std::atomic<bool> closed_{false};
  bool close_sent_ = false;
  int close_code_ = 1000;
  std::atomic<double> last_rx_{0};
  // Flood accounting: JSON messages in the current one-second window; voice frames likewise.
  double window_start_ = 0;
  int window_msgs_ = 0;
  int window_voice_ = 0;
};

}  // namespace volkaro::server
