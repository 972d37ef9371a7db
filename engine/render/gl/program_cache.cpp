/*
 * Keeps linked program binaries as files and hands them back to later runs. The driver identity
 * and both sources are hashed into the file name and again into the header, so load() can reject
 * an entry that does not belong to them. An empty dir_ is the single off switch: load() then
 * returns 0 and store() only counts.
 */
#include "engine/render/gl/program_cache.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace eng::gl {

namespace {

constexpr std::array<char, 4> kMagic = {'V', 'K', 'P', 'B'};
constexpr std::uint32_t kFormatVersion = 1;

struct Header {
  std::array<char, 4> magic = kMagic;
  std::uint32_t version = kFormatVersion;
  std::uint32_t binary_format = 0;
  std::uint32_t length = 0;
  std::uint64_t driver_hash = 0;
  std::uint64_t source_hash = 0;
  std::uint64_t checksum = 0;
};
// The struct is copied to and from the file as raw bytes, so it must have no padding: 4 * 4 + 3 *
// 8 = 40.
static_assert(sizeof(Header) == kProgramEntryHeader);

// FNV-1a, 64 bits: stable across runs and builds, which std::hash does not promise.
std::uint64_t fnv(std::string_view s, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t source_hash(const std::string& vs, const std::string& fs) {
  // The zero byte separates the sources, so "ab" + "c" and "a" + "bc" hash differently. Its length
  // is given because a plain "\0" would make an empty view.
  return fnv(fs, fnv(std::string_view("\0", 1), fnv(vs)));
}

std::string hex(std::uint64_t v) {
  static const char* d = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the last digit backwards: 0x2f gives fourteen zeros, then "2f".
  for (int i = 15; i >= 0; --i, v >>= 4) s[std::size_t(i)] = d[v & 15];
  return s;
}

ProgramCounts g_counts;

}  // namespace

ProgramCounts program_counts() { return g_counts; }

std::string driver_identity() {
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  return str(GL_VENDOR) + "\n" + str(GL_RENDERER) + "\n" + str(GL_VERSION) + "\n" + str(GL_SHADING_LANGUAGE_VERSION);
}

ProgramCache::ProgramCache(std::string dir, std::string driver)
    : dir_(std::move(dir)), driver_(std::move(driver)), driver_hash_(fnv(driver_)) {
  // A directory that cannot be made turns the cache off.
  if (!dir_.empty() && !paths::make_dirs(dir_)) dir_.clear();
}

ProgramCache& ProgramCache::shared() {
  // One per driver identity; a new context of the same driver keeps using it.
  static std::unique_ptr<ProgramCache> cache;
  const std::string id = driver_identity();
  if (!cache || cache->driver_ != id) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    std::string dir;
    if (formats > 0 && !id.empty()) dir = paths::cache_dir() + "/programs";
    // This destroys the previous cache, so a reference from an earlier call must not be kept
    // across a change of driver.
    cache = std::make_unique<ProgramCache>(dir, id);
  }
  return *cache;
}

std::string ProgramCache::entry_path(const std::string& vs, const std::string& fs) const {
  // Seeding with the driver hash lets entries of several drivers share the directory.
  return dir_ + "/" + hex(fnv(hex(source_hash(vs, fs)), driver_hash_)) + ".bin";
}

GLuint ProgramCache::load(const std::string& vs, const std::string& fs) {
  if (dir_.empty()) return 0;
  std::optional<std::string> data = paths::read_file(entry_path(vs, fs));
  if (!data || data->size() < sizeof(Header)) return 0;
  Header h;
  std::memcpy(&h, data->data(), sizeof h);
  const std::string_view body(data->data() + sizeof h, data->size() - sizeof h);
  // The checksum comes last, so the body is hashed only once the cheaper fields agree.
  if (h.magic != kMagic || h.version != kFormatVersion || h.driver_hash != driver_hash_ ||
      h.source_hash != source_hash(vs, fs) || h.length != body.size() || h.checksum != fnv(body))
    return 0;
  GLuint p = glCreateProgram();
  glProgramBinary(p, GLenum(h.binary_format), body.data(), GLsizei(body.size()));
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p);
    return 0;
  }
  ++g_counts.loaded;
  return p;
}

void ProgramCache::store(GLuint program, const std::string& vs, const std::string& fs) {
  // Counted before the early returns, so links made with the cache off are included.
  ++g_counts.compiled;
  if (dir_.empty() || !program) return;
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return;
  std::string out(sizeof(Header) + std::size_t(length), '\0');
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &format, out.data() + sizeof(Header));
  if (written <= 0) return;
  // The driver may write less than it announced; load() requires the header's length to equal the
  // bytes that follow it.
  out.resize(sizeof(Header) + std::size_t(written));
  Header h;
  h.binary_format = format;
  h.length = std::uint32_t(written);
  h.driver_hash = driver_hash_;
  h.source_hash = source_hash(vs, fs);
  h.checksum = fnv(std::string_view(out.data() + sizeof(Header), std::size_t(written)));
  std::memcpy(out.data(), &h, sizeof h);
  if (!paths::write_file_atomic(entry_path(vs, fs), out, 0600u))
    ENG_WARN("render: could not keep a compiled program in {}", dir_);
}

}  // namespace eng::gl
