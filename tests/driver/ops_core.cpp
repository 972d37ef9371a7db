// Test-driver commands and state of the game core's periphery: a forced frame cost (to make the
// frame-rate governor see late frames) and the governor's record.
//   {"op":"frame_cost","ms":n}   every frame lasts at least n ms: {"ev":"frame_cost","ms":n}. A cost
//                                above 0 also turns the fixed-step clock off for the rest of the
//                                run, since its point is that the game sees its frames come late.
#include <chrono>
#include <thread>

#include "engine/core/main_loop.h"
#include "engine/os/display.h"
#include "scripts/world/dunya.h"
#include "scripts/core/isi.h"
#include "scripts/core/main.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

int g_frame_cost_ms = 0;

}  // namespace

void register_core_ops() {
  if (eng::MainLoop* loop = eng::MainLoop::instance()) {
    // Every frame lasts at least the set cost: wait out what is left since the last frame began.
    loop->add_frame_hook(eng::MainLoop::Phase::BEFORE_FRAME, [](double) {
      static auto last = std::chrono::steady_clock::now();
      if (g_frame_cost_ms > 0) std::this_thread::sleep_until(last + std::chrono::milliseconds(g_frame_cost_ms));
      last = std::chrono::steady_clock::now();
    });
  }
  add_op(
      "frame_cost",
      [](Context&, Main*, const json& c) {
        if (!c.contains("ms") || !c["ms"].is_number() || c["ms"].get<double>() < 0) {
          error("frame_cost", "ms must be a number of at least 0");
          return;
        }
        g_frame_cost_ms = static_cast<int>(c["ms"].get<double>());
        if (eng::MainLoop* loop = eng::MainLoop::instance(); loop && g_frame_cost_ms > 0) loop->set_fixed_step(false);
        emit({{"ev", "frame_cost"}, {"ms", g_frame_cost_ms}});
      },
      false);
  add_state([](const Main& m, json& s) {
    json isi = {{"oto_carpan", Dunya::oto_carpan}, {"cap", eng::Display::singleton().get_max_fps()}};
    if (const Isi* g = m.isi.get()) isi["kademe"] = g->kademe;
    s["flow"]["isi"] = isi;
  });
}

}  // namespace driver
