// The match-end screen's show: the title, the column headers, the rows from the last place up,
// then the winner step with the podium, the crown and the buttons.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/viewport.h"
#include "engine/ui/gradient.h"
#include "engine/ui/basic_controls.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Vec2 = eng::Vec2;

// Both lambdas keep the raw pointer, so the control has to live as long as the tween; the callers
// build the tween on the control itself, or on this screen for the two bands. The tweener is
// returned so that a caller can add an easing or a delay.
eng::PropertyTweener<Vec2>* move(const std::shared_ptr<eng::Tween>& tw, eng::Control* c, Vec2 to, double s) {
  return tw->tween_property<Vec2>([c] { return c->get_position(); }, [c](const Vec2& v) { c->set_position(v); }, to,
                                  s);
}

}  // namespace

// False means the screen has left the tree or is about to be freed, and the callers here then
// return at once. With _fast set, a scaled wait shrinks to 12 %, so 0.45 s becomes 0.054 s; tween
// lengths are not changed by it.
eng::Task<bool> MacSonu::_wait(double s, bool scaled) {
  co_await eng::seconds(scaled && _fast ? s * 0.12 : s);
  co_return is_inside_tree() && !is_queued_for_deletion();
}

// The pivot is taken from the size at the moment of the call, so the scale runs about the middle.
// A `from` above 1 shrinks into place, one below 1 grows. The fade is over at 60 % of t: with t =
// 0.25 the control is opaque after 0.15 s. Null does nothing.
void MacSonu::_pop(eng::Control* c, float from, double t) {
  if (!c) return;
  c->set_pivot_offset(c->get_size() / 2.0f);
  c->set_scale(Vec2(from, from));
  anim::set_alpha(c, 0);
  auto tw = c->create_tween();
  tw->set_parallel(true);
  anim::out(anim::scale(tw, c, Vec2(1, 1), t), eng::Trans::BACK);
  anim::alpha(tw, c, 1.0f, 0.6 * t);
}

// Plays the steps in order and gives up at the first failed wait. Row 0 is left out of the loop
// because _winner brings it in; with one row or none the show goes straight from the headers to
// _winner.
eng::Task<void> MacSonu::_run() {
  co_await eng::next_frame();
  co_await eng::next_frame();
  if (!is_inside_tree()) co_return;
  const int n = static_cast<int>(rows.size());

  // The title drops in.
  if (_panel) {
    auto tw = _panel->create_tween();
    anim::alpha(tw, _panel.get(), 1.0f, 0.3);
  }
  if (auto* t = _title.get()) {
    const Vec2 at = t->get_position();
    t->set_position(at - Vec2(0, 90));
    auto tw = t->create_tween();
    tw->set_parallel(true);
    anim::out(move(tw, t, at, 0.45), eng::Trans::BOUNCE);
    anim::alpha(tw, t, 1.0f, 0.2);
  }
  Sfx::tek(this, "anons", -4.0f);
  if (!co_await _wait(0.45)) co_return;

  // The column headers.
  if (auto* h = _head_row.get()) {
    auto tw = h->create_tween();
    anim::alpha(tw, h, 1.0f, 0.3);
  }
  {
    const double gap = _fast ? 0.01 : 0.05;
    for (std::size_t j = 0; j < _columns.size(); ++j)
      if (auto* c = _columns[j].get()) {
        auto tw = c->create_tween();
        // Staggered by delays, not waits: column 3 starts at 0.15 s. With seven columns the last
        // one is done at 0.30 + 0.18 = 0.48 s, inside the 0.5 s wait below.
        anim::alpha(tw, c, 1.0f, 0.18)->set_delay(gap * static_cast<double>(j));
      }
  }
  Sfx::tek(this, "tik", -6.0f);
  if (!co_await _wait(0.5)) co_return;

  // Rows from the last place up to second place.
  for (int i = n - 1; i >= 1; --i) {
    const Adim a = _row_pace(i, n);
    // _reveal returns nothing, so the wait after it is what ends the loop once the screen has
    // gone.
    co_await _reveal(i, a.k);
    if (!co_await _wait(a.after)) co_return;
  }
  co_await _winner();
}

