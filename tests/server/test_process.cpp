// The program itself: its first line, its data folder and a clean stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ws_client.h"

namespace volkaro::test {
namespace {

TEST(ServerProcess, PrintsItsPortAndStopsCleanlyOnSigterm) {
  // Nothing here chooses a port, so the number comes from the started program itself.
  ServerProcess s;
  ASSERT_TRUE(s.start()) << s.error();
  EXPECT_GT(s.port(), 0);
  EXPECT_TRUE(std::filesystem::exists(s.data_dir() + "/server.log"));
  // stop() hands back the exit status; zero is what counts as a clean stop.
  EXPECT_EQ(s.stop(), 0);
}

TEST(ServerProcess, ServesRoomsAndAccountsOverTlsWithACertificate) {
  // A throwaway certificate for 127.0.0.1, made with the system's openssl.
  std::string dir = make_temp_dir("tls");
  // The same certificate file serves both ends: the server presents it, and the clients get it as
  // the authority to trust. Clients connect by address, hence the address among the alternative
  // names.
  std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                    "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                    key + " -out " + cert + " >/dev/null 2>&1";
  // A machine without a working openssl skips the test instead of failing it.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";

  ServerProcess s;
  ASSERT_TRUE(s.start({"--tls-cert", cert, "--tls-key", key})) << s.error();
  std::string base = "wss://127.0.0.1:" + std::to_string(s.port());
  WsClient room;
  ASSERT_TRUE(room.connect(base + "/oda/TEST?ad=A&kur=1&davet=0&sv=5&dil=tr", 5.0, {}, cert)) << room.last_error();
  auto hello = room.read_text_until([](const std::string& t) { return t.find("hosgeldin") != std::string::npos; });
  ASSERT_TRUE(hello);
  // The search above matches the word anywhere in the text; parsing confirms that it is the
  // message's type.
  EXPECT_EQ(nlohmann::json::parse(*hello)["t"], "hosgeldin");
  ASSERT_TRUE(room.send_text("ping"));
  EXPECT_TRUE(room.read_text_until([](const std::string& t) { return t == "pong"; }));

  WsClient account;
  // The account socket shares the port and certificate with the rooms; only the path differs.
  ASSERT_TRUE(account.connect(base + "/hesap?token=0123456789abcdef0123456789abcdef", 5.0, {}, cert))
      << account.last_error();
  EXPECT_TRUE(account.read_text_until([](const std::string& t) { return t.find("\"ben\"") != std::string::npos; }));

  // Plain text is not spoken on a TLS port, and a client that does not trust the certificate stays out.
  WsClient plain;
  EXPECT_FALSE(plain.connect("ws://127.0.0.1:" + std::to_string(s.port()) + "/oda/TEST?ad=B&kur=0&davet=1&sv=5", 3.0));
  WsClient untrusting;
  // The same kind of request as the room's above, but without the certificate argument, so the TLS
  // handshake is what must fail.
  EXPECT_FALSE(untrusting.connect(base + "/oda/TEST?ad=C&kur=0&davet=1&sv=5", 3.0));
  EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerProcess, RefusesAnOpenAddressWithoutTlsAndAMissingCertificate) {
  ServerProcess s;
  EXPECT_FALSE(s.start({"--bind", "0.0.0.0"}, 3.0));
  ServerProcess t;
  EXPECT_FALSE(t.start({"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"}, 3.0));
}

TEST(ServerProcess, OnlyTheTestsBuildTakesTheFaultOption) {
  ServerProcess shipped;
  EXPECT_FALSE(shipped.start({"--test-faults"}, 3.0));
  // The message is checked too, so that a start failing for some other reason does not pass.
  EXPECT_NE(shipped.error().find("unknown option --test-faults"), std::string::npos) << shipped.error();
  // The same option on the other program has to be accepted, which shows that the refusal belongs
  // to the build.
  ServerProcess hooks(ServerProcess::Program::test_hooks);
  ASSERT_TRUE(hooks.start({"--test-faults"})) << hooks.error();
  EXPECT_EQ(hooks.stop(), 0);
}

}  // namespace
}  // namespace volkaro::test
