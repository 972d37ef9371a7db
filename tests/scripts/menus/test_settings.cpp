// The settings screen and panel: the context, tabs, shown values, quality, the music default, the
// ring preview, the microphone test across tabs and a single close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/menus/giris.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/menus/settings.h"
#include "scripts/ui/ui.h"
#include "scripts/audio/voice.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

using BareMain = volkaro::test::KitWorld;

// Includes the starting node itself and lists parents before their children. Hidden nodes are
// collected too.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

struct SettingsTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  BareMain* m = nullptr;
  Profile* profile = nullptr;
  fs::path dir;

  // The user directory must be set before the Profile is made, so that its file lands in the
  // test's own folder and not in the real player's. The audio server is shared by the process, so
  // it is reset and given the "Efekt" bus anew for each test.
  void SetUp() override {
    eng::AudioServer::get().reset(48000.0f);
    eng::AudioServer::get().add_bus_named("Efekt");
    dir = volkaro::test::make_temp_dir("settings");
    fs::create_directories(dir);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    tree = std::make_unique<eng::SceneTree>();
    m = tree->get_root()->add_child(std::make_unique<BareMain>());
    profile = m->add_child(std::make_unique<Profile>());
    m->profile = profile;
  }
  // The tree goes first, while the directory still exists, in case a node writes on its way out.
  // The error_code form of remove_all keeps a failed cleanup from throwing.
  void TearDown() override {
    tree.reset();
    eng::UserArgs::set_user_args({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // An empty baglam leaves the choice of context to the screen. The voice is read from the main
  // node at this moment, so a test that needs one must set it before calling open().
  Settings* open(const std::string& baglam = "") {
    auto s = std::make_unique<Settings>();
    s->profile = profile;
    s->voice = m->voice.get();
    s->baglam = baglam;
    return m->add_child(std::move(s));
  }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) tree->iteration(1.0 / 60.0);
  }
  // Takes hidden labels as well, so a false from shows() means that no such label was built at
  // all.
  static std::vector<std::string> texts(eng::Node* n) {
    std::vector<std::string> out;
    std::vector<eng::Label*> labels;
    collect(n, labels);
    for (auto* l : labels) out.push_back(l->get_text());
    return out;
  }
  static bool shows(eng::Node* n, const std::string& t) {
    for (const auto& s : texts(n))
      if (s == t) return true;
    return false;
  }
};

// The argument wins even when nobody is playing. Without it the lobby is tested ahead of the
// match: playing and in_lobby both true give "lobi", not "mac".
TEST_F(SettingsTest, TheContextComesFromTheArgumentElseFromWhereThePlayerIs) {
  struct Case {
    std::vector<std::string> args;
    bool playing, lobby;
    const char* baglam;
    const char* leave;  // the panel's leave button, "" for the full screen
  } cases[] = {
      {{"baglam=mac"}, false, false, "mac", "MAÇTAN ÇIK"},
      {{}, true, false, "mac", "MAÇTAN ÇIK"},
      {{}, true, true, "lobi", "ODADAN ÇIK"},
      {{}, false, false, "menu", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baglam);
    eng::UserArgs::set_user_args(c.args);
    m->playing = c.playing;
    m->in_lobby = c.lobby;
    Settings* s = open();
    EXPECT_EQ(s->baglam, c.baglam);
    // A leave text in the table means the panel is used; the menu context has none, so panel()
    // must be null there.
    EXPECT_EQ(s->panel() != nullptr, *c.leave != 0);
    if (*c.leave) EXPECT_TRUE(shows(s, c.leave));
    else EXPECT_TRUE(shows(s, "PROFİL") && !shows(s, "MAÇTAN ÇIK") && !shows(s, "ODADAN ÇIK"));
    // The old screen is freed and a few frames run, so two screens never overlap between cases.
    s->queue_free();
    run(0.05);
    eng::UserArgs::set_user_args({});
  }
}

