/*
 * Exercises WebSocketPeer against loopback servers whose handlers run on their own threads. The
 * peer is driven by poll(): a test connects, polls until a state or a packet count is reached, and
 * then takes packets in order. Values that a handler reports back are declared before the server,
 * so they outlive its threads, and a test waits for them because the handler finishes in its own
 * time. The wss tests also share a process-wide CA setting, which has to be reset between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/tls.h"
#include "engine/net/uri.h"
#include "engine/net/websocket_peer.h"
#include "tests/engine/net/loopback_server.h"
#include "tests/engine/net/net_test_util.h"
#include "tests/support/kept_env.h"
#include "tests/support/test_env.h"

using eng::NetError;
using eng::WebSocketPeer;
using nettest::poll_until;
using nettest::wait_for;

namespace {

std::string url_of(const char* scheme, std::uint16_t port, const std::string& rest = "/",
                   const std::string& host = "127.0.0.1") {
  return std::string(scheme) + "://" + host + ":" + std::to_string(port) + rest;
}

// Stops at the first state other than CONNECTING, so a failed attempt returns false at once
// instead of using up the time bound.
bool open_peer(WebSocketPeer& peer) {
  return poll_until([&] { peer.poll(); }, [&] { return peer.get_ready_state() != WebSocketPeer::STATE_CONNECTING; }) &&
         peer.get_ready_state() == WebSocketPeer::STATE_OPEN;
}

bool wait_closed(WebSocketPeer& peer, double seconds = volkaro::test::limit::answer) {
  return poll_until([&] { peer.poll(); }, [&] { return peer.get_ready_state() == WebSocketPeer::STATE_CLOSED; },
                    seconds);
}

// Waits for at least this many packets and takes none of them, so the caller can check type and
// content one by one.
bool wait_packets(WebSocketPeer& peer, int count) {
  return poll_until([&] { peer.poll(); }, [&] { return peer.get_available_packet_count() >= count; });
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Echoes every message with its type; first reports the upgrade's target and a header.
void echo_handler(nettest::WsConn& c) {
  // This report is always the first message, so a test must take it before it looks for its own
  // echoes. A header the client did not send reads as empty here.
  c.write("target=" + c.target + " x-oyun=" + c.headers["x-oyun"] + " sni=" + c.sni, true);
  std::string data;
  bool text;
  while (c.read(data, text)) c.write(data, text);
}

}  // namespace

TEST(WebSocketPeer, TextAndBinaryFramesBothWays) {
  nettest::WsServer server([](nettest::WsConn& c) {
    c.write("target=" + c.target + " x-oyun=" + c.headers["x-oyun"], true);
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // string.
    c.write(std::string("\x00\x01\xff", 3), false);
    std::string data;
    bool text;
    while (c.read(data, text)) c.write((text ? "T:" : "B:") + data, text);
  });
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port(), "/oda/ABCD?ad=Ay%C5%9Fe&sv=5"), {"X-Oyun: volkaro"}),
            NetError::OK);
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CONNECTING);
  // Text sent before the connection opens is refused and not queued; otherwise its echo would come
  // ahead of the ones checked below.
  EXPECT_EQ(peer.send_text("erken"), NetError::UNAVAILABLE);
  ASSERT_TRUE(open_peer(peer));
  ASSERT_TRUE(wait_packets(peer, 2));
  EXPECT_EQ(as_text(peer.get_packet()), "target=/oda/ABCD?ad=Ay%C5%9Fe&sv=5 x-oyun=volkaro");
  // The answer belongs to the packet taken last, so each check has to come before the next
  // get_packet().
  EXPECT_TRUE(peer.was_string_packet());
  EXPECT_EQ(peer.get_packet(), (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_FALSE(peer.was_string_packet());

  EXPECT_EQ(peer.send_text("ping çğış"), NetError::OK);
  std::vector<std::uint8_t> voice = {7, 0, 200, 13};
  EXPECT_EQ(peer.send_binary(voice), NetError::OK);
  ASSERT_TRUE(wait_packets(peer, 2));
  EXPECT_EQ(as_text(peer.get_packet()), "T:ping çğış");
  EXPECT_TRUE(peer.was_string_packet());
  auto echoed = peer.get_packet();
  EXPECT_FALSE(peer.was_string_packet());
  // The server's "B:" prefix shows that it received the frame as binary, and the zero byte shows
  // that the payload was not cut short.
  EXPECT_EQ(echoed, (std::vector<std::uint8_t>{'B', ':', 7, 0, 200, 13}));
  EXPECT_EQ(peer.get_available_packet_count(), 0);
  // With nothing queued, get_packet() returns an empty vector.
  EXPECT_TRUE(peer.get_packet().empty());
  EXPECT_EQ(peer.get_redacted_url(), "ws://127.0.0.1:" + std::to_string(server.port()) + "/oda/ABCD");
}

TEST(WebSocketPeer, MessageOverTheMaximumClosesWith1009) {
  std::atomic<int> server_saw = 0;
  nettest::WsServer server([&](nettest::WsConn& c) {
    c.write(std::string(1024, 'a'), false);  // exactly the limit: delivered
    c.write(std::string(64 * 1024, 'b'), false);
    std::string data;
    bool text;
    // Reading on is what makes the server process the client's close frame; before that, no close
    // code is known.
    while (c.read(data, text)) {
    }
    server_saw = c.peer_close_code();
  });
  WebSocketPeer peer;
  peer.set_max_message_size(1024);
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(wait_closed(peer));
  // The 1024-byte message equals the limit and is delivered, while the one of 65536 bytes closes
  // the connection. The delivered message stays readable after the close.
  EXPECT_EQ(peer.get_close_code(), 1009);
  ASSERT_EQ(peer.get_available_packet_count(), 1);
  EXPECT_EQ(peer.get_packet().size(), 1024u);
  // The value starts at 0 and the handler stores 1009, or -1 if no close frame came, so any other
  // value than 0 means that the handler is done.
  EXPECT_TRUE(wait_for([&] { return server_saw.load() != 0; }));
  EXPECT_EQ(server_saw.load(), 1009);
}

TEST(WebSocketPeer, ClientCloseSendsQueuedFramesThenCodeAndReason) {
  std::mutex m;
  std::vector<std::string> got;
  std::atomic<bool> done = false;
  int code = 0;
  std::string reason;
  nettest::WsServer server([&](nettest::WsConn& c) {
    std::string data;
    bool text;
    while (c.read(data, text)) {
      std::lock_guard lock(m);
      got.push_back(data);
    }
    // Code and reason are written under the lock and done is set last. The test waits for done and
    // then takes the same lock, so it sees all of them complete.
    std::lock_guard lock(m);
    code = c.peer_close_code();
    reason = c.peer_close_reason();
    done = true;
  });
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(open_peer(peer));
  // The last message before leaving must still arrive before the close frame.
  ASSERT_EQ(peer.send_text("{\"t\":\"cik\"}"), NetError::OK);
  // No poll() comes between the send and the close, so the message is still with the client when
  // the close is asked for.
  peer.close(1000, "cikis");
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSING);
  EXPECT_EQ(peer.send_text("gec"), NetError::UNAVAILABLE);
  ASSERT_TRUE(wait_closed(peer));
  ASSERT_TRUE(wait_for([&] { return done.load(); }));
  std::lock_guard lock(m);
  EXPECT_EQ(got, (std::vector<std::string>{"{\"t\":\"cik\"}"}));
  EXPECT_EQ(code, 1000);
  EXPECT_EQ(reason, "cikis");
  EXPECT_EQ(peer.get_close_code(), 1000);  // the server's answer echoes the code
}

TEST(WebSocketPeer, ServerCloseCodeAndReasonReachClient) {
  nettest::WsServer server([](nettest::WsConn& c) {
    c.write("son söz", true);
    // The close follows the text directly, so the client may learn of both in one poll and must
    // still keep the text.
    c.close(4000, "oda yok");
  });
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(wait_closed(peer));
  EXPECT_EQ(peer.get_close_code(), 4000);
  EXPECT_EQ(peer.get_close_reason(), "oda yok");
  // Frames that came before the close are still there to drain.
  ASSERT_EQ(peer.get_available_packet_count(), 1);
  EXPECT_EQ(as_text(peer.get_packet()), "son söz");
}

TEST(WebSocketPeer, PeerThatDropsTheConnectionEndsClosedWithoutCode) {
  // Returning from the handler destroys the connection object and closes the socket, so the client
  // sees the stream end without a close frame. Code -1 and an empty reason stand for that.
  nettest::WsServer server([](nettest::WsConn& c) { c.write("hoşça kal", true); });  // no close frame
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(wait_closed(peer));
  EXPECT_EQ(peer.get_close_code(), -1);
  EXPECT_EQ(peer.get_close_reason(), "");
  ASSERT_EQ(peer.get_available_packet_count(), 1);
  EXPECT_EQ(as_text(peer.get_packet()), "hoşça kal");
}

TEST(WebSocketPeer, RefusedConnectionEndsClosed) {
  WebSocketPeer peer;
  // The call itself succeeds, since the refusal is only found while the connection is being made.
  // It then ends in CLOSED, without a close code.
  ASSERT_EQ(peer.connect_to_url(url_of("ws", nettest::closed_port())), NetError::OK);
  ASSERT_TRUE(wait_closed(peer));
  EXPECT_EQ(peer.get_close_code(), -1);
  EXPECT_EQ(peer.send_text("x"), NetError::UNAVAILABLE);
}

// Kept on loopback, a peer never reaches out: a host off this machine (a name or an address) ends
// the attempt at its first poll, before any look-up or connect, while this machine still answers.
TEST(WebSocketPeer, KeptOnLoopbackOnlyThisMachineIsReached) {
  volkaro::test::KeptEnv rule(eng::LOOPBACK_ONLY_ENV, "1");
  // An IPv4 address, a name and an IPv6 address off this machine, and last a name that only starts
  // like the loopback address.
  for (const char* host : {"192.0.2.1", "example.invalid", "[2001:db8::1]", "127.0.0.1.example.org"}) {
    SCOPED_TRACE(host);
    WebSocketPeer peer;
    peer.set_log_failures(false);
    ASSERT_EQ(peer.connect_to_url(std::string("ws://") + host + ":8520/"), NetError::OK);
    // A single poll() is allowed, so an attempt that waits for a look-up or a connect would still
    // be CONNECTING at the check.
    peer.poll();
    EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSED);
  }
  nettest::WsServer server(echo_handler);
  WebSocketPeer peer;
  // The rule must still let the name "localhost" through, not just the literal address.
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port(), "/", "localhost")), NetError::OK);
  EXPECT_TRUE(open_peer(peer));
}

// An owner whose frame stands still (a long draw) polls nothing: meanwhile the peer pings from its
// own thread, so the server keeps hearing from it, and the connection is as it was once polled again.
TEST(WebSocketPeer, APeerItsOwnerStopsPollingPingsOnItsOwnAndStaysOpen) {
  // Points at the connection object on the handler's thread. The handler clears it before it
  // returns, because the object ends with it.
  std::atomic<nettest::WsConn*> conn{nullptr};
  nettest::WsServer server([&](nettest::WsConn& c) {
    conn = &c;
    std::string data;
    bool text;
    while (c.read(data, text)) c.write(data, text);
    conn = nullptr;
  });
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(open_peer(peer));
  // Nothing in this wait calls peer.poll(), so pings that arrive come from the peer's own
  // activity. Asking for two shows that they repeat. The server counts them while its handler sits
  // in read().
  ASSERT_TRUE(wait_for([&] {
    nettest::WsConn* c = conn.load();
    return c && c->pings.load() >= 2;
  })) << "no ping reached the server while the peer was not polled";
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_OPEN);
  // An echo proves more than the state does: the connection still carries data both ways after the
  // pause.
  ASSERT_EQ(peer.send_text("still here"), NetError::OK);
  ASSERT_TRUE(wait_packets(peer, 1));
  EXPECT_EQ(as_text(peer.get_packet()), "still here");
}

TEST(WebSocketPeer, RefusedConnectionIsLoggedUnlessTheCallerTurnedItOff) {
  for (bool logged : {true, false}) {
    std::atomic<int> warnings{0};
    // The hook refers to this pass's counter, so it is removed within the same pass, before the
    // counter goes away.
    auto hook = eng::add_error_hook([&](const eng::ErrorEntry&) { ++warnings; });
    WebSocketPeer peer;
    peer.set_log_failures(logged);
    ASSERT_EQ(peer.connect_to_url(url_of("ws", nettest::closed_port())), NetError::OK);
    ASSERT_TRUE(wait_closed(peer));
    eng::remove_error_hook(hook);
    // Exactly one warning is expected for a refused connection, however many times the peer was
    // polled on the way to CLOSED.
    EXPECT_EQ(warnings.load(), logged ? 1 : 0) << logged;
  }
}

TEST(WebSocketPeer, CloseWhileConnectingToASilentServerEndsAtOnce) {
  // An HTTP server that never answers: the upgrade request hangs.
  nettest::HttpServer silent([](const nettest::HttpExchange&) { return std::nullopt; });
  WebSocketPeer peer;
  ASSERT_EQ(peer.connect_to_url(url_of("ws", silent.port())), NetError::OK);
  // Polling goes on while the answer is missing, and the peer must neither open nor give up by
  // itself.
  for (int i = 0; i < 50; ++i) peer.poll();
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CONNECTING);
  // With no open connection there is no close handshake to wait for, so the state skips CLOSING.
  // The further poll() must not revive the attempt.
  peer.close();
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSED);
  peer.poll();
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSED);
}

TEST(WebSocketPeer, RefusesBadUrlsAndHeaders) {
  WebSocketPeer peer;
  // In turn: a scheme that is not a WebSocket one, a missing colon, user information in the URL, a
  // line break inside a header, and a header without a colon. Each is refused in the call itself,
  // so no attempt is started and the peer stays CLOSED.
  EXPECT_EQ(peer.connect_to_url("http://127.0.0.1:1/"), NetError::INVALID_PARAMETER);
  EXPECT_EQ(peer.connect_to_url("ws//127.0.0.1"), NetError::INVALID_PARAMETER);
  EXPECT_EQ(peer.connect_to_url("ws://user@127.0.0.1:1/"), NetError::INVALID_PARAMETER);
  EXPECT_EQ(peer.connect_to_url("ws://127.0.0.1:1/", {"X-A: 1\r\nX-B: 2"}), NetError::INVALID_PARAMETER);
  EXPECT_EQ(peer.connect_to_url("ws://127.0.0.1:1/", {"no colon"}), NetError::INVALID_PARAMETER);
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSED);
}

TEST(WebSocketPeer, OutboundBufferedAmountGrowsWhileTheServerStopsReading) {
  std::atomic<bool> resume = false;
  std::atomic<long> received = -1;
  nettest::WsServer server(
      [&](nettest::WsConn& c) {
        // While the handler waits here it reads nothing, so data backs up through the kernel
        // buffers to the client. The bound lets it go on even if the flag is never set.
        wait_for([&] { return resume.load(); }, 10.0);
        long total = 0;
        std::string data;
        bool text;
        while (c.read(data, text)) {
          // "bitti" marks the end of the data and is left out of the total.
          if (text && data == "bitti") break;
          total += static_cast<long>(data.size());
        }
        received = total;
        c.write(std::to_string(total), true);
      },
      nullptr, 4096);
  // Let the handler go on whatever the test's outcome, so the server can be joined at once.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release{resume};
  WebSocketPeer peer;
  // The limit is 1048576 bytes and a frame below is 65536, so at most 16 whole frames fit in the
  // queue.
  peer.set_outbound_buffer_size(1 << 20);
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(open_peer(peer));

  const std::vector<std::uint8_t> frame(64 * 1024, 0x5a);
  long sent = 0;
  bool refused = false;
  int peak = 0;
  // Kernel buffers take the first few megabytes; after that the peer's own queue must grow
  // until it refuses frames at its limit.
  poll_until(
      [&] {
        // Only accepted frames are added to sent. A refused one must not reach the server even in
        // part, which the comparison of totals at the end would reveal.
        NetError e = peer.send_binary(frame);
        if (e == NetError::OK)
          sent += static_cast<long>(frame.size());
        else if (e == NetError::OUT_OF_MEMORY)
          refused = true;
        peer.poll();
        peak = std::max(peak, peer.get_current_outbound_buffered_amount());
      },
      [&] { return refused; }, 4.0);
  EXPECT_TRUE(refused);
  EXPECT_GT(peak, 9600);
  // The limit holds at the peak too: a frame that would not fit is refused and never pushes the
  // amount past it.
  EXPECT_LE(peak, 1 << 20);
  EXPECT_GT(peer.get_current_outbound_buffered_amount(), 9600);

  resume = true;
  // The queue is emptied before "bitti" is sent, so that the end mark is not refused for lack of
  // room.
  EXPECT_TRUE(poll_until([&] { peer.poll(); }, [&] { return peer.get_current_outbound_buffered_amount() == 0; }, 5.0));
  ASSERT_EQ(peer.send_text("bitti"), NetError::OK);
  ASSERT_TRUE(wait_packets(peer, 1));
  // The server's count must equal what send_binary() accepted, so filling the queue neither lost
  // nor repeated a frame.
  EXPECT_EQ(as_text(peer.get_packet()), std::to_string(sent));
}

TEST(WebSocketPeer, InboundBufferLimitPausesReadingInsteadOfGrowing) {
  nettest::WsServer server([](nettest::WsConn& c) {
    // Twenty messages of 500 bytes, each filled with its own letter from "a" to "t", so that the
    // order can be read off their first bytes.
    for (int i = 0; i < 20; ++i) c.write(std::string(500, static_cast<char>('a' + i)), true);
    c.write("son", true);
    std::string data;
    bool text;
    while (c.read(data, text)) {
    }
  });
  WebSocketPeer peer;
  peer.set_inbound_buffer_size(1000);
  ASSERT_EQ(peer.connect_to_url(url_of("ws", server.port())), NetError::OK);
  ASSERT_TRUE(open_peer(peer));
  // The condition never holds, so this polls for the whole 0.3 s and gives the peer every chance
  // to read too much.
  poll_until([&] { peer.poll(); }, [] { return false; }, 0.3);
  // Two messages of 500 bytes reach the limit of 1000 exactly, and the rest must wait outside the
  // queue.
  EXPECT_EQ(peer.get_available_packet_count(), 2);

  std::string order;
  ASSERT_TRUE(poll_until(
      [&] {
        peer.poll();
        // Taking packets makes room, and reading then resumes. The short "son" is recorded as "!",
        // so 20 letters and one mark make 21 characters.
        while (peer.get_available_packet_count() > 0) {
          auto p = peer.get_packet();
          order.push_back(p.size() == 500 ? static_cast<char>(p[0]) : '!');
        }
      },
      [&] { return order.size() == 21; }));
  EXPECT_EQ(order, "abcdefghijklmnopqrst!");
}

// ---- wss:// ---------------------------------------------------------------------------------

class SecureWebSocket : public ::testing::Test {
 protected:
  // The extra CA file is a setting of the whole process and would outlast the peers of the test
  // that set it.
  void TearDown() override { eng::tls_set_extra_ca_file(""); }
  std::string dir_ = volkaro::test::make_temp_dir("wss");
};

TEST_F(SecureWebSocket, SelfSignedCertificateRefusedUnlessItsCaIsConfigured) {
  auto cert = nettest::make_self_signed({"IP:127.0.0.1"});
  nettest::WsServer server(echo_handler, &cert);

  WebSocketPeer refused;
  ASSERT_EQ(refused.connect_to_url(url_of("wss", server.port())), NetError::OK);
  ASSERT_TRUE(wait_closed(refused));
  EXPECT_EQ(refused.get_close_code(), -1);
  // The server counts the failed handshake on its own thread, possibly after the client has
  // already closed, hence the wait.
  EXPECT_TRUE(wait_for([&] { return server.tls_failures() == 1; }));

  WebSocketPeer trusted;
  // This sets the CA for one peer only. Server and certificate are the same as for the refused
  // peer, so trust alone makes the difference.
  trusted.set_ca_file(cert.write_ca_file(dir_));
  ASSERT_EQ(trusted.connect_to_url(url_of("wss", server.port(), "/hesap?token=abc")), NetError::OK);
  ASSERT_TRUE(open_peer(trusted));
  ASSERT_TRUE(wait_packets(trusted, 1));
  // No SNI for an address literal.
  EXPECT_EQ(as_text(trusted.get_packet()), "target=/hesap?token=abc x-oyun= sni=");
  ASSERT_EQ(trusted.send_text("merhaba"), NetError::OK);
  ASSERT_TRUE(wait_packets(trusted, 1));
  EXPECT_EQ(as_text(trusted.get_packet()), "merhaba");
}

TEST_F(SecureWebSocket, HostNameIsSentAndVerified) {
  auto cert = nettest::make_self_signed({"DNS:localhost"});
  nettest::WsServer server(echo_handler, &cert);
  // This time the CA is set for the process, so both peers below trust the certificate and only
  // the host name tells them apart.
  eng::tls_set_extra_ca_file(cert.write_ca_file(dir_));

  WebSocketPeer by_name;
  ASSERT_EQ(by_name.connect_to_url(url_of("wss", server.port(), "/", "localhost")), NetError::OK);
  ASSERT_TRUE(open_peer(by_name));
  ASSERT_TRUE(wait_packets(by_name, 1));
  EXPECT_EQ(as_text(by_name.get_packet()), "target=/ x-oyun= sni=localhost");

  // The same trusted certificate does not name 127.0.0.1.
  WebSocketPeer by_address;
  ASSERT_EQ(by_address.connect_to_url(url_of("wss", server.port())), NetError::OK);
  // Trust in the signer is not enough: the certificate lists only DNS:localhost, so connecting by
  // address has to fail.
  ASSERT_TRUE(wait_closed(by_address));
  EXPECT_EQ(by_address.get_close_code(), -1);
}

TEST_F(SecureWebSocket, EnvironmentCanNameTheExtraCaFile) {
  auto cert = nettest::make_self_signed({"IP:127.0.0.1"});
  nettest::WsServer server(echo_handler, &cert);
  std::string ca = cert.write_ca_file(dir_);
  setenv(eng::TLS_CA_FILE_ENV, ca.c_str(), 1);
  WebSocketPeer trusted;
  ASSERT_EQ(trusted.connect_to_url(url_of("wss", server.port())), NetError::OK);
  // The outcomes are stored and checked further down, once the environment variable has been
  // removed again.
  bool opened = open_peer(trusted);
  // A file set in code wins over the environment's.
  eng::tls_set_extra_ca_file(dir_ + "/yok.pem");
  WebSocketPeer overridden;
  NetError overridden_rc = overridden.connect_to_url(url_of("wss", server.port()));
  eng::tls_set_extra_ca_file("");
  unsetenv(eng::TLS_CA_FILE_ENV);
  EXPECT_TRUE(opened);
  EXPECT_EQ(overridden_rc, NetError::FAILED);
  // With both settings gone the same server is refused again, which shows that the first peer
  // opened because of the environment variable.
  WebSocketPeer refused;
  ASSERT_EQ(refused.connect_to_url(url_of("wss", server.port())), NetError::OK);
  ASSERT_TRUE(wait_closed(refused));
  EXPECT_EQ(refused.get_close_code(), -1);
}

TEST_F(SecureWebSocket, MissingCaFileFailsTheConnectCall) {
  WebSocketPeer peer;
  peer.set_ca_file(dir_ + "/yok.pem");
  // The CA file is loaded within the call, so the error comes back directly and the state never
  // leaves CLOSED. Nothing needs to listen on the port for this.
  EXPECT_EQ(peer.connect_to_url("wss://127.0.0.1:1/"), NetError::FAILED);
  EXPECT_EQ(peer.get_ready_state(), WebSocketPeer::STATE_CLOSED);
}
