#pragma once
// The room socket's messages, both ways: what the room server sends and the game reads
// (`room_to_client`), and what the game sends and the room server reads (`room_to_server`).
// Several types ("konum", "kapi", "mik", "emote", "oda_ayar", "hatlar") exist both ways with
// different fields, hence two books.
#include "protocol/message.h"

namespace volkaro::protocol {

const Book& room_to_client();
const Book& room_to_server();
// One seat of a "players" list in "hosgeldin", "lobi" and "oyuncular".
const Message& player_entry();

// Room names and player names are cut to a few characters by the server; these byte limits
// only refuse what no honest peer sends (a character is at most four bytes of UTF-8).
inline constexpr int NAME_MAX_BYTES = 160;
inline constexpr int TOKEN_MAX_BYTES = 64;
inline constexpr int WORD_MAX_BYTES = 32;
// Nothing a server can mean lasts beyond a day; a larger time left would overflow the game's end tick.
inline constexpr double LONGEST_GAME_S = 86400.0;

}  // namespace volkaro::protocol
