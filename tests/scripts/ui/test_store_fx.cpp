/*
 * Checks the store's chest, rays, confetti and reward popup without comparing pixels. The chest
 * and the rays return their drawing as a list of `Cizim` commands, which the tests count and
 * measure against fractions of the control's size. Confetti and popup are real nodes, so those
 * tests step frames and look at which nodes remain in the tree. Chest pictures registered with
 * `picture` replace the drawn body, while the glow discs are drawn in both cases.
 */
#include <cmath>

#include "engine/ui/cpu_particles_2d.h"
#include "engine/ui/gui_event.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

int count(const std::vector<Cizim>& v, Cizim::Tur t) {
  return static_cast<int>(std::count_if(v.begin(), v.end(), [t](const Cizim& k) { return k.tur == t; }));
}

// Counts the emitters in the subtree, the given node included. The particle amounts are added to
// `*particles` without resetting it, so the caller starts it at zero.
int confetti_in(eng::Node* n, int* particles = nullptr) {
  int k = 0;
  if (auto* p = dynamic_cast<eng::CPUParticles2D*>(n)) {
    ++k;
    if (particles) *particles += p->amount;
  }
  for (eng::Node* c : n->get_children()) k += confetti_in(c, particles);
  return k;
}

// The chest stays outside any tree, since its commands follow from its size and fields alone. The
// expected numbers in the tests are fractions of this 200 x 160 size.
std::unique_ptr<StoreFx::Chest> chest(float lid, float glow, bool gold = false) {
  auto c = std::make_unique<StoreFx::Chest>();
  c->set_size(Vec2(200, 160));
  c->lid = lid;
  c->glow = glow;
  c->gold = gold;
  return c;
}

}  // namespace

TEST_F(UiFixture, DrawnChestRaisesItsLidLosesItsLockAndGlowsByItsFields) {
  const float h = 160;
  struct Case {
    float lid, glow;
    bool lock;
    int discs;
  };
  // The lock goes once the lid reaches 0.3; 0.29 still shows it. A closed chest's single disc is
  // the keyhole, and full glow brings eight discs, so an open glowing chest has exactly eight.
  const Case cases[] = {{0, 0, true, 1}, {0.29f, 0, true, 1}, {0.3f, 0, false, 0}, {0.5f, 1, false, 8},
                        {1, 1, false, 8}};
  for (const Case& c : cases) {
    const auto cmds = chest(c.lid, c.glow)->cizimler();
    EXPECT_EQ(count(cmds, Cizim::DAIRE), c.discs + (c.lock ? 0 : 0)) << c.lid;
    EXPECT_EQ(count(cmds, Cizim::RESIM), 0);
    // The lid is the first box after the body's planks, bands and outline.
    bool found = false;
    // The lid is recognised by its width, 0.88 x 200 = 176, and the search stops at the first
    // match.
    for (const Cizim& k : cmds)
      if (k.tur == Cizim::DIKDORTGEN && std::fabs(k.b.x - 0.88f * 200) < 1e-3) {
        // A closed lid sits at 0.24 x 160 = 38.4. Fully open it rises by 51.2 to -12.8, above the
        // control's own top edge.
        EXPECT_NEAR(k.a.y, 0.24f * h - c.lid * 0.32f * h, 1e-3) << c.lid;
        found = true;
        break;
      }
    EXPECT_TRUE(found);
    // The lock is the box 0.12 x 200 = 24 wide; no position is checked, only whether it is there.
    const bool lock = std::any_of(cmds.begin(), cmds.end(), [](const Cizim& k) {
      return k.tur == Cizim::DIKDORTGEN && std::fabs(k.b.x - 0.12f * 200) < 1e-3;
    });
    EXPECT_EQ(lock, c.lock) << c.lid;
  }
  const auto glowing = chest(0, 1)->cizimler();
  EXPECT_EQ(count(glowing, Cizim::DAIRE), 8 + 1) << "eight glow discs and the keyhole";
  // The glow comes first in the list, so the body covers it, and it starts with its largest disc:
  // 0.08 x 200 x 8 = 128.
  EXPECT_NEAR(glowing.front().r, 0.08f * 200 * 8, 1e-3);
}

TEST_F(UiFixture, ChestPicturesOpenOnlyPastHalfAndAMissingOpenPictureKeepsTheClosedOne) {
  picture("chest_wood", 100, 80);
  picture("chest_wood_open", 100, 90);
  picture("chest_gold", 100, 80);
  // The switch is strict: at exactly 0.5 the closed picture still shows, and 0.51 brings the open
  // one.
  const std::pair<float, std::string> wood[] = {{0.5f, "chest_wood"}, {0.51f, "chest_wood_open"}, {1, "chest_wood_open"}};
  for (const auto& [lid, name] : wood) {
    const auto cmds = chest(lid, 0)->cizimler();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].ad, name) << lid;
  }
  // No open gold picture was registered, so even a fully raised lid must fall back to the closed
  // gold one and not to the drawn chest.
  const auto gold = chest(1, 0, true)->cizimler();
  ASSERT_EQ(gold.size(), 1u);
  EXPECT_EQ(gold[0].ad, "chest_gold");
  // Fitted by the smaller scale and centred: 200 x 160 over 100 x 80 is 2.
  EXPECT_EQ(gold[0].b, Vec2(200, 160));
  EXPECT_EQ(count(chest(0, 1)->cizimler(), Cizim::DAIRE), 8);
}

