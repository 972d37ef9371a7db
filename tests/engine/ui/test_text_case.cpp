/*
 * Checks upper- and lowercasing of UTF-8 text under two rule sets, and how a locale code selects
 * one of them. A table drives the casing checks: each row goes through both conversions with its
 * own rules, so one input pins both directions. Two plain tests cover what the table leaves out,
 * namely locale strings and a capital written as two code points.
 */
#include <gtest/gtest.h>

#include "engine/ui/text_case.h"

using eng::CaseRules;

namespace {

// One input with the exact text expected from each direction. Neither result is fed back into the
// other conversion, because case changes are not reversible in general.
struct CaseRow {
  const char* in;
  CaseRules rules;
  const char* upper;
  const char* lower;
};

class TextCaseTable : public ::testing::TestWithParam<CaseRow> {};

TEST_P(TextCaseTable, UpperAndLowerFollowTheRules) {
  const CaseRow& r = GetParam();
  EXPECT_EQ(eng::text_to_upper(r.in, r.rules), r.upper) << r.in;
  EXPECT_EQ(eng::text_to_lower(r.in, r.rules), r.lower) << r.in;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextCaseTable,
    ::testing::Values(
        // Turkish: dotted and dotless i are separate letters.
        CaseRow{"i", CaseRules::TURKISH, "\u0130", "i"},
        CaseRow{"\u0131", CaseRules::TURKISH, "I", "\u0131"},
        CaseRow{"I", CaseRules::TURKISH, "I", "\u0131"},
        CaseRow{"\u0130", CaseRules::TURKISH, "\u0130", "i"},
        CaseRow{"\u0130stanbul \u0131s\u0131k", CaseRules::TURKISH, "\u0130STANBUL ISIK", "istanbul \u0131s\u0131k"},
        CaseRow{"\u0130\u0131\u015e\u015f\u011e\u011f\u00c7\u00e7\u00d6\u00f6\u00dc\u00fc", CaseRules::TURKISH,
                "\u0130I\u015e\u015e\u011e\u011e\u00c7\u00c7\u00d6\u00d6\u00dc\u00dc",
                "i\u0131\u015f\u015f\u011f\u011f\u00e7\u00e7\u00f6\u00f6\u00fc\u00fc"},
        CaseRow{"Kap\u0131 Kilidi", CaseRules::TURKISH, "KAPI K\u0130L\u0130D\u0130", "kap\u0131 kilidi"},
        // Default rules: the full Unicode mappings.
        CaseRow{"i", CaseRules::DEFAULT, "I", "i"},
        CaseRow{"\u0131", CaseRules::DEFAULT, "I", "\u0131"},
        CaseRow{"\u0130", CaseRules::DEFAULT, "\u0130", "i\u0307"},
        CaseRow{"stra\u00dfe", CaseRules::DEFAULT, "STRASSE", "stra\u00dfe"},
        CaseRow{"\u015e\u011e\u00c7", CaseRules::DEFAULT, "\u015e\u011e\u00c7", "\u015f\u011f\u00e7"},
        CaseRow{"\u03a3\u039f\u03a3", CaseRules::DEFAULT, "\u03a3\u039f\u03a3", "\u03c3\u03bf\u03c2"},
        CaseRow{"\u041f\u0440\u0438\u0432\u0435\u0442", CaseRules::DEFAULT,
                "\u041f\u0420\u0418\u0412\u0415\u0422", "\u043f\u0440\u0438\u0432\u0435\u0442"},
        CaseRow{"a\u00a0b 1-2 \xf0\x9f\x98\x80", CaseRules::DEFAULT, "A\u00a0B 1-2 \xf0\x9f\x98\x80",
                "a\u00a0b 1-2 \xf0\x9f\x98\x80"}));

// The language part has to match as a whole, up to the end or a separator: "tr_TR" is Turkish,
// "trx" is not.
TEST(TextCase, LocaleCodesPickTheRules) {
  EXPECT_EQ(eng::case_rules_for_locale("tr"), CaseRules::TURKISH);
  EXPECT_EQ(eng::case_rules_for_locale("tr_TR"), CaseRules::TURKISH);
  EXPECT_EQ(eng::case_rules_for_locale("tr-TR.UTF-8"), CaseRules::TURKISH);
  EXPECT_EQ(eng::case_rules_for_locale("az"), CaseRules::TURKISH);
  EXPECT_EQ(eng::case_rules_for_locale("en"), CaseRules::DEFAULT);
  EXPECT_EQ(eng::case_rules_for_locale("trx"), CaseRules::DEFAULT);
  EXPECT_EQ(eng::case_rules_for_locale(""), CaseRules::DEFAULT);
}

TEST(TextCase, DecomposedCapitalDottedILowersToPlainIInTurkish) {
  EXPECT_EQ(eng::text_to_lower("I\u0307", CaseRules::TURKISH), "i");
}

}  // namespace
