#pragma once
// Hashes and secure randomness.
//
// `string_hash` is THE string hash of the game: seeded layouts, seeded drawings and the server all
// derive numbers from it, so it must never change. It is djb2 over the UTF-8 bytes of the text:
//
//     h = 5381
//     for each byte b (as an unsigned 8-bit value):  h = h * 33 + b   (mod 2^32)
//
// e.g. string_hash("") == 5381, string_hash("a") == 177670. The empty string and every other input
// hash without error; the result is an unsigned 32-bit value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

constexpr std::uint32_t string_hash(std::string_view text) {
  std::uint32_t h = 5381u;
  for (char c : text) h = h * 33u + static_cast<unsigned char>(c);
  return h;
}

// Lower-case hex digits of the bytes, two per byte.
std::string to_hex(const void* data, std::size_t size);
inline std::string to_hex(std::string_view bytes) { return to_hex(bytes.data(), bytes.size()); }

// Message digests of the bytes of `data`, as lower-case hex (32 and 64 digits).
std::string md5_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

// Bytes from the kernel's cryptographic generator (getrandom). Returns false only when the kernel
// cannot supply them; the buffer is then unusable and must not be used as a secret.
bool secure_random_bytes(void* out, std::size_t size);
// `size` secure random bytes; empty on failure (logged as an error).
std::vector<std::uint8_t> secure_random_bytes(std::size_t size);
// `size` secure random bytes as 2 * size hex digits; empty on failure.
std::string secure_random_hex(std::size_t size);

}  // namespace eng
