// The fuse box: its input rules, decisions and verdicts, and its ropes, driven in design units.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scripts/round/devre_box.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;
using Vec2 = eng::Vec2;

namespace {

struct DevreBoxTest : UiFixture {
  std::vector<json> actions;
  int closes = 0;

  DevreBox* box(int lives = 3, const std::string& status = "acik", int done = 0,
                std::vector<std::string> wires = {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"},
                json connected = json::object()) {
    auto b = std::make_unique<DevreBox>();
    b->wires = std::move(wires);
    b->symbols = {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN"};
    b->lives = lives;
    b->status = status;
    b->done_steps = done;
    *b->connected = connected;
    auto* p = static_cast<DevreBox*>(in_tree(std::move(b)));
    p->set_size(Vec2(1290, 756));
    p->action.connect(p, [this](const json& v) { actions.push_back(v); });
    p->closed.connect(p, [this] { ++closes; });
    return p;
  }
  static void open_door(DevreBox* b) {
    b->step(0.25);
    b->step(0.25);
  }
  static Vec2 grip(DevreBox* b, int i) {
    const auto& r = b->_ropes.at(b->wires[i]);
    return r.end + r.dir * (DevreBox::PLUG_LEN * 0.4f);
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x == s) return true;
    return false;
  }
};

}  // namespace

TEST_F(DevreBoxTest, FusesBurnFromTheRightAndALostLifeBlowsTheNextOne) {
  DevreBox* b = box(1);
  EXPECT_FALSE(b->fuse_blown(0));
  EXPECT_TRUE(b->fuse_blown(1));
  EXPECT_TRUE(b->fuse_blown(2));
  b->set_result("yanlis", 0, "", "", 0);
  EXPECT_TRUE(b->fuse_blown(0)) << "the last life blows fuse 0";
  EXPECT_EQ(b->lives, 0);

  struct Case {
    int lives, hak;
    bool blows;
    const char* why;
  };
  const Case cases[] = {{3, -1, false, "hak -1 leaves the lives"},
                        {3, 3, false, "hak equal to lives blows nothing"},
                        {3, 2, true, "one life lost"}};
  for (const auto& c : cases) {
    DevreBox* x = box(c.lives);
    x->set_result("yanlis", 0, "", "", c.hak);
    EXPECT_EQ(x->lives, c.hak < 0 ? c.lives : c.hak) << c.why;
    EXPECT_EQ(x->_blown.size() > 0, c.blows) << c.why;
  }
}

TEST_F(DevreBoxTest, InputSequencesPickDropAndRefuse) {
  // A tap picks a plug; a press near a free socket sends the attempt.
  DevreBox* b = box();
  open_door(b);
  const Vec2 g = grip(b, 0);
  b->press(g);
  b->release(g + Vec2(5, 5));
  EXPECT_EQ(b->_picked, 0);
  b->press(DevreBox::socket_pos(2) + Vec2(100, 0));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], (json{{"islem", "bagla"}, {"renk", "KIRMIZI"}, {"sembol", "DAİRE"}}));
  EXPECT_EQ(b->_picked, -1);

  // A pending attempt blocks grabs, but the lever still drags and pulls on a ready box.
  b->done_steps = 4;
  b->press(grip(b, 1));
  EXPECT_EQ(b->_drag, -1) << "no plug while an attempt is pending";
  b->press(Vec2(DevreBox::LEVER_X, DevreBox::LEVER_BOT));
  EXPECT_TRUE(b->_lever_drag);
  b->motion(Vec2(DevreBox::LEVER_X, DevreBox::LEVER_TOP - 50));
  EXPECT_FLOAT_EQ(b->lever, 1.0f);
  b->release(Vec2(DevreBox::LEVER_X, DevreBox::LEVER_TOP - 50));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1], (json{{"islem", "salter"}}));

  // A press elsewhere clears a pick.
  DevreBox* c = box();
  open_door(c);
  c->press(grip(c, 1));
  c->release(grip(c, 1));
  EXPECT_EQ(c->_picked, 1);
  c->press(Vec2(600, 60));
  EXPECT_EQ(c->_picked, -1);
  EXPECT_EQ(actions.size(), 2u);
}

