#pragma once
// Linked programs kept on disk between runs, so that a second start compiles none.
//
// An entry is one file named by a hash of the driver's identity and the two sources, holding the
// driver's program binary behind a 40-byte header in the machine's byte order: "VKPB", the
// format version (u32), the binary's GL format (u32), its length (u32), then the 64-bit FNV-1a
// hashes of the driver identity (bytes 16-23), of the sources (24-31) and of the binary (32-39). An entry that is short, damaged, written for another driver or another source,
// or that the driver refuses is ignored (and replaced by the next link); nothing in a file reaches
// the driver before its header and checksum agree.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace eng::gl {

inline constexpr std::size_t kProgramEntryHeader = 40;

struct ProgramCounts {
  int compiled = 0;  // linked from source in this process
  int loaded = 0;    // taken from the cache
};
ProgramCounts program_counts();

class ProgramCache {
 public:
  // `dir` empty: no cache (every program compiles). `driver` names the driver and its version.
  ProgramCache(std::string dir, std::string driver);
  // The process's cache: in paths::cache_dir()/programs, for the current context's driver; off
  // when the driver offers no binary format.
  static ProgramCache& shared();

  // A linked program from the cache for these sources, or 0.
  GLuint load(const std::string& vs, const std::string& fs);
  // Keeps a linked program (made retrievable before its link) for these sources.
  void store(GLuint program, const std::string& vs, const std::string& fs);
  bool enabled() const { return !dir_.empty(); }
  std::string entry_path(const std::string& vs, const std::string& fs) const;

 private:
  std::string dir_;
  std::string driver_;
  std::uint64_t driver_hash_ = 0;
};

// The identity of the current context's driver: vendor, renderer, version and shading language.
std::string driver_identity();

}  // namespace eng::gl
