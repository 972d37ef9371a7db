// The average-number game: hands of a secret number each, then the reveal of all numbers, their
// average and the target (half the average), and who came closest.
#include "protocol/modes.h"
#include "protocol/room.h"

namespace volkaro::protocol {

namespace {

// One number of the reveal: who wrote it and what (null when the player wrote nothing).
const Message& shown_number() {
  static const Message m{"", {
      integer("id").integer_only().required(),
      text("ad").fallback(""),
      number("sayi").or_null().fallback(nullptr),
  }};
  return m;
}

// One number of a hand in the result.
const Message& hand_number() {
  static const Message m{"", {
      integer("id").integer_only().required(),
      number("sayi").or_null().fallback(nullptr),
  }};
  return m;
}

const Message& hand() {
  static const Message m{"", {
      integer("el").whole_number().fallback(0),
      number("hedef").fallback(0),
      array("sayilar").of(hand_number()).skipping_bad_items().fallback(json::array()),
      array("kazananlar").of(Kind::Int).integer_only().skipping_bad_items().fallback(json::array()),
  }};
  return m;
}

}  // namespace

const ModeBook& ortalama_book() {
  static const ModeBook book{
    "ortalama",
    {"karar", {integer("sayi").integer_only().range(0, 999999).required()}},
    {"oyun", {
        array("players").of(Kind::Int).integer_only().skipping_bad_items().fallback(json::array()),
        integer("yazan").whole_number().range(0, 1000).fallback(0),
    }},
    {"gizli", {}},
    {"sonuc", {array("sonuclar").of(hand()).skipping_bad_items().fallback(json::array())}},
    {
        {"yazdi", {integer("yazan").whole_number().range(0, 1000).fallback(0)}},
        {"goster", {
            integer("el").whole_number().fallback(0),
            array("sayilar").of(shown_number()).skipping_bad_items().fallback(json::array()),
            number("ortalama").fallback(0),
            number("hedef").fallback(0),
            array("kazananlar").of(Kind::Int).integer_only().skipping_bad_items().fallback(json::array()),
        }},
    },
};
  return book;
}

}  // namespace volkaro::protocol
