#pragma once
// Writes interleaved float frames as a 16-bit PCM WAV file (renders, tools, tests).
#include <string>
#include <vector>

namespace eng {

// `samples` holds `channels` interleaved values per frame, each clamped to -1..1.
bool write_wav_file(const std::string& path, const std::vector<float>& samples, int channels, int rate);
std::vector<unsigned char> encode_wav(const std::vector<float>& samples, int channels, int rate);

}  // namespace eng
