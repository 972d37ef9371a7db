/*
 * Builds a complete 16-bit PCM WAV image in memory, a 44-byte header followed by the samples, and
 * can write it to a file in one go. Multi-byte fields are emitted low byte first by the helpers,
 * so the result does not depend on the machine's byte order.
 */
#include "engine/audio/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace eng {

namespace {
void put16(std::vector<unsigned char>& o, std::uint16_t v) {
  o.push_back(v & 0xFF);
  o.push_back(v >> 8);
}
void put32(std::vector<unsigned char>& o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back((v >> (8 * i)) & 0xFF);
}
void tag(std::vector<unsigned char>& o, const char* t) { o.insert(o.end(), t, t + 4); }
}  // namespace

std::vector<unsigned char> encode_wav(const std::vector<float>& samples, int channels, int rate) {
  std::vector<unsigned char> o;
  channels = std::max(channels, 1);
  // Dividing first drops a trailing partial frame: 5 samples in 2 channels give 5 / 2 * 2 * 2 = 8
  // bytes.
  auto data_bytes = static_cast<std::uint32_t>(samples.size() / channels * channels * 2);
  o.reserve(44 + data_bytes);
  tag(o, "RIFF");
  // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
  put32(o, 36 + data_bytes);
  tag(o, "WAVE");
  tag(o, "fmt ");
  put32(o, 16);
  put16(o, 1);
  put16(o, static_cast<std::uint16_t>(channels));
  put32(o, static_cast<std::uint32_t>(rate));
  put32(o, static_cast<std::uint32_t>(rate * channels * 2));
  put16(o, static_cast<std::uint16_t>(channels * 2));
  put16(o, 16);
  tag(o, "data");
  put32(o, data_bytes);
  for (std::size_t i = 0; i < data_bytes / 2; ++i) {
    float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    // Truncates toward zero, so 0.5 becomes 16383 and -1 becomes -32767.
    put16(o, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0f)));
  }
  return o;
}

bool write_wav_file(const std::string& path, const std::vector<float>& samples, int channels, int rate) {
  auto bytes = encode_wav(samples, channels, rate);
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace eng
