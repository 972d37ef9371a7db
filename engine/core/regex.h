#pragma once
// Regular expressions (ECMAScript syntax of std::regex) that never throw: a pattern that does not
// compile gives an invalid RegEx (is_valid() false, a warning in the log), and every search on an
// invalid RegEx finds nothing. Positions are byte offsets into the UTF-8 subject.
// std::regex matches recursively: keep subjects to UI-sized text (a few KiB), not whole files.
#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace eng {

class RegExMatch {
 public:
  // Group 0 is the whole match. A group that did not take part is "" with start/end -1.
  std::size_t group_count() const { return strings_.size(); }
  std::string get_string(std::size_t group = 0) const { return group < strings_.size() ? strings_[group] : ""; }
  long get_start(std::size_t group = 0) const { return group < starts_.size() ? starts_[group] : -1; }
  long get_end(std::size_t group = 0) const { return group < ends_.size() ? ends_[group] : -1; }
  const std::vector<std::string>& strings() const { return strings_; }

 private:
  friend class RegEx;
  std::vector<std::string> strings_;
  std::vector<long> starts_, ends_;
};

class RegEx {
 public:
  RegEx() = default;
  explicit RegEx(std::string_view pattern) { compile(pattern); }
  static RegEx create_from_string(std::string_view pattern) { return RegEx(pattern); }

  bool compile(std::string_view pattern) {
    pattern_ = std::string(pattern);
    valid_ = false;
    try {
      re_ = std::regex(pattern_, std::regex::ECMAScript);
      valid_ = true;
    } catch (const std::regex_error& e) {
      ENG_WARN("invalid regular expression \"{}\": {}", pattern_, e.what());
    }
    return valid_;
  }
  bool is_valid() const { return valid_; }
  const std::string& get_pattern() const { return pattern_; }
  std::size_t group_count() const { return valid_ ? re_.mark_count() : 0; }

  // The first match at or after byte `offset`.
  std::optional<RegExMatch> search(std::string_view subject, std::size_t offset = 0) const {
    if (!valid_ || offset > subject.size()) return std::nullopt;
    try {
      std::cmatch m;
      const char* begin = subject.data();
      auto flags = offset > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
      if (!std::regex_search(begin + offset, begin + subject.size(), m, re_, flags)) return std::nullopt;
      return to_match(m, begin);
    } catch (const std::regex_error& e) {
      ENG_WARN("regular expression \"{}\" failed: {}", pattern_, e.what());
      return std::nullopt;
    }
  }

  // Every non-overlapping match, left to right.
  std::vector<RegExMatch> search_all(std::string_view subject) const {
    std::vector<RegExMatch> out;
    if (!valid_) return out;
    try {
      const char* begin = subject.data();
      for (std::cregex_iterator it(begin, begin + subject.size(), re_), end; it != end; ++it)
        out.push_back(to_match(*it, begin));
    } catch (const std::regex_error& e) {
      ENG_WARN("regular expression \"{}\" failed: {}", pattern_, e.what());
      out.clear();
    }
    return out;
  }

  // True when the whole subject matches.
  bool full_match(std::string_view subject) const {
    if (!valid_) return false;
    try {
      return std::regex_match(subject.begin(), subject.end(), re_);
    } catch (const std::regex_error&) {
      return false;
    }
  }

  // Replaces the first match (or all with `all`); `replacement` may name groups as $1, $2, $& ($$
  // is a dollar). The subject unchanged when nothing matches or the expression is invalid.
  std::string sub(std::string_view subject, std::string_view replacement, bool all = false) const {
    if (!valid_) return std::string(subject);
    try {
      auto flags = all ? std::regex_constants::format_default : std::regex_constants::format_first_only;
      return std::regex_replace(std::string(subject), re_, std::string(replacement), flags);
    } catch (const std::regex_error& e) {
      ENG_WARN("regular expression \"{}\" failed: {}", pattern_, e.what());
      return std::string(subject);
    }
  }

 private:
  static RegExMatch to_match(const std::cmatch& m, const char* begin) {
    RegExMatch r;
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (m[i].matched) {
        r.strings_.push_back(m[i].str());
        r.starts_.push_back(static_cast<long>(m[i].first - begin));
        r.ends_.push_back(static_cast<long>(m[i].second - begin));
      } else {
        r.strings_.emplace_back();
        r.starts_.push_back(-1);
        r.ends_.push_back(-1);
      }
    }
    return r;
  }

  std::string pattern_;
  std::regex re_;
  bool valid_ = false;
};

}  // namespace eng
