/*
 * Turns a clip into a flat byte string and back, and keeps that string in a file. save_clip()
 * writes what encode_clip() builds; load_clip() hands the file's bytes to decode_clip(), which
 * reads them through a Reader and returns either a whole clip or null with a warning. Fields carry
 * no tags, so the encoder and the decoder have to agree on their order and widths.
 */
#include "engine/anim/clip_io.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace eng {

namespace {
constexpr char kMagic[4] = {'V', 'K', 'C', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxString = 4096;

// Shifting fixes the byte order whatever the host uses: 258 is written as 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_f32(std::string& out, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(out, v);
}
void put_str(std::string& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

// A bounds-checked cursor whose failure sticks: after a short read, later reads give zero or an
// empty string, so a caller can read several fields and test ok once. pos moves only after need()
// agrees, which keeps it within the buffer and the subtraction there from wrapping. The bytes are
// held by reference and must outlive the reader.
struct Reader {
  const std::string& b;
  std::size_t pos = 0;
  bool ok = true;
  bool need(std::size_t n) {
    if (!ok || b.size() - pos < n) ok = false;
    return ok;
  }
  std::uint8_t u8() {
    if (!need(1)) return 0;
    return static_cast<std::uint8_t>(b[pos++]);
  }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + i])) << (8 * i);
    pos += 4;
    return v;
  }
  float f32() {
    std::uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  std::string str() {
    std::uint32_t n = u32();
    if (n > kMaxString || !need(n)) {
      ok = false;
      return {};
    }
    std::string s = b.substr(pos, n);
    pos += n;
    return s;
  }
};
}  // namespace

std::string encode_clip(const Animation& clip) {
  std::string out(kMagic, 4);
  put_u32(out, kVersion);
  put_str(out, clip.name);
  put_f32(out, clip.get_length());
  out.push_back(static_cast<char>(clip.get_loop_mode()));
  put_u32(out, static_cast<std::uint32_t>(clip.get_track_count()));
  for (const auto& t : clip.tracks()) {
    out.push_back(static_cast<char>(t.type));
    out.push_back(static_cast<char>(t.interp));
    put_str(out, t.path);
    put_u32(out, static_cast<std::uint32_t>(t.keys.size()));
    int comps = t.type == Animation::TrackType::ROTATION ? 4 : 3;
    for (const auto& k : t.keys) {
      put_f32(out, k.time);
      for (int c = 0; c < comps; ++c) put_f32(out, k.value[c]);
    }
  }
  return out;
}

std::shared_ptr<Animation> decode_clip(const std::string& bytes, const std::string& origin) {
  auto refuse = [&](const char* why) -> std::shared_ptr<Animation> {
    ENG_WARN("clip {} refused: {}", origin, why);
    return nullptr;
  };
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) return refuse("not a stored clip");
  Reader r{bytes, 4};
  if (r.u32() != kVersion) return refuse("unknown version");
  auto clip = std::make_shared<Animation>();
  clip->name = r.str();
  float length = r.f32();
  std::uint8_t loop = r.u8();
  std::uint32_t tracks = r.u32();
  if (!r.ok) return refuse("truncated header");
  // Written as a negated range so that a NaN length, which fails both comparisons, is refused too.
  if (!(length >= 0 && length < 3600) || loop > 1) return refuse("bad length or loop mode");
  // Every track takes at least 10 bytes: a count larger than the rest of the file is a lie.
  if (tracks > (bytes.size() - r.pos) / 10) return refuse("track count does not fit the file");
  clip->set_length(length);
  clip->set_loop_mode(static_cast<Animation::LoopMode>(loop));
  for (std::uint32_t i = 0; i < tracks; ++i) {
    std::uint8_t type = r.u8(), interp = r.u8();
    std::string path = r.str();
    std::uint32_t keys = r.u32();
    if (!r.ok) return refuse("truncated track");
    if (type > 2 || interp > 2) return refuse("bad track type or interpolation");
    int comps = type == 1 ? 4 : 3;
    // A key is its time plus its components at 4 bytes each: 20 bytes for a rotation, 16
    // otherwise. With 90 bytes left, 5 rotation keys are refused because 90 / 20 gives 4. The
    // check also bounds the reserve below.
    std::size_t key_bytes = 4u * (1 + comps);
    if (keys > (bytes.size() - r.pos) / key_bytes) return refuse("key count does not fit the file");
    int t = clip->add_track(static_cast<Animation::TrackType>(type), path, static_cast<Animation::Interp>(interp));
    // Taken afresh for each track, since adding one can move the earlier tracks in memory.
    auto& kv = clip->track(t).keys;
    kv.reserve(keys);
    float last = -1;
    for (std::uint32_t k = 0; k < keys; ++k) {
      Animation::Key key{r.f32(), Vec4(0)};
      bool finite = std::isfinite(key.time);
      for (int c = 0; c < comps; ++c) {
        key.value[c] = r.f32();
        finite = finite && std::isfinite(key.value[c]);
      }
      // A NaN would spread through the pose and make the body vanish.
      if (r.ok && !finite) return refuse("a key that is not a finite number");
      // Equal times pass: 0, 0.5, 0.5 is accepted, while 0.5, 0.4 is refused.
      if (!(key.time >= last)) return refuse("keys out of time order");
      last = key.time;
      kv.push_back(key);
    }
  }
  if (!r.ok) return refuse("truncated keys");
  if (r.pos != bytes.size()) return refuse("trailing bytes");
  return clip;
}

bool save_clip(const Animation& clip, const std::string& path) {
  std::string bytes = encode_clip(clip);
  // The bytes go to a temporary name first, and an open or write error seen here returns before
  // the real path is touched. The inner scope closes the stream, which flushes it, ahead of the
  // rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::shared_ptr<Animation> load_clip(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ENG_WARN("clip {} cannot be opened", path);
    return nullptr;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return decode_clip(ss.str(), path);
}

}  // namespace eng
