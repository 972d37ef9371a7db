#include "tools/assetgen/assets.h"
namespace assetgen { bool write_clips(Ctx&) { return true; } }
