#pragma once
// The account socket's requests (what the game sends on /hesap and the account server reads).
// Every text field reads as "" when it is missing, not a string or longer than its limit, and
// the handlers then answer with the error for an empty value, as the account records ask.
#include "protocol/message.h"

namespace volkaro::protocol {

const Book& account_to_server();

inline constexpr int PASSWORD_MAX_BYTES = 256;
inline constexpr int HANDLE_MAX_BYTES = 64;
inline constexpr int ITEM_MAX_BYTES = 64;

}  // namespace volkaro::protocol
