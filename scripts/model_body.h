#pragma once
// The rigged, animated character built from a look record.
#include <atomic>

#include "scripts/body.h"

class ModelBody : public Body {
 public:
  ModelBody() { set_name("ModelBody"); }

  // Prepares the class-wide caches (clips, head parts). May run on a worker thread; touches only
  // those caches.
  static void onbellek_hazirla();
  static bool onbellek_hazir() { return hazir_.load(); }

 private:
  static inline std::atomic<bool> hazir_{false};
};
