// ui_demo OUT.png [WIDTH HEIGHT]: renders a sample board of the interface layer headless and saves
// it. Drawn by the GL renderer when a context can be had (SDL_VIDEODRIVER=offscreen), else by the
// software rasteriser. Exits 0 when the picture was saved.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/containers.h"
#include "engine/ui/cpu_particles_2d.h"
#include "engine/ui/gradient.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/raster.h"
#include "engine/ui/slider.h"
#include "engine/core/math_constants.h"

using namespace eng;

namespace {

// Fills a scene tree with hand-placed controls, then turns that tree into one still picture.
// build_board does the whole setup: styles come from box, Drawing supplies the custom canvas work,
// and layout is flushed twice so that scrolling and hovering act on real positions. main never
// iterates the tree, so scroll offset, focus, hover and particle age must be in place when
// build_board returns. The Gui needs its window size before the board is built, because the hover
// point is scaled by it. Both drawing paths read the same tree and Gui, so they differ only in who
// paints.
constexpr float kPi = eng::PI<float>;

// Makes a new style on each call, so a caller may go on changing the result (shadow, centre,
// expand margin) without touching another control. With the defaults it has no border and 12 units
// of content margin.
std::shared_ptr<StyleBoxFlat> box(Color bg, float radius, Color border = Color(0, 0, 0, 0), float border_w = 0,
                                  float margin = 12) {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = bg;
  s->set_corner_radius_all(radius);
  s->border_color = border;
  s->set_border_width_all(border_w);
  s->set_content_margin_all(margin);
  return s;
}

// A control that draws with the canvas primitives: an arc gauge, a shaded polygon, a polyline
// with a colour per point and a lamp glow drawn additively.
class Drawing : public Control {
 protected:
  // The gauge and star hang on the centre and the wave on the bottom edge, so they follow the
  // control's size, but their radii and the wave's length are fixed. At 290 x 300 the centre is
  // (145, 150) and the wave swings around y = 276.
  void _draw() override {
    Vec2 c = get_size() * 0.5f;
    draw_circle(c, 70, Color(0.12f, 0.13f, 0.17f));
    // The track covers 270 degrees, from -135 to 135. The orange arc starts at the same angle and
    // ends at 45, which is 180 of the 270, a gauge two thirds full.
    draw_arc(c, 62, -kPi * 0.75f, kPi * 0.75f, 48, Color(0.3f, 0.32f, 0.38f), 10, true);
    draw_arc(c, 62, -kPi * 0.75f, kPi * 0.25f, 48, Color(1.0f, 0.62f, 0.16f), 10, true);
    std::vector<Vec2> star;
    std::vector<Color> cols;
    for (int i = 0; i < 10; ++i) {
      // Ten corners, 36 degrees apart, alternate between radius 36 and 16, which gives a
      // five-pointed star. y grows downward, so the start at -90 degrees puts corner 0 at (c.x,
      // c.y - 36), the top.
      float a = -kPi / 2 + i * kPi / 5;
      float r = i % 2 ? 16.0f : 36.0f;
      star.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
      // One colour per corner, pushed in step with the points. The hue stops at 0.9, since 1.0
      // would be the same red as 0.
      cols.push_back(Color::from_hsv(i / 10.0f, 0.7f, 1.0f));
    }
    draw_polygon(star, cols);
    std::vector<Vec2> wave;
    std::vector<Color> wave_cols;
    // The inclusive bound gives 41 points, so x runs from 10 to 210 and the blend i / 40 reaches
    // exactly 1 at the last one.
    for (int i = 0; i <= 40; ++i) {
      wave.push_back(Vec2(10 + i * 5.0f, get_size().y - 24 + std::sin(i * 0.45f) * 10));
      wave_cols.push_back(Color(0.2f, 0.8f, 1.0f).lerp(Color(1.0f, 0.3f, 0.6f), i / 40.0f));
    }
    draw_polyline_colors(wave, wave_cols, 3, true);
    // Starting at 4 and taking 8 off the size leaves the same 4-unit gap on all four sides.
    draw_rect(Rect2(Vec2(4), get_size() - Vec2(8)), Color(1, 1, 1, 0.25f), false, 1);
  }
};

// Builds the board under `parent`, on the 1280 x 720 design canvas.
void build_board(Node* parent, Gui& gui) {
  auto* layer = parent->make_child<CanvasLayer>(10);
  auto* bg = layer->make_child<TextureRect>();
  // 256 x 144 has the 16:9 shape of the design canvas, so filling 1280 x 720 enlarges the gradient
  // five times both ways without distorting it.
  bg->set_texture(make_gradient_texture(Gradient{{0.0f, Color(0.09f, 0.1f, 0.14f)}, {1.0f, Color(0.02f, 0.02f, 0.04f)}},
                                        256, 144, GradientFill::RADIAL, {0.5f, 0.4f}, {1.1f, 1.0f}));
  bg->set_expand_mode(TextureRect::ExpandMode::IGNORE_SIZE);
  bg->set_stretch_mode(TextureRect::StretchMode::SCALE);
  bg->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  // Either font may come back null. Each use below tests the pointer first, and a label whose font
  // did not load keeps the one it already has.
  FontPtr title_font = Font::load("assets/fonts/RussoOne-Regular.ttf");
  FontPtr chalk_font = Font::load("assets/fonts/CabinSketch-Bold.ttf");

  // --- left panel: texts, fields, slider -------------------------------------------------------
  auto* left = layer->make_child<PanelContainer>();
  auto panel_style = box(Color(0.16f, 0.18f, 0.23f), 18, Color(0.42f, 0.46f, 0.55f), 2, 20);
  panel_style->shadow_color = Color(0, 0, 0, 0.55f);
  panel_style->shadow_size = 14;
  panel_style->shadow_offset = {0, 6};
  left->add_theme_stylebox_override("panel", panel_style);
  // Leaves 40 units to the left, top and bottom edges of the design canvas, and 40 to the right
  // before the buttons at x = 640.
  left->set_rect({40, 40, 560, 640});
  auto* col = left->make_child<VBoxContainer>();
  col->set_separation(10);

  auto* title = col->make_child<Label>("Volkaro koğuşu");
  if (title_font) title->set_font(title_font);
  title->set_font_size(44);
  title->set_uppercase(true);
  title->set_outline(6, Color(0.05f, 0.05f, 0.08f));
  title->set_font_color(Color(1.0f, 0.72f, 0.2f));
  title->set_shadow(Color(0, 0, 0, 0.6f), {3, 3});
  title->set_horizontal_alignment(HAlign::CENTER);
  title->set_auto_translate(false);

  // A hex escape swallows every hex digit that follows it, so a letter from a to f typed straight
  // after one of these would change the character. The space and the closing quote end them here.
  auto* letters = col->make_child<Label>("İıŞşĞğÇçÖöÜü \xf0\x9f\x94\x91 \xf0\x9f\x94\xa5");
  letters->set_font_size(30);
  letters->set_auto_translate(false);
  auto* english = col->make_child<Label>("The block wakes at six. Don't be late.");
  english->set_font_size(20);
  english->set_font_color(Color(0.75f, 0.8f, 0.9f));
  english->set_auto_translate(false);

  auto* para = col->make_child<Label>(
      "Gardiyan düdüğünü çaldığında bütün mahkumlar avluya çıkar; sayım bitmeden kimse hücresine dönemez, "
      "dönen olursa bütün koğuş bir hafta boyunca yemekhane nöbeti tutar ve tüneller bir daha açılmaz.");
  para->set_font_size(18);
  // These settings work together: the text wraps at words to the column's width, at most three
  // lines show, and an ellipsis marks what was cut.
  para->set_autowrap_mode(AutowrapMode::WORD_SMART);
  para->set_text_overrun_behavior(OverrunBehavior::TRIM_ELLIPSIS);
  para->set_max_lines_visible(3);
  para->set_font_color(Color(0.85f, 0.85f, 0.85f));
  para->set_auto_translate(false);

  // One style object serves both fields, so a later change to it is a change for both.
  auto field_style = box(Color(0.07f, 0.08f, 0.1f), 10, Color(0.3f, 0.33f, 0.4f), 1, 10);
  auto* name = col->make_child<LineEdit>();
  name->set_placeholder("Kullanıcı adı");
  name->add_theme_stylebox_override("normal", field_style);
  name->add_theme_color_override("font_placeholder_color", Color(0.6f, 0.62f, 0.7f, 0.7f));
  name->set_custom_minimum_size({0, 48});
  name->add_theme_font_size_override("font_size", 20);
  auto* pass = col->make_child<LineEdit>();
  pass->set_secret(true);
  pass->set_text("çok-gizli-şifre");
  pass->add_theme_stylebox_override("normal", field_style);
  pass->set_custom_minimum_size({0, 48});
  pass->add_theme_font_size_override("font_size", 20);

  auto* slider = col->make_child<HSlider>();
  slider->set_min(0);
  slider->set_max(100);
  slider->set_step(5);
  // Set after the range and step. 65 is 13 steps of 5 and inside 0 to 100, so it needs no rounding
  // or clamping.
  slider->set_value(65);
  slider->set_custom_minimum_size({0, 32});

  // A chalkboard: a nine-patch frame from a drawn image, a board with a noise material, chalk text.
  Image frame_img(24, 24, Color(0.45f, 0.3f, 0.16f));
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // Distance in pixels to the nearest side: 0 on the outer ring, 11 in the middle. Pixel (3,
      // 10) gives 3 and keeps the wood colour; (8, 12) gives 8 and becomes board.
      int edge = std::min(std::min(x, y), std::min(23 - x, 23 - y));
      if (edge >= 8) frame_img.set_pixel(x, y, Color(0.13f, 0.22f, 0.17f));
      else if (edge == 0) frame_img.set_pixel(x, y, Color(0.25f, 0.16f, 0.08f));
    }
  auto* board = col->make_child<NinePatchRect>();
  auto frame_tex = ImageTexture::create(frame_img);
  frame_tex->filter = false;  // the pattern's pixels stay crisp where the slices stretch
  board->set_texture(frame_tex);
  // Must equal the frame width drawn above, the 8 in the edge test. The corners then keep their
  // size, and only the straight frame parts and the 8 x 8 centre stretch.
  board->set_patch_margin_all(8);
  board->set_custom_minimum_size({0, 150});
  // The fract of a large sine gives each pixel a fixed pseudo-random n from 0 up to 1, so the
  // colour is scaled by 0.8 to 1.15. Flooring FRAGCOORD keeps n constant across a pixel, and with
  // no time term the grain stands still. Both chalk labels share the material.
  auto chalk_noise = std::make_shared<CanvasMaterial>(
      "float n = fract(sin(dot(floor(FRAGCOORD), vec2(12.9898, 78.233))) * 43758.5453);\n"
      "COLOR.rgb *= 0.8 + 0.35 * n;");
  auto* chalk = board->make_child<Label>("Tahtaya yaz: 3 + 4 = 7");
  chalk->set_position({22, 20});
  chalk->set_material(chalk_noise);
  auto* sum = board->make_child<Label>("Sayım: 12 mahkum, 1 kayıp");
  sum->set_position({22, 80});
  if (chalk_font) sum->set_font(chalk_font);
  sum->set_font_size(22);
  sum->set_font_color(Color(0.95f, 0.9f, 0.55f));
  sum->set_material(chalk_noise);
  sum->set_auto_translate(false);
  if (chalk_font) chalk->set_font(chalk_font);
  chalk->set_font_size(26);
  chalk->set_font_color(Color(0.92f, 0.95f, 0.9f));
  chalk->set_auto_translate(false);

