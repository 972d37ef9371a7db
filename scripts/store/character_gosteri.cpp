// The chest's opening show over the store: the chest drops, rattles, unlocks and bursts open; a
// reel of 56 cards spins down onto the server's prize; the prize is revealed with effects that
// grow with its tier, and a footer ends the show or opens the same chest again. All of it is
// presentation: what the player owns comes with the server's next economy record.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/audio/audio_player.h"
#include "engine/core/math_constants.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/os/os.h"
#include "engine/ui/cpu_particles_2d.h"
#include "engine/ui/gradient.h"
#include "engine/ui/gui.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/core/telemetri.h"
#include "scripts/online/account.h"
#include "scripts/store/character_kasa.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Lets taps pass through a decorative control, so that they reach the buttons or end at the show's
// layer.
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }

// Size of the visible area, or 1280 by 720 when there is no current Gui or either side is not
// positive. The layout code can then count on a positive width and height.
Vec2 screen() {
  if (eng::Gui* g = eng::Gui::current()) {
    const Vec2 s = g->get_visible_rect().size;
    if (s.x > 0 && s.y > 0) return s;
  }
  return Vec2(1280, 720);
}

// The translated text is itself the printf format, so the translation of such a key has to keep
// exactly one %d. Results longer than 127 bytes are cut.
std::string fmt_d(const std::string& key, int n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, Dil::t(key).c_str(), n);
  return buf;
}

// Draws from the chest's shared generator. Shakes, sparks and the reel's cards all take numbers
// from this one sequence, so an extra draw in an effect changes the results that follow it.
float rnd(double a, double b) { return static_cast<float>(Character::kasa_rng.randf_range(a, b)); }

// Moves each axis on its own within -s to s, so the offsets fill a square and not a circle.
Vec2 jitter(float s) { return Vec2(rnd(-1, 1), rnd(-1, 1)) * s; }

// The show's full-screen layer: it takes every tap that its buttons do not.
class ShowLayer : public eng::Control {
 public:
  ShowLayer() { set_mouse_filter(eng::MouseFilter::STOP); }
};

// A horizontal beam: transparent at its sides, bright in its middle.
class Beam : public eng::Control {
 public:
  Color color{1, 1, 1, 1};

 protected:
  void _draw() override {
    const Vec2 s = get_size();
    const Color edge = with_alpha(color, 0.0f);
    const Color mid = with_alpha(color.lightened(0.5f), 0.55f);
    const float m = s.x / 2;
    // Two quads share the middle edge, and the colours belong to the corners in the order given.
    // Blending between corners makes the fade, from clear at the outer edge to 0.55 alpha in the
    // middle.
    draw_polygon({Vec2(0, 0), Vec2(m, 0), Vec2(m, s.y), Vec2(0, s.y)}, {edge, mid, mid, edge});
    draw_polygon({Vec2(m, 0), Vec2(s.x, 0), Vec2(s.x, s.y), Vec2(m, s.y)}, {mid, edge, edge, mid});
  }
  // The polygons are computed from the size, and _pillars changes the width while the beam opens.
  void _resized() override { queue_redraw(); }
};

Color tier_color_of(const Json& it) {
  // Gems are caught before the tier lookup, because tier_index puts them in tier 1 and they would
  // otherwise take that tier's colour.
  if (it.is_array() && !it.empty() && it[0] == "elmas") return UI::ELMAS;
  return UI::rarity_color(Character::NADIR_KEYS[Character::tier_index(it)]);
}

}  // namespace

// --- the drawn parts ---------------------------------------------------------------------------------

void Character::Ring::_process(double delta) {
  // Progress runs from 0 to 1 over dur seconds. The lower bound of 0.001 keeps a zero dur from
  // dividing by zero; such a ring ends almost at once. The ring frees itself at the end, so
  // whoever creates it has nothing to clean up.
  p += delta / std::max(1e-3, dur);
  if (p >= 1.0) {
    queue_free();
    return;
  }
  queue_redraw();
}

void Character::Ring::_draw() {
  const float q = static_cast<float>(std::clamp(p, 0.0, 1.0));
  // Cubic ease-out: halfway through its time (q = 0.5) the ring has reached 1 - 0.125 = 87.5% of
  // max_r, while its alpha has dropped to 0.45. It is drawn around the node's origin, so the
  // node's position is the ring's centre.
  const float r = max_r * (1.0f - (1.0f - q) * (1.0f - q) * (1.0f - q));
  draw_arc(Vec2(0, 0), std::max(0.5f, r), 0.0f, 2.0f * eng::PI<float>, 96, with_alpha(color, 0.9f * (1.0f - q)),
           std::max(1.5f, width * (1.0f - q)), true);
}

Character::LootCard::LootCard() { set_mouse_filter(eng::MouseFilter::IGNORE); }

// Places the parts from the card's current size, so it has to be called after set_size. On a 200
// by 250 card with a frame, the margin k is 20, the picture area ends at y = 165 and the thumb
// gets 152 by 145; the name takes what is left below.
void Character::LootCard::lay_out() {
  const Vec2 s = get_size();
  const float k = frame ? std::clamp(0.1f * s.x, 10.0f, 22.0f) : 0.0f;
  const float pic_h = 0.66f * s.y, top = k + 4;
  if (thumb) {
    thumb->set_position(Vec2(k + 4, top));
    thumb->set_size(Vec2(s.x - 2 * k - 8, pic_h - top + 4));
  }
  // A card with a skin disc overrides the thumb's rectangle set above. The disc is the largest
  // circle that fits the picture area with some margin, and the thumb is centred on it at 90% of
  // its diameter.
  if (skin_bg) {
    const float d = std::min(s.x - 2 * k - 36, pic_h - top - 6);
    const Vec2 c(s.x / 2, (top + pic_h) / 2);
    skin_bg->set_position(c - Vec2(d, d) / 2.0f);
    skin_bg->set_size(Vec2(d, d));
    if (thumb) {
      thumb->set_position(c - Vec2(d, d) * 0.45f);
      thumb->set_size(Vec2(d, d) * 0.9f);
    }
  }
  if (holder) {
    const Vec2 hs = holder->get_size();
    holder->set_position(Vec2(s.x / 2, (top + pic_h) / 2) - hs / 2.0f);
  }
  if (name_label) {
    name_label->set_position(Vec2(k + 4, pic_h + 2));
    name_label->set_size(Vec2(s.x - 2 * k - 8, s.y - pic_h - k - 6));
  }
}

// Polls until the thumb has a texture, which may come some frames after the request, then hides
// the placeholder icon and turns its own processing off.
void Character::LootCard::_process(double) {
  if (thumb && thumb->get_texture()) {
    if (holder) holder->hide();
    set_process(false);
  }
}

void Character::LootCard::_draw() {
  const Vec2 s = get_size();
  // Drawn before the card's face, so that just the soft shadow shows around the edges.
  if (glow > 0) {
    eng::StyleBoxFlat g;
    g.bg_color = with_alpha(accent, 0.5f * glow);
    g.set_corner_radius_all(14);
    g.shadow_color = with_alpha(accent, 0.75f * glow);
    g.shadow_size = static_cast<int>(26 * glow);
    draw_style_box(g, eng::Rect2(Vec2(4, 4), s - Vec2(8, 8)));
  }
  if (frame) {
    // The same margin formula as in lay_out. The two have to change together, or the tint no
    // longer lines up with the picture and the name.
    const float k = std::clamp(0.1f * s.x, 10.0f, 22.0f);
    draw_style_box(*frame, eng::Rect2(Vec2(0, 0), s));
    // The tint runs from clear at 30% of the height to its strongest at the bottom: 0.18 alpha
    // without glow, 0.43 at full glow.
    const Color t = with_alpha(accent, 0.0f), b = with_alpha(accent, 0.18f + 0.25f * glow);
    const float y0 = 0.3f * s.y, y1 = s.y - k - 2;
    draw_polygon({Vec2(k, y0), Vec2(s.x - k, y0), Vec2(s.x - k, y1), Vec2(k, y1)}, {t, t, b, b});
  } else {
    // Plain box for a card whose frame picture could not be had. Here the glow shows as a brighter
    // and thicker border.
    eng::StyleBoxFlat box;
    box.bg_color = Color(0.085f, 0.09f, 0.1f, 0.97f);
    box.set_corner_radius_all(10);
    box.border_color = glow > 0 ? accent.lightened(0.35f) : accent.darkened(0.45f);
    box.set_border_width_all(glow > 0 ? 3 : 2);
    draw_style_box(box, eng::Rect2(Vec2(0, 0), s));
  }
}

