#pragma once
// Small string helpers. Strings are UTF-8 in std::string; "code point" functions count and cut by
// Unicode code points, the rest work on bytes. Malformed UTF-8 decodes as U+FFFD per bad byte.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng::str {

// split("a,,b", ",") == {"a", "", "b"}; with allow_empty = false, {"a", "b"}. max_splits > 0 stops
// after that many cuts (the rest stays in the last piece). An empty delimiter returns {text}.
std::vector<std::string> split(std::string_view text, std::string_view delimiter, bool allow_empty = true,
                               std::size_t max_splits = 0);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Trims ASCII white space (space, \t, \n, \v, \f, \r) and no-break spaces (U+00A0).
std::string trim(std::string_view text);
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);

// ASCII letters only; other bytes are kept.
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
// Case of Latin letters by code point: ASCII, Latin-1 and Latin Extended-A (which holds the Turkish
// ç ğ ı İ ö ş ü). Locale-free: "i" upper-cases to "I", "ı" to "I", and "İ" lower-cases to "i"; "ß",
// "ÿ" and letters outside these blocks are kept.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);

// Every occurrence of `from` (non-empty) replaced by `to`, scanning left to right without rescanning.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

bool is_valid_utf8(std::string_view text);
std::size_t utf8_length(std::string_view text);  // code points
// `count` code points from code point `start` (clamped to the text); npos = to the end.
std::string utf8_substr(std::string_view text, std::size_t start, std::size_t count = std::string::npos);
std::u32string utf8_decode(std::string_view text);
// Surrogates and values above U+10FFFF are written as U+FFFD.
std::string utf8_encode(std::u32string_view text);
std::string utf8_encode(char32_t code_point);

}  // namespace eng::str
