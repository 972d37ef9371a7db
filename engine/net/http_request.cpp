#include "engine/net/http_request.h"

namespace eng {

HttpRequest::HttpRequest() : Node("HttpRequest") {}
HttpRequest::~HttpRequest() = default;

NetError HttpRequest::request(const std::string& url, const std::vector<std::string>& headers,
                              HttpMethod method, std::string body) {
  return client_.request(url, headers, method, std::move(body));
}

void HttpRequest::poll() {
  auto done = client_.poll();
  // Handlers may start the next request or free this node: nothing of it is touched afterwards.
  if (done)
    request_completed.emit(static_cast<int>(done->result), done->status, std::move(done->headers),
                           std::move(done->body));
}

void HttpRequest::_process(double) { poll(); }

}  // namespace eng
