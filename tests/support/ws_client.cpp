/*
 * Turns Beast's asynchronous WebSocket operations into calls that return a result. connect()
 * splits the url, builds a plain or a TLS stream in Impl and runs the TCP connect, the TLS
 * handshake and the upgrade in turn; sending, reading and closing fail until it has succeeded.
 * Each operation's handler sets a flag, and run_until() drives the io_context on the caller's
 * thread until the flag is set or time runs out. Nothing runs between calls, so a pending read
 * progresses only while some call is running the io.
 */
#include "tests/support/ws_client.h"

#include "tests/support/time_limits.h"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace volkaro::test {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

struct ParsedUrl {
  bool tls = false;
  std::string host, port, target;
};

std::optional<ParsedUrl> parse(const std::string& url) {
  ParsedUrl u;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    u.tls = true;
    rest = url.substr(6);
  } else {
    return std::nullopt;
  }
  auto slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  u.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (u.target.front() == '?') u.target = "/" + u.target;
  auto colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    u.host = authority.substr(0, colon);
    u.port = authority.substr(colon + 1);
  } else {
    u.host = authority;
    u.port = u.tls ? "443" : "80";
  }
  if (u.host.size() > 1 && u.host.front() == '[') u.host = u.host.substr(1, u.host.size() - 2);
  if (u.host.empty()) return std::nullopt;
  return u;
}

}  // namespace

struct WsClient::Impl {
  // Declared first, so destroyed last: the streams below must not outlive the context they run on.
  asio::io_context io;
  std::unique_ptr<ssl::context> tls_ctx;
  std::unique_ptr<websocket::stream<beast::tcp_stream>> plain;
  std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
  std::string error;
  int status = 0;
  bool open = false;

  // A read that outlived its caller's time-out.
  bool read_pending = false;
  bool read_done = false;
  error_code read_ec;
  beast::flat_buffer read_buf;

  // Runs the io until `done` or the time-out.
  bool run_until(const std::function<bool()>& done, double timeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(timeout));
    while (!done()) {
      // A context that ran out of work stays stopped, and run_one_for would return at once without
      // running newly started operations.
      if (io.stopped()) io.restart();
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      io.run_one_for(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now));
    }
    return true;
  }

  // f is a generic lambda, since the two streams differ in type, and must return the same type for
  // both. One stream has to exist, or plain is dereferenced while null.
  template <class F>
  auto with_stream(F&& f) {
    if (secure) return f(*secure);
    return f(*plain);
  }
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}
WsClient::~WsClient() = default;

bool WsClient::connect(const std::string& url, double timeout,
                       const std::vector<std::pair<std::string, std::string>>& headers, const std::string& ca_file) {
  auto& im = *impl_;
  im.plain.reset();
  im.secure.reset();
  im.open = false;
  im.status = 0;
  im.read_pending = im.read_done = false;
  auto u = parse(url);
  if (!u) {
    im.error = "bad url";
    return false;
  }
  if (u->tls) {
    im.tls_ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
    error_code ec;
    im.tls_ctx->set_default_verify_paths(ec);
    if (!ca_file.empty()) {
      im.tls_ctx->load_verify_file(ca_file, ec);
      if (ec) {
        im.error = "cannot load " + ca_file;
        return false;
      }
    }
    im.tls_ctx->set_verify_mode(ssl::verify_peer);
    im.secure = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(im.io, *im.tls_ctx);
    error_code addr_ec;
    asio::ip::make_address(u->host, addr_ec);
    // Server name indication carries host names only, so it is skipped when the host parses as an
    // IP address.
    if (addr_ec) SSL_set_tlsext_host_name(im.secure->next_layer().native_handle(), u->host.c_str());
    im.secure->next_layer().set_verify_callback(ssl::host_name_verification(u->host));
  } else {
    im.plain = std::make_unique<websocket::stream<beast::tcp_stream>>(im.io);
  }

  tcp::resolver resolver(im.io);
  error_code ec;
  auto results = resolver.resolve(u->host, u->port, ec);
  if (ec) {
    im.error = "resolve: " + ec.message();
    return false;
  }
  bool done = false;
  error_code step_ec;
  auto wait = [&](const char* what) {
    bool finished = im.run_until([&] { return done; }, timeout);
    if (!finished) {
      // The handler refers to this frame: cancel the step and let it finish before returning.
      im.with_stream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
      im.run_until([&] { return done; }, 1.0);
      im.error = std::string(what) + ": timed out";
      return false;
    }
    if (step_ec) {
      im.error = std::string(what) + ": " + step_ec.message();
      return false;
    }
    // Re-armed for the next step, whose wait would otherwise return before its handler had run.
    done = false;
    return true;
  };
  // The trailing pack swallows the endpoint that async_connect passes besides the error; the
  // handshakes pass the error alone.
  auto on_done = [&](error_code e, auto&&...) {
    step_ec = e;
    done = true;
  };
  auto& lowest = im.secure ? beast::get_lowest_layer(*im.secure) : beast::get_lowest_layer(*im.plain);
  lowest.async_connect(results, on_done);
  if (!wait("connect")) return false;
  if (im.secure) {
    im.secure->next_layer().async_handshake(ssl::stream_base::client, on_done);
    if (!wait("tls")) return false;
  }
  websocket::response_type res;
  std::string host_header = u->host + ":" + u->port;
  im.with_stream([&](auto& ws) {
    // The stream keeps the decorator, hence the copy of headers. set() replaces a field, so of two
    // pairs with one name the last wins.
    ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (auto& [k, v] : headers) req.set(k, v);
    }));
    ws.async_handshake(res, host_header, u->target, on_done);
  });
  bool ok = wait("handshake");
  // Read before the failure check, so a refused upgrade still leaves its code, such as 403, for
  // handshake_status().
  im.status = static_cast<int>(res.result_int());
  if (!ok) return false;
  im.open = true;
  return true;
}

