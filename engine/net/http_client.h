#pragma once
// One HTTP(S) request at a time, advanced by poll() on the caller's thread without blocking.
// HttpRequest (http_request.h) is the node form the game uses; this is the plain logic under it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/net_error.h"

namespace eng {

enum class HttpMethod { GET, HEAD, POST, PUT, DELETE, PATCH };

// How a request ended. The numbers are stable (callers compare and log them).
enum class HttpResult : int {
  SUCCESS = 0,                   // a response arrived (any status)
  CHUNKED_BODY_SIZE_MISMATCH = 1,
  CANT_CONNECT = 2,
  CANT_RESOLVE = 3,
  CONNECTION_ERROR = 4,          // the connection broke while sending or receiving
  TLS_HANDSHAKE_ERROR = 5,       // includes a certificate or host name that does not verify
  NO_RESPONSE = 6,               // the server closed without answering
  BODY_SIZE_LIMIT_EXCEEDED = 7,
  BODY_DECOMPRESS_FAILED = 8,
  REQUEST_FAILED = 9,            // a malformed response
  REDIRECT_LIMIT_REACHED = 12,
  TIMEOUT = 13,
};

struct HttpResponse {
  HttpResult result = HttpResult::REQUEST_FAILED;
  int status = 0;                    // 0 when no response arrived
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request. `headers` are "Name: value" lines and replace the defaults of the same
  // name (User-Agent, Accept). BUSY while one runs; INVALID_PARAMETER for a malformed URL, a
  // scheme other than http/https or a header with line breaks; FAILED when TLS cannot be set up.
  NetError request(const std::string& url, const std::vector<std::string>& headers = {},
                   HttpMethod method = HttpMethod::GET, std::string body = {});
  // Advances the request; returns its outcome once, on the poll that finishes it.
  std::optional<HttpResponse> poll();
  // Abandons the running request; no outcome is reported for it.
  void cancel();
  bool is_busy() const;

  // Seconds from request() to the outcome, 0 for none. The time-out covers resolving,
  // connecting, the TLS handshake, sending and receiving, and every redirect.
  void set_timeout(double seconds);
  double get_timeout() const;
  // Largest response body accepted (bytes); a larger one ends with BODY_SIZE_LIMIT_EXCEEDED.
  void set_body_size_limit(std::int64_t bytes);
  std::int64_t get_body_size_limit() const;
  // Redirects followed (0 reports the 3xx response itself).
  void set_max_redirects(int count);
  int get_max_redirects() const;
  // A further trusted CA (PEM file) for https:// requests started after the call.
  void set_ca_file(std::string path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
