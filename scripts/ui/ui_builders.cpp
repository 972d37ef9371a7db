// Text, icon and button builders: flat boxes, plain and title labels, fit-to-width text, icons
// with a drawn fallback, skinned buttons with their press feel, and the interface click.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "scripts/ui/titresim.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

// The process-wide click player, kept under the tree root once it has entered it (made again
// only if its tree went away).
eng::Ref<eng::AudioStreamPlayer> g_tik;

// Multiplies the three colour channels and keeps alpha, so a darkened fill stays as opaque as it
// was. Nothing clamps the result: 0.8 at factor 0.75 gives 0.6, while a factor above 1 could push
// a channel past 1.
Color scaled(const Color& c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a); }

}  // namespace

// Finds a named piece of a built control through the node reference that the builder stored as
// meta, so callers don't depend on the child layout. A null control or a missing entry gives
// nullptr.
eng::Node* UI::part(const eng::Node* c, const std::string& name) {
  return c && c->has_meta(name) ? c->get_meta_node(name) : nullptr;
}
// The cast also turns a stored node of another type into nullptr, so callers have one null check
// to make.
eng::Label* UI::label_of(const eng::Node* c) { return dynamic_cast<eng::Label*>(part(c, "label")); }
eng::Control* UI::row_of(const eng::Node* c) { return dynamic_cast<eng::Control*>(part(c, "row")); }

// Makes a new box on each call, which lets callers change the returned one (border width, shadow,
// margins) without touching other controls. Such changes must come after this call, since it sets
// those fields itself.
std::shared_ptr<eng::StyleBoxFlat> UI::flat(const Color& bg, const Color& border, float radius, const Color& glow) {
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = bg;
  s->border_color = border;
  s->border_width = {2, 3, 2, 2};
  s->set_corner_radius_all(radius);
  // The alpha of glow picks the shadow: above 0 it is a wide halo of 16 in that colour, otherwise
  // a tight dark shadow of 6.
  if (glow.a > 0) {
    s->shadow_color = glow;
    s->shadow_size = 16;
  } else {
    s->shadow_color = Color(0, 0, 0, 0.45f);
    s->shadow_size = 6;
  }
  s->content_margin = {20, 10, 20, 10};
  return s;
}

std::unique_ptr<eng::Label> UI::label(const std::string& text, int size, const Color& color, bool center) {
  auto l = std::make_unique<eng::Label>(text);
  l->set_font_size(size);
  l->set_font_color(color);
  if (center) l->set_horizontal_alignment(eng::HAlign::CENTER);
  // Text laid over a button must not take the press meant for the button.
  l->set_mouse_filter(eng::MouseFilter::IGNORE);
  return l;
}

std::unique_ptr<eng::Label> UI::title(const std::string& text, int size, const Color& color, bool center) {
  auto l = label(text, size, color, center);
  // If the title font does not load, the label keeps the font it already has and the outline and
  // shadow still apply.
  if (auto f = eng::Font::load(TITLE_FONT)) l->set_font(f);
  // Outline and shadow grow with the font size by integer division, with a lower bound so small
  // titles stay readable. Size 48 gives an outline of 8 and a shadow offset of 4; size 20 gives 3
  // and 1, raised to 4 and 2.
  l->set_outline(std::max(4, size / 6), Color(0.06f, 0.05f, 0.03f, 0.92f));
  l->set_shadow(Color(0, 0, 0, 0.55f), Vec2(0, std::max(2, size / 12)));
  return l;
}