TEST_F(UiFixture, RaysReachTheLargerSideFromTheCentreAndTurn) {
  auto* r = static_cast<StoreFx::Rays*>(in_tree(std::make_unique<StoreFx::Rays>()));
  r->set_size(Vec2(620, 620));
  const auto cmds = r->cizimler();
  ASSERT_EQ(count(cmds, Cizim::UCGEN), 14);
  ASSERT_EQ(count(cmds, Cizim::DAIRE), 6);
  const Vec2 c(310, 310);
  for (const Cizim& k : cmds) {
    if (k.tur == Cizim::UCGEN) {
      EXPECT_EQ(k.a, c);
      // Each ray is as long as the full side, twice the distance from the centre to an edge, so
      // the rays reach past the corners whatever the spin.
      EXPECT_NEAR(glm::length(k.b - c), 620, 1e-2);
      EXPECT_NEAR(k.renk.a, 0.16f, 1e-4);
    }
  }
  // The 14 triangles fill indices 0 to 13 and the discs follow. They shrink from 186 to 31, so the
  // smaller ones are painted over the larger.
  EXPECT_NEAR(cmds[14].r, 0.3f * 620, 1e-3);
  EXPECT_NEAR(cmds[19].r, 0.05f * 620, 1e-3);
  frames(10, 0.1);
  // Ten frames of 0.1 s make one second, so the turning rate is 0.6 per second.
  EXPECT_NEAR(r->spin, 0.6f, 1e-4);
}

TEST_F(UiFixture, ConfettiOfFourColoursThrows160PiecesAndFreesItself) {
  auto* host = in_tree(std::make_unique<eng::Control>());
  StoreFx::confetti(host, Vec2(100, 100), {});
  // An empty colour list must leave no emitter behind.
  EXPECT_EQ(confetti_in(host), 0);
  StoreFx::confetti(host, Vec2(100, 100), {UI::AMBER, Color::html("#ffcf8a"), Color::html("#5be37d"), Color(1, 1, 1)});
  int particles = 0;
  EXPECT_EQ(confetti_in(host, &particles), 4);
  EXPECT_EQ(particles, 160);
  frames(10, 0.02);
  int alive = 0;
  for (eng::Node* n : host->get_children())
    if (auto* p = dynamic_cast<eng::CPUParticles2D*>(n)) alive += p->get_alive_count();
  EXPECT_EQ(alive, 160) << "all of them out within the first 5 % of the lifetime";
  frames(110, 0.02);  // 2.4 s
  EXPECT_EQ(confetti_in(host), 0);
}

TEST_F(UiFixture, RewardPopupClosesOnATapEvenDuringItsEntrance) {
  auto* layer = in_tree(std::make_unique<eng::Control>());
  auto pic = std::make_unique<eng::Control>();
  // The layer owns the popup; the `Ref` only watches it and turns invalid once the node is freed.
  eng::Ref<eng::Control> root(StoreFx::reward_popup(layer, "SATIN ALINDI!", "Altın Sandık", "EFSANE",
                                                    UI::rarity_color("efsane"), std::move(pic)));
  ASSERT_TRUE(root.valid());
  EXPECT_EQ(root->get_mouse_filter(), eng::MouseFilter::STOP);
  int particles = 0;
  EXPECT_EQ(confetti_in(root.get(), &particles), 4);
  EXPECT_EQ(particles, 160);
  frames(5, 0.02);  // 0.1 s into the 0.35 s entrance
  // A scale below 1 confirms that the tap really lands during the entrance.
  ASSERT_LT(root->get_scale().x, 1.0f);
  root->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(10, 10), eng::MOUSE_BUTTON_LEFT, true));
  // The second tap hits a popup that is already closing and must not restart or disturb the fade.
  root->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(10, 10), eng::MOUSE_BUTTON_LEFT, true));
  frames(5, 0.02);
  ASSERT_TRUE(root.valid());
  EXPECT_LT(root->get_modulate().a, 0.5f) << "the entrance no longer fights the fade";
  frames(6, 0.02);
  // Eleven frames, 0.22 s after the tap, the node itself is gone and not merely transparent.
  EXPECT_FALSE(root.valid());
  // Without a tap it stays.
  eng::Ref<eng::Control> kept(StoreFx::reward_popup(layer, "YENİ EŞYA!", "Şapka", "NADİR", UI::MAVI,
                                                    std::make_unique<eng::Control>()));
  frames(300, 0.02);
  EXPECT_TRUE(kept.valid());
}

TEST_F(UiFixture, ConfettiBurstsOfDifferentColoursFlyApart) {
  auto* host = in_tree(std::make_unique<eng::Control>());
  StoreFx::confetti(host, Vec2(0, 0), {UI::AMBER, UI::YESIL});
  frames(10, 0.02);
  std::vector<eng::CPUParticles2D*> bursts;
  for (eng::Node* n : host->get_children())
    if (auto* p = dynamic_cast<eng::CPUParticles2D*>(n)) bursts.push_back(p);
  ASSERT_EQ(bursts.size(), 2u);
  int same = 0;
  // Compares the bursts piece by piece at equal index. Emitters starting from the same random
  // sequence would match at each index.
  for (std::size_t i = 0; i < bursts[0]->particles().size(); ++i)
    if (bursts[0]->particles()[i].position == bursts[1]->particles()[i].position) ++same;
  EXPECT_LT(same, 40) << "the second colour would hide under the first";
}
