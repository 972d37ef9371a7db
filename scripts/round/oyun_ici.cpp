// In-game overlays: game pill, banner, role card, flash strip, help dialog, badges and the one-shot
// sound.
#include "scripts/round/oyun_ici.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/paths.h"
#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/gradient.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

namespace {

Color with_alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, a); }

// Ignoring the texture's own size lets a 256 by 1 gradient fill a wide strip without forcing a
// minimum on it. The node takes no mouse input, and the caller adds it to a parent.
std::unique_ptr<eng::TextureRect> stretched(std::shared_ptr<eng::Texture> tex) {
  auto r = std::make_unique<eng::TextureRect>();
  r->set_texture(std::move(tex));
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  r->set_mouse_filter(eng::MouseFilter::IGNORE);
  return r;
}

// A horizontal ramp of one colour: transparent at both ends, `a` between `from` and `to`.
std::shared_ptr<eng::ImageTexture> band(const Color& c, float a, float from, float to) {
  eng::Gradient g;
  // The outer points keep the colour and change only alpha, so the ramp does not shift in tint.
  // The points must ascend: 0 < from < to < 1, as with 0.22 and 0.78.
  g.set_points({{0.0f, with_alpha(c, 0)}, {from, with_alpha(c, a)}, {to, with_alpha(c, a)}, {1.0f, with_alpha(c, 0)}});
  return eng::make_gradient_texture(g, 256, 1, eng::GradientFill::LINEAR, Vec2(0, 0), Vec2(1, 0));
}

void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

bool is_press(const eng::GuiEvent& e) {
  return (e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed;
}

}  // namespace

// --- task ids -----------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& OyunIci::GOREV() {
  // The one table of titles and ids: GOREVLER takes its ids and their order from it, gorev_of
  // searches it, and rozet_tex builds a picture name from the id, so c4 asks for uretim/oyun_c4.
  static const std::vector<std::pair<std::string, std::string>> v = {
      {"KARA TAHTA", "tahta"},     {"KISA DEVRE", "devre"},       {"KİM KİM?", "kimkim"},
      {"YALANCI", "yalanci"},      {"RUS RULETİ", "rulet"},       {"C4", "c4"},
      {"ORTALAMA SAYI", "ortalama"}, {"PROJEKTÖR AVI", "projektor"}, {"BÜYÜK KAÇIŞ", "kacis"}};
  return v;
}

const std::vector<std::string>& OyunIci::GOREVLER() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> ids;
    for (const auto& [title, id] : GOREV()) ids.push_back(id);
    return ids;
  }();
  return v;
}

// Only blanks around the title are forgiven; case and letters must match the table. " C4 " gives
// c4, while "c4" finds nothing. The empty string for an unknown title can go straight to
// rozet_tex, which answers it with null.
std::string OyunIci::gorev_of(const std::string& title) {
  const std::string t = eng::str::trim(title);
  for (const auto& [name, id] : GOREV())
    if (name == t) return id;
  return "";
}

// --- sound --------------------------------------------------------------------------------------

void OyunIci::ses(eng::Node* host, const std::string& n, float vol, float pitch) {
  // Failures are silent: no host, a host outside the tree, an empty name, a file that is not there
  // or does not load. The file is read anew on each call. The player hangs under the host and
  // frees itself when the sound ends, so the host should last as long as the sound.
  if (!host || !host->is_inside_tree() || n.empty()) return;
  const auto path = eng::paths::resolve("assets/ses/" + n + ".ogg");
  if (!path || !eng::paths::file_exists(*path)) return;
  auto stream = eng::AudioStreamOggVorbis::load_from_file(*path);
  if (!stream) return;
  // On the default bus; the start-up's routing moves it to the effects bus.
  auto* p = host->make_child<eng::AudioStreamPlayer>("ses_" + n);
  p->set_stream(stream);
  p->set_volume_db(vol);
  p->set_pitch_scale(pitch);
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
}

// --- badges and the pill ------------------------------------------------------------------------

