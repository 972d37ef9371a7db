#pragma once
// A blocking WebSocket client for tests (ws:// and wss://), on Beast. Every call waits at most
// its time-out (stretched by the suite's factor, tests/support/time_limits.h); nothing here ever
// blocks without a bound. Not for game code.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace volkaro::test {

class WsClient {
 public:
  struct Frame {
    std::string data;
    bool text = true;
  };

  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Connects and completes the upgrade. For wss:// the server certificate is checked against
  // `ca_file` (a PEM file) when given, else the system store, and the host name is verified.
  bool connect(const std::string& url, double timeout = 5.0,
               const std::vector<std::pair<std::string, std::string>>& headers = {},
               const std::string& ca_file = "");
  // The HTTP status of an upgrade the server refused (0 when none came).
  int handshake_status() const;
  // Why the last call failed, for test messages.
  const std::string& last_error() const;

  bool send_text(std::string_view text, double timeout = 5.0);
  bool send_binary(std::string_view bytes, double timeout = 5.0);
  bool send_binary(const std::vector<std::uint8_t>& bytes, double timeout = 5.0) {
    return send_binary(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), timeout);
  }

  // The next frame, or nothing on time-out or once the connection has closed. A read that timed
  // out stays pending: the next read() returns its frame.
  std::optional<Frame> read(double timeout = 5.0);
  // Reads until a text frame satisfies `match` (other frames are dropped); nothing on time-out.
  std::optional<std::string> read_text_until(const std::function<bool(const std::string&)>& match,
                                             double timeout = 5.0);

  // Sends a close frame and waits for the server's answer.
  bool close(int code = 1000, std::string_view reason = {}, double timeout = 5.0);
  bool is_open() const;
  // The close frame the server sent (-1 when none arrived).
  int close_code() const;
  std::string close_reason() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace volkaro::test
