// The HUD's objective marker (where it sits, which objective it shows and when it is reached) and
// the one-time tips (what refuses them, the seen-tips file, where the bubble goes).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/config_file.h"
#include "engine/core/paths.h"
#include "engine/ui/button.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "tests/scripts/hud_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec2;
using eng::Vec3;

// A display whose cell points and remote players are the test's own.
class IsaretHud : public TestHud {
 public:
  std::map<std::string, Vec3> noktalar;
  std::map<int, Vec3> oyuncular;
  std::optional<Vec3> _hucre_noktasi(const std::string& ad) const override {
    auto it = noktalar.find(ad);
    return it == noktalar.end() ? std::nullopt : std::optional<Vec3>(it->second);
  }
  std::optional<Vec3> _oyuncu_noktasi(int id) const override {
    auto it = oyuncular.find(id);
    return it == oyuncular.end() ? std::nullopt : std::optional<Vec3>(it->second + Vec3(0, 2.05f, 0));
  }
};

struct IsaretTest : HudTest {
  IsaretHud* ih = nullptr;
  void kur() {
    game_ui = tree.get_root()->add_child(std::make_unique<GameUI>());
    auto h = std::make_unique<IsaretHud>();
    h->ana.net = net.get();
    h->ana.voice = voice.get();
    h->ana.game_ui = game_ui;
    h->ana.playing = true;
    h->ana.hucre_var = true;
    ih = tree.get_root()->add_child(std::move(h));
    hud = ih;
    with_player();
    ih->noktalar = {{"telefon", Vec3(2, 1.4f, -3)}, {"tahta", Vec3(0, 1.5f, -5)}};
    hud->show();
    frames(1);
  }
};

// A view from eye height along -z.
struct Gorus {
  glm::mat4 view = glm::lookAt(glm::vec3(0, 1.6f, 0), glm::vec3(0, 1.6f, -1), glm::vec3(0, 1, 0));
  glm::mat4 proj = glm::perspective(glm::radians(72.0f), 1280.0f / 720.0f, 0.02f, 100.0f);
  Vec2 size{1280, 720};
};

TEST(IsaretYeri, ThePointGoesInViewOrOnTheSafeRectanglesBorder) {
  const Gorus g;
  const UI::Insets pay{};
  // The safe rectangle: x 90..1190, y 150..490; its middle (640, 320).
  struct Case {
    const char* name;
    Vec3 p;
    bool kenar;
    Vec2 nokta;
    bool label_below;  // edge mode: the direction's y at most 0.35
  } cases[] = {
      {"ahead", Vec3(0, 1.6f, -5), false, Vec2(640, 360), false},
      {"straight behind", Vec3(0, 1.6f, 4), true, Vec2(1190, 320), true},
      {"behind and left", Vec3(-1, 1.6f, 4), true, Vec2(90, 320), true},
      {"straight above", Vec3(0, 60, -1), true, Vec2(640, 150), true},
      {"straight below", Vec3(0, -60, -1), true, Vec2(640, 490), false},
  };
  for (const Case& c : cases) {
    const Hud::Yer y = Hud::_yerlestir(g.view, g.proj, c.p, g.size, pay);
    EXPECT_EQ(y.kenar, c.kenar) << c.name;
    EXPECT_NEAR(y.nokta.x, c.nokta.x, 0.5f) << c.name;
    EXPECT_NEAR(y.nokta.y, c.nokta.y, 0.5f) << c.name;
    if (c.kenar) {
      EXPECT_NEAR(glm::length(y.yon), 1.0f, 1e-4f) << c.name;
      EXPECT_EQ(y.yon.y <= 0.35f, c.label_below) << c.name;
    }
  }
  // A wide left inset moves the left border in.
  const Hud::Yer y = Hud::_yerlestir(g.view, g.proj, Vec3(-1, 1.6f, 4), g.size, UI::Insets{44, 0, 0, 0});
  EXPECT_NEAR(y.nokta.x, 114.0f, 0.5f);
}

TEST_F(IsaretTest, ARingingPhoneIsAnsweredEvenWithoutAGame) {
  kur();
  EXPECT_FALSE(ih->_hedef_sec()) << "no game, no developer objective";
  ih->ring_label->show();
  ih->ana.phone_state = 1;
  auto s = ih->_hedef_sec();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->metin, "CEVAPLA");
  EXPECT_EQ(s->ikon, "telefon");
  EXPECT_EQ(s->renk, UI::YESIL);
  EXPECT_EQ(s->nokta, ih->noktalar["telefon"]);
  // Facing it within reach, the action button offers to answer: the marker goes.
  ih->ana.current_target = "phone";
  EXPECT_FALSE(ih->_hedef_sec());
  // The marker follows: drawn while wanted, gone again once not.
  ih->ana.current_target = "";
  frames(10);
  EXPECT_TRUE(ih->marker_shown());
  EXPECT_EQ(ih->marker_label(), "CEVAPLA");
  ih->ring_label->hide();
  frames(20);
  EXPECT_FALSE(ih->marker_shown());
}

