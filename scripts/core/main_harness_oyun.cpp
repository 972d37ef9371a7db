// The scripted match run.
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"

eng::Task<void> Main::_auto_oyun(HarnessArgs, std::string) { co_return; }
