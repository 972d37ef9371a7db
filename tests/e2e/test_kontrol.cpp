// The touch-control measurements through the game program (pose kontrol): a phone build's
// joystick and look fingers give the walking speed, the door passages, the look limits and the
// sensitivity; a desktop build has no touch buttons and says so. The checks read what the run
// printed, never how long it took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/game_run.h"
#include "tests/support/test_env.h"

using volkaro::test::GameRun;
using volkaro::test::make_temp_dir;

namespace {

// A pose run with its picture: start-up, the measurements and the picture.
constexpr double RUN_S = 240.0;

// VOLKARO_TEST_OS for the runs started while this lives (a run copies the environment at start).
struct TestOs {
  explicit TestOs(const char* os) {
    if (os) setenv("VOLKARO_TEST_OS", os, 1);
    else unsetenv("VOLKARO_TEST_OS");
  }
  ~TestOs() { unsetenv("VOLKARO_TEST_OS"); }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// The number after `key` in the first "[kontrol]" line that holds `head` (NAN when none).
double figure(const GameRun& g, const std::string& head, const std::string& key) {
  for (const auto& l : g.lines_starting("[kontrol] ")) {
    if (l.find(head) == std::string::npos) continue;
    const auto at = l.find(key, l.find(head));
    double v = NAN;
    if (at != std::string::npos && std::sscanf(l.c_str() + at + key.size(), "%lf", &v) == 1) return v;
  }
  return NAN;
}

bool printed(const GameRun& g, const std::string& line) {
  for (const auto& l : g.lines_starting("[kontrol] "))
    if (l == line) return true;
  return false;
}

std::vector<std::string> run_kontrol(GameRun& g, const std::string& tag, std::vector<std::string> extra) {
  const std::string dir = make_temp_dir("kontrol_" + tag);
  // On the fast fixed step (every frame one 60 Hz step, undrawn but for the picture): the steps
  // count frames and physics steps, so a busy machine changes neither what they print nor, as on
  // the real clock drawing every frame, how long the run takes.
  std::vector<std::string> args = {"pose=kontrol", "dil=tr", "server=ws://127.0.0.1:1", "shot=" + dir + "/x.png",
                                   "hizli=1"};
  args.insert(args.end(), extra.begin(), extra.end());
  EXPECT_TRUE(g.start(dir, args, "run"));
  EXPECT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  return g.lines_starting("[kontrol] ");
}

}  // namespace

// The measured steps, and the rest in a second run so that neither comes near its time-out on a
// busy machine.
TEST(KontrolHarness, APhoneBuildWalksAtFullSpeedPassesTheDoorAndLooksToTheLimits) {
  TestOs os("Android");
  GameRun g;
  const auto lines = run_kontrol(g, "olculen", {"adim=ivme,bakis,kapi,egim"});
  ASSERT_FALSE(lines.empty()) << g.output();
  EXPECT_EQ(lines.front(), "[kontrol] surum: yeni");
  // The full push, counted over physics steps, within 5 % of the walk.
  const double full = figure(g, "tam itis hizi=", "tam itis hizi=");
  EXPECT_NEAR(full, 2.4, 0.05 * 2.4) << joined(lines);
  EXPECT_GT(figure(g, "tam itis hizi=", "%90 hiza="), 0.0) << joined(lines);
  EXPECT_TRUE(printed(g, "[kontrol] asagi bakis siniri=-76.0 derece")) << joined(lines);
  const double s1 = figure(g, "bakis hassasiyet=1.0", "-> "), s2 = figure(g, "bakis hassasiyet=2.0", "-> ");
  ASSERT_GT(s1, 1.0) << joined(lines);  // a drag to the right turns right
  EXPECT_NEAR(s2 / s1, 2.0, 0.1) << joined(lines);
  // Fifteen walks through the open door, none stuck.
  bool passes = false;
  for (const auto& l : lines) passes |= l.rfind("[kontrol] kapi: 15/15 gecis, ort sure=", 0) == 0;
  EXPECT_TRUE(passes) << joined(lines);
  for (const auto& l : lines) EXPECT_EQ(l.find("kapi takildi"), std::string::npos) << l;
}

TEST(KontrolHarness, APhoneBuildShowsItsTouchButtonsAndEveryOtherStepPrintsItsLine) {
  TestOs os("Android");
  GameRun g;
  const auto lines = run_kontrol(g, "kalan", {"adim=iki,dugme,titreme,duvar,egil,sars,olcum"});
  ASSERT_FALSE(lines.empty()) << g.output();
  // The look dragged from a touch button does not steer.
  for (const char* b : {"crouch_btn", "emote_btn"}) {
    EXPECT_FALSE(printed(g, std::string("[kontrol] dugme ") + b + " gorunmuyor")) << joined(lines);
    EXPECT_TRUE(printed(g, std::string("[kontrol] dugme ") + b +
                               " ustunde surukleme: donus=0.00 derece egim=0.00 derece"))
        << joined(lines);
  }
  for (const char* head : {"iki parmak: donus=", "duzensiz dokunma:", "duvar 30 derece:", "duvar 10 derece:",
                           "duvar 60 derece:", "egilme (yururken):", "sars(0.12, 0.6):", "maliyet: "}) {
    bool seen = false;
    for (const auto& l : lines) seen |= l.find(head) != std::string::npos;
    EXPECT_TRUE(seen) << head << "\n" << joined(lines);
  }
  // Walking on while the second finger looks.
  EXPECT_GT(figure(g, "iki parmak:", "yururken en dusuk hiz="), 1.0) << joined(lines);
}

TEST(KontrolHarness, OneStepByItsWholeKeyAndHiddenButtonsOnADesktopBuild) {
  struct Case {
    const char* name;
    const char* os;  // nullptr: a desktop build
    std::vector<std::string> args;
    std::vector<std::string> lines;  // every "[kontrol]" line, in order
  } cases[] = {
      {"egim", "Android", {"adim=egim"}, {"[kontrol] surum: yeni", "[kontrol] asagi bakis siniri=-76.0 derece"}},
      {"hic", "Android", {"adim=egi,eski_adim", "eski=1"}, {"[kontrol] surum: eski carpisma ayari"}},
      {"masaustu",
       nullptr,
       {"adim=dugme"},
       {"[kontrol] surum: yeni", "[kontrol] dugme crouch_btn gorunmuyor", "[kontrol] dugme emote_btn gorunmuyor",
        "[kontrol] dugme action_btn gorunmuyor"}},  // nothing to act on in the cell either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestOs os(c.os);
    GameRun g;
    EXPECT_EQ(run_kontrol(g, c.name, c.args), c.lines);
  }
}