int WsClient::handshake_status() const { return impl_->status; }
// Success does not clear the text, so it can date from an earlier call.
const std::string& WsClient::last_error() const { return impl_->error; }

namespace {
// Writes one whole message. Running the io here may also complete a pending read, whose result
// waits in Impl for the next read().
bool send(WsClient::Impl& im, std::string_view data, bool text, double timeout) {
  if (!im.open) return false;
  bool done = false;
  error_code ec;
  im.with_stream([&](auto& ws) {
    ws.text(text);
    ws.async_write(asio::buffer(data.data(), data.size()), [&](error_code e, std::size_t) {
      ec = e;
      done = true;
    });
  });
  if (!im.run_until([&] { return done; }, timeout)) {
    // A write cannot be left pending with references to the caller's data: drop the connection.
    im.with_stream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
    im.run_until([&] { return done; }, 1.0);
    im.open = false;
    im.error = "send: timed out";
    return false;
  }
  if (ec) {
    im.error = "send: " + ec.message();
    im.open = false;
  }
  return !ec;
}
}  // namespace

bool WsClient::send_text(std::string_view text, double timeout) { return send(*impl_, text, true, timeout); }
bool WsClient::send_binary(std::string_view bytes, double timeout) { return send(*impl_, bytes, false, timeout); }

std::optional<WsClient::Frame> WsClient::read(double timeout) {
  auto& im = *impl_;
  // A pending read is still collected after a failed send has cleared open.
  if (!im.open && !im.read_pending) return std::nullopt;
  if (!im.read_pending) {
    im.read_pending = true;
    im.read_done = false;
    // async_read appends, so the previous frame has to go first.
    im.read_buf.clear();
    im.with_stream([&](auto& ws) {
      // The handler touches Impl alone and none of this call's locals, since it may run during a
      // later call.
      ws.async_read(im.read_buf, [&im](error_code e, std::size_t) {
        im.read_ec = e;
        im.read_done = true;
      });
    });
  }
  if (!im.run_until([&] { return im.read_done; }, timeout)) {
    im.error = "read: timed out";
    return std::nullopt;
  }
  im.read_pending = false;
  if (im.read_ec) {
    im.error = "read: " + im.read_ec.message();
    im.open = false;
    return std::nullopt;
  }
  Frame f;
  f.data = beast::buffers_to_string(im.read_buf.data());
  f.text = im.with_stream([](auto& ws) { return ws.got_text(); });
  return f;
}

std::optional<std::string> WsClient::read_text_until(const std::function<bool(const std::string&)>& match,
                                                     double timeout) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(timeout));
  for (;;) {
    // What is left of the stretched limit, given back unstretched: read() stretches it again.
    double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    // With a factor of 3, a limit of 5 s becomes 15 s; after 6 s, 9 are left and read() is given
    // 3.
    auto f = read(left / timeout_scale());
    if (!f) return std::nullopt;
    if (f->text && match(f->data)) return f->data;
  }
}

bool WsClient::close(int code, std::string_view reason, double timeout) {
  auto& im = *impl_;
  if (!im.open) return false;
  bool done = false;
  error_code ec;
  im.with_stream([&](auto& ws) {
    ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code),
                                           beast::string_view(reason.data(), reason.size())),
                   [&](error_code e) {
                     ec = e;
                     done = true;
                   });
  });
  bool finished = im.run_until([&] { return done; }, timeout);
  if (!finished) {
    im.with_stream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
    im.run_until([&] { return done; }, 1.0);
  }
  im.open = false;
  return finished && !ec;
}

// The flag, not the socket: a server that hangs up shows here only after a send or read has
// failed.
bool WsClient::is_open() const { return impl_->open; }

// The stream outlives the connection, so the code stays readable until the next connect() drops
// it. Before the first connect() there is no stream, hence -1.
int WsClient::close_code() const {
  if (!impl_->plain && !impl_->secure) return -1;
  auto c = impl_->with_stream([](auto& ws) { return ws.reason().code; });
  return c == websocket::close_code::none ? -1 : static_cast<int>(c);
}

std::string WsClient::close_reason() const {
  if (!impl_->plain && !impl_->secure) return {};
  return impl_->with_stream([](auto& ws) { return std::string(ws.reason().reason.data(), ws.reason().reason.size()); });
}

}  // namespace volkaro::test
