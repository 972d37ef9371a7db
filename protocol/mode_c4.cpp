// Pass-the-bomb ("c4"): one player holds a charge that goes off at a hidden moment; the holder
// passes it on to a player standing close by.
#include "protocol/modes.h"
#include "protocol/room.h"

namespace volkaro::protocol {

const ModeBook& c4_book() {
  static const ModeBook book{
      "c4",
      // Pass the charge to the player with this id.
      {"karar", {integer("ver").whole_number().required()}},
      // The holder; a state without it (or with a bad one) leaves the holder as it was.
      {"oyun", {integer("bomba").whole_number().ignore_bad(),
                array("players").of(Kind::Int).skipping_bad_items().fallback(json::array())}},
      {"gizli", {}},
      {"sonuc", {integer("patlayan").whole_number().fallback(0), text("patlayan_ad").max_bytes(NAME_MAX_BYTES).fallback("?"),
                 integer("verilen").whole_number().range(0, 1e6).fallback(0)}},
      {
          // The player's own pass went through.
          {"verdin", {}},
          {"verdi", {integer("kime").whole_number().required(), integer("kimden").whole_number().required()}},
          // The charge went off in these hands.
          {"patlama", {integer("kim").whole_number().required()}},
      },
  };
  return book;
}

}  // namespace volkaro::protocol
