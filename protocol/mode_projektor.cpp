// The searchlight yard ("projektor"): four tower lights sweep a walled yard along paths every
// client computes from the seed and the hunt's elapsed time; the players hide behind covers, the
// guard's dog searches the covers the server picks. The server judges everything from the
// position stream; the game sends no decision.
#include "protocol/mode_projektor.h"

#include "protocol/room.h"

namespace volkaro::protocol {

namespace {
// A ground point on the wire: [x, z].
Field nokta(std::string key) {
  return array(std::move(key)).of(Kind::Number).range(2, 2).fallback(json::array({0.0, 0.0}));
}
// A list of ids (or of cover indices): a bad item is left out, a bad list reads empty.
Field ids(std::string key) { return array(std::move(key)).of(Kind::Int).skipping_bad_items().fallback(json::array()); }
}  // namespace

const Message& projektor_bot_kaydi() {
  static const Message m{"bot", {nokta("a"), nokta("b"), integer("kalan").whole_number().range(0, 1e7).clamped().fallback(0)}};
  return m;
}

const Message& projektor_arama_kaydi() {
  static const Message m{"arama", {ids("siper"), integer("kalan").whole_number().range(0, 1e7).clamped().fallback(0)}};
  return m;
}

const ModeBook& projektor_book() {
  static const ModeBook book{
      "projektor",
      // No decisions: the server judges from the position stream.
      {"karar", {}},
      {"oyun",
       {boolean("zor").fallback(false),
        // The light seed; any integer, reduced to its low 32 bits by the game.
        number("tohum").fallback(1),
        // Real milliseconds since the hunt began (never scaled: the lights move in real time).
        integer("gecen").whole_number().range(0, 1e9).clamped().fallback(0),
        ids("players"),
        array("hayatta").of(Kind::Int).skipping_bad_items().ignore_bad(),
        ids("yakalanan"),
        // Bot id as text -> projektor_bot_kaydi(); read on entering the hunt.
        object("botlar").ignore_bad(),
        // projektor_arama_kaydi(): a search warning under way when the hunt is entered.
        object("arama").ignore_bad()}},
      {"gizli", {}},
      {"sonuc",
       {integer("kazanan").whole_number().fallback(0), text("kazanan_ad").max_bytes(NAME_MAX_BYTES).fallback("?"),
        ids("hayatta"), ids("yakalanan")}},
      {
          // Several events at once, each an event of this book read entry by entry.
          {"coklu", {array("liste").of(Kind::Object).skipping_bad_items().fallback(json::array())}},
          {"bot_kos",
           {integer("id").whole_number().required(), nokta("a"), nokta("b"),
            integer("gecikme").whole_number().range(0, 1e7).clamped().fallback(0),
            integer("d").whole_number().range(0, 1e7).clamped().fallback(1000)}},
          // The player stands in a light, and is out of it again.
          {"isikta", {}},
          {"karanlik", {}},
          // Covers about to be searched: the first gets the dog, the second the guard.
          {"arama_uyari", {ids("siper"), integer("ms").whole_number().range(0, 1e7).clamped().fallback(5000)}},
          {"arama", {ids("siper"), ids("yakalanan")}},
          {"yakalandi", {integer("id").whole_number().required(), text("neden").max_bytes(WORD_MAX_BYTES).fallback("isik")}},
      },
  };
  return book;
}

}  // namespace volkaro::protocol
