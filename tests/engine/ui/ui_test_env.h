#pragma once
// Shared set-up for the UI tests: the font map from the source tree, so the installed stand-ins
// are found without a copied asset folder.
#include <string>

#include "engine/ui/font.h"
#include "tests/support/test_env.h"

namespace volkaro::test {

inline void use_source_font_map() {
  static bool done = [] { return eng::Font::load_font_map(source_dir() + "/assets/fonts/font_map.json"); }();
  (void)done;
}

}  // namespace volkaro::test
