/*
 * Works on UTF-8 text held as plain bytes and returns new strings. The functions that work by code
 * point step through decode_one(), which moves at least one byte each time, so malformed input
 * cannot stall them and they agree on what counts as one character. Case mapping decodes, maps and
 * re-encodes through map_code_points(). Splitting, joining, searching and replacing compare bytes
 * and do no decoding.
 */
#include "engine/core/strings.h"

namespace eng::str {

namespace {

// Decodes one code point at text[i]; sets `len` to the bytes used (1 for a malformed byte).
char32_t decode_one(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // len stays 1 on every failure and is raised only at the end, so the caller retries from the
  // next byte. A text ending in the two bytes E2 82 therefore gives two U+FFFD, not one.
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp, min;
  if ((b0 & 0xe0) == 0xc0) {
    need = 1, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    need = 2, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0xfffd;
  }
  if (i + need >= text.size()) return 0xfffd;  // truncated at the end
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xc0) != 0x80) return 0xfffd;
    // Each continuation byte adds six bits. For C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29
    // = 0xE9.
    cp = (cp << 6) | (b & 0x3f);
  }
  // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates are not valid
  // in UTF-8 either.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0xfffd;
  len = need + 1;
  return cp;
}

// A genuine U+FFFD in the text takes three bytes; a malformed byte decodes to it with length 1.
bool is_bad(std::size_t len, char32_t cp) { return cp == 0xfffd && len == 1; }

// Sets len only when it returns true. The two-byte case is the no-break space, U+00A0.
bool is_space_at(std::string_view t, std::size_t i, std::size_t& len) {
  const char c = t[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
    len = 1;
    return true;
  }
  if (c == '\xc2' && i + 1 < t.size() && t[i + 1] == '\xa0') {
    len = 2;
    return true;
  }
  return false;
}

char32_t upper_cp(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c == 0x131) return 'I';                               // dotless ı
  if (c == 0xb5) return c;                                  // micro sign stays
  // 0xf7 is the division sign; subtracting 32 would turn it into the multiplication sign 0xd7.
  // lower_cp leaves out 0xd7 for the same reason.
  if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return c - 32;   // à..þ
  // In this range a pair is an even capital followed by its odd small letter, so clearing the low
  // bit gives the capital: 0x101 becomes 0x100.
  if (c >= 0x100 && c <= 0x137 && c != 0x130) return c & ~1u;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;  // odd is upper here
  if (c >= 0x14a && c <= 0x177) return c & ~1u;
  if (c == 0x17a || c == 0x17c || c == 0x17e) return c - 1;
  // The capital of ÿ lies outside the Latin-1 block; subtracting 32 would give ß.
  if (c == 0xff) return 0x178;
  return c;
}

char32_t lower_cp(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Not reversible: upper_cp turns the result into a plain I. The same holds for dotless ı going
  // the other way.
  if (c == 0x130) return 'i';                               // dotted İ
  if (c >= 0xc0 && c <= 0xde && c != 0xd7) return c + 32;   // À..Þ
  if (c >= 0x100 && c <= 0x137 && c != 0x131) return c | 1u;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14a && c <= 0x177) return c | 1u;
  if (c == 0x179 || c == 0x17b || c == 0x17d) return c + 1;
  if (c == 0x178) return 0xff;
  return c;
}

template <class F>
std::string map_code_points(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    char32_t cp = decode_one(text, i, len);
    if (is_bad(len, cp)) {
      out += text[i];  // keep malformed bytes untouched
    } else {
      char32_t m = f(cp);
      if (m == cp) {
        out.append(text.substr(i, len));
      } else {
        // The encoded length may differ from len, as when the two-byte ı becomes the one-byte I,
        // so the output size need not equal the input size.
        out += utf8_encode(m);
      }
    }
    i += len;
  }
  return out;
}

}  // namespace

std::vector<std::string> split(std::string_view text, std::string_view delimiter, bool allow_empty,
                               std::size_t max_splits) {
  std::vector<std::string> out;
  if (delimiter.empty()) {
    // An empty delimiter would match at every position without moving on, so the text is returned
    // as one piece.
    if (allow_empty || !text.empty()) out.emplace_back(text);
    return out;
  }
  std::size_t pos = 0, cuts = 0;
  while (true) {
    std::size_t at = text.find(delimiter, pos);
    // A max_splits of 0 means no limit. With a limit of 1, "a,b,c" gives "a" and "b,c": the last
    // piece keeps its delimiters.
    if (at == std::string_view::npos || (max_splits > 0 && cuts >= max_splits)) {
      auto last = text.substr(pos);
      if (allow_empty || !last.empty()) out.emplace_back(last);
      break;
    }
    auto piece = text.substr(pos, at - pos);
    if (allow_empty || !piece.empty()) out.emplace_back(piece);
    // A cut is counted even when its empty piece was dropped.
    ++cuts;
    pos = at + delimiter.size();
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string trim_left(std::string_view text) {
  std::size_t i = 0, len;
  while (i < text.size() && is_space_at(text, i, len)) i += len;
  return std::string(text.substr(i));
}

std::string trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const char c = text[end - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      --end;
    } else if (end >= 2 && c == '\xa0' && text[end - 2] == '\xc2') {
      end -= 2;
    } else {
      break;
    }
  }
  return std::string(text.substr(0, end));
}

// The temporary from trim_left lives until the end of the full expression, and trim_right returns
// its own copy.
std::string trim(std::string_view text) { return trim_right(trim_left(text)); }

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  // Bytes of 0x80 and above are left alone, so multi-byte characters pass through intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string to_upper(std::string_view text) { return map_code_points(text, upper_cp); }
std::string to_lower(std::string_view text) { return map_code_points(text, lower_cp); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at pos forever and the loop would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    // The search goes on in the source text, so inserted text is not scanned again: replacing "aa"
    // by "a" in "aaa" gives "aa".
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    char32_t cp = decode_one(text, i, len);
    if (is_bad(len, cp)) return false;
    i += len;
  }
  return true;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    std::size_t len;
    decode_one(text, i, len);
    // A malformed byte counts as one character, as in utf8_substr and utf8_decode, so indexes
    // agree between them.
    i += len;
  }
  return n;
}

std::string utf8_substr(std::string_view text, std::size_t start, std::size_t count) {
  std::size_t i = 0, cp = 0, len;
  while (i < text.size() && cp < start) {
    decode_one(text, i, len);
    i += len;
    ++cp;
  }
  // If start lies past the end, begin equals text.size() and the result is empty. For "aéb" with
  // start 1 and count 1, begin is 1 and i ends at 3, which cuts out é.
  const std::size_t begin = i;
  std::size_t taken = 0;
  while (i < text.size() && taken < count) {
    decode_one(text, i, len);
    i += len;
    ++taken;
  }
  // The original bytes are copied, so malformed ones survive here, whereas utf8_decode turns them
  // into U+FFFD.
  return std::string(text.substr(begin, i - begin));
}

std::u32string utf8_decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    out += decode_one(text, i, len);
    i += len;
  }
  return out;
}

std::string utf8_encode(char32_t c) {
  // Values that UTF-8 cannot carry are replaced, so the output is valid for any input.
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits (2), then 6 bits (2), then the last 6 (0x2c).
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  // Reserves one byte per character, the least it can need; other text makes the string grow.
  out.reserve(text.size());
  for (char32_t c : text) out += utf8_encode(c);
  return out;
}

}  // namespace eng::str
