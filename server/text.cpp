/*
 * Checks and rewrites text held as UTF-8 bytes: room codes and names, player text, query values,
 * tokens and log-like strings. The UTF-8 functions share one strict decoder that reports a bad
 * sequence as zero bytes, and each caller settles what that means: counted as one, dropped, or a
 * reason to refuse. Functions that rewrite text build a new string and leave their input alone. No
 * state is kept between calls; the room-code generator advances the engine its caller passes in.
 */
#include "server/text.h"

#include <sodium.h>

#include <cctype>

namespace volkaro::server {

bool valid_room_code(std::string_view code) {
  if (code.size() != 4) return false;
  for (char c : code)
    if (CODE_ALPHABET.find(c) == std::string_view::npos) return false;
  return true;
}

std::string random_room_code(std::mt19937_64& rng) {
  std::string s(4, 'A');
  // The upper bound is inclusive, hence size() - 1: each draw is a valid index and every letter is
  // equally likely.
  std::uniform_int_distribution<size_t> d(0, CODE_ALPHABET.size() - 1);
  for (auto& c : s) c = CODE_ALPHABET[d(rng)];
  return s;
}

namespace {

// Decodes one code point at i; returns 0 bytes consumed on invalid input.
size_t decode_utf8(std::string_view s, size_t i, uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F;
    n = 2;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F;
    n = 3;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07;
    n = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes would be read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and out-of-range values are refused.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// The inverse of decode_utf8 for code points it accepted; nothing is checked here. 0x130 becomes
// 0xC0 | 4 and 0x80 | 0x30, that is C4 B0.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_control(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x200B || cp == 0x200E ||
         cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
         cp == 0xFEFF;
}

bool is_space(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0xA0; }

}  // namespace

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t k = decode_utf8(s, i, cp);
    // An invalid byte counts as one character and is stepped over, so the loop always advances:
    // 'a', FF, 'b' has length 3.
    i += k ? k : 1;
    ++n;
  }
  return n;
}

std::string clean_text(std::string_view in, size_t max_chars) {
  std::string out;
  size_t count = 0;
  bool pending_space = false;
  for (size_t i = 0; i < in.size();) {
    uint32_t cp;
    size_t k = decode_utf8(in, i, cp);
    if (k == 0) {
      ++i;
      continue;
    }
    i += k;
    // Tested before is_control, which also matches tab and newline and would drop them instead of
    // leaving a space.
    if (is_space(cp)) {
      // A space is only remembered here and written when a visible character follows, which trims
      // both ends and folds runs.
      pending_space = !out.empty();
      continue;
    }
    if (is_control(cp)) continue;
    if (pending_space) {
      // The space needs room for the character after it, or the cut would leave a trailing space:
      // "ab cd" with a limit of 3 gives "ab".
      if (count + 1 >= max_chars) break;
      out += ' ';
      ++count;
      pending_space = false;
    }
    if (count >= max_chars) break;
    append_utf8(out, cp);
    ++count;
  }
  return out;
}

std::string turkish_upper(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t k = decode_utf8(s, i, cp);
    if (k == 0) {
      ++i;
      continue;
    }
    i += k;
    // Must come before the a-z range, which would turn i into a plain I. The result can be longer
    // in bytes than the input, since İ takes two.
    if (cp == 'i') cp = 0x130;          // i -> İ
    else if (cp == 0x131) cp = 'I';     // ı -> I
    else if (cp >= 'a' && cp <= 'z') cp -= 32;
    else if (cp == 0xE7) cp = 0xC7;     // ç
    else if (cp == 0xF6) cp = 0xD6;     // ö
    else if (cp == 0xFC) cp = 0xDC;     // ü
    else if (cp == 0x11F) cp = 0x11E;   // ğ
    else if (cp == 0x15F) cp = 0x15E;   // ş
    else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 32;
    append_utf8(out, cp);
  }
  return out;
}

bool room_name_allowed(std::string_view s) {
  // Counts code points, not bytes, so Turkish letters cost no more than ASCII ones.
  if (utf8_length(s) > 22) return false;
  // No addresses and no staff names or insults; compared on a lower-case ASCII copy.
  std::string low(s);
  for (auto& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view DENIED_PARTS[] = {"http", "www", "://", ".com", ".net", ".org", ".io",
                                                      ".gg", "admin", "moderat", "yonetici"};
  static constexpr std::string_view DENIED_WORDS[] = {"amk", "aq", "orospu", "pic", "yarrak", "ibne",
                                                      "kahpe", "pezevenk", "fuck", "shit", "destek"};
  // Parts are refused anywhere in the name, while the words below must stand alone between
  // separators: "topic" passes although it contains "pic", but "a.pic" does not.
  for (auto d : DENIED_PARTS)
    if (low.find(d) != std::string::npos) return false;
  for (size_t b = 0; b < low.size();) {
    size_t e = low.find_first_of(" -_.!?'", b);
    if (e == std::string::npos) e = low.size();
    std::string_view word(low.data() + b, e - b);
    for (auto d : DENIED_WORDS)
      if (word == d) return false;
    // Adjacent separators yield an empty word, which equals no entry.
    b = e + 1;
  }
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t k = decode_utf8(s, i, cp);
    if (k == 0) return false;
    i += k;
    // The two excluded values are the multiplication and division signs, which sit among the
    // accented letters.
    bool ok = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
              cp == ' ' || cp == '-' || cp == '_' || cp == '.' || cp == '!' || cp == '?' ||
              cp == '\'' || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7);
    if (!ok) return false;
  }
  return true;
}

std::string url_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string random_token(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte yields two digits, so the token is twice `bytes` long. Unsigned matters: a negative
  // char shifted right would index outside the digits.
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string scrub_secrets(std::string_view s) {
  std::string out;
  size_t i = 0;
  auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < s.size()) {
    // token=VALUE / hesap=VALUE: the value runs to the next separator.
    for (std::string_view key : {std::string_view("token="), std::string_view("hesap=")}) {
      if (s.size() - i >= key.size()) {
        bool match = true;
        for (size_t k = 0; k < key.size(); ++k)
          if (std::tolower(static_cast<unsigned char>(s[i + k])) != key[k]) match = false;
        if (match) {
          out.append(s.substr(i, key.size()));
          out += "***";
          i += key.size();
          while (i < s.size() && s[i] != '&' && s[i] != '"' && s[i] != ' ' && s[i] != ',' &&
                 s[i] != '\\' && s[i] != ';')
            ++i;
          // Leaves both loops at once and skips the hex test below, since i may now equal
          // s.size().
          goto next;
        }
      }
    }
    // Only the start of a hex run is considered, and the run is measured whole, so 33 digits are
    // copied unchanged rather than masked in part.
    if (is_hex(s[i]) && (i == 0 || !is_hex(s[i - 1]))) {
      size_t j = i;
      while (j < s.size() && is_hex(s[j])) ++j;
      if (j - i == 32) {
        out += "***";
        i = j;
        continue;
      }
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    out += s[i++];
  next:;
  }
  return out;
}

}  // namespace volkaro::server