void Character::ReelPointer::_process(double delta) {
  if (flash <= 0) return;
  // The flash fades by 7 per second, so a full flash of 1 is gone after about 0.14 s. At zero the
  // early return also ends the redraws.
  flash = std::max(0.0f, flash - 7.0f * static_cast<float>(delta));
  queue_redraw();
}

void Character::ReelPointer::_draw() {
  const float x = get_size().x / 2;
  const float y0 = band_top - 6, y1 = band_top + band_h + 6;
  const Color c = color.lerp(Color::html("#fff6d0"), flash);
  for (int j = 0; j < 5; ++j) {
    // Five translucent bars of growing width lie on top of each other, so the glow is densest near
    // the line. Without a flash the widths are 7, 11, 15, 19 and 23; at full flash they are 10,
    // 17, 24, 31 and 38.
    const float w = 3 + (j + 1) * (4 + 3 * flash);
    draw_rect(eng::Rect2(Vec2(x - w / 2, y0), Vec2(w, y1 - y0)), with_alpha(c, 0.07f + 0.08f * flash));
  }
  draw_rect(eng::Rect2(Vec2(x - 1.5f, y0), Vec2(3, y1 - y0)), c);
  draw_triangle(Vec2(x - 16, y0 - 16), Vec2(x + 16, y0 - 16), Vec2(x, y0 + 4), c);
  draw_triangle(Vec2(x - 16, y1 + 16), Vec2(x + 16, y1 + 16), Vec2(x, y1 - 4), c);
}

// --- effect builders ---------------------------------------------------------------------------------

std::shared_ptr<eng::Texture> Character::_dot() {
  // Built on the first call and shared by the spark and mote emitters after that.
  static const std::shared_ptr<eng::Texture> t = [] {
    eng::Gradient g({0.0f, 0.45f, 1.0f}, {Color(1, 1, 1, 1), Color(1, 1, 1, 0.85f), Color(1, 1, 1, 0)});
    return std::static_pointer_cast<eng::Texture>(
        eng::make_gradient_texture(g, 16, 16, eng::GradientFill::RADIAL, Vec2(0.5f, 0.5f), Vec2(1.0f, 0.5f)));
  }();
  return t;
}

// One burst that cleans up after itself: the particles leave together, and free_on_finish removes
// the emitter. Speed is the upper limit; the slowest particles start at 35% of it, and the damping
// grows with it, so fast bursts are braked harder. A null parent or an amount of zero or less does
// nothing.
void Character::_sparks(eng::Node* parent, Vec2 at, const Color& color, int amount, float speed, bool falling,
                        float smin, float smax) {
  if (!parent || amount <= 0) return;
  auto p = std::make_unique<eng::CPUParticles2D>();
  p->set_name("kivilcim");
  p->set_seed(kasa_rng.randi());
  p->set_position(at);
  p->amount = amount;
  p->lifetime = 0.9;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->direction = Vec2(1, 0);
  // A spread of 180 degrees to either side of the direction covers the full circle, so the
  // direction itself does not matter.
  p->spread = 180.0f;
  p->initial_velocity_min = 0.35f * speed;
  p->initial_velocity_max = speed;
  p->damping = 0.65f * speed;
  p->gravity = Vec2(0, falling ? 1300.0f : 120.0f);
  p->texture = _dot();
  // smin and smax are close to half-pixels turned into a scale for the 16-pixel dot: 1 unit gives
  // 0.13 * 16, about 2 pixels, so a value of 3 draws a dot about 6 pixels wide.
  p->scale_amount_min = smin * 0.13f;
  p->scale_amount_max = smax * 0.13f;
  p->color_ramp = eng::Gradient::create({0.0f, 1.0f}, {color.lightened(0.6f), with_alpha(color, 0.0f)});
  p->free_on_finish = true;
  p->set_z_index(5);
  parent->add_child(std::move(p))->set_emitting(true);
}

// A steady upward drift, not a burst. After dur seconds the emission stops and the particles in
// the air live out their 2.2 s. The emitter node is not freed here; it stays with its parent.
void Character::_motes(eng::Node* parent, Vec2 at, const Color& color, double dur) {
  if (!parent) return;
  auto p = std::make_unique<eng::CPUParticles2D>();
  p->set_name("zerre");
  p->set_seed(kasa_rng.randi());
  p->set_position(at);
  p->amount = 46;
  p->lifetime = 2.2;
  p->direction = Vec2(0, -1);
  p->spread = 25.0f;
  p->initial_velocity_min = 40;
  p->initial_velocity_max = 140;
  p->gravity = Vec2(0, -30);
  p->emission_radius = 140;
  p->texture = _dot();
  p->scale_amount_min = 0.3f;
  p->scale_amount_max = 0.7f;
  // The motes start clear, reach 0.9 alpha at a fifth of their life and fade out again, so they do
  // not pop into view.
  p->color_ramp = eng::Gradient::create(
      {0.0f, 0.2f, 1.0f}, {with_alpha(color.lightened(0.6f), 0.0f), with_alpha(color.lightened(0.5f), 0.9f),
                           with_alpha(color, 0.0f)});
  p->set_z_index(1);
  auto* raw = parent->add_child(std::move(p));
  raw->set_emitting(true);
  auto tw = raw->create_tween();
  tw->tween_interval(dur);
  tw->tween_callback([raw] { raw->set_emitting(false); });
}

// Covers the parent with the colour and fades it out. The alpha of the colour passed in is the
// strength at the start, so a caller sets the brightness there.
void Character::_flash(eng::Control* parent, const Color& color, double dur) {
  if (!parent) return;
  auto* f = parent->make_child<eng::ColorRect>();
  f->set_name("parlama");
  f->set_color(color);
  f->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  f->set_z_index(6);
  ignore(f);
  auto tw = f->create_tween();
  anim::out(tw->tween_method<float>([f, color](const float& a) { f->set_color(with_alpha(color, a)); }, color.a, 0.0f,
                                    dur),
            eng::Trans::QUAD);
  tw->tween_callback([f] { f->queue_free(); });
}

// Random offsets that shrink to nothing over dur: with strength 9 the node is moved by up to 9 per
// axis at first and up to 4.5 halfway. It writes absolute positions and ends at (0, 0), so it
// suits just nodes that rest at their parent's origin, as the show's layer does.
void Character::_shake(eng::Control* node, float strength, double dur) {
  if (!node || strength <= 0) return;
  auto tw = node->create_tween();
  tw->tween_method<float>([node, strength](const float& k) { node->set_position(jitter(strength * (1.0f - k))); },
                          0.0f, 1.0f, dur);
  tw->tween_callback([node] { node->set_position(Vec2(0, 0)); });
}

