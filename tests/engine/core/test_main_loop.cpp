/*
 * Runs whole main loops and checks how they end. Helper nodes under the root count frames and then
 * raise a signal or ask the tree to quit, so run() returns by itself and its result can be
 * compared. A signal leads to exit code 0, while quit() passes on its own code.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "engine/core/main_loop.h"
#include "engine/core/user_args.h"

using namespace eng;

namespace {
// Raises a signal from inside a frame, as a terminal's Ctrl+C would arrive mid-run.
struct Raiser : Node {
  int frame = 0;
  int at;
  int sig;
  Raiser(int at_frame, int signal_number) : at(at_frame), sig(signal_number) {}
  void _process(double) override {
    if (++frame == at) std::raise(sig);
  }
};

struct Quitter : Node {
  int frame = 0;
  void _process(double) override {
    if (++frame == 3) get_tree()->quit(3);
  }
};
}  // namespace

TEST(MainLoop, TerminationSignalsBecomeACloseRequestAndExitZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    const char* argv[] = {"volkaro", "--", "profil=2", "x"};
    MainLoop loop(4, const_cast<char**>(argv));
    loop.set_fixed_delta(1.0 / 60.0);
    bool asked = false;
    // The handler does nothing but note the request; the loop still ends with 0, so a listener
    // need not call quit() itself.
    loop.close_requested.connect([&] { asked = true; });
    auto* r = loop.tree().get_root()->make_child<Raiser>(5, sig);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_TRUE(asked);
    // At least 5, not exactly 5: the signal is raised inside frame 5, and the loop may run on
    // before it reacts.
    EXPECT_GE(r->frame, 5);
    EXPECT_EQ(UserArgs::get("profil"), "2");
  }
}

TEST(MainLoop, QuitCarriesItsExitCodeAndHooksRunAroundTheTree) {
  const char* argv[] = {"volkaro"};
  MainLoop loop(1, const_cast<char**>(argv));
  loop.set_fixed_delta(1.0 / 60.0);
  std::vector<std::string> order;
  struct Mark : Node {
    std::vector<std::string>* order;
    explicit Mark(std::vector<std::string>* o) : order(o) {}
    void _process(double) override { order->push_back("tree"); }
  };
  loop.tree().get_root()->make_child<Mark>(&order);
  loop.tree().get_root()->make_child<Quitter>();
  loop.add_frame_hook(MainLoop::Phase::BEFORE_FRAME, [&](double) { order.push_back("before"); });
  loop.add_frame_hook(MainLoop::Phase::AFTER_FRAME, [&](double) { order.push_back("after"); });
  EXPECT_EQ(loop.run(), 3);
  // quit() is called inside frame 3, and that frame is still finished and counted.
  EXPECT_EQ(loop.frames_drawn(), 3u);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "before");
  EXPECT_EQ(order[1], "tree");
  EXPECT_EQ(order[2], "after");
}