UI::TexturePtr OyunIci::rozet_tex(const std::string& task, int px) {
  // Null for an empty task or when there is no such picture; rozet then falls back to an icon, and
  // hap_ayarla hides its own. The texture is asked for at twice px, so 48 asks for 96.
  if (task.empty()) return nullptr;
  const std::string name = "uretim/oyun_" + task;
  if (!UI::has(name)) return nullptr;
  return UI::texture(name, 2 * px);
}

// A square holder with, from back to front, an optional glow and the task's picture or the oyna
// icon. An alpha of 0 in `glow` leaves the glow out. The meta resim refers to the picture,
// whichever of the two it is.
std::unique_ptr<eng::Control> OyunIci::rozet(const std::string& task, float px, const Color& glow) {
  auto c = std::make_unique<eng::Control>();
  c->set_name("rozet");
  c->set_custom_minimum_size(Vec2(px, px));
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (glow.a > 0) {
    eng::Gradient g;
    g.set_points({{0.0f, glow}, {1.0f, with_alpha(glow, 0)}});
    auto* r = c->add_child(stretched(
        eng::make_gradient_texture(g, 128, 128, eng::GradientFill::RADIAL, Vec2(0.5f, 0.5f), Vec2(1.0f, 0.5f))));
    r->set_name("parilti");
    // The glow is 1.9 times as wide as the badge and shifted by 0.45, which gives both the same
    // centre: for 184 it runs from -82.8 to 266.8, around 92.
    r->set_position(Vec2(-0.45f * px, -0.45f * px));
    r->set_size(Vec2(1.9f * px, 1.9f * px));
  }
  eng::Control* resim = nullptr;
  if (auto tex = rozet_tex(task, static_cast<int>(px))) {
    auto* r = c->add_child(stretched(tex));
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    resim = r;
  } else {
    resim = c->add_child(UI::icon("oyna", 0.8f * px));
  }
  full(resim);
  c->set_meta("resim", eng::NodeRef(resim));
  return c;
}

// An empty pill; title and picture come later through hap_ayarla. The panel is returned as a plain
// container without fields for its parts, so icon and label are handed on as metas.
std::unique_ptr<eng::PanelContainer> OyunIci::hap() {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("hap");
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = Color(0.03f, 0.035f, 0.035f, 0.8f);
  s->border_color = Color(1, 1, 1, 0.1f);
  s->set_border_width_all(1);
  s->set_corner_radius_all(UI::R_BUYUK);
  s->shadow_size = 0;
  s->content_margin = {4, 2, UI::B_M + 2, 2};
  p->add_theme_stylebox_override("panel", s);
  auto* row = p->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_XS);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ic = row->make_child<eng::TextureRect>();
  ic->set_name("icon");
  ic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  ic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  ic->set_custom_minimum_size(Vec2(48, 48));
  ic->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* l = row->add_child(UI::title("", 22, UI::METIN));
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  p->set_meta("icon", eng::NodeRef(ic));
  p->set_meta("label", eng::NodeRef(l));
  return p;
}

void OyunIci::hap_ayarla(eng::Control* p, const std::string& title) {
  auto* ic = dynamic_cast<eng::TextureRect*>(UI::part(p, "icon"));
  eng::Label* l = UI::label_of(p);
  if (!ic || !l) return;
  // An unchanged title that already has its picture ends here, which makes repeated calls cheap. A
  // title without a picture is looked up again on each call, so a texture found later still gets
  // in.
  if (l->get_text() == title && ic->get_texture()) return;
  l->set_text(title);
  auto tex = rozet_tex(gorev_of(title), 48);
  ic->set_texture(tex);
  // Hiding an icon without a texture gives up its 48 px, which the row would otherwise keep empty.
  ic->set_visible(tex != nullptr);
}

// --- banner -------------------------------------------------------------------------------------