// Three beams over the full screen height. Only the x of the given point is used: a wide beam
// stands on it, and two narrow ones follow 300 to the left and right, 0.08 s and 0.16 s later.
void Character::_pillars(eng::Control* parent, Vec2 at, const Color& color) {
  const Vec2 vs = screen();
  const float widths[3] = {260, 90, 90};
  const float xs[3] = {at.x, at.x - 300, at.x + 300};
  for (int k = 0; k < 3; ++k) {
    auto* b = parent->make_child<Beam>();
    b->set_name("sutun");
    b->color = color;
    ignore(b);
    b->set_z_index(2);
    const float w = widths[k], x = xs[k];
    b->set_position(Vec2(x, 0));
    b->set_size(Vec2(0, vs.y));
    auto tw = b->create_tween();
    tw->tween_interval(0.08 * k);
    anim::out(tw->tween_method<float>(
                  [b, x, vs](const float& ww) {
                    // The position moves with the width, which keeps the beam centred on x while
                    // it opens.
                    b->set_position(Vec2(x - ww / 2, 0));
                    b->set_size(Vec2(ww, vs.y));
                  },
                  0.0f, w, 0.25),
              eng::Trans::QUAD);
    tw->tween_interval(0.3);
    anim::alpha(tw, b, 0.0f, 1.6);
    tw->tween_callback([b] { b->queue_free(); });
  }
}

// --- the show's set-up and the drop-to-open chain ---------------------------------------------------

void Character::spin(const Json& ch, const Json& won) {
  // One show at a time, and never during a wait.
  if (_opening) return;
  _opening = true;
  // Paired with the call with true in _end_show.
  _sahne_ciz(false);
  Telemetri::ekran("kasa_acilis");
  _show_stage = "drop";
  _show_chest = ch;
  // Keeps just the category and id of the prize. An empty array stands for a show without an item,
  // where the player gets gems back.
  _show_prize = won.is_array() && won.size() >= 2 ? Json::array({won[0], won[1]}) : Json::array();
  _show_footer = false;
  // A new flag for each show. _end_show sets it on the first press, so a second press on the
  // footer cannot pay out again.
  _show_ended = std::make_shared<bool>(false);
  _tick_ms.clear();
  _reel_cards.clear();

  const Vec2 vs = screen();
  const bool gold = chest_gold(ch);
  const Color accent = Color::html(gold ? "#ffc23a" : "#ffcf6a");

  auto* ov = add_child(std::make_unique<ShowLayer>());
  ov->set_name("kasa_gosteri");
  ov->set_position(Vec2(0, 0));
  ov->set_size(vs);
  _show_ov = ov;

  auto* dim = ov->add_child(std::make_unique<eng::ColorRect>(Color(0.01f, 0.012f, 0.018f, 1.0f)));
  dim->set_name("karartma");
  // Reaches 40 pixels past the screen on each side, so that no uncovered edge shows while the
  // layer shakes; the strongest shake moves it by less than that.
  dim->set_position(Vec2(-40, -40));
  dim->set_size(vs + Vec2(80, 80));
  ignore(dim);
  anim::set_alpha(dim, 0.0f);
  // _spin_reel finds the dimmer again through this entry, and _reveal does the same with the title
  // under "head".
  ov->set_meta("dim", eng::NodeRef(dim));
  anim::alpha(dim->create_tween(), dim, 0.95f, 0.25);

  auto* halo = ov->add_child(_glow(accent, 0.3f));
  halo->set_name("hale");
  const float hs = 1.5f * vs.y;
  halo->set_position(vs / 2.0f - Vec2(hs, hs) / 2.0f);
  halo->set_size(Vec2(hs, hs));
  halo->set_pivot_offset(Vec2(hs, hs) / 2.0f);
  anim::set_alpha(halo, 0.0f);
  anim::alpha(halo->create_tween(), halo, 1.0f, 0.4);

  auto* vig = ov->add_child(Ekran::vignette(0.0f, 0.85f));
  vig->set_position(Vec2(0, 0));
  vig->set_size(vs);
  ignore(vig);

  auto* head = ov->add_child(UI::title("", UI::FS_DEV, gold ? UI::rarity_color("efsane") : UI::METIN, true));
  // The chest's entry needs a string in its first place, since get throws on any other type.
  _fixed(head, tr_upper(ch[0].get<std::string>()));
  head->set_name("baslik");
  head->set_position(Vec2(0, 28));
  head->set_size(Vec2(vs.x, 60));
  head->set_vertical_alignment(eng::VAlign::CENTER);
  ignore(head);
  anim::set_alpha(head, 0.0f);
  {
    auto tw = head->create_tween();
    tw->tween_interval(0.15);
    anim::alpha(tw, head, 1.0f, 0.3);
  }
  ov->set_meta("head", eng::NodeRef(head));

  auto* leak = ov->make_child<StoreFx::Rays>();
  leak->set_name("sizinti");
  leak->color = accent;
  leak->set_position(vs / 2.0f + Vec2(0, 10) - Vec2(310, 310));
  leak->set_size(Vec2(620, 620));
  leak->set_pivot_offset(Vec2(310, 310));
  ignore(leak);
  anim::set_alpha(leak, 0.0f);

  const int art = gold ? 1 : 0;
  // The chest is shown either with both pictures or with the drawn version, so a missing open
  // picture cannot leave it stuck on the closed one. Exactly one of picture and drawn is set
  // below, and chest points to whichever it is.
  auto closed_pic = UI::texture(CHEST_ART[art][0], 560);
  auto open_pic = closed_pic ? UI::texture(CHEST_ART[art][1], 560) : nullptr;
  const bool pictures = closed_pic && open_pic;
  eng::Control* chest = nullptr;
  StoreFx::Chest* drawn = nullptr;
  eng::TextureRect* picture = nullptr;
  if (pictures) {
    picture = ov->make_child<eng::TextureRect>();
    picture->set_texture(closed_pic);
    picture->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    picture->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    chest = picture;
  } else {
    drawn = ov->make_child<StoreFx::Chest>();
    drawn->gold = gold;
    chest = drawn;
  }
  chest->set_name("kasa");
  ignore(chest);
  const Vec2 size(440, 330);
  const Vec2 home = vs / 2.0f - size / 2.0f + Vec2(0, 26);
  chest->set_size(size);
  // Starts three quarters of a screen above its resting place. On a 1280 by 720 screen home is
  // (420, 221), so the chest starts at y = -319 and is fully out of view.
  chest->set_position(home - Vec2(0, 0.75f * vs.y));
  // The pivot lies near the chest's base, so squashing and rocking look as if it stood on the
  // ground.
  chest->set_pivot_offset(Vec2(0.5f * size.x, 0.85f * size.y));
  // The product is taken per axis: 0.38 * 440 and 0.62 * 330 put the lock about (167, 205) from
  // the chest's corner.
  const Vec2 lock = home + Vec2(0.38f, 0.62f) * size;

  // One timeline: every step starts at its time from the start of the chain.
  eng::Ref<Character> self(this);
  eng::Ref<eng::Control> ovr(ov);
  auto tw = ov->create_tween();
  // With parallel steps each delay counts from the start of the chain, so the times have to be
  // kept in step by hand. The chest lands at 0.44 (0.12 + 0.32), rattles from 0.88 to 1.78,
  // unlocks at 1.78, opens at 2.11, zooms away from 3.26 and gives way to the reel at 3.61. Moving
  // one beat means moving those that join it.
  tw->set_parallel(true);
  auto at = [&tw](double t, std::function<void()> f) { tw->tween_callback(std::move(f))->set_delay(t); };
  // The starting scale is passed in because the whole chain is built before any of it runs, so the
  // chest's scale at the time of the step cannot be read here.
  auto scale_to = [&tw, chest](double t, Vec2 from, Vec2 to, double d, eng::Trans tr, eng::Ease e) {
    tw->tween_method<Vec2>([chest](const Vec2& v) { chest->set_scale(v); }, from, to, d)
        ->set_delay(t)
        ->set_trans(tr)
        ->set_ease(e);
  };
  tw->tween_method<Vec2>([chest](const Vec2& v) { chest->set_position(v); }, chest->get_position(), home, 0.32)
      ->set_delay(0.12)
      ->set_trans(eng::Trans::QUAD)
      ->set_ease(eng::Ease::IN);
  at(0.44, [this, ov, chest, home, size] {
    _play("kasa/inis");
    _shake(ov, 9, 0.22);
    _sparks(ov, home + Vec2(0.5f, 0.92f) * size, Color(0.7f, 0.66f, 0.58f), 40, 420, true, 3, 7);
    // Sets the squashed shape at the moment of impact; the elastic step that starts at the same
    // time springs back from these same numbers.
    chest->set_scale(Vec2(1.14f, 0.84f));
  });
  scale_to(0.44, Vec2(1.14f, 0.84f), Vec2(1, 1), 0.32, eng::Trans::ELASTIC, eng::Ease::OUT);
  at(0.88, [this] { _play("kasa/sallanma"); });
  tw->tween_method<float>(
        [chest, home, leak, halo](const float& k) {
          // Squaring k keeps the rattle small at first and lets it build up. By the end the chest
          // jumps up to 8 pixels per axis, and the light behind it has reached 0.35 alpha, which
          // is where the opening step takes over.
          const float a = k * k;
          chest->set_rotation(std::sin(46 * k) * 0.07f * (0.3f + a));
          chest->set_position(home + jitter(8 * a));
          anim::set_alpha(leak, 0.35f * a);
          const float s = 1 + 0.12f * a + 0.04f * std::sin(30 * k);
          halo->set_scale(Vec2(s, s));
        },
        0.0f, 1.0f, 0.9)
      ->set_delay(0.88);
  at(1.78, [this, ov, chest, home, lock] {
    // The rattle ends at a random offset and a slight tilt, so both are reset before the lock
    // breaks.
    chest->set_rotation(0);
    chest->set_position(home);
    _play("kasa/kilit");
    _sparks(ov, lock, Color::html("#ffb347"), 56, 620, true);
    _sparks(ov, lock, Color(0.62f, 0.62f, 0.6f), 18, 520, true, 6, 11);
    _flash(ov, Color(1, 0.88f, 0.65f, 0.35f), 0.25);
    _shake(ov, 7, 0.22);
    _vibrate(30);
  });
  scale_to(1.78, Vec2(1, 1), Vec2(1.1f, 1.1f), 0.07, eng::Trans::LINEAR, eng::Ease::OUT);
  scale_to(1.85, Vec2(1.1f, 1.1f), Vec2(1, 1), 0.16, eng::Trans::BACK, eng::Ease::OUT);
  at(2.11, [this, ov, picture, open_pic, home, size, accent] {
    _play("kasa/acilis");
    // The drawn chest has no picture to swap; its lid is moved by the step below.
    if (picture) picture->set_texture(open_pic);
    _flash(ov, Color(1, 0.95f, 0.82f, 0.6f), 0.5);
    _sparks(ov, home + Vec2(0.5f, 0.35f) * size, Color::html("#ffe08a"), 80, 760, false);
    _motes(ov, home + Vec2(0.5f, 0.4f) * size, accent, 2.0);
    auto* r = ov->make_child<Ring>();
    r->set_name("halka");
    r->color = accent;
    r->max_r = 520;
    r->set_position(home + Vec2(0.5f, 0.4f) * size);
    r->set_z_index(5);
  });
  if (drawn) {
    // The BACK curve runs a little past 1 before it settles, so the lid swings slightly too far
    // and falls back.
    tw->tween_method<float>(
          [drawn](const float& v) {
            drawn->lid = v;
            drawn->glow = v;
            drawn->queue_redraw();
          },
          0.0f, 1.0f, 0.35)
        ->set_delay(2.11)
        ->set_trans(eng::Trans::BACK)
        ->set_ease(eng::Ease::OUT);
  } else {
    scale_to(2.11, Vec2(1, 1), Vec2(1.12f, 1.12f), 0.35, eng::Trans::BACK, eng::Ease::OUT);
  }
  tw->tween_method<float>([leak](const float& a) { anim::set_alpha(leak, a); }, 0.35f, 1.0f, 0.25)->set_delay(2.11);
  tw->tween_method<Vec2>([leak](const Vec2& v) { leak->set_scale(v); }, Vec2(1, 1), Vec2(1.8f, 1.8f), 0.7)
      ->set_delay(2.11);
  at(3.26, [this] { _play("kasa/serit", -2.0f); });
  // The zoom has to start from the scale the opening left behind, 1.12 for the picture and 1 for
  // the drawn chest, or the chest would jump.
  const Vec2 grown = pictures ? Vec2(1.12f, 1.12f) : Vec2(1, 1);
  scale_to(3.26, grown, Vec2(2.6f, 2.6f), 0.3, eng::Trans::QUAD, eng::Ease::IN);
  tw->tween_method<float>([chest](const float& a) { anim::set_alpha(chest, a); }, 1.0f, 0.0f, 0.3)->set_delay(3.26);
  tw->tween_method<float>([leak](const float& a) { anim::set_alpha(leak, a); }, 1.0f, 0.0f, 0.35)->set_delay(3.26);
  tw->tween_method<float>([halo](const float& a) { anim::set_alpha(halo, a); }, 1.0f, 0.45f, 0.35)->set_delay(3.26);
  // Runs when the last fades end (3.26 + 0.35). The chest and its light are gone by then and can
  // be freed, while the halo stays behind the reel at 0.45 alpha. The chest and prize are captured
  // as copies, since the references given to spin may be long gone at this point.
  at(3.61, [this, ov, chest, leak, ch, won] {
    chest->queue_free();
    leak->queue_free();
    _spin_reel(ov, ch, won);
  });
}

