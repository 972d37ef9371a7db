#pragma once
// The developer harness's small rules, kept apart from the root scene so that they can be checked
// on their own: the argument record and its number reading, where a picture may be written, the
// names of the match run's pictures and the gap histogram of the voice runs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// The command line's user arguments, key to value (engine/core/user_args reads them).
using Args = std::map<std::string, std::string>;

// The whole value read as a decimal; a value that is not a number (or has anything after it)
// reads as 0, an absent key as `fallback`.
double sayi(const Args& a, const std::string& key, double fallback = 0.0);
// The same, truncated to a whole number.
int tam(const Args& a, const std::string& key, int fallback = 0);
// The value, or `fallback` when the key is absent.
std::string metin(const Args& a, const std::string& key, const std::string& fallback = "");

// Where a picture named on the command line is written: an absolute path as it is, a relative one
// inside the per-user folder `user_dir`. Nothing (no picture) for a path that does not end in
// ".png" or that holds a ".." part.
std::optional<std::string> resim_yolu(const std::string& path, const std::string& user_dir);

// A name from the server made safe for a file name: only lower-case letters, digits and "_" kept.
std::string guvenli_ad(std::string_view s);
// The match run's picture file: folder + "/" + the counter with at least two digits + "_" + name.
std::string resim_adi(const std::string& folder, int n, const std::string& name);
// The end picture's name for a time in seconds: "bitti_" + the time with one decimal, zero-padded
// to four characters (1.2 gives "bitti_01.2").
std::string bitti_adi(double t);

// "<25:%d 25-70:%d 70-200:%d >200:%d en:%d" over the gaps between neighbouring times (ms).
std::string aralik(const std::vector<std::int64_t>& times);

}  // namespace harness
