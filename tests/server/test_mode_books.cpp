// The games' own books: what the readers make of each game's messages, bad ones included.
#include <gtest/gtest.h>

#include <string>

#include "protocol/modes.h"

namespace volkaro::test {
namespace {

using nlohmann::json;
using protocol::mode_book;
using protocol::read_mode_message;

// Feeds JSON to the per-game readers and checks what comes out. Messages go through
// read_mode_message, which returns a filled-in copy or nothing when it refuses; decisions go
// straight to the karar reader of the game's book. Both tests are tables, so a new rule needs only
// a new row.
TEST(ModeBooks, MessagesReadWithTheirFallbacksOrAreRefused) {
  struct Case {
    const char* what;
    const char* task;
    json in;
    json want;  // null: refused
  };
  // Wrong types are replaced or left out, not converted. In the second row the winners 1, "2", 3.5
  // and null shrink to 1, the average "7" becomes 0, and the entry with id "2" disappears, while
  // id 1 keeps its null number and gains an empty ad.
  const Case cases[] = {
      {"an empty reveal reads as nobody", "ortalama", {{"t", "olay"}, {"tur", "goster"}},
       {{"t", "olay"}, {"tur", "goster"}, {"el", 0}, {"sayilar", json::array()}, {"ortalama", 0}, {"hedef", 0},
        {"kazananlar", json::array()}}},
      {"ids that are no integers are left out", "ortalama",
       {{"t", "olay"}, {"tur", "goster"}, {"kazananlar", {1, "2", 3.5, nullptr}}, {"ortalama", "7"},
        {"sayilar", {{{"id", 1}, {"sayi", nullptr}}, {{"id", "2"}, {"sayi", 4}}}}},
       {{"t", "olay"}, {"tur", "goster"}, {"el", 0}, {"sayilar", {{{"id", 1}, {"ad", ""}, {"sayi", nullptr}}}},
        {"ortalama", 0}, {"hedef", 0}, {"kazananlar", {1}}}},
      {"an event the game does not send", "ortalama", {{"t", "olay"}, {"tur", "patladi"}}, nullptr},
      {"an event kind that is no text", "yalanci", {{"t", "olay"}, {"tur", 3}}, nullptr},
      {"not an object", "kimkim", json::array({1}), nullptr},
      {"a wrong-typed secret reads as the defaults", "kimkim",
       {{"t", "gizli"}, {"hat", "2"}, {"toplam", 9}, {"adaylar", nullptr}},
       {{"t", "gizli"}, {"hat", 0}, {"toplam", 0}, {"adaylar", json::array()}}},
      {"a tally that is no object reads as empty", "yalanci", {{"t", "sonuc"}, {"oylar", {1, 2}}, {"yakalandi", 1}},
       {{"t", "sonuc"}, {"oylar", json::object()}, {"yakalandi", false}, {"yalanci", 0}, {"yalanci_ad", "?"},
        {"cogunluk", ""}, {"farkli", ""}}},
      {"a game without a book passes its message as it is", "tahta", {{"t", "oyun"}, {"writer", "x"}},
       {{"t", "oyun"}, {"writer", "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = read_mode_message(c.task, c.in);
    if (c.want.is_null()) {
      // The streamed part runs only when the check fails, which is when got holds a value, so the
      // dereference is valid.
      EXPECT_FALSE(got.has_value()) << got->dump();
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(ModeBooks, DecisionsAreCheckedByTheirGame) {
  struct Case {
    const char* task;
    json v;
    bool ok;
  };
  // The sayi rows pin both ends of the range: 0 and 999999 pass, -1 and 1000000 do not. Type
  // counts as well as value: 7.0 is refused as a float, and a bare 7 because the decision must be
  // an object.
  const Case cases[] = {
      {"ortalama", {{"sayi", 0}}, true},          {"ortalama", {{"sayi", 999999}}, true},
      {"ortalama", {{"sayi", 1000000}}, false},   {"ortalama", {{"sayi", -1}}, false},
      {"ortalama", {{"sayi", 7.0}}, false},       {"ortalama", {{"sayi", "7"}}, false},
      {"ortalama", json(7), false},               {"yalanci", {{"oy", 3}}, true},
      {"yalanci", {{"oy", "3"}}, false},          {"kimkim", {{"eslesme", json::object()}}, true},
      {"kimkim", {{"eslesme", json::array()}}, false},
  };
  for (const auto& c : cases) {
    const auto* book = mode_book(c.task);
    ASSERT_NE(book, nullptr) << c.task;
    EXPECT_EQ(protocol::read(book->karar, c.v).has_value(), c.ok) << c.task << " " << c.v.dump();
  }
}

}  // namespace
}  // namespace volkaro::test
