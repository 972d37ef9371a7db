// Who's who: hidden names, robot voices, numbered telephone lines and a board that ties each line
// to a player.
#include "protocol/modes.h"
#include "protocol/room.h"

namespace volkaro::protocol {

namespace {

const Message& candidate() {
  static const Message m{"", {integer("id").integer_only().required(), text("ad").fallback("")}};
  return m;
}

const Message& line_holder() {
  static const Message m{"", {
      integer("id").integer_only().required(),
      integer("hat").integer_only().range(1, CELL_COUNT).required(),
      text("ad").fallback(""),
  }};
  return m;
}

}  // namespace

const ModeBook& kimkim_book() {
  static const ModeBook book{
    "kimkim",
    // Line number as text -> player id; the server checks every entry against the lines it dealt.
    {"karar", {object("eslesme").required()}},
    {"oyun", {
        array("players").of(Kind::Int).integer_only().skipping_bad_items().fallback(json::array()),
        integer("toplam").integer_only().range(0, CELL_COUNT).fallback(0),
        integer("kaydeden").whole_number().range(0, 1000).fallback(0),
    }},
    {"gizli", {
        integer("hat").integer_only().range(0, CELL_COUNT).fallback(0),
        integer("toplam").integer_only().range(0, CELL_COUNT).fallback(0),
        array("adaylar").of(candidate()).skipping_bad_items().fallback(json::array()),
    }},
    {"sonuc", {
        array("hatlar").of(line_holder()).skipping_bad_items().fallback(json::array()),
        // This player's part: its "tahmin" (line as text -> player id) is what the server judged.
        object("ben").fallback(json::object()),
    }},
    {
        {"kaydetti", {integer("kaydeden").whole_number().range(0, 1000).fallback(0)}},
    },
};
  return book;
}

}  // namespace volkaro::protocol
