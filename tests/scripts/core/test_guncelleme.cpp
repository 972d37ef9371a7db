// The update check, the rating prompt and the reminder notifications: the periphery that runs on
// phones, tested through its seams and the OS layer's phone overrides.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/notification_scheduler.h"
#include "engine/os/os.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "scripts/core/bildirim.h"
#include "scripts/core/guncelleme.h"
#include "scripts/core/profile.h"
#include "scripts/core/puan.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/ui_fixture.h"

namespace {

using Json = nlohmann::json;

// The comparison is strict and a missing part counts as zero. 1.4.10 beats 1.4.2 because 10 > 2,
// though as text it would sort lower; 2.0 and 2 are equal, so neither is newer than the other.
TEST(UpdateCheck, ComparesVersionsPartByPartAsNumbers) {
  struct Case {
    const char *a, *b;
    bool newer;
  } cases[] = {{"1.4.10", "1.4.2", true}, {"1.4", "1.4.2", false}, {"1.4.2", "1.4.2", false},
               {"1.10", "1.9", true},     {"2.0", "2", false},     {"2", "2.0", false},
               {"9.9.9", "0.1.0", true},  {"0.1.0", "0.1", false}, {"1.0.1", "1", true}};
  for (const Case& c : cases) EXPECT_EQ(Guncelleme::daha_yeni(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateCheck, ReadsTheAnswerAndOpensOnlySecureLinks) {
  const std::string running = "1.4.2";
  // Reads a body as an Android answer (the first argument is false) with status 200 unless told
  // otherwise. The running version stays 1.4.2 throughout.
  auto android = [&](const std::string& body, int status = 200) {
    return Guncelleme::cevabi_oku(false, status, body, running);
  };
  EXPECT_EQ(android(R"({"android":"1.4.10","android_url":"https://x.example/a.apk"})").link, "https://x.example/a.apk");
  // A newer version without a link still counts as an update and gets the fixed download address.
  EXPECT_EQ(android(R"({"android":"1.4.10"})").link, Guncelleme::INDIR);
  // A link from the download that is not a secure web address is never opened as given.
  for (const char* bad : {"http://x.example/a.apk", "file:///sdcard/a.apk", "intent://x", "javascript:alert(1)"})
    EXPECT_EQ(android(std::string(R"({"android":"1.4.10","android_url":")") + bad + "\"}").link, Guncelleme::INDIR)
        << bad;
  // An empty surum means there is nothing to offer. The same version, an older one, a failed
  // status and a body of the wrong shape all end that way, without an exception.
  EXPECT_TRUE(android(R"({"android":"1.4.2"})").surum.empty());
  EXPECT_TRUE(android(R"({"android":"1.4"})").surum.empty());
  EXPECT_TRUE(android(R"({"android":"1.4.10"})", 404).surum.empty());
  EXPECT_TRUE(android("not json").surum.empty());
  EXPECT_TRUE(android(R"(["1.5"])").surum.empty());
  EXPECT_TRUE(android(R"({"android":""})").surum.empty());

  // The iOS answer is a store lookup: the version and link are read from an entry of the results
  // list, and a missing link falls back to the store address.
  const auto ios = Guncelleme::cevabi_oku(
      true, 200, R"({"results":[{"version":"1.5","trackViewUrl":"https://apps.example/v"}]})", running);
  EXPECT_EQ(ios.surum, "1.5");
  EXPECT_EQ(ios.link, "https://apps.example/v");
  EXPECT_EQ(Guncelleme::cevabi_oku(true, 200, R"({"results":[{"version":"1.5"}]})", running).link,
            Guncelleme::IOS_MAGAZA);
  EXPECT_TRUE(Guncelleme::cevabi_oku(true, 200, R"({"results":[]})", running).surum.empty());
  // An entry that is plain text instead of an object must be turned down before its fields are
  // read.
  EXPECT_TRUE(Guncelleme::cevabi_oku(true, 200, R"({"results":["1.5"]})", running).surum.empty());
}

// Runs the phone features on a desktop by changing the user arguments and the OS singleton. Both
// are shared by the whole process, so TearDown resets them before the next case.
struct Periphery : volkaro::test::UiFixture {
  void TearDown() override {
    eng::UserArgs::set_user_args({});
    eng::OS::singleton().reset();
    UiFixture::TearDown();
  }
  // The dialog's layer, or null when there is none.
  eng::CanvasLayer* layer60() {
    for (int i = 0; i < tree.get_root()->get_child_count(); ++i)
      if (auto* cl = dynamic_cast<eng::CanvasLayer*>(tree.get_root()->get_child(i)); cl && cl->get_layer() == 60)
        return cl;
    return nullptr;
  }
  void run_s(double seconds) {
    // The small margin absorbs rounding: ten additions of 0.1 give slightly less than 1.0, and
    // without it run_s(1.0) would take an eleventh step.
    for (double t = 0; t < seconds - 1e-9; t += 0.1) tree.iteration(0.1);
  }
  // Collects texts depth first, parents before children, each with the node that shows it. A
  // button and a label inside it give separate entries.
  static void texts(eng::Node* n, std::vector<std::pair<std::string, eng::Node*>>& out) {
    if (auto* l = dynamic_cast<eng::Label*>(n)) out.emplace_back(l->get_text(), n);
    if (auto* b = dynamic_cast<eng::Button*>(n)) out.emplace_back(b->get_text(), n);
    for (eng::Node* k : n->get_children()) texts(k, out);
  }
  static bool has_text(eng::Node* n, const std::string& t, bool part = false) {
    std::vector<std::pair<std::string, eng::Node*>> all;
    texts(n, all);
    for (auto& [s, _] : all)
      if (part ? s.find(t) != std::string::npos : s == t) return true;
    return false;
  }
  static bool has_text_part(eng::Node* n, const std::string& t) { return has_text(n, t, true); }
  // Presses the button showing `t` (its own text or its label's).
  static bool press(eng::Node* n, const std::string& t) {
    std::vector<std::pair<std::string, eng::Node*>> all;
    texts(n, all);
    for (auto& [s, node] : all) {
      if (s != t) continue;
      for (eng::Node* up = node; up; up = up->get_parent())
        if (auto* b = dynamic_cast<eng::Button*>(up)) {
          b->pressed.emit();
          return true;
        }
    }
    return false;
  }
};

TEST_F(Periphery, TheUpdateCheckAsksNothingOnADesktopAndTheTestPromptComesAfterFourSeconds) {
  auto* g = tree.get_root()->add_child(std::make_unique<Guncelleme>());
  // Longer than the four seconds after which the test prompt would show, so the missing dialog is
  // not a matter of waiting too little.
  run_s(5.0);
  EXPECT_FALSE(g->istendi());
  EXPECT_EQ(layer60(), nullptr);
  // The returned owning pointer is dropped here, which destroys the node.
  tree.get_root()->remove_child(g);

  eng::UserArgs::set_user_args({"guncelleme_test=1"});
  g = tree.get_root()->add_child(std::make_unique<Guncelleme>());
  // This and the next run stop at 3.8 and 4.2 seconds, either side of the four-second delay.
  run_s(3.8);
  EXPECT_EQ(layer60(), nullptr);
  run_s(0.4);
  ASSERT_NE(layer60(), nullptr);
  // The test prompt shows a made-up version without sending a request.
  EXPECT_FALSE(g->istendi());
  EXPECT_TRUE(has_text(layer60(), "GÜNCELLEME VAR"));
  EXPECT_TRUE(has_text_part(layer60(), "(9.9.9)"));
  ASSERT_TRUE(press(layer60(), "SONRA"));
  // Leaves the dialog time to close before its layer is looked for again.
  run_s(1.0);
  EXPECT_EQ(layer60(), nullptr);  // the layer goes with the dialog
}

TEST(RatingPrompt, IsDueAfterTwoMatchesOrTwentyMinutesAtMostWeeklyAndThreeTimes) {
  // A fixed moment, so the day counts in the cases come out exact.
  const double now = 1.8e9;
  struct Case {
    Json s;
    bool due;
  } cases[] = {
      {{{"puan_mac", 1}, {"puan_dk", 25}}, true},
      {{{"puan_mac", 1}, {"puan_dk", 19}}, false},
      {{{"puan_mac", 2}}, true},
      {{{"puan_mac", 9}, {"puan_son", now - 6 * 86400.0}}, false},
      {{{"puan_mac", 9}, {"puan_son", now - 7 * 86400.0}}, true},
      {{{"puan_mac", 9}, {"puan_sor", 3}}, false},
      {{{"puan_mac", 9}, {"puan_verdi", true}}, false},
  };
  // Either count is enough: 1 match with 25 minutes is due, 1 with 19 is not, 2 matches need no
  // minutes. The week is inclusive, so exactly 7 days is due and 6 is not. Three earlier prompts
  // or a rating given rule it out whatever the counts.
  for (const Case& c : cases) EXPECT_EQ(Puan::uygun(c.s, now), c.due) << c.s.dump();
}

TEST_F(Periphery, TheRatingPromptIsCountedBeforeItShowsAndRatingEndsIt) {
  Profile* p = tree.get_root()->add_child(std::make_unique<Profile>());
  p->settings["puan_mac"] = 1;
  p->settings["puan_dk"] = 25;
  Puan::dene(p, p);  // a desktop: nothing
  EXPECT_EQ(layer60(), nullptr);
  // An attempt that shows nothing must not use up one of the three prompts.
  EXPECT_FALSE(p->settings.contains("puan_sor"));

  // The system's link opener is a script that notes what it was given.
  const std::string log = user + "/opened.txt", opener = user + "/opener.sh";
  {
    std::ofstream o(opener);
    o << "#!/bin/sh\necho \"$1\" >> '" << log << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  eng::OS::singleton().set_url_opener(opener);
  eng::OS::singleton().set_overrides({.name = "Android"});
  Puan::dene(p, p);
  ASSERT_NE(layer60(), nullptr);
  // Both values are stored while the dialog is still open, so closing the game without answering
  // counts as having been asked.
  EXPECT_EQ(p->settings["puan_sor"], 1);
  EXPECT_NEAR(p->settings["puan_son"].get<double>(), eng::unix_time(), 5.0);
  EXPECT_TRUE(has_text(layer60(), "OYUNU BEĞENDİN Mİ?"));
  ASSERT_TRUE(press(layer60(), "PUAN VER"));
  EXPECT_TRUE(p->settings["puan_verdi"].get<bool>());
  // This system cannot open the store's app link, so the store's web page opens instead.
  std::string opened;
  // The opener runs as a separate process, so its log is polled for at least two seconds at most,
  // reopening the file each time.
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::getline(in, opened);
  }
  EXPECT_EQ(opened, Guncelleme::ANDROID_MAGAZA_WEB);
  run_s(1.0);
  EXPECT_EQ(layer60(), nullptr);
  // Takes away the weekly wait, so that wait cannot be what keeps the dialog from showing again.
  p->settings["puan_son"] = 0;
  Puan::dene(p, p);
  EXPECT_EQ(layer60(), nullptr);
}

TEST(Reminders, PlanFourToSixByTheHourOfLeavingWithTheDaysRotation) {
  // 2026-12-31 is UTC day 20818; in UTC+3 leaving at local hh:00 is UTC hh-3.
  const std::int64_t day = 20818LL * 86400;
  // Local hour 10 becomes 07:00 UTC on the chosen day. The 180 passed to the plan is the same
  // three hours in minutes.
  auto at_local = [&](int hour) { return day + (hour - 3) * 3600; };
  struct Case {
    int hour;
    std::size_t n;
    int first_delay;
  } cases[] = {{10, 6, 3 * 3600}, {12, 5, 8 * 3600 + 1800}, {22, 4, 15 * 3600}};
  for (const Case& c : cases) {
    const auto plan = Bildirim::plan(at_local(c.hour), 180);
    ASSERT_EQ(plan.size(), c.n) << c.hour;
    EXPECT_EQ(plan[0].delay_seconds, c.first_delay) << c.hour;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].id, 700 + static_cast<int>(i));
      EXPECT_EQ(plan[i].channel_id, "hatirlatma");
      EXPECT_EQ(plan[i].small_icon_name, "ic_stat_notification");
      // 20818 % 8 is 2, so the first reminder takes text 2 and a sixth takes text 7; the outer
      // remainder wraps longer runs back to 0.
      EXPECT_EQ(plan[i].title, Bildirim::METINLER[(20818 % 8 + i) % 8].first);
    }
  }
  // The next UTC day moves the texts on by one.
  EXPECT_EQ(Bildirim::plan(at_local(10) + 86400, 180)[0].title, Bildirim::METINLER[(20818 + 1) % 8].first);
  EXPECT_EQ(std::string(Bildirim::METINLER[0].first), "Hat seni bekliyor \u260E\uFE0F");
}

TEST_F(Periphery, RemindersArePlannedOnPauseOnlyWithPermissionAndWithdrawnOnResume) {
  Bildirim* idle = tree.get_root()->add_child(std::make_unique<Bildirim>());
  run_s(0.2);
  EXPECT_FALSE(idle->ready);  // a desktop: nothing at all
  EXPECT_EQ(idle->zamanlayici, nullptr);
  tree.get_root()->remove_child(idle);

  // Set before the node is added, because the node decides on entering the tree whether it has
  // anything to do on this system.
  eng::OS::singleton().set_overrides({.name = "Android"});
  Bildirim* b = tree.get_root()->add_child(std::make_unique<Bildirim>());
  run_s(0.2);
  ASSERT_TRUE(b->ready);
  eng::NotificationScheduler* s = b->zamanlayici;
  ASSERT_EQ(s->channels.size(), 1u);
  // The planned reminders name this same channel, so the two ids have to stay equal.
  EXPECT_EQ(s->channels[0].id, "hatirlatma");
  eng::OS::singleton().notify_paused();
  EXPECT_TRUE(s->planned.empty());  // no permission yet

  Profile* p = tree.get_root()->add_child(std::make_unique<Profile>());
  b->izin_iste(p);
  // The second call must not ask again; the flag kept in the profile's settings records that the
  // question was put.
  b->izin_iste(p);
  EXPECT_EQ(s->permission_requests, 1);
  EXPECT_TRUE(p->settings["bildirim_soruldu"].get<bool>());
  // The permission is checked after a few frames, not straight after the request.
  run_s(0.2);
  ASSERT_TRUE(s->has_post_notifications_permission());
  eng::OS::singleton().notify_paused();
  // The plan follows the real hour at which the test runs, so the exact number varies; four is the
  // least a plan holds.
  EXPECT_GE(s->planned.size(), 4u);
  // Gives the resume something to clear, so the zero below is not just the starting value.
  s->set_badge_count(3);
  eng::OS::singleton().notify_resumed();
  EXPECT_TRUE(s->planned.empty());
  EXPECT_EQ(s->badge_count, 0);
}

}  // namespace
