#pragma once
// The server's event log: one line per event to standard error and to server.log in the data
// folder. Callers never pass tokens, passwords or query strings.
#include <string>
#include <string_view>

namespace volkaro::server {

void log_open(const std::string& path);
void log_line(std::string_view text);
void log_close();

}  // namespace volkaro::server