// --- the reel ----------------------------------------------------------------------------------------

int Character::_roll_tier(const Json& weights, eng::RandomNumberGenerator& rng) {
  const int roll = static_cast<int>(rng.randi_range(0, 99));
  int sum = 0;
  for (std::size_t i = 0; i < 4 && i < weights.size(); ++i) {
    sum += weights[i].is_number() ? static_cast<int>(weights[i].get<double>()) : 0;
    if (sum > roll) return static_cast<int>(i);
  }
  return 0;
}

// Picks a random item of the wanted tier. If the pool has none, it looks at the nearest tiers,
// trying the higher one before the lower: for tier 1 the order is 1, 2, 0, 3. Offsets outside the
// range are clamped and just repeat a tier already found empty. An empty pool gives an empty
// array.
Character::Json Character::_pick_tier(const Json& pool, int tier, eng::RandomNumberGenerator& rng) {
  if (!pool.is_array() || pool.empty()) return Json::array();
  for (int off : {0, 1, -1, 2, -2, 3, -3}) {
    const int t = std::clamp(tier + off, 0, 3);
    std::vector<const Json*> in;
    for (const Json& it : pool)
      if (tier_index(it) == t) in.push_back(&it);
    if (!in.empty()) return *in[static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(in.size()) - 1))];
  }
  return pool[static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(pool.size()) - 1))];
}

Character::Json Character::_tier_of(const Json& it) {
  // Gems have no price tier, so they get a fixed label and colour.
  if (it.is_array() && !it.empty() && it[0] == "elmas") return Json::array({0, "ELMAS", "#3fd6f0"});
  const int price = it.is_array() && it.size() >= 4 && it[3].is_number() ? it[3].get<int>() : 0;
  const auto& r = Catalog::rarity(price);
  return Json::array({r.bound, std::string(r.label), std::string(r.color)});
}

// The tier follows from the price in the fourth place. An item without a numeric price counts as
// price 0, so a prize has to arrive with its price to be shown in its own tier. Gems are placed in
// tier 1.
int Character::tier_index(const Json& it) {
  if (it.is_array() && !it.empty() && it[0] == "elmas") return 1;
  const int price = it.is_array() && it.size() >= 4 && it[3].is_number() ? it[3].get<int>() : 0;
  return std::clamp(Catalog::rarity_index(price), 0, 3);
}