OyunIci::Bant::Bant() {
  // Lays out icon, tag, separator and info in one row. Nothing in this class sets the two texts
  // after this; they are changed on the labels, which the metas make reachable, and _process
  // notices it.
  set_name("bant");
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = Color(0.03f, 0.035f, 0.035f, 0.86f);
  s->border_color = with_alpha(UI::AMBER, 0.85f);
  s->border_width = {0, 0, 0, 3};
  s->set_corner_radius_all(UI::R_BUYUK);
  s->shadow_color = Color(0, 0, 0, 0.45f);
  s->shadow_size = 10;
  s->content_margin = {UI::B_M + 4, 4, UI::B_L, 6};
  add_theme_stylebox_override("panel", s);
  set_custom_minimum_size(Vec2(0, 56));
  auto* row = make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(UI::B_S);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ic = row->make_child<eng::TextureRect>();
  ic->set_name("icon");
  ic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  ic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  ic->set_custom_minimum_size(Vec2(44, 44));
  ic->set_mouse_filter(eng::MouseFilter::IGNORE);
  // Starts hidden and is not touched by kontrol, so whoever sets a picture also has to show it.
  ic->hide();
  icon = ic;
  tag = row->add_child(UI::title("", 22, UI::AMBER));
  tag->set_name("tag");
  tag->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* a = row->make_child<eng::ColorRect>(Color(1, 1, 1, 0.18f));
  a->set_name("ayrac");
  a->set_custom_minimum_size(Vec2(2, 26));
  a->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  a->set_mouse_filter(eng::MouseFilter::IGNORE);
  ayrac = a;
  info = row->add_child(UI::label("", UI::FS_METIN, UI::METIN));
  info->set_name("info");
  info->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  set_meta("icon", eng::NodeRef(ic));
  set_meta("tag", eng::NodeRef(tag));
  set_meta("info", eng::NodeRef(info));
  set_meta("ayrac", eng::NodeRef(a));
  anim::pivot_centre(this);
}

// Polls on each frame, because the texts change without a call to this class. Being hidden clears
// gorunurdu_, so the next showing runs kontrol even when the texts are the same as before.
void OyunIci::Bant::_process(double) {
  const bool vis = is_visible_in_tree();
  if (!vis) {
    gorunurdu_ = false;
    return;
  }
  // On becoming visible, and on any change of a text while visible.
  if (!gorunurdu_ || tag->get_text() != son_tag_ || info->get_text() != son_info_) kontrol();
  gorunurdu_ = true;
}

void OyunIci::Bant::kontrol() {
  son_tag_ = tag->get_text();
  son_info_ = info->get_text();
  // The separator needs a text on both sides; with only a tag or only an info it is hidden.
  ayrac->set_visible(!son_tag_.empty() && !son_info_.empty());
  info->set_visible(!son_info_.empty());
  // The bar keeps the two apart: A with an empty info gives "A|", the reverse gives "|A". An
  // unchanged pair returns before the pop, so hiding the banner and showing it again with the same
  // texts does not pop.
  const std::string combined = son_tag_ + "|" + son_info_;
  if (combined == son_) return;
  son_ = combined;
  // The first new pair is recorded without a pop, and ilk_ is used up by it.
  if (ilk_) {
    ilk_ = false;
    return;
  }
  ++pops_;
  auto tw = create_tween();
  anim::scale(tw, this, Vec2(1.08f, 1.08f), 0.08);
  anim::out(anim::scale(tw, this, Vec2(1, 1), 0.22), eng::Trans::BACK);
}

std::unique_ptr<OyunIci::Bant> OyunIci::bant() { return std::make_unique<Bant>(); }

// --- role card ----------------------------------------------------------------------------------

namespace {

// Reached both from a press and from the timer in rol_karti. The extra kapaniyor lets the first
// call through and stops later ones, so there is one fade and one queue_free. The overlay gives up
// its hold on the input as soon as the fade starts.
void close_card(eng::Control* overlay, eng::Control* card) {
  if (!overlay || overlay->has_extra("kapaniyor")) return;
  overlay->set_extra("kapaniyor", true);
  overlay->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto tw = overlay->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, overlay, 0.0f, 0.2);
  if (card) anim::scale(tw, card, Vec2(0.92f, 0.92f), 0.2);
  // chain() puts the release after the parallel fade; as one more parallel step it would free the
  // overlay before the fade could be seen.
  tw->chain()->tween_callback([overlay] { overlay->queue_free(); });
}

}  // namespace