TEST_F(DevreBoxTest, AReleaseBetweenTwoSocketsGoesToTheUpperOne) {
  DevreBox* b = box();
  open_door(b);
  b->press(grip(b, 3));
  const float mid = (DevreBox::ROWS[0] + DevreBox::ROWS[1]) / 2;
  b->motion(Vec2(DevreBox::SOCK_X, mid + DevreBox::KALDIR));
  b->step(1.0 / 60);
  EXPECT_EQ(b->_hover, 0);
  b->release(Vec2(DevreBox::SOCK_X, mid + DevreBox::KALDIR));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["sembol"], "KARE");
  EXPECT_EQ(actions[0]["renk"], "YEŞİL");
}

TEST_F(DevreBoxTest, TheLeverStopsAtEightPercentUntilReadyAndPullsOncePerThreeSeconds) {
  struct Case {
    const char* status;
    bool buzz;
  };
  for (const Case& c : {Case{"acik", true}, Case{"kilit", false}}) {
    DevreBox* b = box(3, c.status);
    open_door(b);
    b->sounds.clear();
    b->press(Vec2(DevreBox::LEVER_X, DevreBox::LEVER_BOT));
    b->motion(Vec2(DevreBox::LEVER_X, 0));
    EXPECT_FLOAT_EQ(b->lever, 0.08f) << c.status;
    b->release(Vec2(DevreBox::LEVER_X, 0));
    EXPECT_EQ(has(b->sounds, "vizilti -12"), c.buzz) << c.status;
    EXPECT_TRUE(actions.empty());
  }

  // A pull before the box's clock has moved is marked all the same: no second decision.
  DevreBox* first = box(3, "acik", 4);
  first->pull_lever();
  first->pull_lever();
  EXPECT_EQ(actions.size(), 1u);
  actions.clear();

  DevreBox* b = box(3, "acik", 4);
  open_door(b);
  // Released at 75 %: falls back, sends nothing.
  b->press(Vec2(DevreBox::LEVER_X, DevreBox::LEVER_BOT));
  b->motion(Vec2(DevreBox::LEVER_X, DevreBox::handle_y(0.75f)));
  b->release(Vec2(DevreBox::LEVER_X, DevreBox::handle_y(0.75f)));
  EXPECT_TRUE(actions.empty());
  b->step(0.25);
  EXPECT_FLOAT_EQ(b->lever, 0.0f) << "springs back at 5 a second";
  // A pull, a second within 3 s, and one after the lever dropped.
  b->pull_lever();
  EXPECT_EQ(actions.size(), 1u);
  for (int i = 0; i < 8; ++i) b->step(0.25);
  b->pull_lever();
  EXPECT_EQ(actions.size(), 1u) << "a pull within 3 s sends nothing";
  EXPECT_FLOAT_EQ(b->lever, 1.0f) << "the lever waits up for the repair";
  for (int i = 0; i < 8; ++i) b->step(0.25);
  EXPECT_FLOAT_EQ(b->lever, 0.0f);
  b->pull_lever();
  EXPECT_EQ(actions.size(), 2u);
}

