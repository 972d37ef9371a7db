#pragma once
// The "ortalama" mode's interface. It overrides nothing yet, so the controller shows the game's
// title banner and a plain result for it.
#include "scripts/modlar/mod_ui.h"

class OrtalamaUI : public ModUI {};