// k stretches the waits and the count-up, not the slide or the pops. An index outside _rows, or an
// empty entry, ends the call without effect. The row may be freed while this coroutine is
// suspended, so `ref` is tested after each wait before r is used again.
eng::Task<void> MacSonu::_reveal(int i, float k) {
  Satir* r = i >= 0 && i < static_cast<int>(_rows.size()) ? _rows[i].get() : nullptr;
  if (!r) co_return;
  const int n = static_cast<int>(rows.size());
  eng::Ref<Satir> ref = r;
  const Vec2 at = r->get_position();
  r->set_position(at + Vec2(260, 0));
  r->show();
  {
    auto tw = r->create_tween();
    tw->set_parallel(true);
    anim::out(move(tw, r, at, 0.32), eng::Trans::BACK);
    anim::alpha(tw, r, 1.0f, 0.2);
  }
  // The pitch climbs with the places: with four rows it is 0.95 for the last one and 1.05 for
  // second place.
  Sfx::tek(this, "sec", -2.0f, 0.9f + 0.05f * static_cast<float>(n - i));
  if (!co_await _wait(0.22 * k) || !ref) co_return;

  _pop(r->badge.get(), 2.3f, 0.26);
  if (i == 1 || i == 2) Sfx::tek(this, "kilit", -9.0f, 1.2f - 0.1f * static_cast<float>(i));

  const int ng = static_cast<int>(r->cells.size());
  // Keeps the cells together within 0.55 * k seconds: 5 cells take the 0.09 step, 10 cells get
  // 0.055. The max avoids a division by zero for a row without cells.
  const double dt = std::min(0.09, 0.55 / std::max(1, ng)) * k;
  for (int j = 0; j < ng; ++j) {
    _pop(r->cells[j].get(), 0.3f, 0.18);
    Sfx::tek(this, "tik_ui", -6.0f, 1.0f + 0.06f * static_cast<float>(j));
    if (j + 1 < ng)
      if (!co_await _wait(dt) || !ref) co_return;
  }

  // The total counts up, then shows the exact score and pops.
  if (eng::Label* total = r->total.get()) {
    if (auto* box = dynamic_cast<eng::Control*>(total->get_parent())) {
      auto tw = box->create_tween();
      anim::alpha(tw, box, 1.0f, 0.15);
    }
    eng::Ref<eng::Label> tl = total;
    const int score = r->score;
    auto tw = total->create_tween();
    tw->tween_method<double>(
        [tl](const double& v) {
          if (tl) tl->set_text(std::to_string(static_cast<long long>(std::llround(v))));
        },
        0.0, static_cast<double>(score), _fast ? 0.05 : 0.3 * k);
  }
  if (!co_await _wait(0.3 * k) || !ref) co_return;
  if (eng::Label* total = r->total.get()) {
    total->set_text(std::to_string(r->score));
    _pop(total, 1.5f, 0.25);
  }

  // With two rows, row n - 1 is also second place, so the buzz and the shake need at least three.
  // The moves run one after another, 5 × 0.05 = 0.25 s, and the last one puts the row back on
  // `at`.
  if (i == n - 1 && n > 2) {
    Sfx::tek(this, "vizilti", -10.0f);
    auto tw = r->create_tween();
    for (float dx : {8.0f, -8.0f, 8.0f, -8.0f}) move(tw, r, at + Vec2(dx, 0), 0.05);
    move(tw, r, at, 0.05);
  } else {
    Sfx::tek(this, "tik", -8.0f);
  }
}