TEST_F(DevreBoxTest, VerdictsChangeTheBox) {
  // A wrong plug naming a cable already in: no shock; a fuse only when a life was lost.
  DevreBox* b = box(3, "acik", 1, {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"}, json{{"KIRMIZI", "KARE"}});
  b->set_result("yanlis", 1, "KIRMIZI", "YILDIZ", 3);
  EXPECT_TRUE(b->_wrong.empty());
  EXPECT_TRUE(b->_blown.empty());
  b->set_result("yanlis", 1, "KIRMIZI", "YILDIZ", 2);
  EXPECT_TRUE(b->_wrong.empty());
  EXPECT_TRUE(b->fuse_blown(2));

  // A wrong plug of a free cable: a shock at the socket, a fuse, sparks and the flung plug.
  DevreBox* c = box();
  c->set_result("yanlis", 0, "MAVİ", "DAİRE", 2);
  EXPECT_TRUE(c->_wrong.count(2));
  EXPECT_TRUE(c->fuse_blown(2));
  EXPECT_GT(c->shake, 0.5f);
  EXPECT_LT(c->_ropes.at("MAVİ").vel.x, -999.0f);
  EXPECT_EQ(c->_yazilar.front().text, "YANLIŞ PRİZ!");

  // A correct plug lands in the shared map; the last one makes the box ready.
  DevreBox* d = box(3, "acik", 3);
  auto shared = d->connected;
  d->set_result("adim", 4, "SARI", "KARE");
  EXPECT_EQ((*shared)["SARI"], "KARE");
  EXPECT_TRUE(d->ready());
  EXPECT_TRUE(has(d->sounds, "salter -14"));
  d->set_result("tamir", 4);
  EXPECT_EQ(d->status, "tamir");
  EXPECT_FLOAT_EQ(d->lever, 1.0f);
  for (int i = 0; i < 5; ++i) d->step(0.25);
  EXPECT_GE(d->banner, 0.0f) << "the end banner after 0.9 s of power";

  // Burnt out: the other fuses blow 0.25 s later, the banner at once.
  DevreBox* e = box();
  e->set_result("kilit", 0, "", "", -1);
  EXPECT_EQ(e->status, "kilit");
  EXPECT_GE(e->banner, 0.0f);
  EXPECT_FALSE(e->fuse_blown(0));
  e->step(0.25);
  EXPECT_TRUE(e->fuse_blown(0) && e->fuse_blown(1) && e->fuse_blown(2));
}

TEST_F(DevreBoxTest, ReopenedBoxesShowTheirRecordAndTheCloseButtonWorksAtOnce) {
  DevreBox* t = box(2, "tamir", 4, {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"},
                    json{{"KIRMIZI", "KARE"}, {"MAVİ", "YILDIZ"}, {"SARI", "DAİRE"}, {"YEŞİL", "ÜÇGEN"}});
  t->step(1.0 / 60);
  EXPECT_FLOAT_EQ(t->lever, 1.0f);
  EXPECT_GE(t->banner, 0.0f);
  EXPECT_GT(t->flash, 0.3f);
  EXPECT_EQ(t->_ropes.at("YEŞİL").end, DevreBox::socket_pos(3));
  DevreBox* k = box(0, "kilit");
  k->step(1.0 / 60);
  EXPECT_TRUE(k->fuse_blown(0) && k->fuse_blown(1) && k->fuse_blown(2));
  EXPECT_LT(k->banner, 0.0f) << "no banner on a box opened burnt";

  DevreBox* b = box();
  b->step(0.1);
  b->press(grip(b, 0));
  EXPECT_EQ(b->_drag, -1) << "the door is still opening";
  b->press(Vec2(20, 20));
  EXPECT_EQ(closes, 1);
}

TEST_F(DevreBoxTest, SixWiresUseTheFourRows) {
  DevreBox* b = box(3, "acik", 0, {"KIRMIZI", "MAVİ", "SARI", "YEŞİL", "MOR", "TURUNCU"});
  b->symbols = {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN", "KARE", "KARE"};
  EXPECT_EQ(b->rows(), 4);
  EXPECT_EQ(b->_ropes.size(), 4u);
  EXPECT_EQ(b->socket_of("KARE"), 0);
  b->set_result("adim", 1, "MOR", "KARE");
  EXPECT_FALSE(b->connected->contains("MOR")) << "a cable past the rows is not the box's";
  for (int i = 0; i < 5; ++i) b->step(1.0 / 60);
  EXPECT_EQ(DevreBox::color_of("BEYAZ"), eng::Color::html("#888888"));
}

TEST_F(DevreBoxTest, RopesSettleClampCapAndLieOnTheSlant) {
  // Held still over a free socket, the plug settles on the socket's centre.
  DevreBox* b = box();
  open_door(b);
  b->press(grip(b, 0));
  b->motion(DevreBox::socket_pos(1) + Vec2(20, DevreBox::KALDIR));
  for (int i = 0; i < 60; ++i) b->step(1.0 / 60);
  EXPECT_LT(glm::length(b->_ropes.at("KIRMIZI").end - DevreBox::socket_pos(1)), 0.5f);
  // Dragged off the box, the end stops 10 inside the frame.
  b->motion(Vec2(-500, -500));
  for (int i = 0; i < 60; ++i) b->step(1.0 / 60);
  EXPECT_FLOAT_EQ(b->_ropes.at("KIRMIZI").end.x, 34.0f);
  EXPECT_FLOAT_EQ(b->_ropes.at("KIRMIZI").end.y, 34.0f);

  // A long frame moves ropes by 1/30 s only.
  DevreBox* x = box();
  DevreBox* y = box();
  x->set_result("yanlis", 0, "MAVİ", "KARE", 2);
  y->set_result("yanlis", 0, "MAVİ", "KARE", 2);
  x->_ropes = y->_ropes;
  x->step(0.2);
  y->step(1.0 / 30);
  for (int k = 0; k < DevreBox::N; ++k)
    EXPECT_LT(glm::length(x->_ropes.at("MAVİ").pts[k] - y->_ropes.at("MAVİ").pts[k]), 1e-3f) << k;
  EXPECT_NEAR(x->clock, 0.2f, 1e-5f);

  // The flung plug whips, then lies as an untouched one does once slow.
  DevreBox* calm = box();
  for (int i = 0; i < 240; ++i) {
    x->step(1.0 / 60);
    calm->step(1.0 / 60);
  }
  const auto& r = x->_ropes.at("MAVİ");
  EXPECT_LT(glm::length(r.vel), 60.0f);
  EXPECT_GT(glm::dot(r.dir, calm->_ropes.at("MAVİ").dir), 0.999f);
  EXPECT_LT(glm::length(r.end - DevreBox::rest(1)), 3.0f);
}

TEST_F(DevreBoxTest, AShockedPlugCanBeGrabbedAgainOnceBack) {
  DevreBox* b = box();
  open_door(b);
  b->press(DevreBox::rest(0));
  for (int k = 1; k <= 10; ++k) {
    b->motion(DevreBox::rest(0) + (DevreBox::socket_pos(2) + eng::Vec2(0, 34) - DevreBox::rest(0)) * (k / 10.0f));
    b->step(1.0 / 60);
  }
  b->release(DevreBox::socket_pos(2) + eng::Vec2(0, 34));
  ASSERT_EQ(actions.size(), 1u);
  for (int i = 0; i < 3; ++i) b->step(1.0 / 60);
  b->set_result("yanlis", 0, "KIRMIZI", "DAİRE", 2);
  for (int i = 0; i < 150; ++i) b->step(1.0 / 60);
  const auto& r = b->_ropes.at("KIRMIZI");
  EXPECT_LT(glm::length(r.end - DevreBox::rest(0)), 5.0f) << r.end.x << "," << r.end.y;
  b->press(DevreBox::rest(0));
  EXPECT_EQ(b->_drag, 0);
}

TEST_F(DevreBoxTest, TheInstructionWaitsWhileAWarningRisesThroughIt) {
  const char* hint = "KABLOYU DOĞRU PRİZE TAK";
  // Socket order follows the symbols: "KARE" is the top socket, "ÜÇGEN" the bottom one.
  const std::pair<const char*, bool> cases[] = {{"KARE", true}, {"ÜÇGEN", false}};
  for (const auto& [sym, covers] : cases) {
    SCOPED_TRACE(sym);
    DevreBox* b = box();
    open_door(b);
    ASSERT_EQ(b->hint_text(), hint);
    b->set_result("yanlis", 0, "MAVİ", sym, 2);
    EXPECT_EQ(b->hint_text(), covers ? "" : hint);
    for (int i = 0; i < 30; ++i) b->step(0.05);
    EXPECT_EQ(b->hint_text(), hint) << "back once the warning has faded";
    b->queue_free();
    frames(1);
  }
}
