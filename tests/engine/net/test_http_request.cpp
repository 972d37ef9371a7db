/*
 * Drives HttpClient, and the HttpRequest node, against real loopback servers. A request is started
 * without waiting, and its outcome is then fetched by polling, so a network failure shows up in
 * the polled result while a malformed request is refused by the call itself. Most servers use one
 * handler that writes the request it received into the reply body, which lets a single string
 * comparison check method, target, headers and body together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/net/http_client.h"
#include "engine/net/http_request.h"
#include "engine/net/uri.h"
#include "tests/engine/net/loopback_server.h"
#include "tests/engine/net/net_test_util.h"
#include "tests/support/kept_env.h"
#include "tests/support/test_env.h"

using eng::HttpClient;
using eng::HttpMethod;
using eng::HttpResponse;
using eng::HttpResult;
using eng::NetError;
using nettest::HttpExchange;
using nettest::HttpReply;
using nettest::poll_until;

namespace {

std::string base(std::uint16_t port, const char* scheme = "http") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

// Polls until the client hands over an outcome, and returns empty if none came within the bound.
// Taking the outcome also frees the client for its next request.
std::optional<HttpResponse> finish(HttpClient& client, double seconds = volkaro::test::limit::answer) {
  std::optional<HttpResponse> out;
  poll_until([&] { if (auto r = client.poll()) out = std::move(r); }, [&] { return out.has_value(); }, seconds);
  return out;
}

// Matches a whole "Name: value" line exactly, including the case of the name.
bool has_header(const HttpResponse& r, const std::string& line) {
  return std::find(r.headers.begin(), r.headers.end(), line) != r.headers.end();
}

// Reports what it got: "METHOD target x-hesap=... type=... body".
std::optional<HttpReply> reflect(const HttpExchange& ex) {
  HttpReply r;
  r.headers = {{"X-Cevap", "evet"}, {"Content-Type", "text/plain"}};
  // The server stores header names in lower case, so look them up that way. A header that was not
  // sent reads as "-", which keeps it apart from one sent empty.
  auto get = [&](const char* k) { auto it = ex.headers.find(k); return it == ex.headers.end() ? std::string("-") : it->second; };
  r.body = ex.method + " " + ex.target + " x-hesap=" + get("x-hesap") + " type=" + get("content-type") + " " + ex.body;
  return r;
}

}  // namespace

TEST(HttpClient, GetWithCustomHeaderRoundTrips) {
  nettest::HttpServer server(reflect);
  HttpClient client;
  client.set_timeout(volkaro::test::scaled(volkaro::test::limit::answer));
  ASSERT_EQ(client.request(base(server.port()) + "/hizli?x=%C3%A7", {"X-Hesap: abc123"}), NetError::OK);
  EXPECT_TRUE(client.is_busy());
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::SUCCESS);
  EXPECT_EQ(r->status, 200);
  // The percent-encoded target must arrive unchanged. The trailing space is the separator before
  // an empty body.
  EXPECT_EQ(r->body, "GET /hizli?x=%C3%A7 x-hesap=abc123 type=- ");
  EXPECT_TRUE(has_header(*r, "X-Cevap: evet"));
  EXPECT_FALSE(client.is_busy());
}

TEST(HttpClient, PostSendsHeadersAndBody) {
  nettest::HttpServer server(reflect);
  HttpClient client;
  const std::string json = "{\"olaylar\":[{\"ad\":\"açılış\"}]}";
  ASSERT_EQ(client.request(base(server.port()) + "/telemetri", {"Content-Type: application/json"}, HttpMethod::POST,
                           json),
            NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::SUCCESS);
  EXPECT_EQ(r->body, "POST /telemetri x-hesap=- type=application/json " + json);
}

TEST(HttpClient, StatusOtherThan200IsStillAResponse) {
  // An error status is an answer like any other: the result tells whether the exchange worked, and
  // the status is left for the caller to judge.
  nettest::HttpServer server([](const HttpExchange&) { return HttpReply{429, {}, "yavas"}; });
  HttpClient client;
  ASSERT_EQ(client.request(base(server.port()) + "/hizli"), NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::SUCCESS);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(r->body, "yavas");
}

TEST(HttpClient, ServerThatNeverAnswersTimesOut) {
  nettest::HttpServer server([](const HttpExchange&) { return std::nullopt; });
  HttpClient client;
  client.set_timeout(0.3);
  // The clock starts before the request does, so the measured time cannot come out shorter than
  // the client's own wait. The 290 ms bound leaves 10 ms of slack below the 0.3 s time-out.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(client.request(base(server.port()) + "/hizli"), NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::TIMEOUT);
  EXPECT_EQ(r->status, 0);
  // It waited its time-out out (how much longer a busy machine takes is no fault).
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST(HttpClient, OneRequestAtATime) {
  nettest::HttpServer server(reflect);
  HttpClient client;
  ASSERT_EQ(client.request(base(server.port()) + "/a"), NetError::OK);
  // The refused call must leave the running request alone, which the body starting with "GET /a"
  // confirms.
  EXPECT_EQ(client.request(base(server.port()) + "/b"), NetError::BUSY);
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.substr(0, 6), "GET /a");
  // Free again once the outcome was taken.
  ASSERT_EQ(client.request(base(server.port()) + "/c"), NetError::OK);
  r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.substr(0, 6), "GET /c");
}

TEST(HttpClient, FailuresAreReportedAsResults) {
  HttpClient client;
  EXPECT_EQ(client.request("ws://127.0.0.1/"), NetError::INVALID_PARAMETER);
  // A line break inside a header would put a second header line into the request. Both refusals
  // leave the client idle, so the same object can start the next request.
  EXPECT_EQ(client.request("http://127.0.0.1/", {"X-A: b\nX-C: d"}), NetError::INVALID_PARAMETER);

  // A refused connection is not known when request() returns, so the call gives OK and the failure
  // comes with the poll.
  ASSERT_EQ(client.request(base(nettest::closed_port()) + "/"), NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::CANT_CONNECT);

  // The body of 10000 bytes is ten times the limit set below.
  nettest::HttpServer big([](const HttpExchange&) { return HttpReply{200, {}, std::string(10000, 'x')}; });
  client.set_body_size_limit(1000);
  ASSERT_EQ(client.request(base(big.port()) + "/"), NetError::OK);
  r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::BODY_SIZE_LIMIT_EXCEEDED) << r->status << " " << r->body.size();
}

TEST(HttpClient, KeptOnLoopbackARequestOffThisMachineFailsAtOnce) {
  volkaro::test::KeptEnv rule(eng::LOOPBACK_ONLY_ENV, "1");
  HttpClient client;
  ASSERT_EQ(client.request("https://example.invalid/surum.json"), NetError::OK);
  // One bare poll() replaces finish() here: the failure has to be ready at once, and an outcome
  // that took a look-up to produce would miss it.
  auto r = client.poll();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::CANT_RESOLVE);
}

TEST(HttpClient, RedirectsKeepCustomHeadersOnlyOnTheSameOrigin) {
  // The two servers differ only in port, which already makes them different origins. This one
  // prefixes its replies with "baska: ", so the body shows which server answered last. It is
  // declared before the other server, whose handler uses its address, and so is destroyed after
  // it.
  nettest::HttpServer other([](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.target == "/ara") return HttpReply{302, {{"Location", "/hedef"}}, ""};  // relative to this host
    auto r = reflect(ex);
    r->body = "baska: " + r->body;
    return r;
  });
  std::string other_base = base(other.port());
  nettest::HttpServer server([&](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.target == "/ayni") return HttpReply{302, {{"Location", "/hedef"}}, ""};
    if (ex.target == "/baska") return HttpReply{307, {{"Location", other_base + "/ara"}}, ""};
    if (ex.target == "/dongu") return HttpReply{302, {{"Location", "/dongu"}}, ""};
    return reflect(ex);
  });
  HttpClient client;
  ASSERT_EQ(client.request(base(server.port()) + "/ayni", {"X-Hesap: gizli"}), NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  // A redirect within one origin keeps the custom header.
  EXPECT_EQ(r->body, "GET /hedef x-hesap=gizli type=- ");

  ASSERT_EQ(client.request(base(server.port()) + "/baska", {"X-Hesap: gizli"}), NetError::OK);
  r = finish(client);
  ASSERT_TRUE(r);
  // Two hops: a 307 leads to /ara on the other server, whose relative Location then resolves
  // against that server. The header dropped at the change of origin does not come back on the
  // second hop.
  EXPECT_EQ(r->body, "baska: GET /hedef x-hesap=- type=- ");

  // /dongu redirects to itself, so only the limit can end the chain.
  client.set_max_redirects(3);
  ASSERT_EQ(client.request(base(server.port()) + "/dongu"), NetError::OK);
  r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::REDIRECT_LIMIT_REACHED);
}

TEST(HttpClient, HttpsVerifiesTheServerCertificate) {
  // The certificate has to name the IP address, because base() builds its URLs with 127.0.0.1.
  auto cert = nettest::make_self_signed({"IP:127.0.0.1"});
  nettest::HttpServer server(reflect, &cert);
  HttpClient client;
  ASSERT_EQ(client.request(base(server.port(), "https") + "/odalar", {}, HttpMethod::POST, "{}"), NetError::OK);
  auto r = finish(client);
  ASSERT_TRUE(r);
  // Nothing vouches for the self-signed certificate yet. The same client succeeds below once the
  // certificate is loaded as a CA, so trust is the only difference.
  EXPECT_EQ(r->result, HttpResult::TLS_HANDSHAKE_ERROR);

  client.set_ca_file(cert.write_ca_file(volkaro::test::make_temp_dir("https")));
  ASSERT_EQ(client.request(base(server.port(), "https") + "/odalar", {}, HttpMethod::POST, "{}"), NetError::OK);
  r = finish(client);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, HttpResult::SUCCESS);
  EXPECT_EQ(r->body, "POST /odalar x-hesap=- type=- {}");
}

TEST(HttpRequestNode, CompletesThroughTheSignalOnAFrame) {
  nettest::HttpServer server(reflect);
  eng::SceneTree tree;
  auto* req = tree.get_root()->make_child<eng::HttpRequest>();
  req->set_timeout(volkaro::test::scaled(volkaro::test::limit::answer));
  int result = -1, status = 0;
  std::string body;
  int calls = 0;
  req->request_completed.connect([&](int res, int st, std::vector<std::string>, std::string b) {
    result = res;
    status = st;
    body = std::move(b);
    ++calls;
  });
  ASSERT_EQ(req->request(base(server.port()) + "/hizli"), NetError::OK);
  EXPECT_EQ(req->request(base(server.port()) + "/hizli"), NetError::BUSY);
  // The signal arrives while the tree is iterated, so each step runs one frame of 1/60 s.
  ASSERT_TRUE(poll_until([&] { tree.iteration(1.0 / 60); }, [&] { return calls > 0; }));
  EXPECT_EQ(result, static_cast<int>(HttpResult::SUCCESS));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "GET /hizli x-hesap=- type=- ");
  // Further frames must not report the same outcome again.
  for (int i = 0; i < 5; ++i) tree.iteration(1.0 / 60);
  EXPECT_EQ(calls, 1);
}
