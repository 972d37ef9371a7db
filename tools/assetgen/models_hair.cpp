#include "tools/assetgen/assets.h"
namespace assetgen { bool write_hair_models(Ctx&) { return true; } }
