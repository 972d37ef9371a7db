#pragma once
// Client TLS contexts and per-stream checks shared by the WebSocket peer and the HTTP client.
#include <memory>
#include <string>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>

namespace eng::net_detail {

// A TLS client context that verifies the peer against the system store, the process-wide extra
// CA file and `ca_file` (when not empty). Returns null (and fills `error`) when a CA file cannot be
// loaded: a configured trust that silently fails to load would make every connection fail later
// with a misleading handshake error.
std::unique_ptr<boost::asio::ssl::context> make_client_context(const std::string& ca_file,
                                                               std::string* error);

// Sets SNI (for names, not address literals) and host name verification on a TLS stream
// (boost::beast::ssl_stream or boost::asio::ssl::stream). Returns false when OpenSSL refuses
// the name.
template <class TlsStream>
bool prepare_client_stream(TlsStream& stream, const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  bool is_address = !ec;
  if (!is_address && !SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) return false;
  stream.set_verify_mode(boost::asio::ssl::verify_peer, ec);
  if (ec) return false;
  stream.set_verify_callback(boost::asio::ssl::host_name_verification(host), ec);
  return !ec;
}

}  // namespace eng::net_detail