// Builds the row of cards. The generator is passed in, so the same state with the same chest and
// prize gives the same row. The prize, or the gem card when there is none, replaces the filler at
// REEL_WIN.
Character::Json Character::reel_items(const Json& ch, const Json& won, const Json& gem_card,
                                      eng::RandomNumberGenerator& rng) {
  static const Json pool = Json(Catalog::shop_items());
  // The fillers follow the chest's own odds, whatever the server publishes.
  const Json w = ch.is_array() && ch.size() >= 4 ? ch[3] : Json::array({100, 0, 0, 0});
  Json items = Json::array();
  for (int i = 0; i < REEL_N; ++i) items.push_back(_pick_tier(pool, _roll_tier(w, rng), rng));
  items[REEL_WIN] = won.is_array() && won.size() >= 2 ? won : gem_card;
  // In 60% of the rows one neighbour of the prize is replaced by a card of tier 3 or tier 2, at
  // even chances and outside the chest's odds. This is decoration and does not touch the prize.
  // REEL_WIN needs a card on both sides.
  if (rng.randf() < 0.6) {
    const int j = rng.randf() < 0.5 ? REEL_WIN + 1 : REEL_WIN - 1;
    items[j] = _pick_tier(pool, rng.randf() < 0.5 ? 3 : 2, rng);
  }
  return items;
}

// Builds a card from [category, id, name, price] and copes with missing places: no name falls back
// to the id, no price to tier 0. The card has no size yet, so the caller sets one and then calls
// lay_out. With null thumbs no picture is requested here, and the caller has to do it.
std::unique_ptr<Character::LootCard> Character::loot_card(const Json& it, Thumbs* thumbs, const Json& look) {
  auto c = std::make_unique<LootCard>();
  c->item = it;
  const std::string cat = it.is_array() && !it.empty() && it[0].is_string() ? it[0].get<std::string>() : "";
  const std::string id = it.is_array() && it.size() > 1 && it[1].is_string() ? it[1].get<std::string>() : "";
  const std::string name = it.is_array() && it.size() > 2 && it[2].is_string() ? it[2].get<std::string>() : id;
  const bool gem = cat == "elmas";
  const std::string key = gem ? "" : NADIR_KEYS[tier_index(it)];
  c->accent = gem ? Color::html("#3fd6f0") : UI::rarity_color(key);
  c->frame = UI::kit_sbox("uretim/kart_" + (gem ? std::string("nadir") : key), 220, "kart_nadirlik", {0, 0, 0, 0});
  // The id "yok" and an empty id have no ink to show, so such a card is built without the skin
  // disc.
  const bool tattoo = cat == "dovme" && id != "yok" && !id.empty();
  if (tattoo) {
    int ten = 1;
    if (look.is_object() && look.contains("ten") && look["ten"].is_number_integer()) ten = look["ten"].get<int>();
    // A saved skin tone outside the table is brought back into it before it is used as an index.
    ten = std::clamp(ten, 0, static_cast<int>(Catalog::SKIN.size()) - 1);
    const Color skin = Color::html(std::string(Catalog::SKIN[ten]));
    auto* disc = c->make_child<eng::Panel>();
    disc->set_name("disk");
    disc->add_theme_stylebox_override("panel", [&] {
      auto s = UI::flat(skin, skin.darkened(0.3f), 200);
      s->set_border_width_all(3);
      return s;
    }());
    ignore(disc);
    c->skin_bg = disc;
  }
  // The children are added from back to front: disc, placeholder, thumb, name. A thumb that
  // arrives is therefore drawn over the placeholder until _process hides it.
  auto* holder = c->add_child(UI::icon(cat_icon(cat), 58));
  holder->set_name("yer_tutucu");
  holder->set_size(Vec2(58, 58));
  holder->set_modulate(with_alpha(Color(1, 1, 1), 0.5f));
  ignore(holder);
  c->holder = holder;
  auto* th = c->make_child<eng::TextureRect>();
  th->set_name("thumb");
  th->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  th->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  ignore(th);
  if (!tattoo && !gem) th->set_material(_fade_material());
  c->thumb = th;
  auto* nl = c->add_child(UI::title(gem ? std::string() : name, 15, UI::METIN, true));
  // The gem text made in _spin_reel has already been translated by fmt_d, so it is set through
  // _fixed instead of being handed to the title.
  if (gem) _fixed(nl, name);
  nl->set_name("ad");
  nl->set_autowrap_mode(eng::AutowrapMode::WORD);
  nl->set_max_lines_visible(2);
  nl->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  nl->set_vertical_alignment(eng::VAlign::CENTER);
  nl->set_clip_contents(true);
  ignore(nl);
  c->name_label = nl;
  if (gem) {
    // The gem pile picture, or the toolkit's drawn gem where it is missing.
    if (auto tex = UI::texture("gem_pile", 256))
      th->set_texture(tex);
    else if (auto gem_icon = UI::icon_texture("elmas", 128))
      th->set_texture(gem_icon);
  } else if (tattoo) {
    th->set_texture(ModelBody::ink_texture(id));
  } else if (thumbs && !id.empty()) {
    thumbs->request(look, cat, id, th, true);
  }
  c->set_process(true);
  return c;
}