  // --- buttons: primary and secondary in each state ---------------------------------------------
  auto* buttons = layer->make_child<GridContainer>();
  // Five columns match the five entries of labels, so the ten buttons, added skin by skin, form
  // one row per skin with one state per column.
  buttons->set_columns(5);
  buttons->add_theme_constant_override("h_separation", 12);
  buttons->add_theme_constant_override("v_separation", 12);
  buttons->set_position({640, 40});
  struct Skin {
    Color normal, hover, pressed, text;
  } skins[] = {{Color(1.0f, 0.6f, 0.12f), Color(1.0f, 0.7f, 0.3f), Color(0.8f, 0.45f, 0.05f), Color(0.1f, 0.07f, 0.03f)},
               {Color(0.24f, 0.27f, 0.33f), Color(0.32f, 0.36f, 0.43f), Color(0.16f, 0.18f, 0.22f), Color(0.92f, 0.94f, 1)}};
  const char* labels[] = {"Oyna", "Üzerinde", "Basılı", "Kapalı", "Odak"};
  // A drawn icon: a play triangle in a ring, made as an image and handed over as a texture.
  Image icon_img(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // Measured from the pixel's centre, so the shape is symmetric about the middle of the
      // even-sized image. The triangle's half height shrinks to zero towards dx = 6: at dx = -3.5
      // it is 5.7, at 4.5 it is 0.9, and at 5.5 it is 0.3, less than the nearest dy of 0.5, so
      // that column stays empty.
      float dx = x + 0.5f - 12, dy = y + 0.5f - 12, r = std::sqrt(dx * dx + dy * dy);
      bool ring = r > 9.5f && r < 11.5f;
      bool tri = dx > -4 && dx < 6 && std::fabs(dy) < (6 - dx) * 0.6f;
      if (ring || tri) icon_img.set_pixel(x, y, Color(1, 1, 1));
    }
  auto icon = ImageTexture::create(icon_img);
  Button* hover_target = nullptr;
  // The reference matters: the focus test below compares addresses, and a copied Skin would never
  // match skins[0].
  for (const Skin& s : skins) {
    for (int i = 0; i < 5; ++i) {
      auto* b = buttons->make_child<Button>(labels[i]);
      b->set_auto_translate(false);
      b->add_theme_stylebox_override("normal", box(s.normal, 14, s.normal.darkened(0.3f), 2, 10));
      b->add_theme_stylebox_override("hover", box(s.hover, 14, Color(1, 1, 1, 0.8f), 2, 10));
      b->add_theme_stylebox_override("pressed", box(s.pressed, 14, s.pressed.darkened(0.3f), 2, 10));
      b->add_theme_stylebox_override("disabled", box(s.normal.with_alpha(0.35f), 14, Color(0, 0, 0, 0), 0, 10));
      for (const char* c : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"})
        b->add_theme_color_override(c, s.text);
      b->add_theme_color_override("font_disabled_color", s.text.with_alpha(0.4f));
      b->add_theme_font_size_override("font_size", 20);
      b->set_custom_minimum_size({110, 54});
      // The lambda runs at once and only serves to adjust a box before handing it over. Without
      // its centre the box is just a ring, pushed 3 units outside the button so that the face
      // below stays visible.
      b->add_theme_stylebox_override("focus", [&] {
        auto f = box(Color(0, 0, 0, 0), 16, Color(1, 1, 1, 0.9f), 3, 0);
        f->draw_center = false;
        f->set_expand_margin_all(3);
        return f;
      }());
      if (i == 0) b->set_icon(icon);
      // Keyboard focus belongs to one control at a time, so only the first row's last button takes
      // it; its twin in the second row is drawn unfocused.
      if (i == 4 && &s == &skins[0]) {
        b->set_focus_mode(FocusMode::ALL);
        b->grab_focus();
      }
      // Only remembered here, as the button has no final position yet. The null test keeps the
      // first row's button when the second row comes round.
      if (i == 1 && !hover_target) hover_target = b;
      if (i == 2) {
        // Toggle mode lets the button stay down with no pointer holding it, and the state is set
        // without emitting a signal.
        b->set_toggle_mode(true);
        b->set_pressed_no_signal(true);
      }
      if (i == 3) b->set_disabled(true);
    }
  }

  // --- a scroll list cut by its container ---------------------------------------------------------
  auto* list_panel = layer->make_child<PanelContainer>();
  list_panel->add_theme_stylebox_override("panel", box(Color(0.12f, 0.13f, 0.17f), 12, Color(0.3f, 0.33f, 0.4f), 1, 8));
  list_panel->set_rect({640, 200, 290, 300});
  auto* scroll = list_panel->make_child<ScrollContainer>();
  scroll->horizontal_scroll_mode = ScrollMode::DISABLED;
  auto* rows = scroll->make_child<VBoxContainer>();
  rows->set_separation(6);
  const char* names[] = {"Ayşe", "Burak", "Cem", "Deniz", "Elif", "Fırat", "Gökçe", "Hakan", "Irmak", "İpek"};
  // Padding and gaps alone take 10 x 20 + 9 x 6 = 254 of the 284 units inside the panel, so ten
  // lines of text overflow it and there is something to scroll.
  for (int i = 0; i < 10; ++i) {
    auto* row = rows->make_child<PanelContainer>();
    row->add_theme_stylebox_override("panel", box(i % 2 ? Color(0.2f, 0.22f, 0.27f) : Color(0.17f, 0.19f, 0.24f), 8,
                                                  Color(0, 0, 0, 0), 0, 10));
    auto* l = row->make_child<Label>(std::to_string(i + 1) + ". " + names[i]);
    l->set_font_size(20);
    l->set_auto_translate(false);
  }
  // How far the list can scroll depends on the laid-out height of its rows, so layout has to run
  // before the offset is set.
  flush_layout();
  scroll->set_v_scroll(70);

  // --- custom drawing and particles ----------------------------------------------------------------
  auto* drawing = layer->make_child<Drawing>();
  // Starts 20 units after the list and ends at x = 1240, 40 short of the canvas edge.
  drawing->set_rect({950, 200, 290, 300});

  auto* burst = layer->make_child<CPUParticles2D>();
  burst->position = {1095, 600};
  burst->amount = 160;
  burst->lifetime = 1.2;
  burst->one_shot = true;
  burst->explosiveness = 0.9f;
  burst->direction = {0, -1};
  burst->spread = 70;
  burst->initial_velocity_min = 180;
  burst->initial_velocity_max = 420;
  burst->gravity = {0, 420};
  burst->angular_velocity_min = -180;
  burst->angular_velocity_max = 180;
  burst->scale_amount_min = 0.6f;
  burst->scale_amount_max = 1.8f;
  burst->particle_size = 7;
  // Alpha falls to 0 at the end of life, so particles fade out instead of vanishing at once.
  burst->color_ramp = std::make_shared<Gradient>(
      Gradient{{0.0f, Color(1, 0.95f, 0.6f, 1)}, {0.5f, Color(1, 0.5f, 0.1f, 0.9f)}, {1.0f, Color(0.6f, 0.1f, 0.1f, 0)}});
  burst->set_blend_mode(CanvasBlend::ADD);
  burst->set_emitting(true);
  // 21 steps of 1/60 s make 0.35 s of the 1.2 s lifetime. A particle shot straight up at the start
  // has then risen about 37 units at speed 180 and about 121 at speed 420. Emission has to be on
  // before these steps.
  for (int i = 0; i < 21; ++i) burst->advance(1.0 / 60.0);

  auto* caption = layer->make_child<Label>("Parçacıklar yarı yolda");
  caption->set_font_size(16);
  caption->set_position({985, 690});
  caption->set_auto_translate(false);

  // Hover one button as a pointer would.
  flush_layout();
  // Run again, since the hover point is read from the button's laid-out rectangle.
  if (hover_target) {
    // The rectangle is in design units while pointer events arrive in window pixels. At a content
    // scale of 2, a centre at (800, 67) is sent as (1600, 134).
    Vec2 p = hover_target->get_global_rect().center() * gui.get_content_scale();
    gui.input(GuiEvent::mouse_motion(p));
  }
}

}  // namespace

