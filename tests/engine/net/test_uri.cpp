/*
 * Checks percent-encoding, URL parsing and the loopback test as pure functions, with no network
 * involved. The larger cases are tables of input and expected output, and the failing URL is
 * printed with a mismatch.
 */
#include <gtest/gtest.h>

#include "engine/net/uri.h"

using eng::parse_url;
using eng::uri_decode;
using eng::uri_encode;

TEST(Uri, EncodeLeavesOnlyUnreservedCharacters) {
  // Encoding works on UTF-8 bytes: "ş" is the two bytes C5 9F and becomes %C5%9F. A space becomes
  // %20, not "+".
  EXPECT_EQ(uri_encode("Ayşe Yılmaz"), "Ay%C5%9Fe%20Y%C4%B1lmaz");
  EXPECT_EQ(uri_encode("a-b_c.d~e"), "a-b_c.d~e");
  EXPECT_EQ(uri_encode("&=?/#+%"), "%26%3D%3F%2F%23%2B%25");
  EXPECT_EQ(uri_encode(""), "");
}

TEST(Uri, DecodeReversesEncodeAndKeepsMalformedSequences) {
  for (const char* s : {"Ayşe Yılmaz", "&=?/#+%", "😀 emoji", ""}) EXPECT_EQ(uri_decode(uri_encode(s)), s);
  // Hex digits may be lower case, and "+" stays a plus sign instead of turning into a space.
  EXPECT_EQ(uri_decode("%c3%a7ok+iyi"), "çok+iyi");
  EXPECT_EQ(uri_decode("100%"), "100%");
  EXPECT_EQ(uri_decode("%4"), "%4");
  // Decoding goes on after a bad sequence: "%zz" is copied as it stands, then %41 gives "A".
  EXPECT_EQ(uri_decode("%zz%41"), "%zzA");
}

TEST(Uri, ParsesTheFourSchemes) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* target;
    const char* redacted;
  };
  // A missing port takes the scheme's default, 80 or 443. A missing path becomes "/", so
  // "?q=1#frag" gives the target "/?q=1" without the fragment. The redacted form drops the query,
  // which may hold a token, but spells the port out. An IPv6 host is stored without its brackets
  // and gets them back there.
  const Case cases[] = {
      {"ws://127.0.0.1:8520/oda/ABCD?ad=x&hesap=tok", "ws", "127.0.0.1", 8520, "/oda/ABCD?ad=x&hesap=tok",
       "ws://127.0.0.1:8520/oda/ABCD"},
      {"WSS://Example.COM/hesap?token=abc", "wss", "example.com", 443, "/hesap?token=abc",
       "wss://example.com:443/hesap"},
      {"http://h", "http", "h", 80, "/", "http://h:80/"},
      {"https://h:8443?q=1#frag", "https", "h", 8443, "/?q=1", "https://h:8443/"},
      {"http://[::1]:9000/x", "http", "::1", 9000, "/x", "http://[::1]:9000/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto u = parse_url(c.url);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
    EXPECT_EQ(u->redacted(), c.redacted);
  }
  // The Host header leaves the port out only when it is the scheme's default.
  EXPECT_EQ(parse_url("ws://h:8520/")->host_header(), "h:8520");
  EXPECT_EQ(parse_url("wss://h:443/")->host_header(), "h");
}

TEST(Uri, RefusesMalformedUrls) {
  // Ports must lie in 1 to 65535, so 0 and 70000 both fail, as does "8x" with its trailing letter.
  for (const char* bad : {"", "ftp://h/", "ws//h", "ws://", "ws://:80/", "ws://h:0/", "ws://h:70000/", "ws://h:8x/",
                          "ws://user:pw@h/", "ws://h/a b", "ws://h/\r\nX: y", "ws://[::1/", "ws://ho st/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_url(bad));
  }
}

TEST(Uri, LoopbackIsTheExactHostNotAPrefixOrAPart) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {
      {"ws://127.0.0.1:8520", true},
      {"ws://127.45.3.9/x", true},
      {"ws://[::1]:1", true},
      {"ws://localhost", true},
      {"wss://LOCALHOST:9", true},
      {"wss://localhost.example.net", false},
      {"ws://127.0.0.1.example.org", false},
      {"ws://127.0.0", false},
      {"ws://127.0.0.256", false},
      {"ws://128.0.0.1", false},
      {"ws://example.net", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(eng::is_loopback_url(c.url), c.loopback) << c.url;
}