void Character::_spin_reel(eng::Control* ov, Json ch, Json won) {
  _show_stage = "reel";
  const Vec2 vs = screen();
  // The band is 248 high, so half of it, 124, centres it on the screen.
  const float cx = vs.x / 2, band_top = vs.y / 2 - 124;
  auto* dim = dynamic_cast<eng::Control*>(ov->get_meta_node("dim"));

  auto* band = ov->make_child<eng::Control>();
  band->set_name("serit");
  band->set_position(Vec2(0, band_top));
  band->set_size(Vec2(vs.x, 248));
  band->set_pivot_offset(Vec2(vs.x / 2, 124));
  ignore(band);
  auto* bg = band->add_child(std::make_unique<eng::ColorRect>(Color(0.02f, 0.024f, 0.022f, 0.94f)));
  bg->set_size(Vec2(vs.x, 248));
  ignore(bg);
  auto* clip = band->make_child<eng::Control>();
  clip->set_size(Vec2(vs.x, 248));
  clip->set_clip_contents(true);
  ignore(clip);
  auto* strip = clip->make_child<eng::Control>();
  strip->set_name("kartlar");
  ignore(strip);
  std::array<eng::ColorRect*, 2> lines{};
  for (int i = 0; i < 2; ++i) {
    lines[i] = band->add_child(std::make_unique<eng::ColorRect>(with_alpha(UI::AMBER, 0.6f)));
    lines[i]->set_position(Vec2(0, i == 0 ? 0.0f : 245.0f));
    lines[i]->set_size(Vec2(vs.x, 3));
    ignore(lines[i]);
  }

  const Json gem = Json::array({"elmas", "", fmt_d("+%d elmas", _refund_amount(ch)), 0});
  const Json items = reel_items(ch, won, gem, kasa_rng);
  const Json look = _saved_look();
  _reel_cards.clear();
  for (int i = 0; i < REEL_N; ++i) {
    auto* c = strip->add_child(loot_card(items[i], nullptr, look));
    // The cards run to the left: card 0 is the rightmost, and higher numbers lie further left. The
    // strip therefore travels to the right to bring the prize under the pointer.
    c->set_position(Vec2(-(i + 1) * REEL_STEP + REEL_GAP, 0));
    c->set_size(Vec2(REEL_CARD_W, REEL_CARD_H));
    c->lay_out();
    // Kept for the reveal, which dims the other cards and takes the prize out of the strip.
    _reel_cards.emplace_back(c);
  }
  // Farthest first: each request goes to the front, so the prize renders first.
  if (_thumbs) {
    std::vector<int> order(REEL_N);
    for (int i = 0; i < REEL_N; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [](int a, int b) { return std::abs(a - REEL_WIN) > std::abs(b - REEL_WIN); });
    for (int i : order) {
      const Json& it = items[i];
      const std::string cat = it[0].get<std::string>();
      // These two kinds already got their picture in loot_card.
      if (cat == "elmas" || cat == "dovme") continue;
      _thumbs->request(look, cat, it[1].get<std::string>(), _reel_cards[i]->thumb, true);
    }
  }
  // The shade takes 22% of the width but no more than 320: 281.6 on a 1280 screen, and the full
  // 320 from about 1455 on.
  const float shade_w = std::min(320.0f, 0.22f * vs.x);
  for (int side = 0; side < 2; ++side) {
    eng::Gradient g({0.0f, 1.0f}, {Color(0.01f, 0.012f, 0.012f, 0.98f), Color(0.01f, 0.012f, 0.012f, 0.0f)});
    // The gradient's ends are swapped for the right side, so the dark end lies at the screen's
    // edge both times.
    auto tex = eng::make_gradient_texture(g, 64, 4, eng::GradientFill::LINEAR, Vec2(side == 0 ? 0.0f : 1.0f, 0),
                                          Vec2(side == 0 ? 1.0f : 0.0f, 0));
    auto* r = band->make_child<eng::TextureRect>();
    r->set_texture(tex);
    r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    r->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
    r->set_position(Vec2(side == 0 ? 0.0f : vs.x - shade_w, 0));
    r->set_size(Vec2(shade_w, 248));
    ignore(r);
  }
  auto* ptr = ov->make_child<ReelPointer>();
  ptr->set_name("isaretci");
  ptr->set_position(Vec2(cx - 24, band_top - 26));
  ptr->set_size(Vec2(48, 300));
  // The pointer begins 26 above the band, so 26 + 124 is the band's middle. The band and the
  // pointer then grow around the same point at the end of the spin.
  ptr->set_pivot_offset(Vec2(24, 26 + 124));
  ptr->set_z_index(2);

  anim::set_alpha(band, 0.0f);
  band->set_scale(Vec2(1, 0.2f));
  {
    auto tw = band->create_tween();
    tw->set_parallel(true);
    anim::alpha(tw, band, 1.0f, 0.2);
    anim::out(anim::scale(tw, band, Vec2(1, 1), 0.32), eng::Trans::BACK);
  }
  anim::set_alpha(ptr, 0.0f);
  {
    auto tw = ptr->create_tween();
    tw->tween_interval(0.15);
    anim::alpha(tw, ptr, 1.0f, 0.25);
  }

  const float x0 = vs.x + rnd(-30, 30);
  // Where on the prize card the pointer comes to rest. Staying between 12% and 88% of the width
  // keeps it off the gap, so there is no doubt which card it marks.
  const float o = rnd(0.12, 0.88) * REEL_CARD_W;
  const float x1 = reel_stop(cx, o);
  strip->set_position(Vec2(x0, 18));
  const bool vib = _vibration_on();
  struct Motion {
    // A number no real card has, so the first step of the spin counts as a change of card. The -1
    // below means that no tick has sounded yet.
    int idx = -1000;
    double last_tick = -1.0;
    int player = 0;
  };
  // Shared because the step function cannot change its own captured copies, and this state has to
  // last from one step to the next.
  auto m = std::make_shared<Motion>();
  eng::Ref<eng::Control> ovr(ov);
  // The riser starts 2.8 s before the stop and is handed to the reveal.
  auto riser = std::make_shared<eng::Ref<eng::Node>>();
  {
    auto tw = ov->create_tween();
    tw->tween_interval(0.3 + REEL_TIME - 2.8);
    tw->tween_callback([this, ovr, riser] {
      if (auto* o2 = ovr.get()) *riser = eng::Ref<eng::Node>(Sfx::tek(o2, "kasa/gerilim", -5.0f));
    });
  }
  auto tw = ov->create_tween();
  tw->tween_interval(0.3);
  tw->tween_method<float>(
      [this, m, strip, band, ptr, dim, lines, items, cx, x0, x1, vib, ov](const float& t) {
        // Cubic ease-out: at half its time the strip has covered 87.5% of the way, and the last
        // cards creep by.
        const float e = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        const float x = x0 + (x1 - x0) * e;
        strip->set_position(Vec2(x, 18));
        // The zoom starts at 70% of the time and is smoothed at both ends. At t = 0.85, z is 0.5
        // and the band stands at 1.025.
        float z = std::clamp((t - 0.7f) / 0.3f, 0.0f, 1.0f);
        z = z * z * (3 - 2 * z);
        band->set_scale(Vec2(1 + 0.05f * z, 1 + 0.05f * z));
        ptr->set_scale(Vec2(1 + 0.05f * z, 1 + 0.05f * z));
        if (dim) anim::set_alpha(dim, 0.95f + 0.04f * z);
        const int idx = reel_index(x, cx);
        // The rest is done just when another card comes under the pointer, not on every frame.
        if (idx == m->idx) return;
        m->idx = idx;
        if (idx >= 0 && idx < REEL_N) {
          const Color c = tier_color_of(items[idx]);
          for (auto* l : lines) l->set_color(with_alpha(c, 0.85f));
          ptr->color = c.lerp(Color::html("#ffd23a"), 0.35f);
          ptr->queue_redraw();
        }
        // The reel's own clock: the pause, then the spin's share of its time.
        const double now = (0.3 + static_cast<double>(t) * REEL_TIME) * 1000.0;
        const double gap = m->last_tick < 0 ? 1e9 : now - m->last_tick;
        // Cards that follow within 30 ms pass in silence, since the fast start would otherwise
        // pile up sounds. The last tick's time is left alone here, so the gap keeps growing until
        // a tick is due.
        if (gap < 30.0) return;
        m->last_tick = now;
        _tick_ms.push_back(now);
        // Fast ticks sound higher. A gap of 30 ms gives a pitch of about 1.11, and a gap of 260 ms
        // or more gives 0.88, both before the small random change. The first tick has a huge gap
        // and so starts at the low end.
        const float pitch = 0.88f + (1.14f - 0.88f) * std::clamp(1.0f - static_cast<float>(gap) / 260.0f, 0.0f, 1.0f) +
                            rnd(-0.03, 0.03);
        char n[32];
        std::snprintf(n, sizeof n, "kasa/tik_%d", m->player % 3 + 1);
        m->player = (m->player + 1) % 6;
        Sfx::tek(ov, n, -3.0f, pitch);
        ptr->set_flash(1.0f);
        // Vibrates just for slow ticks; short pulses in quick succession would run into one buzz.
        if (gap > 160.0 && vib) eng::OS::singleton().vibrate_handheld(12);
      },
      0.0f, 1.0f, REEL_TIME);
  // The riser is read when the spin ends, not when this line runs, as it has not started yet at
  // this point.
  tw->tween_callback([this, ov, band, ptr, ch, won, riser] { _reveal(ov, band, ptr, ch, won, *riser); });
}

// --- the reveal --------------------------------------------------------------------------------------

Character::Guc Character::reveal_strength(int tier, float screen_w) {
  switch (std::clamp(tier, 0, 3)) {
    case 0:
      return {420, 0.45f, 20, 380, 1, 300, 8, 0, false, false, 20, false};
    case 1:
      return {560, 0.7f, 40, 500, 1, 420, 12, 5, false, false, 20, false};
    case 2:
      return {720, 0.9f, 70, 640, 1, 560, 18, 10, true, false, 45, true};
    default:
      return {std::max(screen_w, 900.0f), 1.0f, 110, 820, 2, 760, 24, 18, true, true, 90, true};
  }
}

