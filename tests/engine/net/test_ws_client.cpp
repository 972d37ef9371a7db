// The shared blocking test client (tests/support/ws_client.h) against the loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/net/loopback_server.h"
#include "tests/engine/net/net_test_util.h"
#include "tests/support/test_env.h"
#include "tests/support/ws_client.h"

using volkaro::test::WsClient;

// server_close is declared before the server, so it is still alive when the server is destroyed
// and its handler may be writing to it. It is atomic because the handler runs while the test's
// thread blocks in client calls.
TEST(TestWsClient, EchoTimeoutsAndClose) {
  std::atomic<int> server_close = 0;
  nettest::WsServer server([&](nettest::WsConn& c) {
    std::string data;
    bool text;
    // The client sends the header as X-Hesap and the handler finds it under the lower-case key.
    // The target keeps its query string.
    c.write("hdr=" + c.headers["x-hesap"] + " " + c.target, true);
    while (c.read(data, text)) {
      // The 300 ms pause outlasts the client's 50 ms read but fits within the 2 s read that
      // follows.
      if (data == "gecik") std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c.write(data, text);
    }
    server_close = c.peer_close_code();
  });
  WsClient client;
  ASSERT_TRUE(client.connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/oda/ABCD?x=1", 3.0,
                             {{"X-Hesap", "t0k"}}))
      << client.last_error();
  EXPECT_EQ(client.handshake_status(), 101);
  auto hello = client.read(2.0);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->data, "hdr=t0k /oda/ABCD?x=1");

  ASSERT_TRUE(client.send_binary(std::vector<std::uint8_t>{1, 2, 3}));
  auto bin = client.read(2.0);
  ASSERT_TRUE(bin);
  EXPECT_FALSE(bin->text);
  EXPECT_EQ(bin->data, std::string("\x01\x02\x03", 3));

  // A read that times out stays pending and yields the frame on the next call.
  ASSERT_TRUE(client.send_text("gecik"));
  EXPECT_FALSE(client.read(0.05));
  auto late = client.read(2.0);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->data, "gecik");

  ASSERT_TRUE(client.send_text("a"));
  ASSERT_TRUE(client.send_text("b"));
  // The echo of "a" arrives first and has to be skipped, because the predicate accepts just "b".
  EXPECT_EQ(client.read_text_until([](const std::string& s) { return s == "b"; }, 2.0), "b");

  EXPECT_TRUE(client.close(4001, "bitti"));
  EXPECT_FALSE(client.is_open());
  // The handler stores the code after its read loop ends, which may be later than the client's
  // close returns, so the test polls for a non-zero value.
  EXPECT_TRUE(nettest::wait_for([&] { return server_close.load() != 0; }));
  EXPECT_EQ(server_close.load(), 4001);
  EXPECT_EQ(client.close_code(), 4001);
}

TEST(TestWsClient, SecureConnectionChecksTheCa) {
  auto cert = nettest::make_self_signed({"IP:127.0.0.1"});
  nettest::WsServer server([](nettest::WsConn& c) { c.write("merhaba", true); c.close(1000, ""); }, &cert);
  std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
  WsClient untrusted;
  // No CA file is passed here, so the self-signed certificate is refused and connect reports
  // false.
  EXPECT_FALSE(untrusted.connect(url, 3.0));
  WsClient trusted;
  ASSERT_TRUE(trusted.connect(url, 3.0, {}, cert.write_ca_file(volkaro::test::make_temp_dir("wsc"))))
      << trusted.last_error();
  auto f = trusted.read(2.0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data, "merhaba");
  EXPECT_FALSE(trusted.read(2.0));  // closed by the server
  EXPECT_EQ(trusted.close_code(), 1000);
}
