/*
 * Keeps a process-wide extra CA path behind a mutex and builds verifying client contexts from it.
 * Each make_client_context() call reads the path anew, so a change reaches contexts made later,
 * not existing ones.
 */
#include "engine/net/detail/tls_context.h"

#include <cstdlib>
#include <mutex>

#include "engine/net/tls.h"

namespace eng {

namespace {
std::mutex g_ca_mutex;
std::string g_extra_ca_file;
}  // namespace

void tls_set_extra_ca_file(std::string path) {
  std::lock_guard lock(g_ca_mutex);
  g_extra_ca_file = std::move(path);
}

std::string tls_extra_ca_file() {
  {
    std::lock_guard lock(g_ca_mutex);
    // A path set in code wins; the environment variable is consulted only while that path is
    // empty.
    if (!g_extra_ca_file.empty()) return g_extra_ca_file;
  }
  const char* env = std::getenv(TLS_CA_FILE_ENV);
  return env ? std::string(env) : std::string();
}

}  // namespace eng

namespace eng::net_detail {

namespace ssl = boost::asio::ssl;

std::unique_ptr<ssl::context> make_client_context(const std::string& ca_file, std::string* error) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                   ec);
  ctx->set_default_verify_paths(ec);
  if (ec) {
    // No system store (a bare container): only explicitly added CAs can be trusted.
    ec.clear();
  }
  // Both files add to the system store. Empty paths are skipped, and the first file that fails to
  // load ends the call with null.
  for (const std::string& file : {tls_extra_ca_file(), ca_file}) {
    if (file.empty()) continue;
    ctx->load_verify_file(file, ec);
    if (ec) {
      if (error) *error = "cannot load CA file " + file + ": " + ec.message();
      return nullptr;
    }
  }
  ctx->set_verify_mode(ssl::verify_peer, ec);
  return ctx;
}

}  // namespace eng::net_detail
