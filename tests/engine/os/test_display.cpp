/*
 * Checks how display settings, phone notifications and the store review prompt behave on a desktop
 * with no window or phone behind them. The display tests write a value through the shared Display
 * and read it back, with a fixture clearing that object around each test. The notification tests
 * turn the platform into a phone through OS overrides, or put a scheduler node in a scene tree and
 * read the lists it records. Work the scheduler defers needs a tree iteration before its result
 * can be seen.
 */
#include <gtest/gtest.h>

#include "engine/core/main_loop.h"
#include "engine/core/tree.h"
#include "engine/os/display.h"
#include "engine/os/notification_scheduler.h"
#include "engine/os/os.h"

using namespace eng;

namespace {

// Display is one object for the whole process, so it is reset on both sides of a test: a value
// left by an earlier test can't leak in, and none leaks out.
class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() { Display::singleton().reset(); }
  ~DisplayTest() override { Display::singleton().reset(); }
  Display& display() { return Display::singleton(); }
};

}  // namespace

TEST_F(DisplayTest, DesktopHasNoNotchAndNoKeyboardUntilTestsSetThem) {
  EXPECT_EQ(display().get_safe_area(), DisplayRect{});  // no window
  EXPECT_EQ(display().get_virtual_keyboard_height(), 0);
  // Being shown and having a height are separate: the keyboard counts as shown here while its
  // height stays 0 until a test supplies one.
  display().virtual_keyboard_show(Display::KeyboardType::EMAIL);
  EXPECT_TRUE(display().is_virtual_keyboard_shown());
  EXPECT_EQ(display().get_virtual_keyboard_height(), 0);
  display().set_virtual_keyboard_height(310);
  EXPECT_EQ(display().get_virtual_keyboard_height(), 310);
  EXPECT_EQ(display().get_virtual_keyboard_type(), Display::KeyboardType::EMAIL);
  display().virtual_keyboard_hide();
  EXPECT_EQ(display().get_virtual_keyboard_height(), 0);  // only while shown
  display().set_safe_area(DisplayRect{80, 0, 2240, 1080});
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(display().get_safe_area(), (DisplayRect{80, 0, 2240, 1080}));
  EXPECT_EQ(display().get_refresh_rate(), 0);  // nothing to ask here
}

TEST_F(DisplayTest, WithoutAWindowSettingsAreKeptForLater) {
  display().clipboard_set("K7QX");
  EXPECT_EQ(display().clipboard_get(), "K7QX");
  display().set_window_title("Volkaro");
  EXPECT_EQ(display().get_window_title(), "Volkaro");
  display().set_window_mode(Display::WindowMode::EXCLUSIVE_FULLSCREEN);
  EXPECT_EQ(display().get_window_mode(), Display::WindowMode::EXCLUSIVE_FULLSCREEN);
  EXPECT_FALSE(display().window_has_focus());
}

TEST_F(DisplayTest, FrameRateCapIsTheMainLoops) {
  display().set_max_fps(30);
  EXPECT_EQ(display().get_max_fps(), 30);
  const char* argv[] = {"volkaro"};
  MainLoop loop(1, const_cast<char**>(argv));
  // With a loop alive, the cap set through Display is read back from the loop itself. The earlier
  // 30 was kept without one.
  display().set_max_fps(45);
  EXPECT_EQ(loop.get_max_fps(), 45);
  // A negative cap is stored as 0.
  display().set_max_fps(-5);
  EXPECT_EQ(display().get_max_fps(), 0);
}

TEST(NotificationSchedulerStandIn, OnlyPhonesHaveOne) {
  OS::singleton().reset();
  EXPECT_FALSE(NotificationScheduler::is_available());
  OS::Overrides phone;
  phone.name = "iOS";
  OS::singleton().set_overrides(phone);
  EXPECT_TRUE(NotificationScheduler::is_available());
  // This test has no fixture, so it must drop the iOS override itself or later tests would run as
  // a phone.
  OS::singleton().reset();
}

TEST(NotificationSchedulerStandIn, RecordsWhatItIsAskedAndShowsNothing) {
  SceneTree tree;
  auto* s = tree.get_root()->make_child<NotificationScheduler>();
  int ready = 0;
  s->initialization_completed.connect([&] { ++ready; });
  s->initialize();
  // initialize() doesn't signal from inside the call. The count goes from 0 to 1 during the next
  // iteration, which leaves a caller time to connect.
  EXPECT_EQ(ready, 0);
  tree.iteration(1.0 / 60.0);
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(s->is_initialized());

  s->create_notification_channel({"hatirlatma", "Hatırlatmalar", "Günde en çok 2"});
  // A channel with a known id replaces the earlier one, so one channel remains and carries the new
  // description.
  s->create_notification_channel({"hatirlatma", "Hatırlatmalar", "yeni"});
  ASSERT_EQ(s->channels.size(), 1u);
  EXPECT_EQ(s->channels[0].description, "yeni");

  EXPECT_FALSE(s->has_post_notifications_permission());
  s->grant_on_request = false;
  std::vector<bool> answers;
  s->post_notifications_permission_answered.connect([&](bool g) { answers.push_back(g); });
  s->request_post_notifications_permission();
  EXPECT_FALSE(s->has_post_notifications_permission());
  s->grant_on_request = true;
  s->request_post_notifications_permission();
  EXPECT_TRUE(s->has_post_notifications_permission());
  // Both answers arrive without a tree iteration in between, one for each request, and a refusal
  // is signalled as well as a grant.
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(s->permission_requests, 2);

  s->schedule({700, "hatirlatma", "a", "b", "ic_stat_notification", 10800});
  // Reusing id 700 replaces its plan. Three calls leave two planned entries, 700 with title "c"
  // and 701, while the log keeps all three.
  s->schedule({700, "hatirlatma", "c", "d", "ic_stat_notification", 7200});
  s->schedule({701, "hatirlatma", "e", "f", "ic_stat_notification", 90000});
  EXPECT_EQ(s->planned.size(), 2u);
  EXPECT_EQ(s->planned.at(700).title, "c");
  s->cancel(700);
  s->cancel(705);  // nothing planned there: still recorded
  s->set_badge_count(0);
  EXPECT_EQ(s->planned.size(), 1u);
  EXPECT_EQ(s->cancelled_log, (std::vector<int>{700, 705}));
  EXPECT_EQ(s->scheduled_log.size(), 3u);
}

TEST(NotificationSchedulerStandIn, FreedBeforeInitialisationCompletesIsSafe) {
  SceneTree tree;
  auto* s = tree.get_root()->make_child<NotificationScheduler>();
  s->initialize();
  // The node is queued for deletion while its completion signal is still pending. The two
  // iterations run both, and the test passes if nothing touches the freed node.
  s->queue_free();
  tree.iteration(1.0 / 60.0);
  tree.iteration(1.0 / 60.0);
  SUCCEED();
}

TEST(StoreReviewStandIn, IsAbsentAndShowsNothing) {
  StoreReview::reset();
  EXPECT_FALSE(StoreReview::is_available());
  EXPECT_FALSE(StoreReview::request_review());
  // The refused request is still counted.
  EXPECT_EQ(StoreReview::request_count(), 1);
}
