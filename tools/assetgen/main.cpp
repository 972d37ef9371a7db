// The project's asset generator: writes every generated model, picture and clip into the asset
// tree the game reads.
//
//   assetgen OUT_DIR [--low]
//
// --low writes small versions of the same files (coarser meshes, small pictures) for tests.
// The output depends on nothing but the program: the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/assetgen/assets.h"

int main(int argc, char** argv) {
  assetgen::Ctx ctx;
  // The voice tests' recorded sources go to a folder of their own, outside the asset tree.
  std::string kaynak;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--low") == 0) ctx.low = true;
    else if (std::strcmp(argv[i], "--kaynak") == 0 && i + 1 < argc) kaynak = argv[++i];
    else if (ctx.out.empty() && argv[i][0] != '-') ctx.out = argv[i];
    else {
      std::fprintf(stderr, "usage: assetgen OUT_DIR [--low] [--kaynak DIR]\n");
      return 2;
    }
  }
  if (ctx.out.empty()) {
    std::fprintf(stderr, "usage: assetgen OUT_DIR [--low] [--kaynak DIR]\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(ctx.out, ec);
  bool ok = true;
  ok &= assetgen::write_textures(ctx);
  ok &= assetgen::write_tattoos(ctx);
  ok &= assetgen::write_body_models(ctx);
  ok &= assetgen::write_hair_models(ctx);
  ok &= assetgen::write_ui_pictures(ctx);
  ok &= assetgen::write_clips(ctx);
  ok &= assetgen::write_world_models(ctx);
  ok &= assetgen::write_world_textures(ctx);
  ok &= assetgen::write_world_sounds(ctx);
  ok &= assetgen::write_audio_sounds(ctx);
  ok &= assetgen::write_music(ctx);
  ok &= assetgen::write_mode_props(ctx);
  ok &= assetgen::write_yard_props(ctx);
  if (!kaynak.empty()) ok &= assetgen::write_voice_sources(kaynak);
  ok &= ctx.ok;
  if (!ok) {
    std::fprintf(stderr, "assetgen: some files could not be written\n");
    return 1;
  }
  return 0;
}
