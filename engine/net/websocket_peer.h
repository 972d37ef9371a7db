#pragma once
// A WebSocket client polled once per frame on the main thread (ws:// and wss://).
//
// The work happens inside poll() and the calls below, on the caller's thread: there are no
// callbacks. One exception keeps an open connection alive while its owner stands still: when
// poll() has not been called for two seconds, the peer's own thread sends a ping control frame
// and polls in its place, once a second, so that a long frame never leaves the server a silent
// socket (the calls take a lock that only that thread contends for). poll() never blocks; a
// connection that fails, is refused or is closed by either side ends in STATE_CLOSED. Besides the TCP connect and the handshakes (30 s each),
// the peer has no time-outs of its own: callers run their own timers and close or drop the peer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/net_error.h"

namespace eng {

class WebSocketPeer {
 public:
  enum State { STATE_CONNECTING, STATE_OPEN, STATE_CLOSING, STATE_CLOSED };

  WebSocketPeer();
  ~WebSocketPeer();
  WebSocketPeer(const WebSocketPeer&) = delete;
  WebSocketPeer& operator=(const WebSocketPeer&) = delete;

  // Starts connecting. `headers` are extra handshake headers as "Name: value". A connection
  // that is still alive is dropped first. Returns INVALID_PARAMETER for a malformed URL, a
  // scheme other than ws/wss or a header with line breaks; FAILED when TLS cannot be set up.
  NetError connect_to_url(const std::string& url, const std::vector<std::string>& headers = {});
  // Advances connecting, reading, writing and closing as far as possible without waiting.
  void poll();
  State get_ready_state() const;

  // Queue a frame. UNAVAILABLE unless open (a peer that is closing sends nothing new);
  // OUT_OF_MEMORY when the frame would take the unsent bytes over the outbound buffer size.
  NetError send_text(std::string_view text);
  NetError send_binary(const void* data, std::size_t size);
  NetError send_binary(const std::vector<std::uint8_t>& data) {
    return send_binary(data.data(), data.size());
  }

  int get_available_packet_count() const;
  // The oldest received frame (empty when none). was_string_packet() then tells whether it was
  // a text frame.
  std::vector<std::uint8_t> get_packet();
  bool was_string_packet() const;

  // Received frames held at most (bytes; reading pauses while the held frames reach it, so a
  // caller that falls behind slows the sender instead of growing memory).
  void set_inbound_buffer_size(int bytes);
  int get_inbound_buffer_size() const;
  // Bytes that may wait to be written.
  void set_outbound_buffer_size(int bytes);
  int get_outbound_buffer_size() const;
  // Largest incoming message; a larger one closes the connection with 1009 before its payload
  // is read. Applies to connections started after the call.
  void set_max_message_size(int bytes);
  int get_max_message_size() const;
  // Whether a failed connect, handshake or connection is written to the warning log (on by
  // default). A caller that retries on its own and shows the state itself turns it off.
  void set_log_failures(bool on);
  // A further trusted CA (PEM file) for wss:// connections started after the call.
  void set_ca_file(std::string path);

  // Bytes queued by send_* that are not yet handed to the network.
  int get_current_outbound_buffered_amount() const;

  // Starts the closing handshake once the frames already queued are written. While connecting,
  // the attempt is abandoned at once (STATE_CLOSED). `reason` is cut to the 123 bytes a close
  // frame holds; a code outside 1000..4999 (or one reserved for local use) sends no code.
  void close(int code = 1000, std::string_view reason = {});
  // The code and reason the peer sent in its close frame; 1005 when it sent no code, -1 when the
  // connection ended without a close frame. A message over the maximum gives 1009.
  int get_close_code() const;
  std::string get_close_reason() const;

  // scheme://host:port/path of the last connect, safe to log.
  std::string get_redacted_url() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
