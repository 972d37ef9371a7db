#include "protocol/room.h"

namespace volkaro::protocol {

const Message& player_entry() {
  static const Message m{"", {
      integer("id").required(),
      integer("cell").range(0, LAST_CELL).or_(0),
      text("name").max_bytes(NAME_MAX_BYTES),
      text("handle").max_bytes(NAME_MAX_BYTES),
      boolean("host"), boolean("r"), boolean("bot"), boolean("ms"), boolean("mk"), boolean("kopuk"),
      object("g"),
      integer("sv"),
  }};
  return m;
}

namespace {

// The game results carry the ids of the players in the game and, where there is one, the
// winner and the writer (null when there is none).
std::vector<Field> result_fields() {
  return {array("players").of(Kind::Int), integer("winner").or_null(), integer("writer").or_null()};
}

std::vector<Field> with(std::vector<Field> a, std::vector<Field> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A text of the server: a plain "m" and, preferred, its translation pieces "m_k".
std::vector<Field> text_fields(std::vector<Field> more = {}) {
  more.push_back(text("m").ignore_bad());
  more.push_back(array("m_k").ignore_bad());
  return more;
}

}  // namespace

const Book& room_to_client() {
  static const Book book{"room server", {
      {"hosgeldin", {
          integer("id").or_(0),
          integer("cell").range(0, LAST_CELL).or_(0),
          boolean("host").or_(false),
          array("players").of(player_entry()).skipping_bad_items().or_(json::array()),
          text("tekrar").max_bytes(TOKEN_MAX_BYTES),  // left out: the client keeps its token
          boolean("geri").or_(false),
          boolean("started").or_(false),
      }},
      // Back to the lobby; what is left out stays as it was.
      {"lobi", {
          integer("id"),
          integer("cell").range(0, LAST_CELL),
          boolean("host"),
          array("players").of(player_entry()).skipping_bad_items(),
      }},
      {"oyuncular", {array("players").of(player_entry()).skipping_bad_items().required()}},
      {"oda_ayar", {
          text("gor").max_bytes(WORD_MAX_BYTES).or_("arkadas"),
          integer("max").range(4, CELL_COUNT).or_(CELL_COUNT),
          text("ad").max_bytes(NAME_MAX_BYTES).or_(""),
          boolean("botla").or_(false),
      }},
      {"basladi", {}},
      // The game's state; its time left in seconds and, finer, in milliseconds.
      {"oyun", with(result_fields(), {number("kalan").range(0, LONGEST_GAME_S).clamped().ignore_bad(),
                                      number("kalan_ms").range(0, LONGEST_GAME_S * 1000).clamped().ignore_bad()})},
      {"sonuc", result_fields()},
      {"bitti", with(result_fields(), {integer("rounds").integer_only().ignore_bad()})},
      {"gizli", {}},
      {"olay", {}},
      {"devre", {}},
      {"devre_durum", {}},
      {"karar_alindi", {text("ne").max_bytes(WORD_MAX_BYTES).or_("")}},
      {"acik_oda", {integer("baslama").or_(0)}},
      {"bilgi", text_fields({text("bag").max_bytes(WORD_MAX_BYTES), integer("id").or_(0)})},
      {"hata", text_fields()},
      // Another player's position, relayed; the server has already clamped and rounded it.
      {"konum", {
          integer("id").required(),
          array("p").of(Kind::Number).ignore_bad(),
          number("y").ignore_bad(),
          number("h").ignore_bad(),
          boolean("o").ignore_bad(), boolean("c").ignore_bad(), boolean("k").ignore_bad(),
      }},
      {"ayrildi", {integer("id").required()}},
      {"kapi", {integer("cell").range(0, LAST_CELL).required(), boolean("open").or_(false)}},
      {"caliyor", {integer("from").required()}},
      {"zil", {integer("cell").range(0, LAST_CELL).required(), boolean("on").or_(false)}},
      {"baglandi", {integer("with").required()}},
      {"kapandi", {}},
      {"mesgul", {}},
      {"hatlar", {array("ids").of(Kind::Int).or_(json::array())}},
      {"emote", {integer("id").required(), text("e").max_bytes(WORD_MAX_BYTES).or_("")}},
      {"mik", {integer("id").or_(0), boolean("kapali").or_(false)}},
  }};
  return book;
}

const Book& room_to_server() {
  static const Book book{"room client", {
      // The player's own position: numbers are clamped into the block, flags read false when bad.
      {"konum", {
          array("p").of(Kind::Number).range(2, 2).required(),
          number("y").range(-100, 100).clamped().fallback(0.0),
          number("h").range(-10, 0).clamped().ignore_bad(),
          boolean("o").fallback(false), boolean("c").fallback(false), boolean("k").fallback(false),
      }},
      {"profil", {text("ad").max_bytes(NAME_MAX_BYTES).ignore_bad(), object("g").ignore_bad()}},
      {"hazir", {boolean("on").required()}},
      {"basla", {
          array("oyunlar").of(Kind::String).skipping_bad_items().ignore_bad(),
          number("hiz").range(0.05, 2.0).clamped().ignore_bad(),
      }},
      {"bot_ekle", {}},
      {"bot_cikar", {}},
      {"emote", {text("e").max_bytes(WORD_MAX_BYTES).required()}},
      {"karar", {any("v").required()}},
      {"tekrar", {}},
      {"hatlar", {}},
      {"durum", {}},
      {"kapi", {integer("cell").whole_number().range(0, LAST_CELL).required(), boolean("open").required()}},
      {"ara", {integer("to").integer_only().required()}},
      {"cevap", {}},
      {"kapat", {}},
      {"mik", {boolean("kapali").required()}},
      {"oda_ayar", {
          text("gor").ignore_bad(),
          integer("max").whole_number().range(4, CELL_COUNT).clamped().ignore_bad(),
          text("ad").max_bytes(NAME_MAX_BYTES).ignore_bad(),
          boolean("botla").ignore_bad(),
      }},
      {"sikayet", {integer("id").whole_number().required(), text("neden").max_bytes(WORD_MAX_BYTES).required()}},
      {"engelle", {integer("id").whole_number().required()}},
      {"cik", {}},
  }};
  return book;
}

}  // namespace volkaro::protocol
