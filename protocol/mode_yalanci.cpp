// The liar: everybody finds the same hat in the locker but one, the liar; a vote at the end.
#include "protocol/modes.h"
#include "protocol/room.h"

namespace volkaro::protocol {

const ModeBook& yalanci_book() {
  static const ModeBook book{
    "yalanci",
    {"karar", {integer("oy").integer_only().required()}},
    {"oyun", {
        array("players").of(Kind::Int).integer_only().skipping_bad_items().fallback(json::array()),
        integer("oy_veren").whole_number().range(0, 1000).fallback(0),
    }},
    {"gizli", {
        boolean("yalanci").fallback(false),
        text("esya").fallback(""),
        text("esya_ad").fallback("?"),
    }},
    {"sonuc", {
        boolean("yakalandi").fallback(false),
        integer("yalanci").integer_only().fallback(0),
        text("yalanci_ad").fallback("?"),
        // Player id as text -> votes; counts that are not whole numbers are skipped by the reader.
        object("oylar").fallback(json::object()),
        text("cogunluk").fallback(""),
        text("farkli").fallback(""),
    }},
    {
        {"oy", {integer("oy_veren").whole_number().range(0, 1000).fallback(0)}},
    },
};
  return book;
}

}  // namespace volkaro::protocol
