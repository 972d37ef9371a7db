// The chalk schematic's layout and closing, and the blackout title's life.
#include <memory>
#include <string>

#include "scripts/round/devre_sema.h"
#include "scripts/round/glitch_title.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;
using Vec2 = eng::Vec2;

namespace {
struct DevreSemaTest : UiFixture {};
}  // namespace

TEST_F(DevreSemaTest, RowsSitInTheFourRowBlockAndMoreSqueezeIn) {
  struct Case {
    int n;
    std::vector<float> ys;
    float radius;
    int no;
  };
  // Up to four rows sit 96 apart, centred on y 350, so two rows land at 302 and 398. Five rows no
  // longer fit at that pitch: they start at 206 as four rows do, step by 74.5 down to 504, and the
  // radius and number size shrink with them.
  const Case cases[] = {{1, {350}, 34, 20},
                        {2, {302, 398}, 34, 20},
                        {4, {206, 302, 398, 494}, 34, 20},
                        {5, {206, 280.5f, 355, 429.5f, 504}, 27, 17}};
  for (const auto& c : cases) {
    const auto d = DevreSema::layout(c.n);
    for (int i = 0; i < c.n; ++i) EXPECT_FLOAT_EQ(d.y(i), c.ys[i]) << c.n << " rows, row " << i;
    EXPECT_FLOAT_EQ(d.radius, c.radius) << c.n;
    EXPECT_EQ(d.no_size, c.no) << c.n;
  }
  EXPECT_EQ(DevreSema::target_text(json(3.0)), "3");
  EXPECT_EQ(DevreSema::target_text(json(2.7)), "2") << "the fraction is cut off";
  EXPECT_EQ(DevreSema::target_text(json("KARE")), "KARE");
}

TEST_F(DevreSemaTest, APressOnTheCloseMarkOrBesideTheBoardCloses) {
  auto* s = static_cast<DevreSema*>(in_tree(std::make_unique<DevreSema>()));
  s->rows = json::array({json::array({"KIRMIZI", "N", 2}), json::array({"MAVİ", "S", "YILDIZ"})});
  s->set_size(Vec2(1120, 700));
  int closes = 0;
  s->closed.connect(s, [&] { ++closes; });
  frames(2);
  struct Case {
    Vec2 p;
    int closes;
  };
  // The expected counts add up over the presses, because one board takes them all. The last press,
  // at (100, 600), lies on the board again and leaves the count at 3.
  for (const Case& c : {Case{{540, 340}, 0}, Case{{1040, 30}, 1}, Case{{-10, 300}, 2}, Case{{500, 700}, 3},
                        Case{{100, 600}, 3}}) {
    s->press(c.p);
    EXPECT_EQ(closes, c.closes) << c.p.x << "," << c.p.y;
  }
  // Pointer input through the transform: the board is centred at scale 1 here.
  EXPECT_FLOAT_EQ(s->scale(), 1.0f);
  EXPECT_EQ(s->to_design(Vec2(20, 10)), Vec2(0, 0));
}

TEST_F(DevreSemaTest, TheTitleLetsPointerEventsThroughAndIsGoneAfterItsLife) {
  auto* t = static_cast<GlitchTitle*>(in_tree(std::make_unique<GlitchTitle>()));
  EXPECT_EQ(t->get_mouse_filter(), eng::MouseFilter::IGNORE);
  // The handle turns empty when the node is freed, whereas t would dangle after the last frames.
  eng::Ref<GlitchTitle> ref = t;
  frames(6);
  EXPECT_NEAR(t->fade(), 0.83f, 0.02f) << "fading in over 0.12 s";
  t->clock = 0.45f;
  EXPECT_FLOAT_EQ(t->flicker(), 0.25f) << "the one long dip";
  t->clock = 1.2f;
  EXPECT_FLOAT_EQ(t->fade(), 1.0f);
  t->clock = 3.0f;
  EXPECT_NEAR(t->fade(), 0.4f, 1e-4f);
  // Six frames make 0.1 s, so the 196 frames below add about 3.27 s to this 0.1 s and pass the 3.2
  // s limit by a small margin.
  t->clock = 0.1f;
  frames(196);
  EXPECT_FALSE(ref) << "freed by itself after 3.2 s";
}