// Builds the card over a full-size overlay and returns the overlay. The parent owns it, and it
// frees itself after a press or when the time is up, so a kept pointer ends with it. The overlay
// stops input while dim, card and panel ignore it, so a press on the panel closes the card too.
// Without a parent the result is null and `extra` is destroyed.
eng::Control* OyunIci::rol_karti(eng::Node* parent, const std::string& task, const std::string& title,
                                 const Color& col, const std::string& line, std::unique_ptr<eng::Control> extra,
                                 float sure) {
  if (!parent) return nullptr;
  auto* overlay = parent->make_child<eng::Control>();
  overlay->set_name("rol_karti");
  full(overlay);
  overlay->set_mouse_filter(eng::MouseFilter::STOP);
  auto* dim = overlay->make_child<eng::ColorRect>(Color(0, 0, 0, 0.62f));
  full(dim);
  dim->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* center = overlay->make_child<eng::CenterContainer>();
  full(center);
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* card = center->make_child<eng::VBoxContainer>();
  card->set_name("kart");
  card->set_separation(0);
  card->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* space = card->make_child<eng::Control>();
  space->set_custom_minimum_size(Vec2(0, 74));
  space->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* p = card->add_child(UI::panel(Vec2(600, 0), UI::B_L + 4));
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* stack = p->make_child<eng::VBoxContainer>();
  stack->set_alignment(eng::BoxAlignment::CENTER);
  stack->set_separation(UI::B_S);
  // The badge rides on the panel's top edge: its slot is 102 px shorter than the badge.
  auto* slot = stack->make_child<eng::Control>();
  slot->set_custom_minimum_size(Vec2(184, 184 - 102));
  slot->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  slot->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* badge = slot->add_child(rozet(task, 184, with_alpha(col, 0.5f)));
  // The badge reaches from -102 to 82: it ends level with the bottom of its 82 px slot and rises
  // 102 px above it. The 74 px spacer over the panel leaves room for the part that sticks out.
  badge->set_position(Vec2(0, -102));
  badge->set_size(Vec2(184, 184));
  badge->set_pivot_offset(Vec2(92, 92));
  auto* t = stack->add_child(UI::title(title, UI::FS_DEV, col, true));
  t->set_name("baslik");
  UI::sigdir(t, 544);
  if (extra) {
    extra->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    stack->add_child(std::move(extra));
  }
  if (!line.empty()) {
    // The line comes as it is to be read (callers fill in and translate it).
    auto line_label = UI::label(line, UI::FS_ORTA, UI::METIN, true);
    line_label->set_auto_translate(false);
    auto* l = stack->add_child(std::move(line_label));
    l->set_name("satir");
    l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    l->set_custom_minimum_size(Vec2(520, 0));
  }
  auto* gap = stack->make_child<eng::Control>();
  gap->set_custom_minimum_size(Vec2(0, 4));
  gap->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* track = stack->make_child<eng::ColorRect>(Color(1, 1, 1, 0.08f));
  track->set_name("sure");
  track->set_custom_minimum_size(Vec2(440, 6));
  track->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  track->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* fill = track->make_child<eng::ColorRect>(col);
  fill->set_name("dolum");
  fill->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The track is a plain rectangle and not a container, so it leaves the size of the fill to the
  // timer below.
  fill->set_position(Vec2(0, 0));
  fill->set_size(Vec2(440, 6));
  overlay->set_meta("dolum", eng::NodeRef(fill));

  card->set_pivot_offset(Vec2(300, 200));
  // The card's height depends on the title, `extra` and the wrapped line, so the fixed pivot above
  // serves only until a layout changes the size; each resize then moves it to the middle.
  card->resized.connect(card, [card] { card->set_pivot_offset(card->get_size() / 2.0f); });
  overlay->gui_input.connect(overlay, [overlay, card](const eng::GuiEvent& e) {
    if (is_press(e)) close_card(overlay, card);
  });

  anim::set_alpha(dim, 0);
  anim::set_alpha(card, 0);
  card->set_scale(Vec2(0.86f, 0.86f));
  badge->set_scale(Vec2(0.3f, 0.3f));
  badge->set_rotation(-0.25f);
  auto tw = overlay->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, dim, 1.0f, 0.18);
  anim::alpha(tw, card, 1.0f, 0.15);
  anim::out(anim::scale(tw, card, Vec2(1, 1), 0.3), eng::Trans::BACK);
  anim::out(anim::scale(tw, badge, Vec2(1, 1), 0.45), eng::Trans::BACK)->set_delay(0.08);
  anim::out(anim::turn(tw, badge, 0.0f, 0.45), eng::Trans::ELASTIC)->set_delay(0.08);
  ses(overlay, "parilti", -9);

  // A second tween, run in sequence, as the first one is parallel. The bar stands for 0.3 s and
  // then shrinks for sure - 0.3, but at least 0.5 s: a `sure` of 4 starts the closing after 4.0 s,
  // one of 0.5 after 0.8 s.
  auto timer = overlay->create_tween();
  timer->tween_interval(0.3);
  timer->tween_method<float>([fill](const float& w) { fill->set_size(Vec2(w, 6)); }, 440.0f, 0.0f,
                             std::max(0.5, static_cast<double>(sure) - 0.3));
  timer->tween_callback([overlay, card] { close_card(overlay, card); });
  return overlay;
}

