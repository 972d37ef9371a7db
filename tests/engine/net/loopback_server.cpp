#include "tests/engine/net/loopback_server.h"

#include <sys/socket.h>

#include <cctype>
#include <fstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace nettest {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// ---- certificates -----------------------------------------------------------------------------

namespace {

// The pointer from BIO_get_mem_data refers to memory the BIO owns, so the bytes are copied out
// before the caller frees it.
std::string bio_string(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

void add_ext(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject because it signs itself. The "hash" identifier is
  // computed from the subject's public key, so that key must already be set.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  // A value OpenSSL cannot parse gives null, and the certificate then goes without that extension.
  // X509_add_ext stores a copy, hence the free.
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The order matters: the public key goes in before the extension that hashes it, and signing comes
// last because the signature covers the fields set before it.
TestCert make_self_signed(const std::vector<std::string>& names) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Volkaro test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  add_ext(cert, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_ext(cert, NID_subject_key_identifier, "hash");
  std::string san;
  for (auto& n : names) san += (san.empty() ? "" : ",") + n;
  if (!san.empty()) add_ext(cert, NID_subject_alt_name, san);
  X509_sign(cert, key, EVP_sha256());

  TestCert out;
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  out.cert_pem = bio_string(b);
  BIO_free(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_string(b);
  BIO_free(b);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

std::string TestCert::write_ca_file(const std::string& dir) const {
  // The counter is shared by all certificates in the process, so two files written to one
  // directory get different names: ca0.pem, then ca1.pem.
  static std::atomic<int> n{0};
  std::string path = dir + "/ca" + std::to_string(n++) + ".pem";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path) << cert_pem;
  return path;
}

std::uint16_t closed_port() {
  // Port 0 lets the system pick a free port. The acceptor closes on return, so a later connect is
  // refused as long as no other socket takes the port.
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// ---- accept loop ------------------------------------------------------------------------------

struct Loop {
  using Serve = std::function<void(tcp::socket&, ssl::context*, Loop&)>;

  asio::io_context io;  // never run: the servers use blocking calls only
  tcp::acceptor acceptor{io};
  // Null for a plain server; the serve functions choose between the TLS and the plain path by it.
  std::unique_ptr<ssl::context> tls;
  std::thread accept_thread;
  std::mutex mutex;
  std::vector<std::thread> conns;
  std::vector<int> fds;
  std::atomic<bool> stopping{false};
  std::atomic<int> tls_failures{0};
  std::uint16_t port = 0;

  // The accept thread starts last, once tls and port are set, so neither is written while another
  // thread reads it. The certificate is needed only during this call, as its PEM text is parsed
  // into the context.
  Loop(const TestCert* cert, int rcvbuf, Serve serve) {
    if (cert) {
      tls = std::make_unique<ssl::context>(ssl::context::tls_server);
      tls->use_certificate_chain(asio::buffer(cert->cert_pem));
      tls->use_private_key(asio::buffer(cert->key_pem), ssl::context::pem);
    }
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    if (rcvbuf > 0) acceptor.set_option(asio::socket_base::receive_buffer_size(rcvbuf));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    accept_thread = std::thread([this, serve = std::move(serve)] {
      for (;;) {
        tcp::socket sock(io);
        error_code ec;
        acceptor.accept(sock, ec);
        // Shutting the listening socket down makes accept fail, which ends this thread. The flag
        // covers a client accepted just as the destructor began: its socket is dropped and no
        // handler runs.
        if (ec || stopping) return;
        std::lock_guard lock(mutex);
        // The descriptor is recorded before the socket moves into the thread's lambda, because a
        // moved-from socket no longer has it.
        fds.push_back(sock.native_handle());
        conns.emplace_back([this, serve, s = std::move(sock)]() mutable { serve(s, tls.get(), *this); });
      }
    });
  }

  // The accept thread is joined first, so that conns and fds can no longer grow. The threads are
  // then joined without holding the mutex. Only socket calls are woken here: a handler that waits
  // on something else must be released by the test, or the join waits for it.
  ~Loop() {
    stopping = true;
    ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    accept_thread.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex);
      for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
      threads = std::move(conns);
    }
    for (auto& t : threads) t.join();
  }
};

// ---- WebSocket --------------------------------------------------------------------------------

namespace {

template <class Next>
class WsConnImpl final : public WsConn {
 public:
  template <class... A>
  explicit WsConnImpl(A&&... args) : ws_(std::forward<A>(args)...) {}

  template <class Req>
  bool finish_accept(const Req& req) {
    target = std::string(req.target());
    for (auto& f : req) headers[lower(std::string(f.name_string()))] = std::string(f.value());
    error_code ec;
    // Installed before the accept so that no ping goes uncounted. Beast calls it from inside a
    // read, on the handler's thread, while a test may load the counter from its own.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++pings;
    });
    ws_.accept(req, ec);
    return !ec;
  }

  bool read(std::string& data, bool& text) override {
    error_code ec;
    beast::flat_buffer buf;
    ws_.read(buf, ec);
    // An orderly close also arrives as an error, so both end a handler's read loop; data and text
    // then keep their old values.
    if (ec) return false;
    data = beast::buffers_to_string(buf.data());
    text = ws_.got_text();
    return true;
  }
  bool write(std::string_view data, bool text) override {
    error_code ec;
    ws_.text(text);
    ws_.write(asio::buffer(data.data(), data.size()), ec);
    return !ec;
  }
  void close(int code, std::string_view reason) override {
    error_code ec;
    ws_.close(websocket::close_reason(static_cast<websocket::close_code>(code), beast::string_view(reason.data(), reason.size())), ec);
  }
  int peer_close_code() const override {
    // Beast fills the reason in while it processes the peer's close frame, so ask for it after
    // read() has returned false.
    auto c = ws_.reason().code;
    return c == websocket::close_code::none ? -1 : static_cast<int>(c);
  }
  std::string peer_close_reason() const override {
    return std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
  }
  void set_read_limit(std::size_t bytes) override { ws_.read_message_max(bytes); }

  websocket::stream<Next> ws_;
};

// Reads the upgrade request from the stream below the WebSocket layer (TLS or plain).
template <class Conn, class Below>
bool upgrade(Conn& conn, Below& below) {
  error_code ec;
  // Bytes read past the request are dropped with this buffer. That loses nothing, because a
  // WebSocket client sends no frames until its upgrade is answered.
  beast::flat_buffer buf;
  http::request<http::string_body> req;
  http::read(below, buf, req, ec);
  if (ec) return false;
  return conn.finish_accept(req);
}

}  // namespace

// The connection object lives on the thread's stack, so the socket closes when the handler
// returns, without a close frame unless the handler called close().
WsServer::WsServer(Handler handler, const TestCert* tls, int rcvbuf)
    : loop_(std::make_unique<Loop>(tls, rcvbuf, [handler](tcp::socket& sock, ssl::context* ctx, Loop& loop) {
        if (ctx) {
          WsConnImpl<ssl::stream<tcp::socket>> conn(std::move(sock), *ctx);
          error_code ec;
          conn.ws_.next_layer().handshake(ssl::stream_base::server, ec);
          if (ec) {
            ++loop.tls_failures;
            return;
          }
          // Null when the client sent no server name; sni then stays empty.
          if (const char* sn = SSL_get_servername(conn.ws_.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name))
            conn.sni = sn;
          if (!upgrade(conn, conn.ws_.next_layer())) return;
          handler(conn);
        } else {
          WsConnImpl<tcp::socket> conn(std::move(sock));
          if (!upgrade(conn, conn.ws_.next_layer())) return;
          handler(conn);
        }
      })) {}

// Defined here because unique_ptr must see the complete Loop to delete it.
WsServer::~WsServer() = default;
std::uint16_t WsServer::port() const { return loop_->port; }
int WsServer::tls_failures() const { return loop_->tls_failures; }

// ---- HTTP -------------------------------------------------------------------------------------

namespace {

template <class Stream>
void serve_http(Stream& stream, const HttpServer::Handler& handler) {
  error_code ec;
  beast::flat_buffer buf;
  http::request<http::string_body> req;
  http::read(stream, buf, req, ec);
  if (ec) return;
  HttpExchange ex;
  ex.method = std::string(req.method_string());
  ex.target = std::string(req.target());
  for (auto& f : req) ex.headers[lower(std::string(f.name_string()))] = std::string(f.value());
  ex.body = req.body();
  auto reply = handler(ex);
  if (!reply) {
    // Hold the connection without answering until the client or the server's end closes it.
    char byte;
    while (!ec) stream.read_some(asio::buffer(&byte, 1), ec);
    return;
  }
  http::response<http::string_body> res{static_cast<http::status>(reply->status), 11};
  // set() replaces, so a name repeated in the reply keeps only its last value.
  for (auto& [k, v] : reply->headers) res.set(k, v);
  res.body() = reply->body;
  // Derives Content-Length from the body, so it must come after the body is set.
  res.prepare_payload();
  http::write(stream, res, ec);
}

}  // namespace

// Each connection carries one request. Afterwards the sending side is ended, by a TLS close
// notification or a TCP shutdown, so the client sees that nothing more follows.
HttpServer::HttpServer(Handler handler, const TestCert* tls)
    : loop_(std::make_unique<Loop>(tls, 0, [handler](tcp::socket& sock, ssl::context* ctx, Loop& loop) {
        if (ctx) {
          ssl::stream<tcp::socket> stream(std::move(sock), *ctx);
          error_code ec;
          stream.handshake(ssl::stream_base::server, ec);
          if (ec) {
            ++loop.tls_failures;
            return;
          }
          serve_http(stream, handler);
          stream.shutdown(ec);
        } else {
          serve_http(sock, handler);
          error_code ec;
          sock.shutdown(tcp::socket::shutdown_send, ec);
        }
      })) {}

HttpServer::~HttpServer() = default;
std::uint16_t HttpServer::port() const { return loop_->port; }
int HttpServer::tls_failures() const { return loop_->tls_failures; }

}  // namespace nettest
