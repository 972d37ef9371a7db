#pragma once
// The account socket's messages: the requests the game sends on /hesap and the account server
// reads (`account_to_server`), and the answers and pushes the server sends (`account_to_client`).
// Every text field reads as "" when it is missing, not a string or longer than its limit, and
// the handlers then answer with the error for an empty value, as the account records ask.
#include "protocol/message.h"

namespace volkaro::protocol {

const Book& account_to_server();
// What the account server answers and pushes; the fields every answer of its type carries.
const Book& account_to_client();

inline constexpr int PASSWORD_MAX_BYTES = 256;
inline constexpr int HANDLE_MAX_BYTES = 64;
inline constexpr int ITEM_MAX_BYTES = 64;

}  // namespace volkaro::protocol
