// Reward effects: rays, the chest, confetti and the reward pop-up.
#include "scripts/ui/store_fx.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/cpu_particles_2d.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr float TAU = 2 * eng::PI<float>;

// These helpers fill drawing records instead of drawing, so the cizimler() methods can return a
// picture as a plain list that _draw() then plays in order. For a disc `a` is the centre.
Cizim disc(Vec2 c, float r, const Color& col) {
  Cizim k;
  k.tur = Cizim::DAIRE;
  k.a = c;
  k.r = r;
  k.renk = col;
  return k;
}

// Here `a` is the top left corner and `b` the size, whereas in seg() `b` is the end point.
Cizim box(Vec2 pos, Vec2 size, const Color& col) {
  Cizim k;
  k.tur = Cizim::DIKDORTGEN;
  k.a = pos;
  k.b = size;
  k.renk = col;
  return k;
}

Cizim seg(Vec2 a, Vec2 b, const Color& col, float w) {
  Cizim k;
  k.tur = Cizim::CIZGI;
  k.a = a;
  k.b = b;
  k.renk = col;
  k.kalinlik = w;
  return k;
}

// Four segments clockwise from the top left corner, each starting where the last one ended.
void outline(std::vector<Cizim>& out, Vec2 pos, Vec2 size, const Color& col, float w) {
  const Vec2 a = pos, b = pos + Vec2(size.x, 0), c = pos + size, d = pos + Vec2(0, size.y);
  out.push_back(seg(a, b, col, w));
  out.push_back(seg(b, c, col, w));
  out.push_back(seg(c, d, col, w));
  out.push_back(seg(d, a, col, w));
}

}  // namespace

// --- rays -----------------------------------------------------------------------------------------

