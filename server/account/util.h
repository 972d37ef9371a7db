#pragma once
// Checks and secrets of the account side: handle and e-mail rules (the same texts the client
// shows), tokens, hashes, codes, the day clock and the mail spool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volkaro::server::account {

// Trim, one leading "@" off, trim again, lower case (ASCII; other letters fail the rules anyway).
std::string clean_handle(std::string_view s);
std::string clean_email(std::string_view s);
// The first rule a handle breaks, as the text shown to the player; nullopt when it is fine.
std::optional<std::string> handle_error(std::string_view h);
std::optional<std::string> email_error(std::string_view e);
// The address as others may see it: first letter, "***@", the domain.
std::string mask_email(std::string_view e);
bool is_token(std::string_view t);  // exactly 32 lower-case hex characters

// 16 random bytes as 32 lower-case hex characters.
std::string new_token();
// SHA-256 of a token, raw bytes (what the database keeps).
std::string token_hash(std::string_view token);
// Six uniformly random digits.
std::string new_code();
// HMAC-SHA256 over the code with the server's pepper; bound to the account and purpose.
std::string code_hash(std::string_view pepper, int64_t identity, std::string_view purpose, std::string_view code);
bool same_bytes(std::string_view a, std::string_view b);  // constant time for equal lengths
// The name a player types to sign in is an e-mail when it holds "@" past its first character.
bool names_email(const std::string& s);
// A password's Argon2id hash string ("" when hashing failed), and its check.
std::string hash_password(const std::string& pw);
bool verify_password(const std::string& hash, const std::string& pw);

// Seconds since the epoch.
int64_t now_s();
// The calendar day at UTC+3 ("2026-12-31") of a time, and the week key (the Monday's date).
std::string day_of(int64_t t);
std::string week_of(int64_t t);
std::string yesterday_of(int64_t t);
int64_t seconds_to_next_day(int64_t t);
int64_t seconds_to_next_week(int64_t t);

// Writes one message into the spool folder (owner-only); returns the file name, "" on failure.
std::string spool_mail(const std::string& dir, std::string_view to, std::string_view subject,
                       std::string_view body);

// Control characters and bidi overrides removed, trimmed, cut to `max` code points.
std::string clean_shown(std::string_view s, size_t max);

}  // namespace volkaro::server::account
