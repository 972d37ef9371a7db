// Layout where a fault would show: anchors after a resize, boxes with expand ratios, grids,
// margins and the minimum size a wrapped label asks for.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/node.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "tests/engine/ui/ui_test_env.h"

using namespace eng;

namespace {

// Every test runs on its own fresh node tree shown by a 1280 x 720 Gui, so sizes, themes or scroll
// positions set in one test cannot leak into the next.
class LayoutTest : public ::testing::Test {
 protected:
  // The Gui gets a raw pointer to the root, while ownership stays with the fixture's unique_ptr.
  // The window size set here is the starting canvas that tests without a resize of their own rely
  // on.
  void SetUp() override {
    volkaro::test::use_source_font_map();
    root = std::make_unique<Node>();
    gui = std::make_unique<Gui>();
    gui->set_root(root.get());
    gui->set_window_size(1280, 720);
  }
  // The tree is destroyed while the Gui still exists. Left to the implicit destructor the order
  // would be reversed, because gui is declared after root and members are destroyed last to first.
  void TearDown() override {
    root.reset();
    gui.reset();
  }
  template <class T, class... A>
  T* add(Node* parent, A&&... args) {
    // The returned pointer is for access only: the tests never delete it, and it must not be used
    // after TearDown() has reset the root.
    return parent->make_child<T>(std::forward<A>(args)...);
  }
  std::unique_ptr<Node> root;
  std::unique_ptr<Gui> gui;
};

// Compares the position relative to the parent and the size, within 0.01 so that float rounding in
// the layout does not matter. The four checks do not stop the test, so a wrong rect reports each
// wrong component, labelled by what.
void expect_rect(const Control* c, Rect2 want, const char* what) {
  EXPECT_NEAR(c->get_position().x, want.position.x, 0.01f) << what;
  EXPECT_NEAR(c->get_position().y, want.position.y, 0.01f) << what;
  EXPECT_NEAR(c->get_size().x, want.size.x, 0.01f) << what;
  EXPECT_NEAR(c->get_size().y, want.size.y, 0.01f) << what;
}

}  // namespace

