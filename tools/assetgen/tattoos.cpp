#include "tools/assetgen/assets.h"
namespace assetgen { bool write_tattoos(Ctx&) { return true; } }