// Shrinks the font one point at a time until the text fits max_w. The starting size and the width
// are stored on the label, so later calls can repeat the fit after a text or width change. A font
// size set by hand after the first call is overwritten by the next fit.
void UI::sigdir(eng::Label* l, float max_w) {
  if (!l) return;
  // Every fitting starts again from the first size, so a shorter text grows back.
  if (!l->has_extra("fs0")) l->set_extra("fs0", l->get_font_size());
  const int fs0 = l->get_extra("fs0").get<int>();
  l->set_extra("max_w", max_w);
  const std::string text = l->get_displayed_text();
  // The outline widens the drawn text beyond what the font measures, so its size comes off the
  // room first.
  const float avail = max_w - static_cast<float>(l->get_theme_constant("outline_size", 0));
  // Text shrinks to 65 percent of the first size at the lowest, and not below 11. From 26 the
  // floor is 16 (16.9 cut down); from 14 it is 11, because 9 is too small. Text still too wide at
  // the floor stays at the floor and runs over.
  const int floor_size = std::max(11, static_cast<int>(fs0 * 0.65));
  eng::FontPtr f = l->get_font();
  int size = fs0;
  // Without a font there is nothing to measure with, so the label goes back to its first size.
  if (f)
    while (size > floor_size && f->get_string_size(text, size).x > avail) --size;
  l->set_font_size(size);
}

// Repeats the fit for the labels under n that sigdir has already given a width. Labels without a
// stored max_w keep their size, but the walk still goes down into their children.
void UI::sigdir_hepsi(eng::Node* n) {
  if (!n) return;
  if (auto* l = dynamic_cast<eng::Label*>(n))
    if (l->has_extra("max_w") && l->get_extra("max_w").is_number()) sigdir(l, l->get_extra("max_w").get<float>());
  for (eng::Node* k : n->get_children()) sigdir_hepsi(k);
}

// Looks for a picture in two sets, the kit first and the older icons second, each with its own
// table from icon name to file stem. A name missing from a table is used as the stem itself.
// Returns nullptr when neither set has it, which sends icon() to the drawn shapes.
UI::TexturePtr UI::icon_texture(const std::string& name, int px) {
  auto kit = IKON_KIT().find(name);
  const std::string stem = kit == IKON_KIT().end() ? name : kit->second;
  // Textures are requested at twice the display size, so a 32 px icon asks for 64.
  if (has(std::string(KIT) + "ikon_" + stem)) return texture(std::string(KIT) + "ikon_" + stem, 2 * px);
  auto eski = IKON_ESKI().find(name);
  const std::string older = eski == IKON_ESKI().end() ? name : eski->second.picture;
  if (has("icon_" + older)) return texture("icon_" + older, 2 * px);
  return nullptr;
}

namespace {

std::unique_ptr<eng::Control> picture_icon(UI::TexturePtr tex, float px) {
  auto r = std::make_unique<eng::TextureRect>();
  r->set_texture(std::move(tex));
  // The texture is larger than the icon, so its own size must not count towards the layout. The
  // square minimum size below decides the space, and the picture is fitted inside it with its
  // proportions kept.
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  r->set_custom_minimum_size(Vec2(px, px));
  r->set_mouse_filter(eng::MouseFilter::IGNORE);
  return r;
}

std::unique_ptr<eng::Control> drawn_icon(const std::string& kind, float px) {
  auto d = std::make_unique<UI::DrawnIcon>();
  d->kind = kind;
  // Sets the general colour for the kind; several shapes in _draw use fixed colours of their own
  // instead.
  d->color = UI::icon_color(kind);
  d->set_custom_minimum_size(Vec2(px, px));
  return d;
}

}  // namespace

// Returns a control in every case: a picture if icon_texture finds one, otherwise a drawn shape.
// The older table can map the name to a different shape kind, and a name it does not know is
// passed on as the kind.
std::unique_ptr<eng::Control> UI::icon(const std::string& name, float px) {
  if (auto tex = icon_texture(name, static_cast<int>(px))) return picture_icon(tex, px);
  auto eski = IKON_ESKI().find(name);
  return drawn_icon(eski == IKON_ESKI().end() ? name : eski->second.kind, px);
}

// Tries the kit picture, then the plain gem texture, then the drawn shape. The has() check comes
// first because icon() would otherwise settle for its own fallback and the gem texture would not
// be tried.
std::unique_ptr<eng::Control> UI::gem(float px) {
  if (has(std::string(KIT) + "ikon_elmas")) return icon("elmas", px);
  if (auto tex = texture("gem", static_cast<int>(2 * px))) return picture_icon(tex, px);
  return drawn_icon("gem", px);
}