// --- flash strip --------------------------------------------------------------------------------

int OyunIci::flash_boyu(float w, const std::string& title) {
  // Letters are counted as UTF-8 characters, so İ counts once. An empty title counts as one
  // letter, which avoids a division by zero.
  const float n = std::max<float>(1.0f, static_cast<float>(eng::str::utf8_length(title)));
  // Takes a letter to be 0.64 of the font size wide and leaves 160 px free. At w = 1280 a title of
  // 20 letters gives 87, cut to 60; 30 letters give 58; 60 give 29, raised to 36.
  const int size = static_cast<int>(std::floor((w - 160.0f) / n / 0.64f));
  return std::clamp(size, 36, 60);
}

// Shows a strip across the screen that removes itself, so the returned pointer is good only until
// then. Title and subtitle sit next to the strip under the root, not inside it, so the strip can
// open from zero height without squashing the text.
eng::Control* OyunIci::flash(eng::Node* host, const std::string& title, const std::string& sub, const Color& col,
                             float t) {
  if (!host) return nullptr;
  const Vec2 v = eng::root_area_size();
  const float W = v.x, H = v.y;
  auto* root = host->make_child<eng::Control>();
  root->set_name("flash");
  full(root);
  root->set_mouse_filter(eng::MouseFilter::IGNORE);
  root->set_extra("flash", true);
  const float bh = sub.empty() ? 116.0f : 150.0f;
  // Centres the strip at 34 % of the height: for H = 720 and a strip of 150 px, top is 244.8 - 75
  // = 169.8.
  const float top = 0.34f * H - bh / 2;

  auto* strip = root->make_child<eng::Control>();
  strip->set_name("serit");
  strip->set_mouse_filter(eng::MouseFilter::IGNORE);
  strip->set_position(Vec2(0, top));
  strip->set_size(Vec2(W, bh));
  strip->set_pivot_offset(Vec2(W / 2, bh / 2));
  auto* bg = strip->add_child(stretched(band(Color(0, 0, 0), 0.66f, 0.22f, 0.78f)));
  full(bg);
  // The lower line starts at bh - 3 so that its 3 px stay within the strip. As children of the
  // strip, both lines open with it.
  for (float y : {0.0f, bh - 3}) {
    auto* ln = strip->add_child(stretched(band(col, 0.85f, 0.3f, 0.7f)));
    ln->set_position(Vec2(0, y));
    ln->set_size(Vec2(W, 3));
  }

  auto* tbox = root->make_child<eng::Control>();
  tbox->set_name("baslik_kutu");
  tbox->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (sub.empty()) {
    tbox->set_position(Vec2(0, top));
    tbox->set_size(Vec2(W, bh));
  } else {
    tbox->set_position(Vec2(0, top + 8));
    tbox->set_size(Vec2(W, bh - 48));
  }
  auto* tl = tbox->add_child(UI::title(title, flash_boyu(W, title), col, true));
  tl->set_name("baslik");
  tl->set_outline(12, Color(0, 0, 0, 0.9f));
  tl->set_vertical_alignment(eng::VAlign::CENTER);
  full(tl);
  anim::pivot_centre(tl);
  root->set_meta("baslik", eng::NodeRef(tl));
  if (!sub.empty()) {
    auto* sbox = root->make_child<eng::Control>();
    sbox->set_name("alt_kutu");
    sbox->set_mouse_filter(eng::MouseFilter::IGNORE);
    sbox->set_clip_contents(true);
    sbox->set_position(Vec2(0, top + bh - 52));
    sbox->set_size(Vec2(W, 36));
    auto* sl = sbox->add_child(UI::title(sub, 22, UI::METIN, true));
    sl->set_name("alt");
    sl->set_vertical_alignment(eng::VAlign::CENTER);
    full(sl);
  }

  strip->set_scale(Vec2(1, 0));
  tl->set_scale(Vec2(1.5f, 1.5f));
  anim::set_alpha(tl, 0);
  auto tw = root->create_tween();
  tw->set_parallel(true);
  anim::scale(tw, strip, Vec2(1, 1), 0.14);
  anim::out(anim::scale(tw, tl, Vec2(1, 1), 0.26), eng::Trans::BACK);
  anim::alpha(tw, tl, 1.0f, 0.12);
  // Up to here the steps start together; from here they follow one another. The longest opening
  // step is 0.26 s, so with t = 1.5 the root is freed after 0.26 + 1.5 + 0.35 = 2.11 s.
  tw->set_parallel(false);
  tw->tween_interval(t);
  anim::alpha(tw, root, 0.0f, 0.35);
  tw->tween_callback([root] { root->queue_free(); });
  return root;
}

