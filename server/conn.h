#pragma once
// One client's room socket as the room logic sees it. The network layer implements it.
#include <chrono>
#include <memory>
#include <string>

namespace volkaro::server {

class Conn {
 public:
  virtual ~Conn() = default;
  virtual void send_text(std::string text) = 0;
  // One text shared by many listeners (a relay or a broadcast), sent without a copy each.
  virtual void send_text(std::shared_ptr<const std::string> text) = 0;
  // Voice frames may be dropped when the listener's socket is backed up.
  virtual void send_binary(std::shared_ptr<const std::string> frame) = 0;
  // Sends what is queued, then closes with `code`. Further sends are dropped.
  virtual void close(int code) = 0;
  virtual bool open() const = 0;
};

}  // namespace volkaro::server
