// The program itself: its first line, its data folder and a clean stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/server_fixture.h"

namespace volkaro::test {
namespace {

TEST(ServerProcess, PrintsItsPortAndStopsCleanlyOnSigterm) {
  ServerProcess s;
  ASSERT_TRUE(s.start()) << s.error();
  EXPECT_GT(s.port(), 0);
  EXPECT_TRUE(std::filesystem::exists(s.data_dir() + "/server.log"));
  EXPECT_EQ(s.stop(), 0);
}

}  // namespace
}  // namespace volkaro::test
