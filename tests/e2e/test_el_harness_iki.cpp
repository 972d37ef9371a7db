// The hand and first-person harnesses' second body and walk through the game program: a seated
// second body holding the revolver beside the dressed, seated player, and the walk that ends the
// first-person emote. The checks read what the run printed and saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/game_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using volkaro::test::GameRun;
using volkaro::test::keep_copy;
using volkaro::test::make_temp_dir;

namespace {

constexpr double RUN_S = 240.0;

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

}  // namespace

TEST(HandHarnessII, ASeatedSecondBodyBesideTheDressedPlayerIsSeenFromTheSide) {
  const std::string dir = make_temp_dir("el_govde_otur");
  const std::string shot = dir + "/x.png";
  GameRun g;
  ASSERT_TRUE(g.start(dir,
                      {"pose=el_govde", "el=silah", "bot=1", "otur=1", "dis=1", "dil=tr", "server=ws://127.0.0.1:1",
                       "shot=" + shot},
                      "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  ASSERT_TRUE(fs::exists(shot)) << g.output();
  keep_copy(shot, "el_govde_otur");
  const auto lines = g.lines_starting("[el] govde yuzu=");
  ASSERT_EQ(lines.size(), 1u) << g.output();
  // The side view: the outside camera looks along the cell's x axis, across both bodies.
  const auto at = lines[0].find("kamera ileri=(");
  ASSERT_NE(at, std::string::npos) << lines[0];
  float x = 0, y = 0, z = 1;
  ASSERT_EQ(std::sscanf(lines[0].c_str() + at + 14, "%f, %f, %f", &x, &y, &z), 3) << lines[0];
  EXPECT_LT(x, -0.9f) << lines[0];
  EXPECT_NEAR(z, 0.0f, 0.05f) << lines[0];
}

TEST(HandHarnessII, WalkingEndsTheFirstPersonEmoteAndTheBodyWalks) {
  const std::string dir = make_temp_dir("hareket1p_yuru");
  GameRun g;
  ASSERT_TRUE(g.start(dir,
                      {"pose=hareket1p", "hareket=alkis", "an=0.4", "yuru=1", "dil=tr", "server=ws://127.0.0.1:1",
                       "shot=" + dir + "/x.png"},
                      "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  const auto lines = g.lines_starting("[1p] yuru: ");
  ASSERT_EQ(lines.size(), 1u) << joined(g.lines_starting("[1p]"));
  EXPECT_EQ(lines[0], "[1p] yuru: emote=false govde_anim=yurume");
}