// The tweens are started and left running; only the waits set the pace. _done is set after the
// crown has landed, so a show that is broken off earlier does not set it.
eng::Task<void> MacSonu::_winner() {
  _winner_started = true;
  const int w = winner_id();
  const Vec2 screen = eng::root_area_size();

  // 1. The table moves to its place, the stage comes up under its first light.
  if (auto* t = _table.get()) {
    auto tw = t->create_tween();
    move(tw, t, Vec2(lay.x_final, t->get_position().y), 0.55)->set_trans(eng::Trans::SINE);
  }
  if (auto* v = _veil.get()) {
    auto tw = v->create_tween();
    anim::alpha(tw, v, 0.55f, 0.5);
  }
  if (_band_top && _band_bot) {
    auto tw = create_tween();
    tw->set_parallel(true);
    move(tw, _band_top.get(), Vec2(0, 0), 0.45);
    move(tw, _band_bot.get(), Vec2(0, screen.y - BANT_H), 0.45);
  }
  if (auto* t = _title.get()) {
    auto tw = t->create_tween();
    anim::alpha(tw, t, 0.0f, 0.3);
  }
  if (auto* s = _stage.get()) {
    auto tw = s->create_tween();
    anim::alpha(tw, s, 1.0f, 0.5);
  }
  // _build_stage left the viewport disabled; without this line the podium picture would not be
  // drawn.
  if (auto* vp = _vp.get()) vp->render_target_update_mode = eng::Viewport::UpdateMode::ALWAYS;
  _light_cue("davul");

  // 2. The drum roll.
  _davul = _play(_drumroll(_fast ? 0.5 : 1.9), -3.0f);
  // At normal pace the roll and the wait are both 1.9 s. With _fast the wait is 0.228 s and the
  // roll 0.5 s, so the player is still sounding and has to be stopped.
  if (!co_await _wait(1.9)) co_return;
  // A stopped player never reports its end, so it is freed here.
  if (auto* d = _davul.get()) {
    d->stop();
    d->queue_free();
  }

  // 3. The crash, the full light and the flash.
  _play(_crash(), -2.0f);
  _light_cue("tam");
  if (auto* f = _flash.get()) {
    anim::set_alpha(f, 0.75f);
    auto tw = f->create_tween();
    anim::alpha(tw, f, 0.0f, 0.6);
  }
  if (auto* v = _veil.get()) {
    auto tw = v->create_tween();
    anim::alpha(tw, v, 0.0f, 0.8)->set_delay(0.3);
  }
  if (_band_top && _band_bot) {
    auto tw = create_tween();
    tw->set_parallel(true);
    move(tw, _band_top.get(), Vec2(0, -BANT_H), 0.5)->set_delay(0.9);
    move(tw, _band_bot.get(), Vec2(0, screen.y), 0.5)->set_delay(0.9);
  }
  if (auto* t = _title.get()) {
    auto tw = t->create_tween();
    anim::alpha(tw, t, 1.0f, 0.4)->set_delay(1.2);
  }

  // 4. The first row arrives whole.
  Satir* first = _rows.empty() ? nullptr : _rows[0].get();
  if (first) {
    const Vec2 at = first->get_position();
    first->set_position(at + Vec2(260, 0));
    first->show();
    auto tw = first->create_tween();
    tw->set_parallel(true);
    anim::out(move(tw, first, at, 0.35), eng::Trans::BACK);
    anim::alpha(tw, first, 1.0f, 0.2);
    _pop(first->badge.get(), 2.6f, 0.3);
    for (auto& c : first->cells) _pop(c.get(), 0.3f, 0.25);
    if (eng::Label* total = first->total.get()) {
      if (auto* box = dynamic_cast<eng::Control*>(total->get_parent())) anim::set_alpha(box, 1.0f);
      total->set_text(std::to_string(first->score));
      _pop(total, 1.8f, 0.3);
    }
  }

  // 5. The stage title and the name plate.
  if (eng::Label* st = _stage_title.get()) {
    // A draw is tested first. The check on w keeps an id of 0 from counting as an own win, even
    // when my_id is 0 too.
    st->set_text(berabere() ? "BERABERE!" : w != 0 && w == my_id ? "KAZANDIN!" : "KAZANAN");
    _pop(st, 2.2f, 0.4);
  }
  if (eng::Label* pn = _plate_name.get()) {
    pn->set_text(plate_text());
    UI::sigdir(pn, lay.stage_w - 70.0f);
  }
  _pop(_plate.get(), 0.6f, 0.35);

  // 6. The sheen across the first row.
  if (!co_await _wait(0.55)) co_return;
  if (first && first->clip) {
    eng::Control* clip = first->clip.get();
    eng::Gradient g;
    g.set_points({{0.0f, Color(1, 0.85f, 0.5f, 0)}, {0.5f, Color(1, 0.9f, 0.6f, 0.45f)}, {1.0f, Color(1, 0.85f, 0.5f, 0)}});
    auto* band = clip->make_child<eng::TextureRect>();
    band->set_name("parilti");
    band->set_texture(eng::make_gradient_texture(g, 64, 4));
    band->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    band->set_mouse_filter(eng::MouseFilter::IGNORE);
    const Vec2 sz = clip->get_size();
    // For a clip 800 wide and 60 high the band is 96 by 180 and travels from x = -144 to 848, out
    // of sight at both ends. Three times the height, centred on the row, lets the tilted band
    // reach over both edges.
    const float bw = std::max(80.0f, sz.y * 1.6f);
    band->set_size(Vec2(bw, sz.y * 3.0f));
    band->set_pivot_offset(Vec2(bw / 2.0f, sz.y * 1.5f));
    band->set_rotation(0.35f);
    const Vec2 from(-bw * 1.5f, -sz.y), to(sz.x + bw * 0.5f, -sz.y);
    band->set_position(from);
    auto tw = band->create_tween();
    // Each pass first jumps back to the left end. Three passes of 0.9 s with 1.4 s of rest take
    // 6.9 s, then the band frees itself.
    for (int k = 0; k < 3; ++k) {
      tw->tween_callback([band, from] { band->set_position(from); });
      move(tw, band, to, 0.9)->set_trans(eng::Trans::SINE);
      tw->tween_interval(1.4);
    }
    tw->tween_callback([band] { band->queue_free(); });
  }

  // 7. The crown drops and lands.
  _drop_crown();
  // The landing is driven by this wait and not by how far the fall has got; _on_crown_landed puts
  // the crown on its target itself.
  if (!co_await _wait(0.95)) co_return;
  _on_crown_landed();
  _done = true;

  // 8. The buttons.
  if (!co_await _wait(0.9, false)) co_return;
  if (auto* b = _btns.get()) {
    const Vec2 at = lay.btn_pos;
    b->set_position(at + Vec2(0, 40));
    b->show();
    auto tw = b->create_tween();
    tw->set_parallel(true);
    anim::alpha(tw, b, 1.0f, 0.35);
    anim::out(move(tw, b, at, 0.4), eng::Trans::BACK);
  }

  // 9. Three late bursts of confetti.
  for (int k = 0; k < 3; ++k) {
    // Unscaled, so the bursts stay 1.6 s apart with _fast too, each somewhere in the middle 60 %
    // of the stage's width.
    if (!co_await _wait(1.6, false)) co_return;
    const float x = lay.L + lay.stage_w * static_cast<float>(eng::global_rng().randf_range(0.2, 0.8));
    StoreFx::confetti(this, Vec2(x, screen.y * 0.95f), KONFETI());
  }
}
