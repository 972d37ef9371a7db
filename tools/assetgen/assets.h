#pragma once
// The asset generator's modules: one per kind of asset. Each writes its files under ctx.out at
// the paths the game loads, and returns false when a file could not be written.
#include "tools/assetgen/common.h"

namespace assetgen {

bool write_body_models(Ctx& ctx);  // outfit models and head models (models_body.cpp)
bool write_hair_models(Ctx& ctx);  // scalp caps, the beard shell and the hair meshes (models_hair.cpp)
bool write_textures(Ctx& ctx);     // skin, eye, outfit, hair and print pictures (textures.cpp)
bool write_tattoos(Ctx& ctx);      // tattoo line art (tattoos.cpp)
bool write_clips(Ctx& ctx);        // animation clips and the reference pose list (clips.cpp)
bool write_ui_pictures(Ctx& ctx);  // interface pictures: the loading curtain's splash (ui_pictures.cpp)
bool write_audio_sounds(Ctx& ctx);  // one-shots, footsteps and the line hum under ses/ (sounds_audio.cpp)

}  // namespace assetgen
