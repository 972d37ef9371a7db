#pragma once
// The asset generator's Ogg Vorbis writer (libvorbis's encoder): mono float samples in -1..1 at a
// rate, written with a fixed stream serial so that the same samples give the same bytes.
#include <string>
#include <vector>

namespace assetgen {

bool write_ogg_mono(const std::string& path, const std::vector<float>& samples, int sample_rate);

}  // namespace assetgen
