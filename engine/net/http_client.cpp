/*
 * Runs one HTTP or HTTPS request at a time as a chain of asynchronous steps whose handlers run
 * inside poll(). request() checks and stores the input, then begin() builds the message and starts
 * an exchange for one hop. The exchange connects, handshakes if secure, writes, reads and leaves
 * an Outcome. poll() takes that, destroys the exchange and either reports the result or begins the
 * next hop. A non-null exchange pointer is what marks the client busy, so every way of finishing
 * must reset it.
 */
#include "engine/net/http_client.h"

#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "engine/net/detail/headers.h"
#include "engine/net/detail/net_log.h"
#include "engine/net/detail/polled_connection.h"
#include "engine/net/detail/tls_context.h"
#include "engine/net/uri.h"

namespace eng {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// The result of a single hop. Unlike HttpResponse it carries the Location, which poll() needs to
// choose the next hop.
struct Outcome {
  HttpResult result = HttpResult::REQUEST_FAILED;
  int status = 0;
  std::string location;  // Location header of a redirect
  std::vector<std::string> headers;
  std::string body;
};

http::verb to_verb(HttpMethod m) {
  switch (m) {
    case HttpMethod::GET: return http::verb::get;
    case HttpMethod::HEAD: return http::verb::head;
    case HttpMethod::POST: return http::verb::post;
    case HttpMethod::PUT: return http::verb::put;
    case HttpMethod::DELETE: return http::verb::delete_;
    case HttpMethod::PATCH: return http::verb::patch;
  }
  return http::verb::get;
}

class ExchangeBase : public net_detail::PolledConnection {
 public:
  virtual void start() = 0;
  // Set once by a handler; poll() of the client takes it.
  std::optional<Outcome> outcome;
};

// One request and its response on a fresh connection (Connection: close).
template <bool Tls>
class Exchange final : public ExchangeBase {
  using Lowest = beast::tcp_stream;
  using Stream = std::conditional_t<Tls, beast::ssl_stream<Lowest>, Lowest>;

 public:
  // The stream is built in the body because its arguments depend on Tls; by then tls_ already owns
  // the context that the TLS stream refers to.
  Exchange(Url url, http::request<http::string_body> req, std::int64_t body_limit,
           std::unique_ptr<ssl::context> tls)
      : url_(std::move(url)), req_(std::move(req)), body_limit_(body_limit), tls_(std::move(tls)) {
    if constexpr (Tls)
      stream_ = std::make_unique<Stream>(io_, *tls_);
    else
      stream_ = std::make_unique<Stream>(io_);
    // A negative limit becomes an empty optional, meaning unlimited; 0 is a real limit that admits
    // only empty bodies.
    parser_.body_limit(body_limit < 0 ? boost::optional<std::uint64_t>()
                                      : boost::optional<std::uint64_t>(static_cast<std::uint64_t>(body_limit)));
    // A longer header block fails the read, which on_read() reports as REQUEST_FAILED.
    parser_.header_limit(64 * 1024);
    // A HEAD response may declare a Content-Length but sends no body; without skip the parser
    // would wait for bytes that never come.
    if (req_.method() == http::verb::head) parser_.skip(true);
  }

  void start() override { reach(url_.host, url_.port); }

 private:
  bool ended() const override { return outcome.has_value(); }
  void on_lookup_failed(error_code e) override { end(HttpResult::CANT_RESOLVE, "cannot resolve host", e); }
  void on_endpoints(const Endpoints& eps) override {
    // The handlers capture a bare this: they run only from this object's own io_, and destroying
    // the exchange drops those still queued.
    beast::get_lowest_layer(*stream_).async_connect(eps, [this](error_code e, auto) {
      if (e) return end(HttpResult::CANT_CONNECT, "cannot connect", e);
      if constexpr (Tls) {
        // Must come before the handshake, which is when the certificate is checked against the
        // host name.
        if (!net_detail::prepare_client_stream(*stream_, url_.host))
          return end(HttpResult::TLS_HANDSHAKE_ERROR, "cannot set up TLS", error_code());
        stream_->async_handshake(ssl::stream_base::client, [this](error_code e2) {
          if (e2) return end(HttpResult::TLS_HANDSHAKE_ERROR, "TLS handshake failed", e2);
          write();
        });
      } else {
        write();
      }
    });
  }

