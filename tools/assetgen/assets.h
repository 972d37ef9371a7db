#pragma once
// The asset generator's modules: one per kind of asset. Each writes its files under ctx.out at
// the paths the game loads, and returns false when a file could not be written.
#include <string>
#include <vector>

#include "tools/assetgen/common.h"

namespace assetgen {

bool write_body_models(Ctx& ctx);  // outfit models and head models (models_body.cpp)
bool write_hair_models(Ctx& ctx);  // scalp caps, the beard shell and the hair meshes (models_hair.cpp)
bool write_textures(Ctx& ctx);     // skin, eye, outfit, hair and print pictures (textures.cpp)
bool write_tattoos(Ctx& ctx);      // tattoo line art (tattoos.cpp)
bool write_clips(Ctx& ctx);        // animation clips and the reference pose list (clips.cpp)
bool write_ui_pictures(Ctx& ctx);  // interface pictures: the loading curtain's splash (ui_pictures.cpp)
bool write_devre_pictures(Ctx& ctx);  // the fuse box's ten pictures under ui/devre/ (ui_devre.cpp)
bool write_kit_icons(Ctx& ctx);  // the interface kit's icons under ui/kit/ (ui_icons.cpp)
std::vector<std::string> kit_icon_stems();  // the stems it draws
bool write_audio_sounds(Ctx& ctx);
// The recorded-voice stand-ins <name>_ham.wav in `dir` (voice_sources.cpp).
bool write_voice_sources(const std::string& dir);  // one-shots, footsteps and the line hum under ses/ (sounds_audio.cpp)
// The clip names (under ses/, without ".ogg") the sound library's set writes.
const std::vector<std::string>& audio_sound_names();

// The world (models_world.cpp, textures_world.cpp, sounds_world.cpp).
bool write_world_models(Ctx& ctx);    // the seventeen props and the fuse box door's pictures
bool write_world_textures(Ctx& ctx);  // surface sets, the dirt layer, decal pictures, the puff noise
bool write_world_sounds(Ctx& ctx);    // door, locker, fuse box, chalk, buzz and interface clips
bool write_music(Ctx& ctx);           // music tracks, the ambience bed, its events and layers (sounds_music.cpp)
// The clip names the world writes under ses/ (another list of generated sounds skips these).
const std::vector<std::string>& world_sound_names();
// The modes' props (mode_props.cpp): the revolver model and the pass-the-bomb cues under ses/.
bool write_mode_props(Ctx& ctx);
// The searchlight yard (yard_props.cpp): its props, the dog and its sounds under ses/projektor/.
bool write_yard_props(Ctx& ctx);
// An opaque picture as JPEG (fixed quality, the same bytes on every run).
bool write_jpg(Ctx& ctx, const std::string& rel, const Image& img);

}  // namespace assetgen