// --- help dialog --------------------------------------------------------------------------------

std::unique_ptr<UI::Modal> OyunIci::yardim(const std::string& task, const std::string& title,
                                           const std::vector<std::pair<std::string, std::string>>& rows) {
  // The dialog is built and handed to the caller, who owns it. Each pair in `rows` is an icon name
  // and the text under it.
  auto m = UI::modal(title, 980);
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_name("adimlar");
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(UI::B_L);
  auto* badge = row->add_child(rozet(task, 190, with_alpha(UI::AMBER, 0.28f)));
  badge->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* cards = row->make_child<eng::HBoxContainer>();
  cards->set_name("kartlar");
  cards->set_separation(UI::B_S);
  // At most three cards: further rows are dropped, and with none only the badge and the button
  // remain.
  const std::size_t n = std::min<std::size_t>(3, rows.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto* card = cards->make_child<eng::PanelContainer>();
    card->set_custom_minimum_size(Vec2(200, 236));
    auto s = std::make_shared<eng::StyleBoxFlat>();
    s->bg_color = UI::YUZEY_2;
    s->border_color = UI::CIZGI;
    s->set_border_width_all(1);
    s->set_corner_radius_all(UI::R_ORTA);
    s->shadow_size = 0;
    s->content_margin = {12, 12, 12, 16};
    card->add_theme_stylebox_override("panel", s);
    auto* stack = card->make_child<eng::VBoxContainer>();
    stack->set_separation(UI::B_XS);
    auto* num = stack->add_child(UI::title(std::to_string(i + 1), UI::FS_ORTA, UI::AMBER));
    num->set_name("numara");
    num->set_auto_translate(false);
    auto* ic = stack->add_child(UI::icon(rows[i].first, 84));
    ic->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* text = stack->add_child(UI::title(rows[i].second, UI::FS_METIN, UI::METIN, true));
    text->set_outline(3, Color(0.06f, 0.05f, 0.03f, 0.92f));
    text->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    text->set_custom_minimum_size(Vec2(176, 0));
    text->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    text->set_vertical_alignment(eng::VAlign::CENTER);
    anim::set_alpha(card, 0);
    auto tw = card->create_tween();
    anim::alpha(tw, card, 1.0f, 0.2)->set_delay(0.18 + 0.12 * static_cast<double>(i));
  }
  auto* ok = m->body->add_child(UI::button("ANLADIM", "ana", UI::BTN_H, 28, "", 340));
  ok->set_name("ok");
  ok->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  // The modal itself stays where it is when m is handed to the caller, so the raw pointer remains
  // valid. The button lives inside the modal, and its handler goes with it.
  UI::Modal* self = m.get();
  ok->pressed.connect(ok, [self] { self->close(); });
  m->set_meta("ok", eng::NodeRef(ok));
  return m;
}
