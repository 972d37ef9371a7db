// The great escape ("kacis"): every player searches its cell for parts, makes tools, opens the
// toilet, digs west under the foundation and the fence and up into the open, while the guard
// counts the cells now and then.
#include "protocol/modes.h"
#include "protocol/room.h"

namespace volkaro::protocol {

namespace {

// A yard square on the wire: [x, z], two whole numbers.
Field square(std::string key) { return array(std::move(key)).of(Kind::Int).whole_number().range(2, 2); }

// Eight numbers, as many as CELL_COUNT, but written out by hand: a change to CELL_COUNT does not
// reach this list.
json default_order() { return json::array({7, 6, 5, 4, 3, 2, 1, 0}); }

// A player's own state: the secret and the "durum" event carry the same keys.
std::vector<Field> own_state() {
  // No field here can refuse the message: a missing or bad one is left out, so the reader must
  // take an absent key as normal. Clamping comes first where it applies: "vida" 9 reads as 4 and
  // "ceza" -5 as 0, while "vida" 2.5 is not whole and is left out.
  return {
      array("env").of(Kind::String).skipping_bad_items().ignore_bad(),
      object("ipucu").ignore_bad(),
      integer("vida").whole_number().range(0, 4).clamped().ignore_bad(),
      boolean("klozet").ignore_bad(),
      integer("ceza").whole_number().range(0, 1e9).clamped().ignore_bad(),
  };
}

// Takes `a` by value and extends that copy, so the events that add keys to own_state() do not
// change what "gizli" describes.
std::vector<Field> with(std::vector<Field> a, std::initializer_list<Field> more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

}  // namespace

// The shape inside the "harita" object of "oyun". The book checks there only that it is an object,
// so its lists are normalised only when it is read again through this description. A missing list
// reads as empty, and a bad item costs only itself.
const Message& kacis_harita() {
  static const Message m{"harita", {
      array("izgara").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
      array("tugla").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
      array("kaya").of(Kind::String).skipping_bad_items().fallback(json::array()),
  }};
  return m;
}

// Any object reads successfully, with all four keys filled in. In "sira" the range limits the
// count: 65 entries give the default order, [3, "x", 1] reads as [3, 1], and an empty list stays
// empty. "ara" and "bakis" are not clamped, so -1 reads as the default, but 0 is in range and
// stays 0.
const Message& kacis_gardiyan() {
  static const Message m{"gardiyan", {
      number("bas").range(-1e9, 1e9).fallback(0),
      array("sira").of(Kind::Int).whole_number().range(0, 64).skipping_bad_items().fallback(default_order()),
      number("ara").range(0, 1e9).fallback(4000),
      number("bakis").range(0, 1e9).fallback(900),
  }};
  return m;
}

// Both keys are present after reading: {} gives "tur" as "" and "z" as 0, and a "tur" over 32
// bytes also reads as "".
const Message& kacis_ipucu() {
  static const Message m{"ipucu", {text("tur").max_bytes(32).fallback(""), number("z").range(-1e6, 1e6).fallback(0)}};
  return m;
}

// Unlike the other shapes here, this one refuses the object when either key is missing or bad. An
// empty "esya" still passes, as only its length is limited.
const Message& kacis_ver() {
  static const Message m{"ver", {integer("kime").whole_number().required(), text("esya").max_bytes(32).required()}};
  return m;
}

// In "karar" a bad key is left out without refusing the message, so a decision may arrive with no
// known key at all. Nor does the description stop several keys from coming together; the handler
// has to settle that. A square needs exactly two whole numbers: [3, 4.0] reads as [3, 4], while
// [3] or [3, 4.5] drops the key.
const ModeBook& kacis_book() {
  // Built on the first call and kept for the rest of the run, so references into it stay good.
  // Some fallbacks lie outside the normal values and need a test before use: "hucre" reads as -1,
  // which is no cell index, and "kare" of "klozet" as an empty list, which has no [0] or [1]. The
  // items of "coklu" are checked only for being objects, not for the fields of the events they
  // hold.
  static const ModeBook book{
      "kacis",
      // One decision per message; each key below is one kind of decision.
      {"karar", {
          text("ara").max_bytes(32).ignore_bad(),
          boolean("vida").ignore_bad(),
          boolean("kukla").ignore_bad(),
          boolean("klozet").ignore_bad(),
          square("kaz").ignore_bad(),
          square("yukari").ignore_bad(),
          text("yap").max_bytes(32).ignore_bad(),
          object("ver").ignore_bad(),
          integer("nerede").whole_number().range(-1, LAST_CELL).ignore_bad(),
      }},
      {"oyun", {
          array("players").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
          object("harita").ignore_bad(),
          array("kazilan").of(Kind::String).skipping_bad_items().ignore_bad(),
          array("acik_izgara").of(Kind::String).skipping_bad_items().ignore_bad(),
          array("kacan").of(Kind::Int).whole_number().skipping_bad_items().ignore_bad(),
          array("fener").of(Kind::Int).whole_number().skipping_bad_items().ignore_bad(),
          array("kukla").of(Kind::Int).whole_number().skipping_bad_items().ignore_bad(),
          object("klozet").ignore_bad(),
          object("gardiyan").ignore_bad(),
          integer("sayim").whole_number().ignore_bad(),
      }},
      {"gizli", own_state()},
      {"sonuc", {array("kacan_ad").of(Kind::String).skipping_bad_items().fallback(json::array())}},
      {
          {"coklu", {array("liste").of(Kind::Object).skipping_bad_items().fallback(json::array())}},
          {"durum", with(own_state(), {text("yapildi").max_bytes(32).ignore_bad(), text("aldi").max_bytes(32).ignore_bad(),
                                       integer("kimden").whole_number().ignore_bad()})},
          {"red", {text("m").ignore_bad(), array("m_k").ignore_bad()}},
          {"bos", {integer("hucre").whole_number().required(), text("yer").max_bytes(32).required()}},
          {"geri_kondu", {integer("hucre").whole_number().fallback(-1),
                          array("yerler").of(Kind::String).skipping_bad_items().fallback(json::array())}},
          {"buldu", {integer("hucre").whole_number().required(), text("yer").max_bytes(32).required(),
                     text("esya").max_bytes(32).required(), array("env").of(Kind::String).skipping_bad_items().ignore_bad()}},
          {"vida", {integer("id").whole_number().required(), integer("n").whole_number().range(0, 4).clamped().required()}},
          {"klozet", {integer("hucre").whole_number().fallback(-1), boolean("acik").required(),
                      square("kare").fallback(json::array()), integer("id").whole_number().ignore_bad()}},
          {"kazildi", {integer("id").whole_number().required(), square("kare").required(), text("ne").max_bytes(16).fallback("")}},
          {"sert", {text("ne").max_bytes(16).fallback("")}},
          {"yukari", {integer("n").whole_number().required()}},
          {"toprak", {square("kare").required()}},
          {"kacti", {integer("id").whole_number().required(), integer("sira").whole_number().required(), square("kare").ignore_bad()}},
          {"sayim_uyari", {number("ms").range(0, 1e9).fallback(30000),
                           array("sira").of(Kind::Int).whole_number().range(0, 64).skipping_bad_items().fallback(default_order()),
                           number("ara").range(0, 1e9).fallback(4000), number("bakis").range(0, 1e9).fallback(900)}},
          {"kontrol", {integer("id").whole_number().required(), text("sonuc").max_bytes(16).fallback(""),
                       text("neden").max_bytes(16).fallback(""), integer("hucre").whole_number().ignore_bad()}},
          {"kukla", {integer("hucre").whole_number().fallback(-1), boolean("on").fallback(false),
                     integer("id").whole_number().fallback(0)}},
          {"kandirdi", {}},
          {"fener", {array("ids").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array())}},
          {"sayim", {array("yakalanan").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array())}},
      },
  };
  return book;
}

}  // namespace volkaro::protocol
