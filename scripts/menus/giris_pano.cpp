// The account screen's prison-file board and its rubber stamps: the barred backdrop, the board with
// its height chart, handcuffs, avatar and name plate, and the stamps slammed onto the card.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine/core/hash.h"
#include "engine/core/i18n.h"
#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "scripts/audio/sfx.h"
#include "scripts/menus/giris.h"
#include "scripts/online/account.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/titresim.h"
#include "scripts/ui/ui_anim.h"

namespace {

using eng::Color;
using eng::Vec2;

// Dark, half-transparent prison bars across the whole screen, with a cross bar near the top and
// one near the bottom.
class Parmaklik : public eng::Control {
 public:
  // Pixels between the centres of two neighbouring bars.
  static constexpr float ARALIK = 120.0f;
  Parmaklik() {
    set_name("Parmaklik");
    set_mouse_filter(eng::MouseFilter::IGNORE);
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  }

 protected:
  void _draw() override {
    const Vec2 s = get_size();
    const Color bar(0.03f, 0.035f, 0.04f, 0.42f);
    const Color parlak(0.55f, 0.58f, 0.6f, 0.06f);
    // The first bar stands half a gap from the left edge: a 1280 px width gives centres at 60, 180
    // and so on up to 1260, eleven bars. Each is 14 px wide with a 2 px highlight left of its
    // centre.
    for (float x = ARALIK / 2; x < s.x; x += ARALIK) {
      draw_rect(eng::Rect2(Vec2(x - 7, 0), Vec2(14, s.y)), bar);
      draw_rect(eng::Rect2(Vec2(x - 4, 0), Vec2(2, s.y)), parlak);
    }
    // The cross bars sit at shares of the height, not at fixed pixels, so they follow the screen:
    // for 1080 px their centres are at 108 and 950.4.
    for (float y : {s.y * 0.1f, s.y * 0.88f}) {
      draw_rect(eng::Rect2(Vec2(0, y - 9), Vec2(s.x, 18)), bar);
      draw_rect(eng::Rect2(Vec2(0, y - 6), Vec2(s.x, 2)), parlak);
    }
  }
};

// The mugshot height chart: a line every 5 cm from 200 cm down to 125 cm, every 10 cm thicker and
// labelled at both ends.
class Boy : public eng::Control {
 public:
  static constexpr float ADIM = 26.0f;  // pixels between two 5 cm lines
  static constexpr int UST = 200, ALT = 125;
  Boy() {
    set_name("Boy");
    set_mouse_filter(eng::MouseFilter::IGNORE);
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    font_ = eng::Font::load(UI::TITLE_FONT);
  }

 protected:
  void _draw() override {
    const Vec2 s = get_size();
    const Color ince(0.85f, 0.82f, 0.72f, 0.10f);
    const Color kalin(0.85f, 0.82f, 0.72f, 0.22f);
    const Color yazi(0.85f, 0.82f, 0.72f, 0.34f);
    int cm = UST;
    // Pixels and centimetres advance together, and whichever limit comes first ends the chart. All
    // 16 lines need a height above 420 px, since the last one, 125 cm, falls at 22 + 15 * 26 = 412
    // and 8 px stay free below. A shorter board loses the lowest marks.
    for (float y = 22.0f; y < s.y - 8 && cm >= ALT; y += ADIM, cm -= 5) {
      const bool onluk = cm % 10 == 0;
      draw_line(Vec2(8, y), Vec2(s.x - 8, y), onluk ? kalin : ince, onluk ? 3.0f : 1.0f);
      // Odd fives such as 195 get a thin line and no number. Without a font the lines are still
      // drawn, just unlabelled.
      if (!onluk || !font_) continue;
      const std::string t = std::to_string(cm);
      draw_string(font_, Vec2(12, y - 5), t, eng::HAlign::LEFT, -1, 13, yazi);
      // The 40 px text box starts 52 px from the right edge and is right-aligned, so the number
      // ends 12 px from the edge, mirroring the left label.
      draw_string(font_, Vec2(s.x - 52, y - 5), t, eng::HAlign::RIGHT, 40, 13, yazi);
    }
  }

 private:
  eng::FontPtr font_;
};

// A pair of steel handcuffs: two rings with lock blocks, joined by a sagging chain of four links.
class Kelepce : public eng::Control {
 public:
  Kelepce() {
    set_name("Kelepce");
    set_mouse_filter(eng::MouseFilter::IGNORE);
    // The drawing below uses fixed coordinates made for this box: with their 6 px stroke the rings
    // reach from x = 3 to x = 147. Changing the size alone does not scale the cuffs.
    set_custom_minimum_size(Vec2(150, 80));
    set_size(Vec2(150, 80));
  }