// The scale is the smaller of w / 1280 and h / 720, and the visible size is the window divided by
// it. For 2400 x 1080 the ratios are 1.875 and 1.5, so the scale is 1.5 and the canvas 1600 x 720.
// For 1024 x 768 they are 0.8 and 1.07, which gives 1280 x 960. The canvas therefore never gets
// smaller than the design size on either axis.
TEST_F(LayoutTest, DesignCanvasWidensToTheWindowAspect) {
  struct Case {
    int w, h;
    Vec2 visible;
    float scale;
  } cases[] = {
      {1280, 720, {1280, 720}, 1.0f},
      {2560, 1440, {1280, 720}, 2.0f},
      {2400, 1080, {1600, 720}, 1.5f},   // a long phone: wider canvas
      {1024, 768, {1280, 960}, 0.8f},    // a tablet: taller canvas
  };
  for (const Case& c : cases) {
    // One Gui goes through all the cases, so from the second on each also checks a change from the
    // previous window size.
    gui->set_window_size(c.w, c.h);
    EXPECT_NEAR(gui->get_visible_rect().size.x, c.visible.x, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(gui->get_visible_rect().size.y, c.visible.y, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(gui->get_content_scale(), c.scale, 1e-4f) << c.w << "x" << c.h;
  }
}

TEST_F(LayoutTest, AnchorsAndOffsetsFollowAResize) {
  auto* full = add<Control>(root.get());
  full->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  auto* corner = add<Control>(root.get());
  corner->set_custom_minimum_size({100, 40});
  // The last argument is the distance kept from the anchored edges: x = 1280 - 10 - 100 = 1170 and
  // y = 720 - 10 - 40 = 670.
  corner->set_anchors_and_offsets_preset(LayoutPreset::BOTTOM_RIGHT, LayoutPresetMode::MINSIZE, 10);
  auto* centre = add<Control>(root.get());
  centre->set_custom_minimum_size({200, 100});
  centre->set_anchors_and_offsets_preset(LayoutPreset::CENTER);
  auto* top_bar = add<Control>(root.get());
  top_bar->set_custom_minimum_size({0, 50});
  top_bar->set_anchors_and_offsets_preset(LayoutPreset::TOP_WIDE);

  int resized = 0;
  // Connected only after the presets are applied, so the count covers just the window change below
  // and must end at exactly 1.
  full->resized.connect([&] { resized++; });
  expect_rect(full, {0, 0, 1280, 720}, "full");
  expect_rect(corner, {1170, 670, 100, 40}, "corner");
  expect_rect(centre, {540, 310, 200, 100}, "centre");
  expect_rect(top_bar, {0, 0, 1280, 50}, "top bar");

  // The canvas gets 320 wider and keeps its height, so only x values and widths may change: the
  // corner moves by the full 320 to 1490, the centre by half of it to 700. The rects are read
  // without flush_layout(), so anchored controls must be up to date by then.
  gui->set_window_size(2400, 1080);  // canvas 1600 x 720
  expect_rect(full, {0, 0, 1600, 720}, "full after");
  expect_rect(corner, {1490, 670, 100, 40}, "corner after");
  expect_rect(centre, {700, 310, 200, 100}, "centre after");
  expect_rect(top_bar, {0, 0, 1600, 50}, "top bar after");
  EXPECT_EQ(resized, 1);
}

// The control spans x 100 to 120 and has to grow by 40 to reach its minimum of 60. END keeps the
// left edge at 100, BEGIN keeps the right edge at 120 and so starts at 60, and BOTH takes 20 from
// each side and starts at 80.
TEST_F(LayoutTest, MinimumSizeGrowsByTheGrowDirection) {
  auto* parent = add<Control>(root.get());
  parent->set_size({400, 400});
  struct Case {
    GrowDirection dir;
    float x;
  } cases[] = {{GrowDirection::END, 100}, {GrowDirection::BEGIN, 60}, {GrowDirection::BOTH, 80}};
  for (const Case& c : cases) {
    auto* ctl = add<Control>(parent);
    ctl->set_h_grow_direction(c.dir);
    ctl->set_position({100, 0});
    ctl->set_size({20, 20});
    // The minimum comes last, when position, size and direction are already set, because the
    // growth it forces is what the test measures.
    ctl->set_custom_minimum_size({60, 20});
    EXPECT_FLOAT_EQ(ctl->get_size().x, 60);
    EXPECT_FLOAT_EQ(ctl->get_position().x, c.x) << int(c.dir);
  }
}

// Scale and rotation act around the pivot and show only in the global rect. With scale 2 the left
// edge is 100 + 50 - 50 * 2 = 50 and the top 100 + 25 - 25 * 2 = 75.
TEST_F(LayoutTest, PivotScaleAndRotationMoveTheDrawnRectNotTheLayout) {
  auto* c = add<Control>(root.get());
  c->set_position({100, 100});
  c->set_size({100, 50});
  c->set_pivot_offset({50, 25});
  c->set_scale({2, 2});
  EXPECT_EQ(c->get_rect(), Rect2(100, 100, 100, 50));
  Rect2 g = c->get_global_rect();
  EXPECT_NEAR(g.position.x, 50, 1e-3f);
  EXPECT_NEAR(g.position.y, 75, 1e-3f);
  EXPECT_NEAR(g.size.x, 200, 1e-3f);
  // Back to scale 1 so that the rotation is measured alone. A quarter turn swaps the bounding size
  // from 100 x 50 to 50 x 100, and the centre stays at (150, 125) because the pivot is the middle
  // of the control.
  c->set_scale({1, 1});
  c->set_rotation(3.14159265f / 2);
  g = c->get_global_rect();  // turned a quarter about its centre
  EXPECT_NEAR(g.size.x, 50, 1e-3f);
  EXPECT_NEAR(g.size.y, 100, 1e-3f);
  EXPECT_NEAR(g.center().x, 150, 1e-3f);
  EXPECT_NEAR(g.center().y, 125, 1e-3f);
}

TEST_F(LayoutTest, BoxSharesSpaceByStretchRatioAfterSeparationAndFixedChildren) {
  auto* box = add<HBoxContainer>(root.get());
  box->set_separation(10);
  auto* fixed = add<Control>(box);
  fixed->set_custom_minimum_size({100, 30});
  auto* one = add<Control>(box);
  one->set_h_size_flags(SIZE_EXPAND_FILL);
  auto* three = add<Control>(box);
  three->set_h_size_flags(SIZE_EXPAND_FILL);
  three->set_stretch_ratio(3);
  box->set_size({520, 40});
  // Child rects in a container are read only after flush_layout(), once the changes above it have
  // been laid out.
  flush_layout();
  // 520 - 100 - 2 * 10 = 400 left: 100 and 300.
  expect_rect(fixed, {0, 0, 100, 40}, "fixed");
  // Each child starts after the previous one plus the separation: 0 + 100 + 10 = 110, then 110 +
  // 100 + 10 = 220.
  expect_rect(one, {110, 0, 100, 40}, "ratio 1");
  expect_rect(three, {220, 0, 300, 40}, "ratio 3");

  // An expanding child whose share is below its minimum keeps the minimum; the rest share on.
  one->set_custom_minimum_size({250, 0});
  // The share of 100 is below the new minimum of 250, so that child leaves the sharing with 250
  // and the other gets 400 - 250 = 150, starting at 110 + 250 + 10 = 370.
  flush_layout();
  expect_rect(one, {110, 0, 250, 40}, "ratio 1 at its minimum");
  expect_rect(three, {370, 0, 150, 40}, "ratio 3 takes the rest");
  // Along the axis minimums and separations add up, across it the largest counts. The third child
  // has no minimum and adds only its separation; stretch ratios play no part.
  EXPECT_EQ(box->get_minimum_size(), Vec2(100 + 250 + 10 + 10, 30));
}

TEST_F(LayoutTest, BoxAlignsAndShrinksChildrenAcrossItsAxis) {
  auto* box = add<VBoxContainer>(root.get());
  box->set_separation(4);
  box->set_alignment(BoxAlignment::CENTER);
  auto* a = add<Control>(box);
  a->set_custom_minimum_size({50, 20});
  a->set_h_size_flags(SIZE_SHRINK_CENTER);
  auto* b = add<Control>(box);
  b->set_custom_minimum_size({50, 20});
  b->set_h_size_flags(SIZE_SHRINK_END);
  auto* hidden = add<Control>(box);
  // Taller than the whole box, so counting it by mistake would visibly shift the other two.
  hidden->set_custom_minimum_size({50, 500});
  hidden->hide();
  box->set_size({200, 100});
  flush_layout();
  // 44 used of 100: starts at 28. Hidden children take no room.
  expect_rect(a, {75, 28, 50, 20}, "centred");
  // Across the axis, SHRINK_CENTER gives x = (200 - 50) / 2 = 75 and SHRINK_END gives 200 - 50 =
  // 150. Along it, the second child follows at 28 + 20 + 4 = 52.
  expect_rect(b, {150, 52, 50, 20}, "end");
  box->set_alignment(BoxAlignment::END);
  flush_layout();
  // All the free space now comes first: 100 - 44 = 56.
  EXPECT_FLOAT_EQ(a->get_position().y, 56);
}

TEST_F(LayoutTest, GridPlacesChildrenInColumnsSizedByTheWidest) {
  auto* grid = add<GridContainer>(root.get());
  grid->set_columns(3);
  grid->add_theme_constant_override("h_separation", 5);
  grid->add_theme_constant_override("v_separation", 7);
  std::vector<Control*> cells;
  // Filled row by row, these give column widths 30, 40 and 20 and row heights 10 and 25. The
  // widest cell of the first column is in the second row, so no column can be placed before all
  // rows are measured. The last row is left one cell short.
  const Vec2 mins[] = {{10, 10}, {40, 10}, {20, 10}, {30, 25}, {10, 10}};
  for (Vec2 m : mins) {
    auto* c = add<Control>(grid);
    c->set_custom_minimum_size(m);
    cells.push_back(c);
  }
  flush_layout();
  EXPECT_EQ(grid->get_minimum_size(), Vec2(30 + 40 + 20 + 10, 10 + 25 + 7));
  // At exactly its minimum size the grid has no spare space to hand out, so the rects below are
  // purely the measured columns and rows.
  grid->set_size(grid->get_minimum_size());
  flush_layout();
  expect_rect(cells[0], {0, 0, 30, 10}, "r0c0");
  expect_rect(cells[1], {35, 0, 40, 10}, "r0c1");
  expect_rect(cells[2], {80, 0, 20, 10}, "r0c2");
  expect_rect(cells[3], {0, 17, 30, 25}, "r1c0");
  // A cell fills its column and row even when its own minimum is smaller: 10 x 10 becomes 40 x 25.
  expect_rect(cells[4], {35, 17, 40, 25}, "r1c1");
}

TEST_F(LayoutTest, MarginCenterAndPanelContainersKeepTheirInsets) {
  auto* margin = add<MarginContainer>(root.get());
  // Left, top, right, bottom, all different so that swapped sides would show. The child gets 200 -
  // 10 - 30 = 160 by 200 - 20 - 40 = 140, and the container's minimum is 50 + 40 = 90 by 50 + 60 =
  // 110.
  margin->set_margins(10, 20, 30, 40);
  auto* inner = add<Control>(margin);
  inner->set_custom_minimum_size({50, 50});
  margin->set_size({200, 200});
  flush_layout();
  expect_rect(inner, {10, 20, 160, 140}, "margin");
  EXPECT_EQ(margin->get_minimum_size(), Vec2(90, 110));

  auto* centre = add<CenterContainer>(root.get());
  auto* c = add<Control>(centre);
  c->set_custom_minimum_size({40, 20});
  centre->set_size({100, 100});
  flush_layout();
  expect_rect(c, {30, 40, 40, 20}, "centre");

  auto* panel = add<PanelContainer>(root.get());
  auto style = std::make_shared<StyleBoxFlat>();
  style->set_content_margin_all(8);
  panel->add_theme_stylebox_override("panel", style);
  auto* p = add<Control>(panel);
  panel->set_size({100, 60});
  flush_layout();
  // The content margin of 8 is taken off on both sides: 100 - 16 = 84 and 60 - 16 = 44.
  expect_rect(p, {8, 8, 84, 44}, "panel");
}

TEST_F(LayoutTest, WrappedLabelAsksForTheHeightOfItsLinesAtItsWidth) {
  auto* box = add<VBoxContainer>(root.get());
  auto* label = add<Label>(box, "Koğuşun kapısı açıldığında herkes avluya koşar ve gardiyan düdüğünü çalar.");
  label->set_autowrap_mode(AutowrapMode::WORD_SMART);
  label->set_font_size(20);
  auto* below = add<Control>(box);
  below->set_custom_minimum_size({10, 10});

  // The height of 10 is deliberately too small: the box has to grow to whatever its children need
  // at this width.
  box->set_size({1000, 10});
  flush_layout();
  const float line = label->get_line_height();
  // Stops the test if no usable line height was measured, since the 1 pixel tolerances below would
  // mean little with lines that small.
  ASSERT_GT(line, 10);
  EXPECT_EQ(label->get_line_count(), 1);
  EXPECT_NEAR(label->get_combined_minimum_size().y, line, 1.0f);

  box->set_size({200, 10});
  flush_layout();
  int lines = label->get_line_count();
  // Only a lower bound, because the exact number of lines depends on the glyph widths of the font.
  EXPECT_GE(lines, 3);
  EXPECT_NEAR(label->get_size().y, label->get_layout().height(), 1.0f);
  // The box grew to hold it, and the control below moved down.
  EXPECT_GE(box->get_size().y, label->get_size().y + 10);
  EXPECT_NEAR(below->get_position().y, label->get_size().y + box->get_separation(), 1.0f);
  EXPECT_LE(label->get_combined_minimum_size().x, 1.0f) << "a wrapped label asks for no width";

  // The limit lowers the requested height to that of the first two lines, although the text still
  // wraps into at least three.
  label->set_max_lines_visible(2);
  flush_layout();
  EXPECT_EQ(label->get_visible_line_count(), 2);
  EXPECT_NEAR(label->get_combined_minimum_size().y, label->get_layout().height_of(2), 1.0f);
}

TEST_F(LayoutTest, ScrollContainerLimitsScrollToItsContent) {
  auto* scroll = add<ScrollContainer>(root.get());
  scroll->set_size({200, 100});
  auto* list = add<VBoxContainer>(scroll);
  for (int i = 0; i < 10; ++i) add<Control>(list)->set_custom_minimum_size({50, 36});
  flush_layout();
  // Ten rows and nine gaps. The separation is read from the list because the test does not set it.
  // The view is 100 high, so the scroll range ends at content_h - 100.
  const float content_h = 10 * 36 + 9 * list->get_separation();
  EXPECT_NEAR(list->get_size().y, content_h, 0.5f);
  EXPECT_NEAR(scroll->get_max_scroll().y, content_h - 100, 0.5f);
  // Values beyond either end are clamped: a huge one to the maximum, a negative one to 0.
  scroll->set_v_scroll(1e6f);
  EXPECT_NEAR(scroll->get_v_scroll(), content_h - 100, 0.5f);
  scroll->set_v_scroll(-50);
  EXPECT_EQ(scroll->get_v_scroll(), 0);
  // The content fills the width when it does not scroll sideways.
  EXPECT_NEAR(list->get_size().x, 200, 0.5f);

  Control* last = list->get_sortable_children().back();
  // The last row ends where the content ends, so showing it fully takes the maximum scroll; the
  // first row then needs 0 again.
  scroll->ensure_control_visible(last);
  EXPECT_NEAR(scroll->get_v_scroll(), content_h - 100, 0.5f);
  scroll->ensure_control_visible(list->get_sortable_children().front());
  EXPECT_EQ(scroll->get_v_scroll(), 0);
}

TEST_F(LayoutTest, ExtrasAreKeptPerControl) {
  auto* a = add<Control>(root.get());
  auto* b = add<Control>(root.get());
  a->set_extra("kart_id", 42);
  EXPECT_EQ(a->get_extra("kart_id"), 42);
  // A missing key gives a null value, or the fallback if the caller passes one.
  EXPECT_TRUE(b->get_extra("kart_id").is_null());
  EXPECT_EQ(b->get_extra("kart_id", "yok"), "yok");
}

TEST_F(LayoutTest, ThemeOfAControlAppliesBelowItUnlessOverridden) {
  auto* screen = add<Control>(root.get());
  auto* box = add<VBoxContainer>(screen);
  auto* a = add<Label>(box, "a");
  auto* b = add<Label>(box, "b");
  auto* outside = add<Label>(root.get(), "c");
  // Read before any theme is set, as the reference for the label outside the themed branch.
  const Color base = a->get_theme_color("font_color");
  auto theme = std::make_shared<Theme>();
  theme->set_color("Label", "font_color", Color(1, 0, 0));
  theme->set_constant("VBoxContainer", "separation", 17);
  theme->default_font_size = 30;
  screen->set_theme(theme);
  b->add_theme_color_override("font_color", Color(0, 1, 0));
  EXPECT_EQ(a->get_theme_color("font_color"), Color(1, 0, 0));
  EXPECT_EQ(b->get_theme_color("font_color"), Color(0, 1, 0));
  EXPECT_EQ(outside->get_theme_color("font_color"), base);
  // The theme also reaches the box, which has no separation of its own set.
  EXPECT_EQ(box->get_separation(), 17);
  EXPECT_EQ(a->get_font_size(), 30);
  EXPECT_EQ(outside->get_font_size(), 16);
  // A nearer theme wins.
  auto inner = std::make_shared<Theme>();
  inner->set_color("Label", "font_color", Color(0, 0, 1));
  box->set_theme(inner);
  EXPECT_EQ(a->get_theme_color("font_color"), Color(0, 0, 1));
  // Lookup goes value by value, not theme by theme: the inner theme supplies the colour, while the
  // size of 30 still comes from the screen's theme.
  EXPECT_EQ(a->get_font_size(), 30) << "what the nearer theme lacks comes from further up";
}

TEST_F(LayoutTest, AControlGrownToAMinimumGoesBackWhenTheMinimumShrinks) {
  auto* panel = add<PanelContainer>(root.get());
  panel->set_rect({40, 40, 300, 200});
  auto* label = add<Label>(panel, "Gardiyan düdüğünü çaldığında bütün mahkumlar avluya çıkar ve sayım başlar.");
  flush_layout();
  EXPECT_GT(panel->get_size().x, 300) << "one unwrapped line is wider than the panel";
  label->set_autowrap_mode(AutowrapMode::WORD);
  flush_layout();
  // The panel returns to the width given in set_rect(), so growing for a child's minimum must not
  // overwrite the requested size.
  EXPECT_FLOAT_EQ(panel->get_size().x, 300);
  EXPECT_FLOAT_EQ(label->get_size().x, 300);
  EXPECT_GT(label->get_line_count(), 1);
}

TEST_F(LayoutTest, LabelMeasuresAgainWhenItsFontSizeComesFromANewTheme) {
  auto* screen = add<Control>(root.get());
  auto* label = add<Label>(screen, "Sayım");
  label->set_autowrap_mode(AutowrapMode::WORD);
  label->set_size({300, 10});
  flush_layout();
  const float before = label->get_layout().line_height;
  const float min_before = label->get_combined_minimum_size().y;
  auto theme = std::make_shared<Theme>();
  theme->default_font_size = 40;
  screen->set_theme(theme);
  // Checked without flush_layout(), so the label must drop its old measurement when the theme
  // changes. Going from the default size of 16 to 40 is a factor of 2.5, which leaves room above
  // the bound of 2.
  EXPECT_GT(label->get_layout().line_height, before * 2);
  EXPECT_GT(label->get_combined_minimum_size().y, min_before * 2);
}

TEST_F(LayoutTest, FlowContainerWrapsChildrenIntoLinesAtItsWidth) {
  auto* box = add<VBoxContainer>(root.get());
  auto* flow = add<HFlowContainer>(box);
  flow->add_theme_constant_override("h_separation", 10);
  flow->add_theme_constant_override("v_separation", 5);
  std::vector<Control*> chips;
  for (int i = 0; i < 7; ++i) {
    auto* c = add<Control>(flow);
    c->set_custom_minimum_size({60, i == 1 ? 30.0f : 20.0f});
    chips.push_back(c);
  }
  box->set_size({220, 10});  // three chips a line: 3 * 60 + 2 * 10 = 200
  flush_layout();
  // A fourth chip would need 270 of the 220, so the lines hold 3, 3 and 1. They start at 0, 30 + 5
  // = 35 and 35 + 20 + 5 = 60, and end at 80.
  EXPECT_EQ(flow->get_line_count(), 3);
  expect_rect(chips[0], {0, 0, 60, 30}, "first line is as tall as its tallest chip");
  expect_rect(chips[2], {140, 0, 60, 30}, "third chip");
  expect_rect(chips[3], {0, 35, 60, 20}, "wrapped");
  expect_rect(chips[6], {0, 60, 60, 20}, "last line");
  EXPECT_NEAR(flow->get_size().y, 80, 0.01f) << "the box gave it the height of its lines";

  box->set_size({400, 10});  // five a line
  flush_layout();
  // Five chips take 5 * 60 + 4 * 10 = 340 and a sixth would need 410, so two lines remain with a
  // height of 30 + 5 + 20 = 55.
  EXPECT_EQ(flow->get_line_count(), 2);
  EXPECT_NEAR(flow->get_size().y, 55, 0.01f);
  // The minimum width is that of the widest single chip, as the container can always wrap down to
  // one per line.
  EXPECT_EQ(flow->get_minimum_size().x, 60);
}

TEST_F(LayoutTest, HidingAChildClosesItsGapAndShowingItOpensIt) {
  auto* box = add<VBoxContainer>(root.get());
  box->set_separation(10);
  Control* kids[3];
  for (auto& k : kids) {
    k = add<Control>(box);
    k->set_custom_minimum_size({50, 40});
  }
  flush_layout();
  EXPECT_FLOAT_EQ(kids[2]->get_position().y, 100);
  // The box was given no size, so it follows its minimum: 3 * 40 + 2 * 10 = 140. Hiding a child
  // removes its 40 and one separation, which gives 90, and the box has to shrink as well as grow.
  EXPECT_FLOAT_EQ(box->get_size().y, 140);
  kids[1]->hide();
  flush_layout();
  EXPECT_FLOAT_EQ(kids[2]->get_position().y, 50);
  EXPECT_FLOAT_EQ(box->get_size().y, 90);
  kids[1]->show();
  flush_layout();
  EXPECT_FLOAT_EQ(kids[2]->get_position().y, 100);
  EXPECT_FLOAT_EQ(box->get_size().y, 140);
}
