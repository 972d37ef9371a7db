#pragma once
// Unicode-aware letter case for UI texts. The default rules are the full, locale-free Unicode
// mappings ("İ" lowers to "i" + U+0307, "ß" uppers to "SS", a final sigma lowers to "ς"). With the
// Turkish rules "i" uppers to "İ", "ı" to "I", "I" lowers to "ı" and "İ" to "i".
#include <string>
#include <string_view>

namespace eng {

enum class CaseRules { DEFAULT, TURKISH };

std::string text_to_upper(std::string_view utf8, CaseRules rules = CaseRules::DEFAULT);
std::string text_to_lower(std::string_view utf8, CaseRules rules = CaseRules::DEFAULT);
std::u32string text_to_upper(std::u32string_view text, CaseRules rules = CaseRules::DEFAULT);
std::u32string text_to_lower(std::u32string_view text, CaseRules rules = CaseRules::DEFAULT);

// Rules for a locale code: "tr", "tr_TR", "tr-TR", "az" get the Turkish rules.
CaseRules case_rules_for_locale(std::string_view locale);

// Characters a line must not break at: U+00A0, U+202F (narrow) and U+2007 (figure space); U+2060
// (word joiner) glues without a width.
bool is_non_breaking_space(char32_t c);
// Spaces a line may break at (U+0020, tab, ideographic and the general-punctuation spaces).
bool is_breaking_space(char32_t c);

}  // namespace eng
