#pragma once
// Process-wide TLS settings of the network clients. Certificates are always checked against the
// system's CA store and the host name; a further trusted CA can be added (tests use a CA they
// made at run time). Each client can also add its own CA file.
#include <string>

namespace eng {

// A PEM file of extra trusted certificates for every TLS connection started after the call.
// Without one (or after an empty path), the file named by the environment variable
// VOLKARO_CA_FILE serves, so a test run can make the game trust its own local server.
void tls_set_extra_ca_file(std::string path);
std::string tls_extra_ca_file();
inline constexpr const char* TLS_CA_FILE_ENV = "VOLKARO_CA_FILE";

}  // namespace eng
