#include "scripts/telemetri.h"

std::string Telemetri::cihaz() { return "masaustu"; }
