#pragma once
// Small blocking Beast servers on 127.0.0.1 (port 0) for the network client tests. Each accepted
// connection runs the test's handler on its own thread; destroying the server shuts every socket
// down, so a handler blocked in a read returns, and joins the threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nettest {

// A self-signed certificate made at run time, usable as its own CA.
struct TestCert {
  std::string cert_pem;
  std::string key_pem;
  // Writes the certificate to a file in `dir` and returns its path (for set_ca_file).
  std::string write_ca_file(const std::string& dir) const;
};
// `names` are subjectAltName entries such as "IP:127.0.0.1" or "DNS:localhost".
TestCert make_self_signed(const std::vector<std::string>& names);

class WsConn {
 public:
  virtual ~WsConn() = default;
  // The next message; false once the connection closed or failed.
  virtual bool read(std::string& data, bool& text) = 0;
  virtual bool write(std::string_view data, bool text) = 0;
  // Sends a close frame and waits for the peer's answer.
  virtual void close(int code, std::string_view reason) = 0;
  // The close frame the client sent (-1 when none arrived).
  virtual int peer_close_code() const = 0;
  virtual std::string peer_close_reason() const = 0;
  virtual void set_read_limit(std::size_t bytes) = 0;

  std::string target;                          // request target of the upgrade
  std::map<std::string, std::string> headers;  // upgrade request headers, names lower case
  std::string sni;                             // server name the TLS client asked for
  std::atomic<int> pings{0};                   // ping control frames read (while the handler reads)
};

struct Loop;  // accept loop and connection threads

class WsServer {
 public:
  using Handler = std::function<void(WsConn&)>;
  // `rcvbuf` > 0 gives accepted sockets a small receive window (set before listen), so a
  // handler that stops reading soon stalls the client.
  explicit WsServer(Handler handler, const TestCert* tls = nullptr, int rcvbuf = 0);
  ~WsServer();
  std::uint16_t port() const;
  // Connections whose TLS handshake failed (a client that refused the certificate).
  int tls_failures() const;

 private:
  std::unique_ptr<Loop> loop_;
};

struct HttpExchange {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpServer {
 public:
  // Returning nothing leaves the request unanswered until the client gives up.
  using Handler = std::function<std::optional<HttpReply>(const HttpExchange&)>;
  explicit HttpServer(Handler handler, const TestCert* tls = nullptr);
  ~HttpServer();
  std::uint16_t port() const;
  int tls_failures() const;

 private:
  std::unique_ptr<Loop> loop_;
};

// A port on 127.0.0.1 with nothing listening (bound once, then released).
std::uint16_t closed_port();

}  // namespace nettest
