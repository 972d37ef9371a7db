/*
 * Reports a fixed device name and empties ModelBody's two shared caches.
 */
#include "scripts/telemetri.h"
#include "scripts/model_body.h"

std::string Telemetri::cihaz() { return "masaustu"; }

void Telemetri::bellek_bosalt() {
  ModelBody::_mask_cache.clear();
  ModelBody::_merge_cache.clear();
}