// Values are rounded, not cut: 1.15 times 100 is slightly under 115 in floating point and must
// still show "115%". The win rate takes games first and wins second, so 3 of 7 is 42.86 and shows
// "%43". No games gives a dash and avoids dividing by zero.
TEST_F(SettingsTest, ShownValuesUsePercentDegreesAndTheWinRate) {
  struct Case {
    const char* format;
    double v, factor;
    const char* shown;
  } cases[] = {{"%d%%", 1.15, 100, "115%"}, {"%d%%", 1.5, 100, "150%"}, {"%d%%", 0.8, 100, "80%"}, {"%d°", 72, 1, "72°"}};
  for (const auto& c : cases) EXPECT_EQ(Settings::_gosterim(c.format, c.v, c.factor), c.shown);
  EXPECT_EQ(Settings::_kazanma(7, 3), "%43");
  EXPECT_EQ(Settings::_kazanma(0, 0), "—");
}

// Index 3 is the automatic choice. It is shown only when the automatic flag is set and the tier is
// 0 or 1; an automatic tier 2 shows as plain 2. Picking 3 stores tier 1 with the flag on, and
// picking 2 stores that tier and turns the flag off.
TEST_F(SettingsTest, QualityChoiceShowsAutomaticOnlyForTheLowTiersAndStoresTheDesktopDefault) {
  Settings* s = open("menu");
  struct Case {
    int kalite;
    bool oto;
    int shown;
  } cases[] = {{0, true, 3}, {1, true, 3}, {2, true, 2}, {1, false, 1}, {0, false, 0}};
  for (const auto& c : cases) {
    profile->settings["kalite"] = c.kalite;
    profile->settings["kalite_oto"] = c.oto;
    EXPECT_EQ(s->_kalite_idx(), c.shown) << c.kalite << " " << c.oto;
  }
  s->_kalite_sec(3);
  EXPECT_EQ(profile->settings["kalite"], 1);
  EXPECT_EQ(profile->settings["kalite_oto"], true);
  s->_kalite_sec(2);
  EXPECT_EQ(profile->settings["kalite"], 2);
  EXPECT_EQ(profile->settings["kalite_oto"], false);
}

TEST_F(SettingsTest, TouchOnlyOptionsShowOnlyOnPhones) {
  struct Case {
    const char* os;  // "" = this desktop
    bool touch;
  } cases[] = {{"", false}, {"Android", true}, {"iOS", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.os);
    // The override has to be in place before the screen is opened and its tabs are built.
    if (*c.os) eng::OS::singleton().set_overrides({.name = c.os});
    else eng::OS::singleton().reset();
    Settings* s = open("menu");
    s->_sec(3);
    EXPECT_EQ(shows(s, "Joystick"), c.touch);
    EXPECT_EQ(shows(s, "Titreşim"), c.touch);
    EXPECT_TRUE(shows(s, "Kafa sallanması"));
    s->_sec(2);
    EXPECT_EQ(shows(s, "Pil dostu: telefon daha az ısınır"), c.touch);
    EXPECT_TRUE(shows(s, "Grafik kalitesi"));
    s->queue_free();
    run(0.05);
  }
  // The OS object is shared by the whole process, so the last case's "iOS" must not leak into
  // other tests.
  eng::OS::singleton().reset();
}

// The key is erased first, so 0.7 can only come from building the tab. Reading the saved file then
// shows that the default reached the profile and not just the slider.
TEST_F(SettingsTest, TheSoundTabWritesTheMissingMusicVolumeAndShowsSeventyPercent) {
  profile->settings.erase("muzik_ses");
  Settings* s = open("menu");
  s->_sec(1);
  EXPECT_EQ(profile->settings["muzik_ses"], 0.7);
  EXPECT_TRUE(shows(s, "70%"));
  profile->save();
  const auto text = eng::paths::read_file((dir / Profile::PATH).string());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("muzik_ses"), std::string::npos);
}