// Positions are fractions of the control's size, so a shape scales with it: at 50 by 50 the play
// triangle has its corners at (15, 10), (40, 25) and (15, 40). Stroke widths and radii follow the
// width alone, so shapes keep their proportions in a square. Later calls paint over earlier ones,
// which makes the order within a branch matter.
void UI::DrawnIcon::_draw() {
  const Vec2 s = get_size();
  const float w = s.x, h = s.y, cx = w / 2, cy = h / 2;
  const Vec2 c(cx, cy);
  if (kind == "play") {
    draw_colored_polygon({{0.3f * w, 0.2f * h}, {0.8f * w, cy}, {0.3f * w, 0.8f * h}}, color);
  } else if (kind == "gem" || kind == "store") {
    draw_colored_polygon({{cx, 0.1f * h}, {0.9f * w, 0.4f * h}, {cx, 0.92f * h}, {0.1f * w, 0.4f * h}},
                         Color::html("#3fd6f0"));
    // The lighter polygon covers the part of the stone above its widest line, so it has to follow
    // the full outline.
    draw_colored_polygon({{cx, 0.1f * h}, {0.9f * w, 0.4f * h}, {cx, 0.4f * h}, {0.1f * w, 0.4f * h}},
                         Color::html("#a8f2ff"));
  } else if (kind == "friends" || kind == "profile") {
    for (float x : {0.36f * w, 0.66f * w}) {
      draw_circle(Vec2(x, 0.32f * h), 0.13f * w, color, true, -1, true);
      draw_circle(Vec2(x, 0.82f * h), 0.22f * w, color, true, -1, true);
    }
  } else if (kind == "settings" || kind == "controls" || kind == "graphics" || kind == "sound") {
    for (int i = 0; i < 8; ++i) {
      // Eight teeth stand 45 degrees apart. With y growing downwards, i = 2 gives the direction
      // (0, 1), the tooth at the bottom.
      const float a = static_cast<float>(i) * eng::PI<float> / 4.0f;
      const Vec2 d(std::cos(a), std::sin(a));
      draw_line(c + d * (0.22f * w), c + d * (0.44f * w), color, 0.14f * w, true);
    }
    // The disc reaches 0.3 w and hides the inner ends of the teeth, which start at 0.22 w. The hub
    // is a dark disc painted on top, not a real hole, so it keeps its colour on every background.
    draw_circle(c, 0.3f * w, color, true, -1, true);
    draw_circle(c, 0.13f * w, Color(0.15f, 0.16f, 0.2f), true, -1, true);
  } else if (kind == "exit" || kind == "kapi") {
    draw_rect(eng::Rect2(Vec2(0.45f * w, 0.12f * h), Vec2(0.42f * w, 0.76f * h)), Color::html("#b06a2c"));
    draw_line(Vec2(0.08f * w, cy), Vec2(0.4f * w, cy), Color::html("#5be37d"), 0.1f * w, true);
  } else if (kind == "kapat" || kind == "close") {
    const Color red = Color::html("#e0322a");
    draw_line(Vec2(0.22f * w, 0.22f * h), Vec2(0.78f * w, 0.78f * h), red, 0.16f * w, true);
    draw_line(Vec2(0.78f * w, 0.22f * h), Vec2(0.22f * w, 0.78f * h), red, 0.16f * w, true);
  } else if (kind == "geri" || kind == "back") {
    const Color amber = Color::html("#ffb020");
    draw_colored_polygon({{0.15f * w, cy}, {0.55f * w, 0.2f * h}, {0.55f * w, 0.8f * h}}, amber);
    draw_rect(eng::Rect2(Vec2(0.5f * w, 0.4f * h), Vec2(0.35f * w, 0.2f * h)), amber);
  } else if (kind == "crown") {
    const Color gold = Color::html("#ffb020");
    draw_colored_polygon({{0.12f * w, 0.78f * h}, {0.12f * w, 0.3f * h}, {0.32f * w, 0.52f * h}, {cx, 0.18f * h},
                          {0.68f * w, 0.52f * h}, {0.88f * w, 0.3f * h}, {0.88f * w, 0.78f * h}},
                         gold);
  } else if (kind == "trophy") {
    const Color gold = Color::html("#ffb020");
    draw_rect(eng::Rect2(Vec2(0.25f * w, 0.14f * h), Vec2(0.5f * w, 0.36f * h)), gold);
    // The circle sits on the lower edge of the cup and its radius is half the cup's width, so it
    // rounds off the bottom.
    draw_circle(Vec2(cx, 0.5f * h), 0.25f * w, gold, true, -1, true);
    draw_rect(eng::Rect2(Vec2(0.44f * w, 0.6f * h), Vec2(0.12f * w, 0.16f * h)), gold);
    draw_rect(eng::Rect2(Vec2(0.28f * w, 0.76f * h), Vec2(0.44f * w, 0.1f * h)), gold);
  } else if (kind == "chest") {
    draw_rect(eng::Rect2(Vec2(0.12f * w, 0.42f * h), Vec2(0.76f * w, 0.42f * h)), Color::html("#b06a2c"));
    draw_rect(eng::Rect2(Vec2(0.12f * w, 0.22f * h), Vec2(0.76f * w, 0.2f * h)), Color::html("#d08a3c"));
    draw_rect(eng::Rect2(Vec2(0.44f * w, 0.36f * h), Vec2(0.12f * w, 0.16f * h)), Color::html("#ffb020"));
  } else if (kind == "lock") {
    const Color steel = Color::html("#c9cfd8");
    // With y downwards, the angles from PI to 2 PI run over the top half, which forms the shackle.
    // Its two legs continue down to 0.5 h, and the body, drawn last from 0.48 h, covers their
    // ends.
    draw_arc(Vec2(cx, 0.42f * h), 0.2f * w, eng::PI<float>, 2.0f * eng::PI<float>, 16, steel, 0.09f * w, true);
    draw_line(Vec2(0.3f * w, 0.42f * h), Vec2(0.3f * w, 0.5f * h), steel, 0.09f * w, true);
    draw_line(Vec2(0.7f * w, 0.42f * h), Vec2(0.7f * w, 0.5f * h), steel, 0.09f * w, true);
    draw_rect(eng::Rect2(Vec2(0.2f * w, 0.48f * h), Vec2(0.6f * w, 0.4f * h)), Color::html("#ffb020"));
  } else if (kind == "mic") {
    const Color cream = Color::html("#f3e6d0");
    draw_rect(eng::Rect2(Vec2(0.38f * w, 0.12f * h), Vec2(0.24f * w, 0.44f * h)), cream);
    // Angles from 0 to PI give the lower half, a cradle under the microphone. In a square icon its
    // lowest point is 0.46 + 0.22 = 0.68, where the stand begins.
    draw_arc(Vec2(cx, 0.46f * h), 0.22f * w, 0.0f, eng::PI<float>, 16, cream, 0.07f * w, true);
    draw_line(Vec2(cx, 0.68f * h), Vec2(cx, 0.86f * h), cream, 0.07f * w, true);
  } else if (kind == "el" || kind == "hand") {
    // An open hand, palm towards the viewer: four fingers, the thumb out to the left.
    const Color skin = Color::html("#f3d2ad");
    draw_rect(eng::Rect2(Vec2(0.3f * w, 0.46f * h), Vec2(0.44f * w, 0.38f * h)), skin);
    draw_circle(Vec2(0.52f * w, 0.82f * h), 0.22f * w, skin, true, -1, true);
    const float tops[4] = {0.22f, 0.14f, 0.16f, 0.26f};
    for (int i = 0; i < 4; ++i) {
      // The four fingers stand at 0.35, 0.463, 0.576 and 0.689 of the width. Each stroke ends in a
      // disc of half its width, which rounds the fingertip.
      const float x = (0.35f + 0.113f * static_cast<float>(i)) * w;
      draw_line(Vec2(x, 0.5f * h), Vec2(x, tops[i] * h), skin, 0.1f * w, true);
      draw_circle(Vec2(x, tops[i] * h), 0.05f * w, skin, true, -1, true);
    }
    draw_line(Vec2(0.32f * w, 0.66f * h), Vec2(0.14f * w, 0.44f * h), skin, 0.11f * w, true);
  } else if (kind == "invite" || kind == "davet") {
    // An envelope.
    const Color paper = Color::html("#f3e6d0"), fold = Color::html("#b06a2c");
    draw_rect(eng::Rect2(Vec2(0.12f * w, 0.26f * h), Vec2(0.76f * w, 0.5f * h)), paper);
    draw_line(Vec2(0.14f * w, 0.28f * h), Vec2(cx, 0.54f * h), fold, 0.06f * w, true);
    draw_line(Vec2(0.86f * w, 0.28f * h), Vec2(cx, 0.54f * h), fold, 0.06f * w, true);
  } else if (kind == "gorev" || kind == "quest") {
    // A clipboard with ticked lines.
    draw_rect(eng::Rect2(Vec2(0.2f * w, 0.14f * h), Vec2(0.6f * w, 0.76f * h)), Color::html("#b06a2c"));
    draw_rect(eng::Rect2(Vec2(0.27f * w, 0.22f * h), Vec2(0.46f * w, 0.62f * h)), Color::html("#f3e6d0"));
    draw_rect(eng::Rect2(Vec2(0.38f * w, 0.1f * h), Vec2(0.24f * w, 0.1f * h)), Color::html("#c9cfd8"));
    for (int i = 0; i < 3; ++i) {
      const float y = (0.36f + 0.16f * static_cast<float>(i)) * h;
      draw_line(Vec2(0.33f * w, y), Vec2(0.66f * w, y), Color::html("#5a5048"), 0.05f * w, true);
    }
  } else if (kind == "envanter" || kind == "inventory") {
    // A kit bag with its handle.
    const Color bag = Color::html("#d08a3c");
    draw_arc(Vec2(cx, 0.36f * h), 0.16f * w, eng::PI<float>, 2.0f * eng::PI<float>, 16, Color::html("#8a5a2c"),
             0.07f * w, true);
    draw_rect(eng::Rect2(Vec2(0.16f * w, 0.36f * h), Vec2(0.68f * w, 0.5f * h)), bag);
    draw_rect(eng::Rect2(Vec2(0.16f * w, 0.5f * h), Vec2(0.68f * w, 0.07f * h)), Color::html("#8a5a2c"));
  } else if (kind == "onay" || kind == "check") {
    const Color green = Color::html("#5be37d");
    // Both strokes share the point (0.4, 0.76), so the tick has no gap at its corner.
    draw_line(Vec2(0.16f * w, 0.52f * h), Vec2(0.4f * w, 0.76f * h), green, 0.15f * w, true);
    draw_line(Vec2(0.4f * w, 0.76f * h), Vec2(0.86f * w, 0.24f * h), green, 0.15f * w, true);
  } else if (kind == "engelle" || kind == "block") {
    const Color red = Color::html("#e0322a");
    draw_arc(c, 0.34f * w, 0.0f, 2.0f * eng::PI<float>, 32, red, 0.11f * w, true);
    draw_line(Vec2(0.26f * w, 0.26f * h), Vec2(0.74f * w, 0.74f * h), red, 0.11f * w, true);
  } else if (kind == "sikayet" || kind == "report") {
    draw_line(Vec2(0.24f * w, 0.1f * h), Vec2(0.24f * w, 0.9f * h), Color::html("#c9cfd8"), 0.08f * w, true);
    draw_colored_polygon({{0.28f * w, 0.14f * h}, {0.84f * w, 0.3f * h}, {0.28f * w, 0.5f * h}},
                         Color::html("#ff6b57"));
  } else {
    // A kind without a shape still shows as a plain disc in the icon's colour.
    draw_circle(c, 0.35f * w, color, true, -1, true);
  }
}