void Character::_reveal(eng::Control* ov, eng::Control* band, eng::Control* pointer, Json ch, Json won,
                        eng::Ref<eng::Node> riser) {
  _show_stage = "reveal";
  const Vec2 vs = screen();
  const bool dup = !(won.is_array() && won.size() >= 2);
  // Without an item the reveal uses the strength of tier 1 with the gem colour, so the grand
  // effects of tiers 2 and 3 below are skipped.
  const int ti = dup ? 1 : tier_index(won);
  const Color col = dup ? UI::ELMAS : UI::rarity_color(NADIR_KEYS[ti]);
  const Guc g = reveal_strength(ti, vs.x);
  _last_guc = g;

  // The cast gives null for an empty reference as well, so a riser that never started needs no
  // case of its own.
  if (auto* r = dynamic_cast<eng::AudioStreamPlayer*>(riser.get())) {
    auto tw = r->create_tween();
    tw->tween_method<float>([r](const float& db) { r->set_volume_db(db); }, r->get_volume_db(), -40.0f, 0.18);
  }
  if (dup) {
    _play("kasa/vurus_nadir", -2.0f);
    _play("kasa/elmas", -2.0f);
  } else {
    static const char* hits[4] = {"kasa/vurus_siradan", "kasa/vurus_nadir", "kasa/vurus_epik", "kasa/vurus_efsane"};
    _play(hits[ti]);
  }
  LootCard* card = _reel_cards.size() > static_cast<std::size_t>(REEL_WIN) ? _reel_cards[REEL_WIN].get() : nullptr;
  for (std::size_t i = 0; i < _reel_cards.size(); ++i) {
    LootCard* c = _reel_cards[i].get();
    if (!c || c == card) continue;
    auto tw = c->create_tween();
    tw->tween_property<Color>([c] { return c->get_modulate(); }, [c](const Color& v) { c->set_modulate(v); },
                              Color(0.3f, 0.3f, 0.32f), 0.3);
  }
  if (!card) return;
  // Measured while the card is still in the scaled and shifted strip, and turned into the layer's
  // coordinates. All the effects and the card's new place are taken from this point.
  const Vec2 centre = card->get_global_rect().center() - ov->get_global_position();

  auto* rays = ov->make_child<StoreFx::Rays>();
  rays->set_name("isinlar");
  rays->color = col;
  rays->set_position(centre - Vec2(g.ray_side, g.ray_side) / 2.0f);
  rays->set_size(Vec2(g.ray_side, g.ray_side));
  rays->set_pivot_offset(Vec2(g.ray_side, g.ray_side) / 2.0f);
  rays->set_scale(Vec2(0.4f, 0.4f));
  rays->set_z_index(2);
  ignore(rays);
  anim::set_alpha(rays, 0.0f);
  {
    auto tw = rays->create_tween();
    tw->set_parallel(true);
    anim::alpha(tw, rays, g.ray_alpha, 0.35);
    anim::out(anim::scale(tw, rays, Vec2(1, 1), 0.5), eng::Trans::BACK);
  }

  // The prize card leaves the strip for the overlay, where it was on the screen.
  if (auto* parent = card->get_parent()) {
    // Removing the card hands over its ownership, and the next line gives it to the layer. The
    // object stays the same, so the raw pointer is good throughout.
    auto own = parent->remove_child(card);
    ov->add_child(std::move(own));
  }
  // The old position was relative to the strip and means nothing under the new parent. The pivot
  // in the middle lets the flip and the growth happen around the card's centre.
  card->set_position(centre - card->get_size() / 2.0f);
  card->set_z_index(3);
  card->set_pivot_offset(card->get_size() / 2.0f);
  {
    auto tw = card->create_tween();
    anim::out(anim::scale(tw, card, Vec2(1.12f, 1.12f), 0.1), eng::Trans::QUAD);
    tw->tween_callback([this] { _play("kasa/kart_cevir", -3.0f); });
    // Narrowing the card to zero width makes it look edge-on. The glow, sparks and rings are set
    // off at that instant, and the next step opens the card again at 1.2. The whole flip takes
    // 0.48 s, well before the move that starts at 1.0 s.
    anim::scale(tw, card, Vec2(0.0f, 1.17f), 0.1)->set_trans(eng::Trans::QUAD)->set_ease(eng::Ease::IN);
    tw->tween_callback([this, card, ov, centre, col, g] {
      card->set_glow(1.0f);
      _sparks(ov, centre, col, g.sparks, g.spark_speed, false);
      for (int k = 0; k < g.rings; ++k) {
        auto* r = ov->make_child<Ring>();
        r->set_name("halka");
        r->color = col.lightened(0.3f);
        // A second ring goes 1.4 times as far and lasts 0.85 s instead of 0.6, so it trails behind
        // the first.
        r->max_r = g.ring_r * (1.0f + 0.4f * k);
        r->dur = 0.6 + 0.25 * k;
        r->width = g.ring_w;
        r->set_position(centre);
        r->set_z_index(5);
      }
      if (g.shake > 0) _shake(ov, g.shake, 0.35);
    });
    anim::out(anim::scale(tw, card, Vec2(1.2f, 1.2f), 0.28), eng::Trans::BACK);
  }
  if (ti == 3) {
    _flash(ov, Color(1, 0.93f, 0.7f, 0.55f), 0.7);
    _pillars(ov, centre, col);
    eng::Ref<eng::Control> ovr(ov);
    auto tw = ov->create_tween();
    tw->tween_interval(0.22);
    tw->tween_callback([ovr, centre, col] {
      if (auto* o2 = ovr.get())
        StoreFx::confetti(o2, centre + Vec2(0, 40),
                          {Color::html("#ffd23a"), Color::html("#ffb020"), Color::html("#fff4c2"),
                           Color::html("#ffffff"), col});
    });
  } else if (ti == 2) {
    _flash(ov, with_alpha(col.lightened(0.5f), 0.35f), 0.45);
  }
  _vibrate(g.vibrate_ms);
  if (g.slam) {
    auto* slam = ov->add_child(UI::title("", 72, col.lightened(0.15f), true));
    _fixed(slam, Dil::t(std::string(Catalog::RARITY[ti].label)) + "!");
    slam->set_name("vurgu");
    slam->set_outline(14, Color(0, 0, 0, 0.85f));
    slam->set_position(Vec2(0, 14));
    slam->set_size(Vec2(vs.x, 96));
    slam->set_pivot_offset(Vec2(vs.x, 96) / 2.0f);
    slam->set_scale(Vec2(2.4f, 2.4f));
    slam->set_z_index(4);
    slam->set_vertical_alignment(eng::VAlign::CENTER);
    ignore(slam);
    anim::set_alpha(slam, 0.0f);
    // The title gives way because the tier's name appears in the same place at the top.
    if (auto* head = dynamic_cast<eng::Control*>(ov->get_meta_node("head")))
      anim::alpha(head->create_tween(), head, 0.0f, 0.15);
    auto tw = slam->create_tween();
    tw->tween_interval(0.25);
    tw->set_parallel(true);
    anim::out(anim::scale(tw, slam, Vec2(1, 1), 0.32), eng::Trans::BACK);
    anim::alpha(tw, slam, 1.0f, 0.15);
  }
  {
    auto tw = card->create_tween();
    tw->set_loops(0);
    tw->tween_interval(0.5);
    // Down to 0.6 and back to 1.0, so the cycle ends where it began and can repeat without a jump.
    tw->tween_method<float>([card](const float& v) { card->set_glow(v); }, 1.0f, 0.6f, 0.7)->set_trans(eng::Trans::SINE);
    tw->tween_method<float>([card](const float& v) { card->set_glow(v); }, 0.6f, 1.0f, 0.7)->set_trans(eng::Trans::SINE);
  }
  // Slightly above the middle, which leaves room for the footer below the enlarged card. Screens
  // less than 700 high get a smaller card for the same reason.
  const Vec2 target(vs.x / 2, 0.44f * vs.y);
  const float big = vs.y >= 700 ? 1.5f : 1.35f;
  {
    auto tw = ov->create_tween();
    tw->tween_interval(1.0);
    tw->tween_callback([this, ov, band, pointer, target, col] {
      _motes(ov, target + Vec2(0, 40), col, 6.0);
      anim::alpha(band->create_tween(), band, 0.0f, 0.3);
      anim::alpha(pointer->create_tween(), pointer, 0.0f, 0.2);
    });
    // Half the unscaled size is right here, because the card grows around its pivot in the middle
    // and its centre stays in place.
    const Vec2 half = card->get_size() / 2.0f;
    anim::out(tw->tween_method<Vec2>([card](const Vec2& v) { card->set_position(v); }, centre - half, target - half,
                                     0.45),
              eng::Trans::CUBIC);
    tw->parallel();
    anim::out(anim::scale(tw, card, Vec2(big, big), 0.45), eng::Trans::BACK);
    tw->parallel();
    const Vec2 rh(g.ray_side / 2, g.ray_side / 2);
    anim::out(tw->tween_method<Vec2>([rays](const Vec2& v) { rays->set_position(v); }, centre - rh, target - rh, 0.45),
              eng::Trans::CUBIC);
    tw->tween_callback([this, ov, ch, won, col, target, big] {
      // Passes the lower edge of the enlarged card: its centre plus half its scaled height.
      _reveal_footer(ov, ch, won, col, target.y + REEL_CARD_H * big / 2);
    });
  }
}

