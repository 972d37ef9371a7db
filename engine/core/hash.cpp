/*
 * Turns bytes into hex text and supplies message digests through OpenSSL and random bytes from the
 * kernel. Both digest functions share one helper that passes its raw output to to_hex. The hex
 * form of the random source builds on the vector form, which in turn fills its buffer through the
 * pointer form. Failure travels up as an empty result, which a request for zero bytes also gives.
 */
#include "engine/core/hash.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "engine/core/log.h"

namespace eng {

std::string to_hex(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.resize(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 0x2f becomes '2' then 'f'.
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0x0f];
  }
  return out;
}

namespace {

std::string digest_hex(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) {
    ENG_ERROR("message digest failed");
    return {};
  }
  // len is the digest's real length, 16 bytes for MD5 and 32 for SHA-256; the rest of the buffer
  // is unset.
  return to_hex(out, len);
}

// Used only when the kernel has no getrandom (very old kernels); same source, older interface.
bool urandom_fill(unsigned char* p, std::size_t size) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // An early end or error leaves done short of size, so a partly filled buffer counts as failure.
  return done == size;
}

}  // namespace

std::string md5_hex(std::string_view data) { return digest_hex(EVP_md5(), data); }
std::string sha256_hex(std::string_view data) { return digest_hex(EVP_sha256(), data); }

bool secure_random_bytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(p + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already delivered stay; the fallback is asked just for the remainder.
      if (errno == ENOSYS) return urandom_fill(p + done, size - done);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> secure_random_bytes(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  if (!secure_random_bytes(out.data(), size)) {
    ENG_ERROR("the system could not supply {} secure random bytes", size);
    return {};
  }
  return out;
}

std::string secure_random_hex(std::size_t size) {
  auto bytes = secure_random_bytes(size);
  if (bytes.size() != size) return {};
  return to_hex(bytes.data(), bytes.size());
}

}  // namespace eng