 protected:
  void _draw() override {
    const Color celik(0.72f, 0.75f, 0.78f, 0.9f);
    const Color koyu(0.32f, 0.34f, 0.37f, 0.95f);
    const Vec2 sol(30, 44), sag(120, 44);
    for (Vec2 c : {sol, sag}) {
      draw_arc(c, 24, 0, 2 * eng::PI<float>, 40, celik, 6, true);
      draw_rect(eng::Rect2(c + Vec2(-9, -36), Vec2(18, 14)), koyu);
      draw_rect(eng::Rect2(c + Vec2(-9, -36), Vec2(18, 14)), celik, false, 2);
    }
    // The chain sags between the two lock blocks.
    const Vec2 a = sol + Vec2(9, -29), b = sag + Vec2(-9, -29);
    for (int i = 0; i < 4; ++i) {
      // Links sit at the middles of four equal parts, t = 0.125, 0.375, 0.625 and 0.875. With the
      // ends at x = 39 and 111 that puts them at 48, 66, 84 and 102, and the sine lowers the inner
      // two most, by about 9 px against 4.
      const float t = (i + 0.5f) / 4.0f;
      const Vec2 p(a.x + (b.x - a.x) * t, a.y + 10.0f * std::sin(t * eng::PI<float>));
      draw_arc(p, 6, 0, 2 * eng::PI<float>, 16, celik, 3, true);
    }
  }
};

}  // namespace

// Turns a token into a file number from 10000 to 99998: the remainder runs from 0 to 89998, so
// there are five digits for any token, the empty one included. Different tokens may share a
// number, so it is for display and cannot serve as a key.
int Giris::sicil_no_of(const std::string& token) {
  // The hash is unsigned: reading it as signed would overflow the absolute value of its lowest.
  return 10000 + static_cast<int>(eng::string_hash(token) % 89999u);
}