// The first row must still be the same node after _sec(0), since a rebuild would lose it and play
// the row animation again. Moving to tab 2 raises the stagger count to 1.
TEST_F(SettingsTest, PressingTheShownTabChangesNothing) {
  Settings* s = open("menu");
  eng::Node* first = s->rows()->get_child(0);
  s->_sec(0);
  EXPECT_EQ(s->rows()->get_child(0), first);
  EXPECT_EQ(s->stagger_count(), 0);
  s->_sec(2);
  EXPECT_EQ(s->stagger_count(), 1);
  EXPECT_TRUE(shows(s, "Görüş açısı"));
}

// The saved ring is already 1, so the button must act on the press itself and not on a change of
// value.
TEST_F(SettingsTest, PickingTheChosenRingAgainPlaysItsPreviewAgain) {
  profile->settings["zil"] = 1;
  Settings* s = open("menu");
  s->_sec(1);
  std::vector<eng::Button*> buttons;
  collect(s->rows(), buttons);
  eng::Button* chosen = nullptr;
  for (auto* b : buttons)
    if (UI::label_of(b) && UI::label_of(b)->get_text() == "Eski telefon") chosen = b;
  ASSERT_TRUE(chosen);
  chosen->pressed.emit();
  EXPECT_TRUE(s->preview()->is_playing());
  // 1.8 seconds is 108 frames, a little past the 1.6 second stop.
  run(1.8);
  EXPECT_FALSE(s->preview()->is_playing()) << "the preview stops after 1.6 s";
  chosen->pressed.emit();
  EXPECT_TRUE(s->preview()->is_playing());
  EXPECT_EQ(profile->settings["zil"], 1);
}

TEST_F(SettingsTest, AMicrophoneTestStopsOnATabSwitch) {
  auto* v = m->add_child(std::make_unique<Voice>());
  // Processing is off, so frames do not drive the Voice and its testing flag changes only through
  // the screen's calls.
  v->set_process_mode(eng::ProcessMode::DISABLED);
  m->voice = v;
  Settings* s = open("menu");
  s->_sec(1);
  s->_toggle_mic();
  EXPECT_TRUE(v->testing);
  EXPECT_EQ(UI::label_of(s->mic_button())->get_text(), "DURDUR");
  // Leaving the sound tab must end the test, or the microphone would stay on with no button in
  // view to stop it. Coming back shows the idle text again.
  s->_sec(2);
  EXPECT_FALSE(v->testing);
  s->_sec(1);
  EXPECT_EQ(UI::label_of(s->mic_button())->get_text(), "TEST ET");
}

// The account has an address that is not yet confirmed, which brings up the warning and the KODU
// GİR button.
TEST_F(SettingsTest, TheAccountButtonsOpenTheAccountScreenOverThisOne) {
  auto* a = m->add_child(std::make_unique<Account>());
  m->account = a;
  a->has_account = true;
  a->eposta_var = true;
  a->eposta_ok = false;
  a->eposta = "ali@ornek.com";
  auto st = std::make_unique<Settings>();
  st->profile = profile;
  st->account = a;
  st->baglam = "menu";
  Settings* s = m->add_child(std::move(st));
  EXPECT_TRUE(shows(s, "E-posta doğrulanmadı"));
  EXPECT_TRUE(shows(s, "HESABIM"));
  std::vector<eng::Button*> buttons;
  collect(s->rows(), buttons);
  for (auto* b : buttons)
    if (UI::label_of(b) && UI::label_of(b)->get_text() == "KODU GİR") b->pressed.emit();
  std::vector<Giris*> screens;
  // The search starts at the settings screen, so the account screen must be its descendant.
  // Exactly one is expected, opened at the code step.
  collect(s, screens);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0]->ilk_ekran, "dogrula");
}

// Both calls come before any frame runs, so the second arrives while the first is still closing.
// The half second of frames gives the close time to finish.
TEST_F(SettingsTest, ASecondCloseIsIgnoredAndClosedComesOnce) {
  Settings* s = open("mac");
  int closed = 0;
  s->closed.connect(m, [&closed] { ++closed; });
  s->_close();
  s->_close();
  run(0.5);
  EXPECT_EQ(closed, 1);
}

}  // namespace
