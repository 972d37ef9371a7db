/*
 * Reads and writes sectioned `key=value` text in which each value is JSON. Sections and their keys
 * live in vectors, so they keep insertion order and lookups are linear scans. `parse` collects
 * into a separate object and hands it over only on success; a failure leaves this object empty
 * with `error_` set. Typed getters go through `get_value` and fall back when the stored type does
 * not suit. Two rules hold throughout: a section exists only while it has a key, and null is not
 * stored.
 */
#include "engine/core/config_file.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace eng {

using nlohmann::json;

namespace {

std::string_view trim_ws(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// `parse` trims keys, so a name with outer whitespace would come back changed; `set_value` refuses
// such names.
bool has_edge_space(const std::string& s) { return !s.empty() && trim_ws(s).size() != s.size(); }

// The parser reads every non-negative integer as unsigned; keep them signed integers (as they were
// stored) whenever they fit, so a value reads back with the type it was saved with.
void normalize_integers(json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 5 arrives unsigned and becomes signed; 2^63 does not fit and stays unsigned, which `get_int`
    // allows for.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) v = static_cast<std::int64_t>(u);
  } else if (v.is_structured()) {
    // Iterating a JSON object visits its values, so nested numbers are converted at any depth.
    for (auto& item : v) normalize_integers(item);
  }
}

// Parses one JSON value; sets `unfinished` when the text ended before the value did.
std::optional<json> parse_value(const std::string& text, bool& unfinished) {
  unfinished = false;
  // `[1,` runs out of text and counts as unfinished, while `[1,]` fails at the bracket and does
  // not. An open string is reported as a missing quote, so strings cannot continue on the next
  // line. The test relies on the wording of the JSON library's message: if that changes,
  // multi-line values stop working.
  try {
    json v = json::parse(text);
    normalize_integers(v);
    return v;
  } catch (const json::parse_error& e) {
    // The text ran out inside an array or object: the value may go on on the next line.
    unfinished = e.byte >= text.size() && std::string_view(e.what()).find("unexpected end of input") !=
                                              std::string_view::npos;
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The pointer goes stale once `sections_` grows or has entries erased.
ConfigFile::Section* ConfigFile::find(const std::string& section) {
  for (auto& s : sections_)
    if (s.name == section) return &s;
  return nullptr;
}

const ConfigFile::Section* ConfigFile::find(const std::string& section) const {
  for (const auto& s : sections_)
    if (s.name == section) return &s;
  return nullptr;
}

bool ConfigFile::parse(std::string_view text) {
  clear();
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);  // byte-order mark

  std::vector<std::string_view> lines;
  // `<=` lets a text ending in a newline yield one last empty line, which the loop below skips.
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }

  // Filled in place of `sections_`, so an error halfway through never exposes a partly read file.
  ConfigFile out;
  std::string section;
  auto fail = [&](std::size_t line, const char* why) {
    error_ = "line " + std::to_string(line + 1) + ": " + why;
    return false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = trim_ws(lines[i]);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail(i, "unclosed section header");
      // A section exists once it has a key, as with set_value.
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    // Only the first `=` splits, so values may contain it: `a="b=c"` has the key `a`.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(i, "neither a section, a key nor a comment");
    std::string key(trim_ws(line.substr(0, eq)));
    if (key.empty()) return fail(i, "empty key");
    std::string value_text(trim_ws(line.substr(eq + 1)));
    if (value_text.empty()) return fail(i, "key without a value");
    const std::size_t first_line = i;
    bool unfinished = false;
    std::optional<json> value = parse_value(value_text, unfinished);
    // Bounded, so a file of endless open brackets cannot keep the parser busy.
    while (!value && unfinished && i + 1 < lines.size() && i - first_line < 4096) {
      value_text += '\n';
      // Advancing `i` here keeps the outer loop from reading the continuation as a key of its own.
      // Lines are joined as they are: `a=[1,` and `2]` parse as one array, but a comment line in
      // between becomes part of the value and breaks it.
      value_text += lines[++i];
      value = parse_value(value_text, unfinished);
    }
    // Reports the line where the value began, not the last one tried.
    if (!value) return fail(first_line, "the value is not one JSON value");
    if (value->is_null()) continue;  // a null value means no value, as set_value has it
    // A repeated header continues the earlier section. The lookup is repeated after the insertion
    // because growing the vector may move its elements.
    if (!out.find(section)) out.sections_.push_back({section, {}});
    Section* s = out.find(section);
    auto it = std::find_if(s->keys.begin(), s->keys.end(), [&](auto& kv) { return kv.first == key; });
    // For a duplicate key the later value wins but keeps the first one's position.
    if (it != s->keys.end()) {
      it->second = std::move(*value);
    } else {
      s->keys.emplace_back(std::move(key), std::move(*value));
    }
  }
  sections_ = std::move(out.sections_);
  error_.clear();
  return true;
}

bool ConfigFile::load(std::string_view path) {
  clear();
  auto text = paths::read_file(path);
  if (!text) {
    // Set after `clear`, which also empties `error_`. An unreadable path is reported only this
    // way, while a parse failure is logged too.
    error_ = "cannot read the file";
    return false;
  }
  if (!parse(*text)) {
    ENG_WARN("configuration file {} is unreadable ({})", path, error_);
    return false;
  }
  return true;
}

std::string ConfigFile::to_text() const {
  std::string out;
  // Keys outside any section must come before the first header to read back there.
  std::vector<const Section*> order;
  for (const auto& s : sections_)
    if (s.name.empty()) order.push_back(&s);
  for (const auto& s : sections_)
    if (!s.name.empty()) order.push_back(&s);
  bool first = true;
  for (const Section* s : order) {
    if (!first) out += '\n';
    first = false;
    if (!s->name.empty()) out += "[" + s->name + "]\n\n";
    for (const auto& [key, value] : s->keys) {
      // Each value takes one line: an indent of -1 adds no line breaks, and those inside strings
      // are escaped.
      out += key;
      out += '=';
      // Invalid UTF-8 in a string is replaced rather than failing the whole save.
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      out += '\n';
    }
  }
  return out;
}

bool ConfigFile::save(std::string_view path, std::optional<unsigned> mode) const {
  if (!paths::write_file_atomic(path, to_text(), mode)) {
    ENG_WARN("cannot write configuration file {}", path);
    return false;
  }
  return true;
}

bool ConfigFile::set_value(const std::string& section, const std::string& key, json value) {
  auto bad = [](const std::string& s, std::string_view forbidden) {
    return s.find_first_of(forbidden) != std::string::npos || has_edge_space(s);
  };
  // Refuses names the text form would misread: `=` would end a key early, and a leading `[`, `;`
  // or `#` would turn the line into a header or comment. The explicit length 4 makes the NUL part
  // of the forbidden set; without it the view would stop before it.
  if (key.empty() || bad(key, std::string_view("=\n\r\0", 4)) || key.front() == '[' || key.front() == ';' ||
      key.front() == '#' || bad(section, std::string_view("]\n\r\0", 4))) {
    ENG_WARN("configuration key [{}] {} cannot be stored", section, key);
    return false;
  }
  // Null means removal, which may take the section with it; the result is true even if the key was
  // not there.
  if (value.is_null()) {
    erase_section_key(section, key);
    return true;
  }
  Section* s = find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (auto& kv : s->keys) {
    if (kv.first == key) {
      kv.second = std::move(value);
      return true;
    }
  }
  s->keys.emplace_back(key, std::move(value));
  return true;
}

json ConfigFile::get_value(const std::string& section, const std::string& key, const json& fallback) const {
  if (const Section* s = find(section)) {
    for (const auto& kv : s->keys)
      if (kv.first == key) return kv.second;
  }
  return fallback;
}

std::string ConfigFile::get_string(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  json v = get_value(section, key);
  return v.is_string() ? v.get<std::string>() : fallback;
}

std::int64_t ConfigFile::get_int(const std::string& section, const std::string& key, std::int64_t fallback) const {
  json v = get_value(section, key);
  if (v.is_number_integer()) {
    // `set_value` does not normalise integers, so small unsigned values can arrive here as well;
    // only those beyond the signed range are refused.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return fallback;
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Bounds just inside the 64-bit range, since casting a double outside it is undefined. The
    // cast truncates: 2.9 gives 2 and -2.9 gives -2.
    if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return fallback;
}

double ConfigFile::get_float(const std::string& section, const std::string& key, double fallback) const {
  json v = get_value(section, key);
  // Integers are accepted too, so a stored `1` reads as 1.0.
  return v.is_number() ? v.get<double>() : fallback;
}

bool ConfigFile::get_bool(const std::string& section, const std::string& key, bool fallback) const {
  json v = get_value(section, key);
  // Strict: a stored 1 or "true" gives the fallback.
  return v.is_boolean() ? v.get<bool>() : fallback;
}

bool ConfigFile::has_section(const std::string& section) const { return find(section) != nullptr; }

bool ConfigFile::has_section_key(const std::string& section, const std::string& key) const {
  const Section* s = find(section);
  return s && std::any_of(s->keys.begin(), s->keys.end(), [&](auto& kv) { return kv.first == key; });
}

void ConfigFile::erase_section_key(const std::string& section, const std::string& key) {
  Section* s = find(section);
  if (!s) return;
  std::erase_if(s->keys, [&](auto& kv) { return kv.first == key; });
  // Removing the last key removes the section; `s` dangles afterwards, so this must stay the final
  // step.
  if (s->keys.empty()) erase_section(section);
}

void ConfigFile::erase_section(const std::string& section) {
  std::erase_if(sections_, [&](const Section& s) { return s.name == section; });
}

std::vector<std::string> ConfigFile::get_sections() const {
  std::vector<std::string> out;
  // Storage order, with an empty name for keys outside any section; `to_text` moves that one to
  // the front.
  for (const auto& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::string> ConfigFile::get_section_keys(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section))
    for (const auto& kv : s->keys) out.push_back(kv.first);
  return out;
}

void ConfigFile::clear() {
  sections_.clear();
  error_.clear();
}

}  // namespace eng
