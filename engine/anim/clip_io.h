#pragma once
// Our stored-clip format (".res" files). Little-endian binary:
//   "VKCL"            magic (4 bytes)
//   u32 version       1
//   str name          (u32 byte length, then UTF-8 bytes; every str below is the same)
//   f32 length        seconds
//   u8  loop          0 none, 1 linear
//   u32 track count
//   per track:  u8 type (0 position, 1 rotation, 2 scale), u8 interpolation (0 nearest, 1 linear,
//               2 cubic), str path, u32 key count, then per key f32 time and 3 floats (position,
//               scale) or 4 floats x, y, z, w (rotation).
// A file that is short, has a wrong magic or version, counts that do not fit its size, keys out
// of time order or a number that is not finite is refused with a warning; nothing is half-read.
#include <memory>
#include <string>

#include "engine/anim/animation.h"

namespace eng {

std::string encode_clip(const Animation& clip);
std::shared_ptr<Animation> decode_clip(const std::string& bytes, const std::string& origin = "");
bool save_clip(const Animation& clip, const std::string& path);
std::shared_ptr<Animation> load_clip(const std::string& path);

}  // namespace eng