// Returns 2 for bad arguments and 1 when no picture was saved. The size is read only when both
// numbers are given; a lone WIDTH leaves 1280 x 720.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ui_demo OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::string out = argv[1];
  int w = 1280, h = 720;
  if (argc >= 4) {
    // atoi gives 0 for a word that is not a number, and the lower bound of 16 then rejects it.
    w = std::atoi(argv[2]);
    h = std::atoi(argv[3]);
    if (w < 16 || h < 16 || w > 8192 || h > 8192) {
      std::fprintf(stderr, "ui_demo: size must be 16..8192 pixels each way\n");
      return 2;
    }
  }
  // The final 0 keeps a driver the caller has already chosen. It must be set before the window is
  // created, as SDL reads it when its video starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // Tools sit in build/tools; the asset tree (with the font map) is build/assets.
  if (!std::getenv("VOLKARO_ASSETS") && !paths::dir_exists(paths::executable_dir() + "/assets"))
    setenv("VOLKARO_ASSETS", (paths::executable_dir() + "/../assets").c_str(), 1);

  // Declared before the Gui, which holds a pointer to it, so the tree is destroyed after the Gui.
  SceneTree tree;
  Gui gui(&tree);
  gui.set_window_size(w, h);
  build_board(tree.get_root(), gui);

  Window window;
  Renderer renderer;
  bool saved = false;
  // The renderer is tried only once a window exists, and a failure of either leads to the software
  // path instead of ending the program.
  if (window.create("ui_demo", w, h, false) && renderer.init(&window)) {
    CanvasRenderer canvas;
    // Has to come before render_frame, so that the interface is part of the one frame that is
    // drawn and saved.
    canvas.attach(renderer, gui);
    renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    saved = renderer.save_screenshot(out);
    std::printf("ui_demo: GL, %d draw calls\n", canvas.last_draw_calls());
  } else {
    DrawList list;
    gui.build_draw_list(list);
    // PNG stores straight alpha, so the rasteriser's premultiplied colours are divided out before
    // saving. The background is opaque black.
    Image img = unpremultiply(rasterize_draw_list(list, w, h, Color(0, 0, 0, 1)));
    saved = img.save_png(out);
    std::printf("ui_demo: software, %zu draw calls\n", list.draw_calls());
  }
  if (!saved) {
    std::fprintf(stderr, "ui_demo: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("ui_demo: saved %s (%dx%d)\n", out.c_str(), w, h);
  return 0;
}
