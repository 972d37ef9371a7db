#pragma once
// The "c4" mode's interface. It overrides nothing yet, so the controller shows the game's
// title banner and a plain result for it.
#include "scripts/modlar/mod_ui.h"

class C4UI : public ModUI {};