TEST_F(IsaretTest, AReachedObjectiveStaysAwayThatRoundUnlessItIsContinuous) {
  kur();
  struct Case {
    const char* name;
    Hud::Hedef h;
    Vec3 yakin, uzak;  // player positions within reach and apart
    bool geri_gelir;   // shows again once the player walks away
  } cases[] = {
      {"chalkboard", {"tahta", "TAHTA", "tahta", UI::AMBER, false}, Vec3(0, 0, -4.2f), Vec3(0, 0, 0), false},
      {"bomb holder", {"oyuncu:7", "BOMBA", "el", UI::AMBER, true}, Vec3(3.5f, 0, 1), Vec3(0, 0, 0), true},
  };
  ih->oyuncular[7] = Vec3(3, 0, 2);
  for (const Case& c : cases) {
    ih->_hedef_test = c.h;
    player->set_global_position(c.uzak);
    ASSERT_TRUE(ih->_hedef_sec()) << c.name;
    player->set_global_position(c.yakin);
    EXPECT_FALSE(ih->_hedef_sec()) << c.name;
    player->set_global_position(c.uzak);
    EXPECT_EQ(static_cast<bool>(ih->_hedef_sec()), c.geri_gelir) << c.name;
    EXPECT_EQ(ih->_ulasilan.count("test:" + c.h.name), c.h.continuous ? 0u : 1u) << c.name;
  }
  // Reaching by the interaction target counts as well; a reset brings everything back.
  ih->hedef_sifirla();
  ih->_hedef_test = Hud::Hedef{"tahta", "TAHTA", "tahta", UI::AMBER, false};
  ASSERT_TRUE(ih->_hedef_sec());
  ih->ana.current_target = "board";
  EXPECT_FALSE(ih->_hedef_sec());
  ih->ana.current_target = "";
  EXPECT_FALSE(ih->_hedef_sec());
  // A player who is not in the room drops the objective.
  ih->_hedef_test = Hud::Hedef{"oyuncu:9", "X", "el", UI::AMBER, true};
  EXPECT_FALSE(ih->_hedef_sec());
}

TEST_F(IsaretTest, TipsAreShownOnceRefusedWhileOneIsOpenAndKeptInsideTheScreen) {
  kur();
  auto* b = ih->_root->add_child(std::make_unique<eng::Button>());
  b->set_position(Vec2(0, 300));
  b->set_size(Vec2(80, 80));
  frames(1);
  const std::string file = eng::paths::user_dir() + "/ipuclari.cfg";
  {
    eng::ConfigFile cfg;
    cfg.set_value("gorulen", "ptt", true);
    ASSERT_TRUE(cfg.save(file));
  }
  EXPECT_FALSE(ih->ipucu("ptt", "Basılı tut ve konuş", "mikrofon", b, "ust"));
  // Pointing left from a control at the left edge: the bubble is pushed right to 12 px.
  ASSERT_TRUE(ih->ipucu("eylem", "Kullanmak için dokun", "el", b));
  EXPECT_EQ(ih->tip_open(), "eylem");
  ASSERT_TRUE(ih->tip_bubble());
  EXPECT_FLOAT_EQ(ih->tip_bubble()->get_position().x, 12.0f);
  // One tip at a time.
  EXPECT_FALSE(ih->ipucu("ara", "Birini aramak için dokun", "telefon", b));
  // It is remembered at once.
  {
    eng::ConfigFile cfg;
    ASSERT_TRUE(cfg.load(file));
    EXPECT_TRUE(cfg.get_bool("gorulen", "eylem"));
    EXPECT_TRUE(cfg.get_bool("gorulen", "ptt"));
  }
  // The first press of the target closes it.
  b->pressed.emit();
  frames(30);
  EXPECT_EQ(ih->tip_open(), "");
  EXPECT_FALSE(ih->ipucu("eylem", "Kullanmak için dokun", "el", b)) << "seen";

  // With the file gone (a new launch), every tip shows once more.
  std::filesystem::remove(file);
  ih->_ipucu_cfg.reset();
  EXPECT_TRUE(ih->ipucu("ptt", "Basılı tut ve konuş", "mikrofon", b, "ust"));
  // A hidden target and a hidden HUD refuse.
  frames(400);
  EXPECT_EQ(ih->tip_open(), "") << "closed after 4.5 s";
  b->hide();
  EXPECT_FALSE(ih->ipucu("ara", "Birini aramak için dokun", "telefon", b));
  b->show();
  ih->hide();
  EXPECT_FALSE(ih->ipucu("ara", "Birini aramak için dokun", "telefon", b));
}

TEST_F(IsaretTest, ATipThatWouldCoverTheBannerWaitsUntilTheBannerHasGone) {
  kur();
  ih->show();
  frames(1);
  // The microphone's own tip, beside the indicator, and a banner in the same row.
  voice->active = true;  // the indicator shows while voice runs
  frames(1);
  eng::Control* mic = ih->mik.get();
  ASSERT_TRUE(mic && mic->is_visible_in_tree());
  game_ui->show();
  game_ui->_bant("GİZLİ KELİMEN", "KALEM · şimdi telefonla söyle");
  frames(2);
  const std::string file = eng::paths::user_dir() + "/ipuclari.cfg";
  std::filesystem::remove(file);
  ih->_ipucu_cfg.reset();
  EXPECT_FALSE(ih->ipucu("mik", "Mikrofonu kapatmak için dokun", "mikrofon", mic, "sag", false));
  EXPECT_EQ(ih->tip_open(), "");
  {
    eng::ConfigFile cfg;
    EXPECT_FALSE(cfg.load(file) && cfg.get_bool("gorulen", "mik")) << "not counted as seen while it waits";
  }
  // A tip elsewhere on the screen is not held back.
  auto* b = ih->_root->add_child(std::make_unique<eng::Button>());
  b->set_position(Vec2(600, 500));
  b->set_size(Vec2(80, 80));
  frames(1);
  EXPECT_TRUE(ih->ipucu("eylem", "Kullanmak için dokun", "el", b, "ust"));
  b->pressed.emit();
  frames(30);
  // Once the banner hides, the waiting tip shows.
  game_ui->_banner->hide();
  frames(1);
  EXPECT_TRUE(ih->ipucu("mik", "Mikrofonu kapatmak için dokun", "mikrofon", mic, "sag", false));
}

}  // namespace
}  // namespace volkaro::test
