#pragma once
// A scripted account socket: the test sets its state, feeds what the server says and reads what
// the client wrote.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "scripts/online/account.h"

namespace volkaro::test {

// A socket whose state and traffic the test writes and reads.
struct Wire {
  Account::Link::State state = Account::Link::CONNECTING;
  std::string url;
  std::vector<std::string> out;
  std::deque<std::string> in;
  int close_code = -1;
  std::string close_reason;
};

class FakeLink : public Account::Link {
 public:
  explicit FakeLink(std::shared_ptr<Wire> w) : w_(std::move(w)) {}
  bool connect(const std::string& url) override {
    w_->url = url;
    return true;
  }
  void poll() override {}
  State state() const override { return w_->state; }
  bool send_text(const std::string& text) override {
    if (w_->state != OPEN) return false;
    w_->out.push_back(text);
    return true;
  }
  bool next(std::string& frame) override {
    if (w_->in.empty()) return false;
    frame = w_->in.front();
    w_->in.pop_front();
    return true;
  }
  void close(int code, const std::string& reason) override {
    w_->close_code = code;
    w_->close_reason = reason;
    w_->state = CLOSING;
  }

 private:
  std::shared_ptr<Wire> w_;
};

}  // namespace volkaro::test
