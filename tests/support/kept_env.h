#pragma once
// An environment variable put back as it was when the guard goes: a test that points the engine
// somewhere of its own (an asset folder it deletes afterwards, a phone build) leaves the tests
// after it, in the same process, the environment it found.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace volkaro::test {

class KeptEnv {
 public:
  // Remembers the variable's value (or that it was unset).
  explicit KeptEnv(std::string name) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) saved_ = v;
  }
  // Remembers it, then sets it to `value`.
  KeptEnv(std::string name, const std::string& value) : KeptEnv(std::move(name)) { set(value); }
  ~KeptEnv() {
    if (saved_)
      setenv(name_.c_str(), saved_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  KeptEnv(const KeptEnv&) = delete;
  KeptEnv& operator=(const KeptEnv&) = delete;

  void set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }
  void unset() const { unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace volkaro::test
