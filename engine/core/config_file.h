#pragma once
// A sectioned configuration file of typed values (bool, integer, float, string, array, dictionary),
// each held as a nlohmann::json value. Sections and keys keep the order they were first set in.
//
// Text form (UTF-8), one entry per line:
//     [oyuncu]
//     player_name="Ali"
//     seen=[1,2,3]
// `key=<one JSON value>`; strings are quoted JSON strings. A value may run over several lines when
// its JSON is unfinished at the end of a line (an open array, object or string). Blank lines and
// lines starting with ';' or '#' are ignored; keys before the first section belong to section "".
// Anything else — a line that is neither, a value that is not exactly one JSON value — makes the
// whole file unreadable: load() then returns false and leaves the object empty, never half-read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

class ConfigFile {
 public:
  // Clears, then reads the file (a virtual "user://" path or an ordinary one). False when the file
  // is missing or unreadable; the object is then empty.
  bool load(std::string_view path);
  // Same for text in memory.
  bool parse(std::string_view text);
  // Writes atomically (temporary file, then rename). `mode` sets the file's permission bits
  // (e.g. 0600 for a file holding a token); without it an existing file keeps its bits, a new one
  // gets 0644.
  bool save(std::string_view path, std::optional<unsigned> mode = {}) const;
  std::string to_text() const;
  // Why the last load/parse failed ("" after a success). Names the line, never the values.
  const std::string& last_error() const { return error_; }

  // Setting a null value erases the key (and the section once it has no keys). Returns false, and
  // stores nothing, for a key or section name that could not be read back (empty key, "=" or a line
  // break in a key, "]" or a line break in a section, white space at either end).
  bool set_value(const std::string& section, const std::string& key, nlohmann::json value);
  nlohmann::json get_value(const std::string& section, const std::string& key,
                           const nlohmann::json& fallback = nullptr) const;
  // Typed reads: the fallback when the key is missing or holds another type. Integers read as
  // floats; get_int truncates a finite float toward zero.
  std::string get_string(const std::string& section, const std::string& key, const std::string& fallback = "") const;
  std::int64_t get_int(const std::string& section, const std::string& key, std::int64_t fallback = 0) const;
  double get_float(const std::string& section, const std::string& key, double fallback = 0.0) const;
  bool get_bool(const std::string& section, const std::string& key, bool fallback = false) const;

  bool has_section(const std::string& section) const;
  bool has_section_key(const std::string& section, const std::string& key) const;
  void erase_section_key(const std::string& section, const std::string& key);
  void erase_section(const std::string& section);
  std::vector<std::string> get_sections() const;
  std::vector<std::string> get_section_keys(const std::string& section) const;
  void clear();
  bool empty() const { return sections_.empty(); }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, nlohmann::json>> keys;
  };
  Section* find(const std::string& section);
  const Section* find(const std::string& section) const;

  std::vector<Section> sections_;
  std::string error_;
};

}  // namespace eng
