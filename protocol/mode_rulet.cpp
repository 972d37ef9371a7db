// Russian roulette: players seated round a table take turns with one revolver, at their own temple
// or at another player; every click raises the chance of the next pull, and the server spins the
// gun on the table to hand it on.
#include "protocol/mode_rulet.h"

#include "protocol/room.h"

namespace volkaro::protocol {

namespace {

// Ids of a list; a bad item is left out, a list of the wrong kind counts as absent.
Field ids(std::string key) { return array(std::move(key)).of(Kind::Int).whole_number().skipping_bad_items().ignore_bad(); }

// The keys of a state that the events carry too.
// The "sira" event names its holder always; elsewhere "sira" may be absent.
std::vector<Field> state_keys(std::vector<Field> more, bool sira_required = false) {
  Field sira = integer("sira").whole_number();
  if (sira_required) sira.required();
  else sira.ignore_bad();
  std::vector<Field> f = {
      sira,
      integer("asama").whole_number().ignore_bad(),
      integer("yeni_sans").whole_number().ignore_bad(),
      ids("hayatta"),
      ids("olenler"),
      number("sure").range(0, 3600).ignore_bad(),
  };
  for (auto& m : more) f.push_back(std::move(m));
  return f;
}

// A spin announced with an event: who it lands on, the wait before it, its length and seed.
std::vector<Field> spin_keys(int bas_ms) {
  return {
      boolean("cevir").fallback(false),
      integer("cevir_bas").whole_number().range(0, 60000).fallback(bas_ms),
      integer("cevir_ms").whole_number().range(0, 60000).fallback(4500),
      integer("tohum").whole_number().fallback(0),
  };
}

std::vector<Field> joined(std::vector<Field> a, const std::vector<Field>& b) {
  for (const auto& f : b) a.push_back(f);
  return a;
}

}  // namespace

const Message& rulet_cevir() {
  static const Message m{"cevir", {
      integer("bas").whole_number().range(0, 60000).fallback(0),
      integer("kalan").whole_number().range(0, 60000).fallback(0),
      integer("tohum").whole_number().fallback(0),
  }};
  return m;
}

const ModeBook& rulet_book() {
  static const ModeBook book{
      "rulet",
      // "kendi" for the own temple, or the id of the player aimed at.
      {"karar", {any("atis").required()}},
      {"oyun", state_keys({
                   array("players").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
                   object("cevir").ignore_bad(),
               })},
      {"gizli", {}},
      {"sonuc", {
                    integer("kazanan").whole_number().fallback(0),
                    text("kazanan_ad").max_bytes(NAME_MAX_BYTES).fallback("?"),
                    array("olenler").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
                    array("hayatta").of(Kind::Int).whole_number().skipping_bad_items().fallback(json::array()),
                }},
      {
          {"sira", joined(state_keys({}, true), spin_keys(0))},
          {"atis", joined(state_keys({
                              integer("atan").whole_number().required(),
                              integer("hedef").whole_number().required(),
                              boolean("patladi").required(),
                              integer("olen").whole_number().ignore_bad(),
                          }),
                          spin_keys(2600))},
      },
  };
  return book;
}

}  // namespace volkaro::protocol
