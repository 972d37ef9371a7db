// The driver's clock commands. Every driven game runs on the fixed-step clock, turned on at
// start-up (the user argument "sabit_adim=0" leaves measured frame times for a test that needs
// them): each frame advances the game by exactly 1/60 s — the scene tree, one physics step,
// timers, tweens, animations and the game's clock — whatever the frame's wall time, and frames
// are still paced to 60 a wall second. A busy machine then plays the same game, only later; tests
// of motion and timing count frames and read state. The room and account sockets ping on real
// time, so a long frame does not silence them. "sabit_adim=hizli" runs the same fixed-step frames
// unpaced, as fast as the machine runs them (no frame-rate cap, the frame-rate governor off): for
// a long scripted play that keeps up with no server's wall clock, such as a captioned demo (not
// for play in a room, whose server keeps wall time and takes the position stream at its pace).
//   {"op":"frames","n":N}   {"ev":"frames","n":N} once N frames ran, the frame the command came in
//                           counted first (so {"op":"wait","s":0.5} and {"op":"frames","n":30}
//                           answer in the same frame);
//     "first":[commands]    run in the command's own frame before the count starts,
//     "then":[commands]     run in the frame the count ends, right after the answer: a test reads
//                           the state exactly N frames after what it did:
//                           {"op":"frames","n":45,"first":[{"op":"player","do":"sit",...}],
//                            "then":[{"op":"state"}]}
//   {"op":"hold","keys":["Shift","W"],"frames":N}   ("key":"W" for one key) presses the keys in
//                           this frame and releases them in the frame the count ends, after that
//                           frame's physics step: the game sees them down for exactly N frames.
//                           Answers {"ev":"hold","frames":N} after the release.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/main_loop.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "scripts/core/isi.h"
#include "scripts/core/main.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

// Calls `done` in the frame the count of `n` frames ends, counting this frame first; at once for 0.
void after_frames(eng::SceneTree& tree, int n, std::function<void()> done) {
  if (n <= 0) {
    done();
    return;
  }
  auto left = std::make_shared<int>(n);
  tree.add_poll([left, done = std::move(done)](double) {
    if (--*left > 0) return false;
    done();
    return true;
  });
}

// The commands of `c[key]` as a list; false (with an error sent) when it is there but not a list
// of command objects.
bool commands_of(const json& c, const char* key, std::vector<json>& out) {
  if (!c.contains(key)) return true;
  const json& v = c[key];
  if (!v.is_array()) {
    error("frames", std::string("\"") + key + "\" needs a list of commands");
    return false;
  }
  for (const json& k : v) {
    if (!k.is_object()) {
      error("frames", std::string("\"") + key + "\" needs a list of commands");
      return false;
    }
    out.push_back(k);
  }
  return true;
}

void frames(Context& ctx, const json& c) {
  if (!c.contains("n") || !c["n"].is_number_integer() || c["n"].get<long long>() < 0 ||
      c["n"].get<long long>() > 1000000) {
    error("frames", "frames needs \"n\" as a whole number of frames");
    return;
  }
  std::vector<json> first, then;
  if (!commands_of(c, "first", first) || !commands_of(c, "then", then)) return;
  const int n = c["n"].get<int>();
  for (const json& k : first) run(ctx, k);
  Context* at = &ctx;
  after_frames(ctx.tree, n, [at, n, then] {
    emit({{"ev", "frames"}, {"n", n}});
    for (const json& k : then) run(*at, k);
  });
}

void hold(Context& ctx, const json& c) {
  std::vector<std::string> names;
  if (c.contains("keys") && c["keys"].is_array()) {
    for (const json& k : c["keys"])
      if (k.is_string()) names.push_back(k.get<std::string>());
      else names.push_back("");
  } else if (c.contains("key") && c["key"].is_string()) {
    names.push_back(c["key"].get<std::string>());
  }
  if (names.empty()) {
    error("hold", "hold needs \"keys\" as a list of key names or \"key\" as one");
    return;
  }
  std::vector<eng::Key> keys;
  for (const std::string& name : names) {
    const eng::Key k = eng::key_from_name(name);
    if (name.empty() || k == eng::KEY_NONE) {
      error("hold", "unknown key " + name);
      return;
    }
    keys.push_back(k);
  }
  if (!c.contains("frames") || !c["frames"].is_number_integer() || c["frames"].get<long long>() < 1 ||
      c["frames"].get<long long>() > 1000000) {
    error("hold", "hold needs \"frames\" as a whole number of frames, at least 1");
    return;
  }
  const int n = c["frames"].get<int>();
  auto& in = eng::Input::singleton();
  for (eng::Key k : keys) in.inject_key(k, true);
  after_frames(ctx.tree, n, [keys, n] {
    // Released in reverse, as fingers leave a chord.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) eng::Input::singleton().inject_key(*it, false);
    emit({{"ev", "hold"}, {"frames", n}});
  });
}

}  // namespace

void register_clock_ops() {
  const std::string mode = eng::UserArgs::get("sabit_adim");
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->set_fixed_step(mode != "0");
  if (mode == "hizli")
    on_new_scene([](Main& m) {
      if (Isi* g = m.isi.get()) g->serbest_birak();
      else if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->set_max_fps(0);
    });
  add_op("frames", [](Context& ctx, Main*, const json& c) { frames(ctx, c); }, false);
  add_op("hold", [](Context& ctx, Main*, const json& c) { hold(ctx, c); });
}

}  // namespace driver