void Character::_reveal_footer(eng::Control* ov, const Json& ch, const Json& won, const Color& col, float y) {
  const Vec2 vs = screen();
  const bool dup = !(won.is_array() && won.size() >= 2);
  auto* box = ov->make_child<eng::VBoxContainer>();
  box->set_name("alt");
  box->set_separation(8);
  // Starts 30 below its final place; the step at the end slides it up while it fades in.
  box->set_position(Vec2(0, y + 16 + 30));
  box->set_size(Vec2(vs.x, std::max(0.0f, vs.y - y - 16)));
  box->set_z_index(4);
  box->set_mouse_filter(eng::MouseFilter::IGNORE);
  eng::Label* title = nullptr;
  if (dup) {
    title = box->add_child(UI::title("", UI::FS_DEV - 4, col.lightened(0.35f), true));
    _fixed(title, fmt_d("+%d elmas geri", _refund_amount(ch)));
    auto* all = box->add_child(UI::label("Hepsi sende", UI::FS_METIN, UI::METIN_SOLUK, true));
    all->set_name("hepsi_sende");
  } else {
    // A prize without a name gives an empty title rather than an error.
    title = box->add_child(UI::title(won.size() > 2 && won[2].is_string() ? won[2].get<std::string>() : "",
                                     UI::FS_DEV - 4, col.lightened(0.35f), true));
  }
  title->set_name("ad");
  _footer_title = title;
  if (_last_garanti) {
    auto* pill = box->add_child(Ekran::pill("GÜVENCE", UI::AMBER, UI::FS_KUCUK));
    pill->set_name("guvence");
    pill->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(16);
  auto* ok = row->add_child(UI::button("TAMAM", "ikincil", UI::BTN_H, UI::FS_ORTA, "", 200));
  ok->set_name("tamam");
  const std::string kind = chest_kind(ch);
  // With a free chest in hand, the second button offers that and shows how many are left;
  // otherwise it shows the price in gems.
  const int free = _free_chests(kind);
  auto* again = row->add_child(UI::button(free > 0 ? "ÜCRETSİZ" : "TEKRAR", "yesil", UI::BTN_H, UI::FS_ORTA, "", 280));
  again->set_name("tekrar");
  if (eng::Control* r = UI::row_of(again)) {
    if (free > 0) {
      auto* l = r->add_child(UI::title("", UI::FS_ORTA, Color(1, 1, 1), true));
      _fixed(l, fmt_d("×%d", free));
      l->set_vertical_alignment(eng::VAlign::CENTER);
    } else {
      auto* ic = r->add_child(UI::icon("elmas", 34));
      ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      auto* l = r->add_child(UI::title("", UI::FS_ORTA, Color(1, 1, 1), true));
      _fixed(l, Ekran::sayi(chest_price(ch)));
      l->set_vertical_alignment(eng::VAlign::CENTER);
    }
  }
  // This kind of chest can be opened again just while gift chests are left, so without one the
  // repeat button is hidden.
  if (kind == "nadir" && _gift_chests() <= 0) again->hide();
  // The handlers keep their own copies of the chest and prize, because a press can come long after
  // the references passed to this method have ended.
  ok->pressed.connect(this, [this, ch, won] { _end_show(ch, won, false); });
  again->pressed.connect(this, [this, ch, won] { _end_show(ch, won, true); });
  _footer_tamam = ok;
  _footer_tekrar = again;
  _show_footer = true;
  anim::set_alpha(box, 0.0f);
  auto tw = box->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, box, 1.0f, 0.25);
  anim::out(tw->tween_method<float>([box](const float& yy) { box->set_position(Vec2(0, yy)); }, y + 16 + 30, y + 16, 0.35),
            eng::Trans::BACK);
}

void Character::_end_show(const Json& ch, const Json& won, bool repeat) {
  // The first press decides; later ones, of either button, do nothing.
  if (!_show_ended || *_show_ended) return;
  *_show_ended = true;
  // Cleared before the reward and the repeat, since spin refuses to start while it is set.
  _opening = false;
  _sahne_ciz(true);
  _show_stage = "";
  _show_footer = false;
  if (auto* ov = _show_ov.get()) {
    // The layer stops catching taps at once, so the screen below can be used during the 0.2 s
    // fade.
    ov->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto tw = ov->create_tween();
    anim::alpha(tw, ov, 0.0f, 0.2);
    tw->tween_callback([ov] { ov->queue_free(); });
  }
  // The member is cleared right away while the local pointer sees the fade through, so the next
  // show can put its own layer here.
  _show_ov = nullptr;
  _reel_cards.clear();
  _chest_reward(ch, won);
  if (repeat) {
    // The chest and the reference to this object are passed as parameters, not captured. A
    // coroutine keeps copies of its parameters while it waits, but the lambda itself is a
    // temporary and its captures would be gone after the first wait.
    start([](eng::Ref<Character> self, Json ch) -> eng::Task<void> {
      // Slightly longer than the 0.2 s fade, so the old layer has finished before the same chest
      // opens again. The character may have gone in the meantime, hence the check that follows.
      co_await eng::seconds(0.25);
      if (auto* s = self.get()) s->_open_chest(ch);
    }(eng::Ref<Character>(this), ch));
  }
}

// Shows the result on the character and in the store. Without an item it announces the gems, and
// the amount is worked out before _refund goes back to -1.
void Character::_chest_reward(const Json& ch, const Json& won) {
  if (!(won.is_array() && won.size() >= 2)) {
    _toast(fmt_d("+%d elmas geri", _refund_amount(ch)), 2.0f, "basari", true);
    _refund = -1;
    _refresh_selection();
    return;
  }
  _refund = -1;
  const std::string cat = won[0].get<std::string>(), id = won[1].get<std::string>();
  // An emote is played once on the model, while any other category is put into the look and worn
  // straight away.
  if (cat == "hareket") {
    if (_model) _model->play_emote(id);
  } else {
    _look[cat] = id;
    _model_look();
  }
  // Set before the refresh, so that the selection is rebuilt with the new prize already noted.
  _pending = {cat, id};
  _refresh_selection();
}