StoreFx::Rays::Rays() {
  set_name("Rays");
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

void StoreFx::Rays::_process(double delta) {
  // 0.6 radians a second, whatever the frame rate: a full turn takes about 10.5 s.
  spin += 0.6f * static_cast<float>(delta);
  queue_redraw();
}

// Fourteen thin wedges around the centre with a soft core on top. The list depends only on size,
// colour and spin.
std::vector<Cizim> StoreFx::Rays::cizimler() const {
  std::vector<Cizim> out;
  const Vec2 c = get_size() / 2.0f;
  // The longer side is used as the radius. The farthest corner is at most about 0.71 of it from
  // the centre, so the wedge ends stay out of view at any angle.
  const float r = std::max(get_size().x, get_size().y);
  for (int i = 0; i < 14; ++i) {
    const float a = spin + TAU * static_cast<float>(i) / 14.0f;
    Cizim k;
    k.tur = Cizim::UCGEN;
    k.a = c;
    // Each wedge is 0.18 radians wide and they sit about 0.45 apart, which leaves gaps wider than
    // the rays.
    k.b = c + Vec2(std::cos(a - 0.09f), std::sin(a - 0.09f)) * r;
    k.c = c + Vec2(std::cos(a + 0.09f), std::sin(a + 0.09f)) * r;
    k.renk = Color(color.r, color.g, color.b, 0.16f);
    out.push_back(k);
  }
  // Discs from 0.30 r down to 0.05 r, all faint. They overlap most at the centre, where six layers
  // of 0.07 add up to about 0.35, and so fade outwards without a gradient.
  for (int k = 0; k < 6; ++k)
    out.push_back(disc(c, 0.05f * r * static_cast<float>(6 - k), Color(color.r, color.g, color.b, 0.07f)));
  return out;
}

void StoreFx::Rays::_draw() {
  for (const Cizim& k : cizimler()) ciz(*this, k);
}

// --- chest ----------------------------------------------------------------------------------------

StoreFx::Chest::Chest() {
  set_name("Chest");
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

// Uses the chest picture when there is one and otherwise draws the chest from boxes and lines.
// `glow` and `lid` act in both. The order of the list is the drawing order, back to front.
std::vector<Cizim> StoreFx::Chest::cizimler() const {
  std::vector<Cizim> out;
  const float w = get_size().x, h = get_size().y;
  const std::string closed = gold ? "chest_gold" : "chest_wood";
  if (auto tex = UI::has(closed) ? UI::texture(closed, static_cast<int>(2 * h)) : nullptr) {
    // Added before the picture so that the light lies behind it. `glow` scales both radius and
    // opacity: at width 200 the largest disc is 144 at full glow, and 72 at half glow with half
    // the opacity.
    if (glow > 0)
      for (int k = 0; k < 8; ++k)
        out.push_back(disc(Vec2(w / 2, 0.45f * h), 0.09f * w * static_cast<float>(8 - k) * glow,
                           Color(1.0f, 0.85f, 0.45f, 0.07f * glow)));
    std::string name = closed;
    // A missing open picture keeps the closed one, lid or no lid.
    if (lid > 0.5f && UI::has(closed + "_open"))
      if (auto open = UI::texture(closed + "_open", static_cast<int>(2 * h))) {
        tex = open;
        name = closed + "_open";
      }
    // At least 1, because the scale below divides by these.
    const float pw = static_cast<float>(std::max(1, tex->get_width()));
    const float ph = static_cast<float>(std::max(1, tex->get_height()));
    // The smaller ratio fits the whole picture without stretching it. A 400 × 400 picture in a 200
    // × 100 control gets scale 0.25, so it is 100 × 100 and starts at x = 50.
    const float s = std::min(w / pw, h / ph);
    Cizim k;
    k.tur = Cizim::RESIM;
    k.b = Vec2(pw * s, ph * s);
    k.a = Vec2((w - k.b.x) / 2, (h - k.b.y) / 2);
    k.resim = tex;
    k.ad = name;
    out.push_back(k);
    return out;
  }
  const Color wood = gold ? Color::html("#c9a227") : Color::html("#7a4a26");
  const Color dark = wood.darkened(0.45f);
  const Color bands = gold ? Color::html("#e8d27a") : Color::html("#8b929e");
  if (glow > 0)
    for (int k = 0; k < 8; ++k)
      out.push_back(disc(Vec2(w / 2, 0.45f * h), 0.08f * w * static_cast<float>(8 - k) * glow,
                         Color(1.0f, 0.85f, 0.45f, 0.06f * glow)));
  // Two metal bands centred at 18 % and 82 % of the width. Body and lid use the same positions, so
  // the bands line up when the chest is shut.
  auto upright_bands = [&](float y, float bh) {
    for (float cx : {0.18f * w, 0.82f * w}) out.push_back(box(Vec2(cx - 0.04f * w, y), Vec2(0.08f * w, bh), bands));
  };
  // Body.
  const Vec2 bp(0.08f * w, 0.45f * h), bs(0.84f * w, 0.5f * h);
  out.push_back(box(bp, bs, wood));
  // Four lines divide the body into five boards: at height 100 the body runs from 45 to 95 and the
  // lines fall at 55, 65, 75 and 85.
  for (int i = 1; i <= 4; ++i) {
    const float y = bp.y + bs.y * static_cast<float>(i) / 5.0f;
    out.push_back(seg(Vec2(bp.x, y), Vec2(bp.x + bs.x, y), dark, 2));
  }
  upright_bands(bp.y, bs.y);
  // The outline comes after the fill and the bands so that neither covers it.
  outline(out, bp, bs, dark, 4);
  // Lid, raised as it opens.
  const Vec2 lp(0.06f * w, 0.24f * h - lid * 0.32f * h), ls(0.88f * w, 0.22f * h);
  out.push_back(box(lp, ls, wood.lightened(0.08f)));
  upright_bands(lp.y, ls.y);
  outline(out, lp, ls, dark, 4);
  // The latch straddles the seam between lid and body, so it is dropped as soon as the lid has
  // visibly risen.
  if (lid < 0.3f) {
    const Vec2 kp(0.44f * w, 0.4f * h), ks(0.12f * w, 0.14f * h);
    out.push_back(box(kp, ks, bands));
    out.push_back(disc(kp + ks / 2.0f, 0.02f * w, dark));
  }
  return out;
}

void StoreFx::Chest::_draw() {
  for (const Cizim& k : cizimler()) ciz(*this, k);
}

// --- confetti -------------------------------------------------------------------------------------

void StoreFx::confetti(eng::Node* parent, Vec2 at, const std::vector<Color>& colors) {
  if (!parent) return;
  // Each burst its own seed: bursts seeded alike would fly as one and show only the last colour.
  static eng::RandomNumberGenerator seeds = [] {
    eng::RandomNumberGenerator r;
    r.randomize();
    return r;
  }();
  for (const Color& c : colors) {
    auto p = std::make_unique<eng::CPUParticles2D>();
    p->set_seed(seeds.randi());
    p->set_name("confetti");
    p->set_position(at);
    p->amount = CONFETTI_ADET;
    p->explosiveness = 0.95f;
    p->lifetime = 1.8;
    p->one_shot = true;
    // Up, since y grows downwards. Against a gravity of 900 the fastest piece thrown straight up,
    // at 760, climbs about 320 and is back at its start after about 1.7 s, just inside the 1.8 s
    // lifetime.
    p->direction = Vec2(0, -1);
    p->spread = 75.0f;
    p->initial_velocity_min = 380;
    p->initial_velocity_max = 760;
    p->gravity = Vec2(0, 900);
    p->angular_velocity_min = -400;
    p->angular_velocity_max = 400;
    // With a base size of 1, the scale range below is in effect the piece size, 5 to 10.
    p->particle_size = 1.0f;
    p->scale_amount_min = 5;
    p->scale_amount_max = 10;
    p->color = c;
    p->free_on_finish = true;
    auto* raw = parent->add_child(std::move(p));
    raw->set_emitting(true);
  }
}

// --- reward pop-up --------------------------------------------------------------------------------

eng::Control* StoreFx::reward_popup(eng::Node* layer, const std::string& title, const std::string& name,
                                    const std::string& tier_name, const Color& tier_color,
                                    std::unique_ptr<eng::Control> pic) {
  if (!layer) return nullptr;
  auto* root = layer->make_child<eng::Control>();
  root->set_name("odul");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The root takes every tap and keeps it from the screen behind. The dimmer, rays, column and
  // picture ignore the mouse so that a tap on them still reaches the root.
  root->set_mouse_filter(eng::MouseFilter::STOP);
  auto* dim = root->make_child<eng::ColorRect>(Color(0.01f, 0.01f, 0.03f, 0.82f));
  dim->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  dim->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* rays = root->make_child<Rays>();
  rays->color = tier_color;
  rays->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  auto* col = root->make_child<eng::VBoxContainer>();
  col->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_separation(8);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  col->add_child(UI::title(title, 46, Color(1, 1, 1), true));
  if (pic) {
    // Small pictures are raised to 260 on each side and larger ones keep their size: 300 × 200
    // becomes 300 × 260.
    pic->set_custom_minimum_size(Vec2(std::max(260.0f, pic->get_custom_minimum_size().x),
                                      std::max(260.0f, pic->get_custom_minimum_size().y)));
    pic->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    pic->set_mouse_filter(eng::MouseFilter::IGNORE);
    col->add_child(std::move(pic));
  }
  auto* tier = col->add_child(UI::title(tier_name, 24, tier_color.lightened(0.3f), true));
  tier->set_name("tier");
  auto* n = col->add_child(UI::title(name, 38, Color::html("#ffcf8a"), true));
  n->set_name("ad");
  n->set_auto_translate(false);
  col->add_child(UI::label("Devam etmek için dokun", 18, Color(0.7f, 0.72f, 0.8f), true));

  const Vec2 v = eng::root_area_size();
  // The pivot comes from the screen area and not from the root's own size, so the zoom is centred
  // without waiting for a layout.
  root->set_pivot_offset(v / 2.0f);
  root->set_scale(Vec2(0.6f, 0.6f));
  anim::set_alpha(root, 0);
  auto entrance = root->create_tween();
  entrance->set_parallel(true);
  anim::out(anim::scale(entrance, root, Vec2(1, 1), 0.35), eng::Trans::BACK);
  anim::alpha(entrance, root, 1.0f, 0.2);
  // Parented to the root, so the confetti fades and is freed together with the pop-up.
  confetti(root, Vec2(0.5f * v.x, 0.62f * v.y),
           {tier_color, Color::html("#ffcf8a"), Color::html("#5be37d"), Color::html("#ffffff")});

  // Held weakly, so the tap handler does not keep a finished entrance alive. Once it is gone,
  // lock() gives null and there is nothing to stop.
  std::weak_ptr<eng::Tween> giris = entrance;
  root->gui_input.connect(root, [root, giris](const eng::GuiEvent& e) {
    const bool press = (e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed;
    // The mark lets only the first press close the pop-up; further taps during the 0.15 s fade
    // start no second tween.
    if (!press || root->has_extra("kapaniyor")) return;
    root->set_extra("kapaniyor", true);
    root->accept_event();
    // A tap during the entrance ends the entrance: the fade out has the opacity to itself.
    if (auto g = giris.lock()) g->kill();
    auto tw = root->create_tween();
    anim::alpha(tw, root, 0.0f, 0.15);
    tw->tween_callback([root] { root->queue_free(); });
  });
  return root;
}