// Plays the interface click, building the player on first use. That first click is played by the
// player itself on entering the tree; later ones restart it here with a slightly different pitch.
// Does nothing while ses_acik is off or there is no tree root.
void UI::tik(float vol_db) {
  eng::SceneTree* tree = eng::SceneTree::current();
  if (!ses_acik || !tree || !tree->get_root()) return;
  if (!g_tik.valid()) {
    auto p = std::make_unique<eng::AudioStreamPlayer>("TikUI");
    // A missing click plays nothing and says nothing.
    if (auto path = eng::paths::resolve(TIK_SES); path && eng::paths::file_exists(*path))
      p->set_stream(eng::AudioStreamOggVorbis::load_from_file(*path));
    p->set_volume_db(vol_db);
    p->set_max_polyphony(3);
    // Stored before ownership moves on: moving the unique_ptr leaves the player at the same
    // address. From here further calls see a valid player and don't build a second one.
    g_tik = p.get();
    // The player joins the tree later than this call, so the first click waits for that moment.
    // One shot, or another entry into the tree would click again.
    p->tree_entered.connect(p.get(), [] {
      if (g_tik && g_tik->get_stream()) g_tik->play();
    }, eng::CONNECT_ONE_SHOT);
    // A lambda that holds a unique_ptr can't be copied; the shared holder keeps it copyable while
    // the player still has one owner. If there is no root when the call runs, the player is
    // destroyed together with the holder.
    auto holder = std::make_shared<std::unique_ptr<eng::AudioStreamPlayer>>(std::move(p));
    tree->call_deferred([holder] {
      if (eng::SceneTree* t = eng::SceneTree::current(); t && t->get_root() && *holder)
        t->get_root()->add_child(std::move(*holder));
    });
    return;
  }
  // Between the first call and the deferred add the player exists outside the tree. Clicks in that
  // gap are dropped, and the first one still sounds on entry.
  if (!g_tik || !g_tik->is_inside_tree()) return;
  static eng::RandomNumberGenerator rng;
  g_tik->set_volume_db(vol_db);
  g_tik->set_pitch_scale(static_cast<float>(rng.randf_range(0.96, 1.05)));
  if (g_tik->get_stream()) g_tik->play();
}