  void write() {
    http::async_write(*stream_, req_, [this](error_code e, std::size_t) {
      if (e) return end(HttpResult::CONNECTION_ERROR, "send failed", e);
      http::async_read_header(*stream_, buf_, parser_, [this](error_code e2, std::size_t) {
        if (e2) return on_read(e2);
        // Beast 1.74 does not apply the body limit to a declared Content-Length; check it here
        // so an announced oversized body is refused before any of it is stored.
        auto declared = parser_.content_length();
        if (declared && body_limit_ >= 0 && *declared > static_cast<std::uint64_t>(body_limit_))
          return end(HttpResult::BODY_SIZE_LIMIT_EXCEEDED, "body over the limit", error_code());
        // A response without a body, such as one to HEAD or with Content-Length: 0, is already
        // complete after its header.
        if (parser_.is_done()) return on_read(error_code());
        http::async_read(*stream_, buf_, parser_, [this](error_code e3, std::size_t) { on_read(e3); });
      });
    });
  }

  void on_read(error_code e) {
    // A server that closes without a TLS close_notify after a complete message is common and
    // harmless; a body that ends at the close is complete once the parser has seen the end.
    if (e == ssl::error::stream_truncated && parser_.is_header_done() && !parser_.is_done()) {
      error_code eof_ec;
      // With neither a Content-Length nor chunking, the close marks the end of the body, so
      // put_eof() succeeds and the error is cleared. With Content-Length: 100 and 40 bytes
      // received it fails, e stays set and the result is CONNECTION_ERROR.
      parser_.put_eof(eof_ec);
      if (!eof_ec) e = {};
    }
    if (e && !(e == ssl::error::stream_truncated && parser_.is_done())) {
      if (e == http::error::body_limit) return end(HttpResult::BODY_SIZE_LIMIT_EXCEEDED, "body over the limit", e);
      // Applies only while the header is incomplete; the same reset during the body falls through
      // to CONNECTION_ERROR.
      if (!parser_.is_header_done() && (e == http::error::end_of_stream || e == asio::error::eof ||
                                        e == asio::error::connection_reset))
        return end(HttpResult::NO_RESPONSE, "no response", e);
      if (e == http::error::bad_chunk || e == http::error::bad_chunk_extension)
        return end(HttpResult::CHUNKED_BODY_SIZE_MISMATCH, "malformed chunked body", e);
      // Errors in Beast's HTTP category mean unparsable input, except partial_message, which means
      // the connection ended mid-message. The body limit and chunk errors share this category, so
      // they have to be tested earlier.
      if (e != http::error::partial_message &&
          e.category() == make_error_code(http::error::end_of_stream).category())
        return end(HttpResult::REQUEST_FAILED, "malformed response", e);
      return end(HttpResult::CONNECTION_ERROR, "receive failed", e);
    }
    auto& res = parser_.get();
    Outcome out;
    out.result = HttpResult::SUCCESS;
    out.status = static_cast<int>(res.result_int());
    // Repeated fields stay separate lines; if Location is repeated, the last one wins.
    for (auto& f : res) {
      out.headers.push_back(std::string(f.name_string()) + ": " + std::string(f.value()));
      if (f.name() == http::field::location) out.location = std::string(f.value());
    }
    out.body = std::move(res.body());
    // Setting the outcome also makes ended() true, so a late look-up result is ignored.
    outcome = std::move(out);
    shutdown();
  }

  void end(HttpResult r, const char* what, error_code e) {
    std::string msg = std::string("HTTP ") + what + " (" + url_.redacted() + ")";
    if (e) msg += ": " + e.message();
    net_detail::net_warning(msg);
    Outcome out;
    out.result = r;
    outcome = std::move(out);
    shutdown();
  }

  void shutdown() {
    error_code ignored;
    // Also reached before a socket was opened, as after a failed look-up; the error_code overload
    // keeps close() from throwing.
    beast::get_lowest_layer(*stream_).socket().close(ignored);
  }

