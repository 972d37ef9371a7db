#pragma once
// The asset generator's one Ogg Vorbis writer: every generated clip goes through it, so all of
// them share the encoder settings and the same input always gives the same bytes (a fixed
// logical stream serial number, a fixed quality, no time or random data in the headers).
#include <string>
#include <vector>

namespace assetgen {

// Writes mono samples (clamped to -1..1) at `sample_rate` as an Ogg Vorbis file. False (with a
// message on stderr) when the encoder refuses the settings or the file cannot be written.
bool write_ogg_mono(const std::string& path, const std::vector<float>& samples, int sample_rate);

}  // namespace assetgen