// Builds the button as a full-size row holding an optional icon and the label, then stores
// references to both, applies the skin and connects the press feel. A width of 0 leaves the width
// to the layout, and the text is then fitted on the first resize.
std::unique_ptr<eng::Button> UI::button(const std::string& text, const std::string& kind, float h, int font,
                                        const std::string& icon_name, float w) {
  auto b = std::make_unique<eng::Button>();
  b->set_custom_minimum_size(Vec2(w, h));
  b->set_focus_mode(eng::FocusMode::NONE);
  auto* row = b->make_child<eng::HBoxContainer>();
  row->set_name("row");
  row->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The side margin is 40 percent of the height, but at least 16: a height of 60 gives 24, a
  // height of 30 gives 16.
  const float side = std::max(16.0f, h * 0.4f);
  row->set_offset(eng::SIDE_LEFT, side);
  row->set_offset(eng::SIDE_RIGHT, -side);
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(B_S);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  const float isz = h * 0.58f;
  const bool has_icon = !icon_name.empty();
  if (has_icon) {
    auto* ic = row->add_child(icon(icon_name, isz));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* l = row->add_child(title(text, font, Color(1, 1, 1), true));
  l->set_name("label");
  l->set_vertical_alignment(eng::VAlign::CENTER);
  if (has_icon) l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  if (has_icon && !text.empty()) {
    auto* spacer = row->make_child<eng::Control>();
    spacer->set_custom_minimum_size(Vec2(isz * 0.3f, 0));
    spacer->set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  // The text fits the row between the button's side margins (what the row really leaves, not a
  // guess): at the width asked for, and again whenever the button takes another width.
  auto room = [side, has_icon, isz](float bw) {
    float avail = bw - 2 * side;
    // The icon takes isz and the spacer 0.3 isz, and three children in the row leave two gaps of
    // B_S. At width 260 and height 60 the margins leave 212; the icon is 34.8, so 45.24 and the
    // two gaps come off that. Change the row and this sum together.
    if (has_icon) avail -= isz * 1.3f + 2 * B_S;
    return avail;
  };
  // Without text no resize handler is connected, so nothing holds on to this label. icon_button
  // relies on that when it empties the row.
  if (text.empty()) {
    l->hide();
  } else {
    if (w > 0) sigdir(l, room(w));
    eng::Button* raw = b.get();
    b->resized.connect(raw, [raw, l, room] {
      const float avail = room(raw->get_size().x);
      if (avail <= 0 || !l->is_visible()) return;
      // Width changes under half a pixel are ignored, so resizes that leave the width alone, such
      // as a change of height, don't measure the text again.
      const auto was = l->get_extra("max_w");
      if (was.is_number() && std::fabs(was.get<float>() - avail) < 0.5f) return;
      sigdir(l, avail);
    });
  }
  // The references must be stored before set_button_kind runs, because it finds the label through
  // them to colour its outline.
  b->set_meta("label", eng::NodeRef(l));
  b->set_meta("row", eng::NodeRef(row));
  set_button_kind(b.get(), kind);
  _basma_hissi(b.get(), row);
  return b;
}

// Can be called again later to change the look, since the overrides are simply set anew. The kind
// first goes through _tur, and its result must be a key of TUR_RENK, because the at() lookups
// below have no fallback.
void UI::set_button_kind(eng::Button* b, const std::string& kind) {
  if (!b) return;
  const std::string k = _tur(kind);
  // Taken from the requested minimum height, not the laid-out one, so the button's minimum size
  // has to be set before this call. The lowest value is 40.
  const int nominal = std::max(40, static_cast<int>(b->get_custom_minimum_size().y));
  const Pad pad = {18, 4, 18, 4};
  const std::string pic = std::string(KIT) + "btn_" + k;
  if (auto normal = kit_sbox(pic, nominal, "btn", pad)) {
    auto pressed = kit_sbox(pic + "_basili", nominal, "btn", pad);
    // Every disabled button wears the grey secondary picture, whatever its kind.
    auto disabled = kit_sbox(std::string(KIT) + "btn_ikincil", nominal, "btn", pad, true);
    b->add_theme_stylebox_override("normal", normal);
    b->add_theme_stylebox_override("hover", normal);
    b->add_theme_stylebox_override("focus", normal);
    // The normal picture decides whether the kit skin is used at all; a missing pressed or
    // disabled picture falls back to it instead of leaving that state unstyled.
    b->add_theme_stylebox_override("pressed", pressed ? pressed : normal);
    b->add_theme_stylebox_override("disabled", disabled ? disabled : normal);
  } else {
    const TurRenk& c = TUR_RENK().at(k);
    auto plain = flat(c.fill, c.border, R_ORTA);
    auto pressed = flat(scaled(c.fill, 0.75f), scaled(c.border, 0.8f), R_ORTA);
    // Dropping the shadow makes the pressed button look as if it sat flat on the surface.
    pressed->shadow_size = 0;
    auto disabled = flat(Color::html("#2a2c2e"), Color::html("#45494b"), R_ORTA);
    b->add_theme_stylebox_override("normal", plain);
    b->add_theme_stylebox_override("hover", plain);
    b->add_theme_stylebox_override("focus", plain);
    b->add_theme_stylebox_override("pressed", pressed);
    b->add_theme_stylebox_override("disabled", disabled);
  }
  b->set_extra("kind", k);
  if (auto* l = label_of(b)) l->add_theme_color_override("font_outline_color", TUR_RENK().at(k).outline);
  b->queue_redraw();
}

// Connects the press feedback: the button shrinks to 94 percent while its content moves down, and
// both return on release. The row is held through a Ref and checked at each use, while the button
// can be held directly because the connections are its own.
void UI::_basma_hissi(eng::Button* b, eng::Control* row) {
  if (!b) return;
  // The content moves by 4 percent of the height, at least 2: 2.4 for a height of 60, and 2 for a
  // height of 40.
  const float d = std::max(2.0f, b->get_combined_minimum_size().y * 0.04f);
  eng::Ref<eng::Control> rr(row);
  eng::Button* self = b;
  b->button_down.connect(b, [self, rr, d] {
    // Set at press time because the size may have changed since the button was built; with an old
    // pivot it would shrink off-centre.
    self->set_pivot_offset(self->get_size() / 2.0f);
    auto tw = self->create_tween();
    tw->tween_property<Vec2>([self] { return self->get_scale(); }, [self](const Vec2& v) { self->set_scale(v); },
                             Vec2(0.94f, 0.94f), 0.05);
    if (auto* r = rr.get()) {
      // Moving both offsets by the same amount shifts the row without changing its height.
      r->set_offset(eng::SIDE_TOP, d);
      r->set_offset(eng::SIDE_BOTTOM, d);
    }
    Titresim::vur("hafif");
    // A button with the boolean extra "sessiz" set to true skips the click. The Titresim call
    // above is made either way.
    const eng::Json s = self->get_extra("sessiz", false);
    if (!(s.is_boolean() && s.get<bool>())) tik();
  });
  b->button_up.connect(b, [self, rr] {
    auto tw = self->create_tween();
    // The BACK curve with OUT easing runs a little past full size and settles, which gives the
    // release its bounce.
    tw->tween_property<Vec2>([self] { return self->get_scale(); }, [self](const Vec2& v) { self->set_scale(v); },
                             Vec2(1, 1), 0.14)
        ->set_trans(eng::Trans::BACK)
        ->set_ease(eng::Ease::OUT);
    if (auto* r = rr.get()) {
      r->set_offset(eng::SIDE_TOP, 0);
      r->set_offset(eng::SIDE_BOTTOM, 0);
    }
  });
  if (row) {
    // The row is a separate child, so the disabled style box does not dim its text and icon. Doing
    // it on draw keeps them in step with the button's state at each redraw.
    b->draw.connect(b, [self, rr] {
      if (auto* r = rr.get()) r->set_modulate(self->is_disabled() ? Color(0.8f, 0.8f, 0.8f, 0.55f) : Color(1, 1, 1));
    });
  }
}

// Replaces the text and fits it to the width from the last fit. Visibility is left alone, so a
// button built without text still shows none.
void UI::set_button_text(eng::Button* b, const std::string& text) {
  eng::Label* l = label_of(b);
  if (!l) return;
  l->set_text(text);
  if (l->has_extra("max_w") && l->get_extra("max_w").is_number()) sigdir(l, l->get_extra("max_w").get<float>());
}

// Makes a square button by calling button() with no text and replacing the content of its row with
// a single centred icon.
std::unique_ptr<eng::Button> UI::icon_button(const std::string& icon_name, const std::string& kind, float px) {
  auto b = button("", kind, px, FS_ORTA, "", px);
  auto* row = row_of(b.get());
  // The normal side margins are at least 16 each, which would leave just 8 of a 40 px button for
  // the icon.
  row->set_offset(eng::SIDE_LEFT, 0);
  row->set_offset(eng::SIDE_RIGHT, 0);
  for (eng::Node* k : row->get_children()) row->remove_child(k);
  auto* ic = row->add_child(icon(icon_name, px * 0.52f));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  b->set_meta("icon", eng::NodeRef(ic));
  // Text operations on an icon button find a label and show nothing.
  auto* l = b->make_child<eng::Label>();
  // The first label went with the row's old content, so a hidden one takes its place and the
  // "label" reference is pointed at it. It hangs on the button itself, which keeps it out of the
  // row's centring.
  l->set_name("label");
  l->hide();
  l->set_mouse_filter(eng::MouseFilter::IGNORE);
  b->set_meta("label", eng::NodeRef(l));
  return b;
}
