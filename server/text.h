#pragma once
// Text checks for everything that arrives from a client: names, room codes, words, tokens.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace volkaro::server {

// The room-code alphabet: no I, O, Q, W, X, 0 or 1, so a code read aloud is unambiguous.
inline constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKLMNPRSTUVYZ23456789";

// Exactly four characters of the code alphabet (already upper case).
bool valid_room_code(std::string_view code);
std::string random_room_code(std::mt19937_64& rng);

// Valid UTF-8 only, control characters removed, whitespace runs folded to one space, trimmed,
// and cut to at most `max_chars` code points.
std::string clean_text(std::string_view in, size_t max_chars);
size_t utf8_length(std::string_view s);
// Upper case with the Turkish rules (i -> İ, ı -> I) for the letters a player can type.
std::string turkish_upper(std::string_view s);

// The room-name rule shared with the account side: letters (Turkish included), digits,
// spaces and a few marks, at most 22 characters. Returns false for anything else.
bool room_name_allowed(std::string_view cleaned);

// Percent-decoding of a query value ('+' is a space).
std::string url_decode(std::string_view s);

// An unguessable token of `bytes` random bytes as lower-case hex.
std::string random_token(size_t bytes);

// Replaces every run of exactly 32 hex digits and the value of every token=/hesap= pair.
std::string scrub_secrets(std::string_view s);

}  // namespace volkaro::server
