#pragma once
// The HTTP request node: polls its request once per frame and reports the outcome through
// `request_completed(result, status, headers, body)`, `result` being an HttpResult value.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/net/http_client.h"

namespace eng {

class HttpRequest : public Node {
 public:
  HttpRequest();
  ~HttpRequest() override;

  NetError request(const std::string& url, const std::vector<std::string>& headers = {},
                   HttpMethod method = HttpMethod::GET, std::string body = {});
  void cancel_request() { client_.cancel(); }
  bool is_busy() const { return client_.is_busy(); }

  void set_timeout(double seconds) { client_.set_timeout(seconds); }
  double get_timeout() const { return client_.get_timeout(); }
  void set_body_size_limit(std::int64_t bytes) { client_.set_body_size_limit(bytes); }
  void set_max_redirects(int count) { client_.set_max_redirects(count); }
  void set_ca_file(std::string path) { client_.set_ca_file(std::move(path)); }

  // Advances the request now; the node also does it on each frame.
  void poll();

  Signal<int, int, std::vector<std::string>, std::string> request_completed;

 protected:
  void _process(double delta) override;

 private:
  HttpClient client_;
};

}  // namespace eng
