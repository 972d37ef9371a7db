/*
 * Changes the case of text one code point at a time by looking each up in a sorted table, with
 * branches for the Turkish i and the Greek sigma that run before the lookup. The UTF-8 overloads
 * decode, call the UTF-32 versions and encode the result. A code point with no table entry is
 * copied unchanged. Output may be longer or shorter than the input, so positions in one don't
 * carry over to the other.
 */
#include "engine/ui/text_case.h"

#include <algorithm>
#include <iterator>

#include "engine/core/strings.h"

namespace eng {
namespace {

// Mappings hold up to three code points, padded with zeros that append() skips: "ß" uppers to S,
// S, 0.
struct CaseEntry {
  char32_t cp;
  char32_t lower[3];
  char32_t upper[3];
};

constexpr CaseEntry kCaseTable[] = {
#include "engine/ui/case_table.inc"
};

// Binary search: the table must stay sorted by ascending cp, or existing entries can be missed.
const CaseEntry* find_entry(char32_t c) {
  auto it = std::lower_bound(std::begin(kCaseTable), std::end(kCaseTable), c,
                             [](const CaseEntry& e, char32_t v) { return e.cp < v; });
  if (it != std::end(kCaseTable) && it->cp == c) return &*it;
  return nullptr;
}

void append(std::u32string& out, const char32_t (&m)[3]) {
  for (char32_t c : m)
    if (c) out.push_back(c);
}

bool is_cased_letter(char32_t c) {
  const CaseEntry* e = find_entry(c);
  return e && (e->lower[0] != c || e->upper[0] != c || e->lower[1] || e->upper[1]);
}

bool is_combining(char32_t c) { return (c >= 0x300 && c <= 0x36F); }

// Final sigma: a capital sigma preceded by a cased letter and not followed by one.
bool is_final_sigma(std::u32string_view t, std::size_t i) {
  // Combining marks are skipped in both directions, so an accent doesn't hide the letter next to
  // the sigma. In "ΟΔΟΣ" the last letter becomes "ς"; a sigma standing alone has no letter before
  // it and becomes "σ".
  std::size_t j = i;
  bool before = false;
  while (j > 0) {
    --j;
    if (is_combining(t[j])) continue;
    before = is_cased_letter(t[j]);
    break;
  }
  if (!before) return false;
  for (std::size_t k = i + 1; k < t.size(); ++k) {
    if (is_combining(t[k])) continue;
    return !is_cased_letter(t[k]);
  }
  return true;
}

}  // namespace

std::u32string text_to_upper(std::u32string_view text, CaseRules rules) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (rules == CaseRules::TURKISH && c == U'i') {
      out.push_back(U'\u0130');
      continue;
    }
    if (const CaseEntry* e = find_entry(c))
      append(out, e->upper);
    else
      out.push_back(c);
  }
  return out;
}

std::u32string text_to_lower(std::u32string_view text, CaseRules rules) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (rules == CaseRules::TURKISH) {
      if (c == U'I') {
        // "I" + combining dot above is the decomposed "İ".
        if (i + 1 < text.size() && text[i + 1] == 0x307) {
          out.push_back(U'i');
          // Consumes the U+0307 as well, or a second dot would follow the "i".
          ++i;
        } else {
          out.push_back(U'\u0131');
        }
        continue;
      }
      if (c == U'\u0130') {
        out.push_back(U'i');
        continue;
      }
    }
    if (c == 0x3A3) {
      out.push_back(is_final_sigma(text, i) ? U'\u03C2' : U'\u03C3');
      continue;
    }
    if (const CaseEntry* e = find_entry(c))
      append(out, e->lower);
    else
      out.push_back(c);
  }
  return out;
}

std::string text_to_upper(std::string_view utf8, CaseRules rules) {
  return str::utf8_encode(text_to_upper(std::u32string_view(str::utf8_decode(utf8)), rules));
}

std::string text_to_lower(std::string_view utf8, CaseRules rules) {
  return str::utf8_encode(text_to_lower(std::u32string_view(str::utf8_decode(utf8)), rules));
}

CaseRules case_rules_for_locale(std::string_view locale) {
  std::string l = str::to_lower_ascii(locale.substr(0, 2));
  if (l == "tr" || l == "az") {
    // The language code must end after two letters, so "tr-TR" matches and "tru" doesn't. Testing
    // the size first keeps locale[2] in range.
    if (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.') return CaseRules::TURKISH;
  }
  return CaseRules::DEFAULT;
}

bool is_non_breaking_space(char32_t c) { return c == 0xA0 || c == 0x202F || c == 0x2007 || c == 0x2060; }

// U+2007 lies inside the range but must not break, so it is excluded.
bool is_breaking_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B && c != 0x2007) ||
         c == 0x205F;
}

}  // namespace eng