  Url url_;
  // A member because async_write refers to it until the write completes.
  http::request<http::string_body> req_;
  std::int64_t body_limit_;
  std::unique_ptr<ssl::context> tls_;  // outlives the stream that refers to it
  std::unique_ptr<Stream> stream_;
  // Shared by the header and body reads: body bytes that arrive along with the header wait here
  // for the second read.
  beast::flat_buffer buf_;
  http::response_parser<http::string_body> parser_;
};

// Other 3xx codes, such as 304, are reported to the caller as they are.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpClient::Impl {
  double timeout = 0.0;
  std::int64_t body_limit = 16 * 1024 * 1024;
  int max_redirects = 8;
  std::string ca_file;

  std::unique_ptr<ExchangeBase> exchange;
  // Set once by request() and not renewed by begin(), so all hops share it.
  Clock::time_point deadline;
  bool has_deadline = false;
  // The request as given, kept for redirects: `url` is where it was sent first (custom headers
  // stay with that origin), `current` the hop now running.
  Url url;
  Url current;
  std::vector<net_detail::Header> headers;
  HttpMethod method = HttpMethod::GET;
  std::string body;
  int redirects = 0;

  // Starts one hop, for request() and for redirects in poll(). It returns FAILED only when the TLS
  // context cannot be made; connection failures arrive later as an Outcome.
  NetError begin(const Url& target) {
    current = target;
    http::request<http::string_body> req{to_verb(method), target.target, 11};
    req.set(http::field::host, target.host_header());
    req.set(http::field::user_agent, "Volkaro/" VOLKARO_VERSION);
    req.set(http::field::accept, "*/*");
    // Custom headers can carry credentials: they go only to the origin they were meant for.
    bool same_origin = target.scheme == url.scheme && target.host == url.host && target.port == url.port;
    // set() replaces, so these override the defaults above, and of two lines with one name the
    // last is sent. Connection is set afterwards and cannot be overridden. The comparison is with
    // the first URL, so a redirect chain that returns to that origin gets the headers again.
    if (same_origin)
      for (auto& h : headers) req.set(h.name, h.value);
    req.set(http::field::connection, "close");
    if (!body.empty() || method == HttpMethod::POST || method == HttpMethod::PUT || method == HttpMethod::PATCH) {
      req.body() = body;
      // Runs after the custom headers, so for a non-empty body the computed Content-Length
      // replaces a given one. An empty POST still sends Content-Length: 0.
      req.prepare_payload();
    }
    if (target.is_secure()) {
      std::string err;
      auto ctx = net_detail::make_client_context(ca_file, &err);
      if (!ctx) {
        net_detail::net_warning(err);
        return NetError::FAILED;
      }
      exchange = std::make_unique<Exchange<true>>(target, std::move(req), body_limit, std::move(ctx));
    } else {
      exchange = std::make_unique<Exchange<false>>(target, std::move(req), body_limit, nullptr);
    }
    exchange->start();
    return NetError::OK;
  }

