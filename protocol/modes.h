#pragma once
// Each game's own messages, described once: the mode book. The room book (protocol/room.h)
// describes the fields every game shares ("oyun" with its time left and players, "sonuc" with its
// players and winner); a game's book adds what only that game sends and accepts. The server's
// modes write their state, secrets, events and results through it and read "karar" through it;
// the game's mode interfaces read what arrives through it.
//
// A game's book lives in its own file beside this one (protocol/mode_<task>.cpp) and is named
// once in the table of modes.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message.h"

namespace volkaro::protocol {

struct ModeBook {
  std::string task;
  // The `v` of a "karar" this game accepts: an object with these fields.
  Message karar;
  // The game's own fields of "oyun", of one player's "gizli" and of "sonuc".
  Message oyun;
  Message gizli;
  Message sonuc;
  // Every "olay" of the game, each message's `type` being the event's `tur`.
  std::vector<Message> olaylar;

  // The description of one event; nullptr for a `tur` the game does not send.
  const Message* olay(std::string_view tur) const;
};

// The games' books, each in its own file.
const ModeBook& c4_book();
const ModeBook& kacis_book();
// The great escape's nested records: the yard map, a running count, the clue, a give.
const Message& kacis_harita();
const Message& kacis_gardiyan();
const Message& kacis_ipucu();
const Message& kacis_ver();

// The book of one game by its task key; nullptr for a game that has no book of its own.
const ModeBook* mode_book(std::string_view task);

// Reads one message of a game ("oyun", "gizli", "sonuc", or "olay" by its `tur`) through the
// game's book: the message as it came with the game's fields checked and their fallbacks filled
// in. A game without a book passes the message as it is. Nothing when the book refuses it or does
// not describe it; `why` then says why.
std::optional<json> read_mode_message(std::string_view task, const json& msg, std::string* why = nullptr);

}  // namespace volkaro::protocol
