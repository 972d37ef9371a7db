// The hand-off to the developer automation harness.
//
// Stand-in body: the harness (scripted runs, staged scenes, screenshots) comes with its own unit of
// work; without "auto", "puan_test" or "shot" it does nothing, as it will then.
#include "scripts/core/main.h"

eng::Task<void> Main::_handle_cmdline() { co_return; }