// Builds the board from back to front and fills the name plate at the end. The file number is
// taken from the token the account holds at this moment.
void Giris::_pano_kur() {
  if (!_pano) return;
  const Account* a = account.get();
  _sicil_no = sicil_no_of(a ? a->token : std::string());

  // The bars lie between the ground picture and the vignette, and take no input.
  if (_kok) {
    auto* bars = _kok->add_child(std::make_unique<Parmaklik>());
    // Index 1 puts the bars just above the first child. If the bars are the only child, the count
    // is 1 and min gives index 0, which keeps the index in range.
    _kok->move_child(bars, std::min(1, _kok->get_child_count() - 1));
  }

  if (auto* v = dynamic_cast<eng::VBoxContainer*>(_pano)) v->set_separation(UI::B_S);
  _pano->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (UI::has("logo")) {
    auto* logo = _pano->make_child<eng::TextureRect>();
    logo->set_texture(UI::texture("logo", 96));
    logo->set_custom_minimum_size(Vec2(0, 96));
    logo->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    logo->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  } else {
    auto* yer = _pano->make_child<eng::CenterContainer>();
    auto* l = yer->add_child(UI::title("", 56, UI::AMBER, true));
    l->set_auto_translate(false);
    l->set_text("VOLKARO");
  }

  auto* board = _pano->add_child(UI::panel(Vec2(400, 470), 24));
  board->set_name("Tahta");
  board->set_mouse_filter(eng::MouseFilter::IGNORE);
  // The chart and the cuffs sit behind everything on the board, drawn over its whole face.
  auto* arka = board->make_child<eng::Control>();
  arka->set_mouse_filter(eng::MouseFilter::IGNORE);
  arka->add_child(std::make_unique<Boy>());
  auto* kel = arka->add_child(std::make_unique<Kelepce>());
  kel->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  // A first guess only: the resized handler below sets x again from the real width, for example
  // 400 on a 600 px wide face.
  kel->set_position(Vec2(200, -34));
  kel->set_rotation(12.0f * eng::PI<float> / 180.0f);
  // Hung over the board's top right corner, clear of the chart's right-hand labels.
  arka->resized.connect(arka, [arka, kel] { kel->set_position(Vec2(arka->get_size().x - 200, -34)); });

  auto* col = board->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_M);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ust = col->make_child<eng::Control>();
  ust->set_custom_minimum_size(Vec2(0, 20));
  // Left empty here; _avatar fills it and replaces its content when the name changes.
  _avatar_yeri = col->make_child<eng::CenterContainer>();
  _avatar_yeri->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* plate_yer = col->make_child<eng::CenterContainer>();
  auto plate_box = std::make_unique<eng::PanelContainer>();
  auto ps = UI::flat(Color(0.06f, 0.06f, 0.055f, 0.95f), Color(0.55f, 0.52f, 0.44f, 0.9f), 6);
  ps->set_border_width_all(3);
  ps->content_margin = {18, 10, 18, 10};
  plate_box->add_theme_stylebox_override("panel", ps);
  auto* plate = plate_yer->add_child(std::move(plate_box));
  plate->set_name("Plaka");
  // The pivot goes to the centre so that the small tilt turns the plate about its middle and not
  // about a corner.
  anim::pivot_centre(plate);
  plate->set_rotation(-2.0f * eng::PI<float> / 180.0f);
  auto* pcol = plate->make_child<eng::VBoxContainer>();
  pcol->set_separation(2);
  pcol->add_child(UI::title("VOLKARO CEZAEVİ", UI::FS_KUCUK, UI::METIN_SOLUK, true));
  _plaka_label = pcol->add_child(UI::title("", 34, Color(1, 1, 1), true));
  _plaka_label->set_auto_translate(false);
  // A long handle is cut with an ellipsis, while the minimum width below keeps the plate from
  // shrinking around a short one.
  _plaka_label->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _plaka_label->set_custom_minimum_size(Vec2(320, 0));

  std::time_t now = std::time(nullptr);
  std::tm yerel{};
  localtime_r(&now, &yerel);
  char tarih[16];
  // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 print as 03 and 2024. The result
  // takes ten characters and the terminator, which fits the buffer.
  std::snprintf(tarih, sizeof tarih, "%02d.%02d.%d", yerel.tm_mday, yerel.tm_mon + 1, yerel.tm_year + 1900);
  const std::string bicim = eng::tr("SİCİL NO %05d  ·  %s");
  char satir[160];
  // The format itself is translated, and the arguments are matched by position: each translation
  // must keep an integer placeholder first and a string placeholder second.
  std::snprintf(satir, sizeof satir, bicim.c_str(), _sicil_no, tarih);
  auto* sicil = pcol->add_child(UI::label("", UI::FS_KUCUK, UI::AMBER, true));
  sicil->set_auto_translate(false);
  sicil->set_text(satir);
  _sicil_metin = satir;

  auto* hint = col->add_child(UI::label("Oyundaki adın kullanıcı adındır.", 14, UI::METIN_SOLUK, true));
  hint->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  // This must stay after the label and the avatar holder are created: _plaka and _avatar skip
  // whatever is still null, so an earlier call would leave the board blank.
  _plaka("");
}

// A given handle wins. An empty one falls back to the account's own handle, if it has one, and
// then to the row of blanks. The text is kept in _plaka_metin even when there is no label to show
// it.
void Giris::_plaka(const std::string& handle) {
  const Account* a = account.get();
  std::string text = "@" + handle;
  if (handle.empty()) text = a && a->has_account && !a->handle.empty() ? "@" + a->handle : "@_ _ _ _ _";
  _plaka_metin = text;
  if (_plaka_label) _plaka_label->set_text(text);
  _avatar(handle);
}

void Giris::_avatar(const std::string& handle) {
  const std::string name = handle.empty() ? "?" : handle;
  // Rebuilds only when the name differs from the last one drawn, so repeated calls with the same
  // handle cost nothing. _av_var tells "nothing built yet" apart from a remembered name.
  if (!_avatar_yeri || (_av_var && name == _av_ad)) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _avatar_yeri->get_children()) _avatar_yeri->remove_child(c);
  const Account* a = account.get();
  _av_ad = name;
  _av_var = true;
  // Counts real rebuilds; calls that return early above are not included.
  ++_avatar_kurulum;
  // Without a handle, the account's token is the avatar's key while the shown name stays "?". With
  // a handle, the handle serves as both.
  _avatar_yeri->add_child(Ekran::avatar(name, handle.empty() && a ? a->token : handle, 132));
}