  // The absolute URL a Location header points at, relative to `base`.
  static std::optional<Url> resolve_location(const Url& base, const std::string& loc) {
    if (loc.find("://") != std::string::npos) return parse_url(loc);
    // Tested before the single slash, or "//host/x" would be taken for a path on the current host.
    if (loc.rfind("//", 0) == 0) return parse_url(base.scheme + ":" + loc);
    std::string prefix = base.scheme + "://" + base.host_header();
    if (!loc.empty() && loc.front() == '/') return parse_url(prefix + loc);
    std::string dir = base.path();
    // Keeps the path up to its last slash: "/a/b" becomes "/a/", so a Location of "c" leads to
    // "/a/c".
    dir = dir.substr(0, dir.rfind('/') + 1);
    return parse_url(prefix + dir + loc);
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

// Checks everything before touching the stored state, so BUSY and INVALID_PARAMETER change
// nothing.
NetError HttpClient::request(const std::string& url, const std::vector<std::string>& headers,
                             HttpMethod method, std::string body) {
  auto& im = *impl_;
  if (im.exchange) return NetError::BUSY;
  auto parsed = parse_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return NetError::INVALID_PARAMETER;
  auto hdrs = net_detail::parse_headers(headers);
  if (!hdrs) return NetError::INVALID_PARAMETER;
  im.url = *parsed;
  im.headers = std::move(*hdrs);
  im.method = method;
  im.body = std::move(body);
  im.redirects = 0;
  // The time-out is read here only; set_timeout() during a request affects the next one.
  im.has_deadline = im.timeout > 0.0;
  if (im.has_deadline)
    im.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(im.timeout));
  try {
    NetError e = im.begin(im.url);
    if (e != NetError::OK) im.exchange.reset();
    return e;
  } catch (const std::exception&) {
    // The exchange may already exist when start() throws; left in place, it would keep the client
    // busy.
    im.exchange.reset();
    net_detail::net_warning("unexpected error starting a request (" + parsed->redacted() + ")");
    return NetError::FAILED;
  }
}

std::optional<HttpResponse> HttpClient::poll() {
  auto& im = *impl_;
  if (!im.exchange) return std::nullopt;
  HttpResponse out;
  try {
    // Handlers run before the deadline check, so a response completed in this poll is delivered
    // even if the deadline has just passed.
    im.exchange->poll();
    if (!im.exchange->outcome) {
      if (im.has_deadline && Clock::now() >= im.deadline) {
        net_detail::net_warning("HTTP request timed out (" + im.current.redacted() + ")");
        im.exchange.reset();
        out.result = HttpResult::TIMEOUT;
        return out;
      }
      return std::nullopt;
    }
    // Moved out before the reset destroys its owner. No handler is running by now, so the exchange
    // can be destroyed here.
    Outcome got = std::move(*im.exchange->outcome);
    im.exchange.reset();
    if (got.result == HttpResult::SUCCESS && is_redirect(got.status) && !got.location.empty()) {
      // With a limit of 8, eight redirects are followed and the ninth gives
      // REDIRECT_LIMIT_REACHED. With 0 the inner test fails and the 3xx response is reported below
      // as a success.
      if (im.redirects >= im.max_redirects) {
        if (im.max_redirects > 0) {
          out.result = HttpResult::REDIRECT_LIMIT_REACHED;
          out.status = got.status;
          return out;
        }
      } else if (auto next = Impl::resolve_location(im.current, got.location);
                 next && (next->scheme == "http" || next->scheme == "https")) {
        ++im.redirects;
        // 303, and 301/302 after a POST, continue as a GET without a body, as browsers do.
        if (got.status == 303 || ((got.status == 301 || got.status == 302) && im.method == HttpMethod::POST)) {
          im.method = HttpMethod::GET;
          im.body.clear();
        }
        if (im.begin(*next) != NetError::OK) {
          im.exchange.reset();
          out.result = HttpResult::REQUEST_FAILED;
          return out;
        }
        // The next hop has only been started; its outcome comes from a later poll.
        return std::nullopt;
      }
    }
    // Reached by failures, ordinary responses and redirects whose Location is missing, unparsable
    // or not http or https.
    out.result = got.result;
    out.status = got.status;
    out.headers = std::move(got.headers);
    out.body = std::move(got.body);
    return out;
  } catch (const std::exception&) {
    im.exchange.reset();
    net_detail::net_warning("unexpected error in an HTTP request (" + im.url.redacted() + ")");
    out.result = HttpResult::REQUEST_FAILED;
    return out;
  }
}

// Destroying the exchange drops its queued handlers and any look-up; with nothing running this has
// no effect.
void HttpClient::cancel() { impl_->exchange.reset(); }
bool HttpClient::is_busy() const { return impl_->exchange != nullptr; }
void HttpClient::set_timeout(double seconds) { impl_->timeout = seconds < 0 ? 0 : seconds; }
double HttpClient::get_timeout() const { return impl_->timeout; }
// Not clamped, since a negative value means no limit. Each hop reads it when it starts.
void HttpClient::set_body_size_limit(std::int64_t bytes) { impl_->body_limit = bytes; }
std::int64_t HttpClient::get_body_size_limit() const { return impl_->body_limit; }
void HttpClient::set_max_redirects(int count) { impl_->max_redirects = count < 0 ? 0 : count; }
int HttpClient::get_max_redirects() const { return impl_->max_redirects; }
void HttpClient::set_ca_file(std::string path) { impl_->ca_file = std::move(path); }

}  // namespace eng
