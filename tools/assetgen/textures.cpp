#include "tools/assetgen/assets.h"
namespace assetgen { bool write_textures(Ctx&) { return true; } }