// Works in two steps: the stamp is added invisible now, then measured, centred and animated on the
// next timer tick. The follow-up sonra belongs to the end of the fade, so a call that stops early,
// such as one without a card, does not run it.
void Giris::_damga(const std::string& text, const eng::Color& renk, std::function<void()> sonra) {
  if (!_kart || !_hareketli) return;
  // Recorded before anything is animated, so the list holds the text even if the slam never gets
  // to play.
  _damgalar.push_back(text);
  auto box = std::make_unique<eng::PanelContainer>();
  box->set_name("Damga");
  box->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto s = UI::flat(Color(0.05f, 0.05f, 0.04f, 0.82f), renk, 10);
  s->set_border_width_all(6);
  s->content_margin = {26, 12, 26, 12};
  box->add_theme_stylebox_override("panel", s);
  box->add_child(UI::title(text, UI::FS_DEV, renk, true));
  auto* b = _hareketli->add_child(std::move(box));
  // Hidden until the timer fires; otherwise the stamp would show for a frame unsized and in the
  // wrong place.
  anim::set_alpha(b, 0.0f);
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  eng::Ref<Giris> self(this);
  eng::Ref<eng::Control> br(b);
  // One frame later the sizes are known.
  tree->create_timer(0.0)->timeout.connect([self, br, sonra = std::move(sonra)]() mutable {
    Giris* g = self.get();
    eng::Control* st = br.get();
    // Both the screen and the stamp may have gone during the wait, so the handles are resolved
    // again and the card is checked anew.
    if (!g || !st || !g->_kart || st->is_queued_for_deletion()) return;
    st->set_size(st->get_combined_minimum_size());
    // Rotation and scale work about the pivot, so it must be the middle of the final size; set
    // before sizing, it would make the stamp swing off the card.
    st->set_pivot_offset(st->get_size() / 2.0f);
    const eng::Rect2 kr = g->_kart->get_global_rect();
    // Centres the stamp on the card: a card at x = 100, 600 wide, with a 200 wide stamp gives 100
    // + 300 - 100 = 300.
    st->set_global_position(kr.position + kr.size / 2.0f - st->get_size() / 2.0f);
    st->set_rotation(-11.0f * eng::PI<float> / 180.0f);
    st->set_scale(Vec2(2.6f, 2.6f));

    auto tw = st->create_tween();
    // Shrinking and fading in run side by side, and chain() holds the callback until both are
    // done. From set_parallel(false) on, steps follow one another: 0.16 s slam, 0.18 s bounce, 1.1
    // s rest and 0.25 s fade, about 1.69 s until sonra.
    tw->set_parallel(true);
    anim::scale(tw, st, Vec2(1, 1), 0.16)->set_trans(eng::Trans::QUAD)->set_ease(eng::Ease::IN);
    anim::alpha(tw, st, 1.0f, 0.1);
    tw->chain()->tween_callback([self, br] {
      Giris* g = self.get();
      if (!g || !br) return;
      // Sound, vibration and card shake wait for the moment the stamp reaches full size, so they
      // land together as the impact.
      Sfx::tek(g, "kapi_kilit", -3.0f, 0.9f);
      Sfx::arayuz("odul");
      Titresim::vur("orta");
      g->_sars();
    });
    tw->set_parallel(false);
    anim::scale(tw, st, Vec2(1.04f, 1.04f), 0.08);
    anim::scale(tw, st, Vec2(1, 1), 0.1);
    tw->tween_interval(1.1);
    if (g->_kabul_ekrani) return;  // the picture switch keeps the stamp and runs no follow-up
    anim::alpha(tw, st, 0.0f, 0.25);
    tw->tween_callback([self, br, sonra = std::move(sonra)] {
      // The stamp is freed even when the screen is going away; sonra is held back in that case, so
      // no follow-up starts on a closing screen.
      if (br) br->queue_free();
      if (!self || self->_kapaniyor || self->is_queued_for_deletion()) return;
      if (sonra) sonra();
    });
  });
}

void Giris::_sars() {
  if (!_kart) return;
  // While _sallaniyor is set, the card's current x is not taken as its resting place; the x stored
  // earlier is used, so the shake ends there.
  if (!_sallaniyor) _kart_x = _kart->get_position().x;
  const float y0 = _kart->get_position().y;
  const float x0 = _kart_x;
  auto tw = _kart->create_tween();
  eng::Control* k = _kart;
  // Four moves of 0.05 s, each measured from the start and not from the previous stop. A card at
  // (100, 50) goes to (100, 57), (96, 47), (102, 51) and back to (100, 50); the closing zero
  // offset is what restores it.
  for (Vec2 off : {Vec2(0, 7), Vec2(-4, -3), Vec2(2, 1), Vec2(0, 0)})
    tw->tween_property<Vec2>([k] { return k->get_position(); }, [k](const Vec2& p) { k->set_position(p); },
                             Vec2(x0, y0) + off, 0.05);
}
