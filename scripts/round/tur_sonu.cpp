// The round-end screen: build, reveal, countdown and the one close.
#include "scripts/round/tur_sonu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Vec2;

namespace {

// A missing key and a value that isn't a string both give an empty string, so `_build` can test
// the result with `empty()` and needs no type check of its own.
std::string text_of(const nlohmann::json& d, const char* key) {
  const auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : "";
}

void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

bool letter_or_digit_before(const std::string& s, std::size_t i) {
  if (i == 0) return false;
  // The byte before a sign: an ASCII letter or digit, or the last byte of a multi-byte letter
  // (every non-ASCII letter the game writes is multi-byte, and no multi-byte space is read here).
  const unsigned char c = static_cast<unsigned char>(s[i - 1]);
  return std::isalnum(c) || c >= 0x80;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

TurSonu::TurSonu() {
  set_name("tur_sonu");
  set_mouse_filter(eng::MouseFilter::STOP);
}

// Copies and limits everything `_build` later reads once, so values passed in after the screen has
// been built don't change what is shown. A `d` that isn't an object becomes an empty one, and a
// `list` that isn't an array gives no rows.
void TurSonu::setup(const Json& d, int me, const std::string& title, const Color& col,
                    const std::vector<std::string>& detail, const Json& list, int feel) {
  data = d.is_object() ? d : Json::object();
  my_id = me;
  head = title;
  head_col = col;
  lines.clear();
  for (const auto& l : detail)
    if (!l.empty() && lines.size() < MAX_DETAY) lines.push_back(l);
  items = Json::array();
  if (list.is_array())
    for (const auto& r : list)
      if (r.is_object() && items.size() < MAX_SATIR) items.push_back(r);
  mood = feel;
  const auto it = data.find("sonuc_sure");
  // A missing, non-numeric or negative time becomes 0, which means no countdown: `_build` leaves
  // out the badge and `_process` never closes the screen by itself.
  kalan = it != data.end() && it->is_number() ? std::max(0.0, it->get<double>()) : 0.0;
  // Rounded up, so 4.2 seconds shows 5. `_process` compares against this number, so the starting
  // value itself causes no tick.
  gosterilen = static_cast<int>(std::ceil(kalan));
}

// Shortens the reveal when the screen is brief: 3 seconds gives 0.5, 1 second stops at 0.4, and 6
// or more gives 1.
float TurSonu::bekleme(const Json& d) {
  const auto it = d.find("sonuc_sure");
  const double s = it != d.end() && it->is_number() ? it->get<double>() : 0.0;
  if (s <= 0) return 1.0f;
  return std::clamp(static_cast<float>(s / 6.0), 0.4f, 1.0f);
}

// Scans from left to right and tries to read a whole mention at each position `i`. On a match `i`
// jumps past it and nothing is written; otherwise one byte is copied and the scan moves on. "Ali
// +5 puan kazandı" gives "Ali kazandı": the space before the sign goes with the mention, the one
// after the word stays.
std::string TurSonu::puansiz(const std::string& s) {
  // A mention: [space] ["("] sign [one space] digits [space] [the word for points] [")"].
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // `j` only looks ahead over the spaces. `i` stays on the first of them, so if no mention
    // follows they are copied unchanged.
    std::size_t j = i;
    while (j < s.size() && space(s[j])) ++j;
    const bool paren = j < s.size() && s[j] == '(';
    std::size_t k = paren ? j + 1 : j;
    std::size_t sign_len = 0;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) sign_len = 1;
    else if (s.compare(k, 3, "\xE2\x88\x92") == 0) sign_len = 3;  // the minus sign
    const std::size_t sign_at = k;
    // A sign glued to a word is a dash in the text ("3-2", "Ali-99"), not a score.
    const bool glued = sign_len > 0 && !paren && j == i && letter_or_digit_before(s, sign_at);
    // With a space or a bracket in front the sign can't be glued. In "3-2" the sign follows the
    // digit directly and stays; in "3 -2" the space makes " -2" a mention and it is dropped.
    if (sign_len > 0 && !glued) {
      k += sign_len;
      if (k < s.size() && space(s[k])) ++k;
      std::size_t digits = k;
      while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
      // A sign without digits after it is ordinary text and falls through to the plain copy below.
      if (digits > k) {
        k = digits;
        std::size_t m = k;
        while (m < s.size() && space(s[m])) ++m;
        // The word in either language: the English game gets the servers' pieces translated.
        for (const char* w : {"puan", "PUAN", "points", "POINTS", "point", "POINT"}) {
          const std::size_t n = std::char_traits<char>::length(w);
          // The plural stands before the singular in the list because the first match wins; with
          // "point" first, "+5 points" would leave an "s" behind. `m` is at most `s.size()`, a
          // position `compare` accepts. When no word matches, `k` stays right after the digits and
          // the spaces there are kept.
          if (s.compare(m, n, w) == 0) {
            k = m + n;
            break;
          }
        }
        if (k < s.size() && s[k] == ')') ++k;
        i = k;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return out;
}

std::string TurSonu::ben_mesaji(const Json& d) {
  const auto it = d.find("ben");
  if (it == d.end() || !it->is_object()) return "";
  // Trimming comes last because a mention at the start leaves its following space: "+5 puan Bravo"
  // becomes " Bravo" first. A message that is nothing but a score ends up empty, and then `_build`
  // makes no card.
  return eng::str::trim(puansiz(Dil::sunucu(*it, "msg")));
}

// Measures the translated text, since that is what a translating label draws. From 26 it tries 24,
// 22, 20 and 18, and 18 is returned even if the text is still too wide. Without the font the
// starting size comes back unmeasured.
int TurSonu::sigan_boy(const std::string& text, int start, float width) {
  auto f = eng::Font::load(UI::TITLE_FONT);
  int size = start;
  if (!f) return size;
  const std::string shown = Dil::t(text);
  while (size > 18 && f->get_string_size(shown, size).x > width) size -= 2;
  return size;
}

// Takes the 8-pixel gaps between rows off first, then divides the rest. 400 pixels for 8 rows
// gives (400 - 56) / 8 = 43 high with font size 21. With too little room the height stops at 34
// and the font at 18, so the rows may then need more than `avail`. The 8 has to match the
// separation set on `satirlar`.
std::pair<float, int> TurSonu::satir_olcu(float avail, int n) {
  n = std::clamp(n, 1, MAX_SATIR);
  const float h = std::clamp((avail - 8.0f * static_cast<float>(n - 1)) / static_cast<float>(n), 34.0f, 52.0f);
  const int fs = std::clamp(static_cast<int>(h / 2.0f), 18, 26);
  return {h, fs};
}

void TurSonu::_ses(const std::string& n, float vol, float pitch) { GameUI::cal(this, n, vol, pitch); }

void TurSonu::_enter_tree() {
  eng::Control::_enter_tree();
  // Entering the tree a second time must not add a second set of controls.
  if (built_) return;
  built_ = true;
  _build();
}

// Builds one table row from `a`, `b` and `c`: the outer two have minimum widths and `b` takes the
// space between, cut with an ellipsis. The caller owns the row until it is added to a parent.
std::unique_ptr<eng::Control> TurSonu::_row(const Json& r, float h, int fs) {
  const bool mine = r.value("me", false);
  auto row = std::make_unique<eng::PanelContainer>();
  row->set_name("satir");
  row->set_custom_minimum_size(Vec2(0, h));
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto st = UI::flat(Color(1, 1, 1, mine ? 0.08f : 0.04f), mine ? TEAL : Color(0, 0, 0, 0), 10);
  st->content_margin = {16, 2, 16, 2};
  if (!mine) st->set_border_width_all(0);
  row->add_theme_stylebox_override("panel", st);
  auto* hb = row->make_child<eng::HBoxContainer>();
  hb->set_separation(UI::B_M);
  hb->set_mouse_filter(eng::MouseFilter::IGNORE);
  // Numbers are shown as JSON writes them, 12 as "12"; null, booleans and nested values become
  // empty text, so the columns stay in place.
  auto text = [](const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return std::string();
  };
  auto* a = hb->add_child(UI::title(text(r.value("a", Json(""))), fs, GOLD));
  a->set_custom_minimum_size(Vec2(150, 0));
  a->set_vertical_alignment(eng::VAlign::CENTER);
  auto* b = hb->add_child(UI::label(text(r.value("b", Json(""))), fs, mine ? TEAL : Color(1, 1, 1)));
  b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  b->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  b->set_vertical_alignment(eng::VAlign::CENTER);
  Color cc(1, 1, 1);
  // `contains` has to come first: `r` is const, and the const `operator[]` must not be used with a
  // key that isn't there.
  if (r.contains("col") && r["col"].is_string()) cc = Color::html(r["col"].get<std::string>());
  auto* c = hb->add_child(UI::title(text(r.value("c", Json(""))), fs, cc));
  c->set_horizontal_alignment(eng::HAlign::RIGHT);
  c->set_vertical_alignment(eng::VAlign::CENTER);
  c->set_custom_minimum_size(Vec2(120, 0));
  return row;
}

// Creates the controls from top to bottom in their final places, with the animated ones hidden or
// scaled, and calls `_reveal` at the end, once `row_ctrls_` and `sen_kart` are filled. Parts
// without data are not created, so `satirlar`, `sen_kart` and `sayac` can stay null.
void TurSonu::_build() {
  full(this);
  const Vec2 vs = eng::root_area_size();
  const UI::Insets ins = UI::guvenli_pay();

  auto* bg = make_child<eng::ColorRect>(Color(0.02f, 0.03f, 0.03f, 0.9f));
  full(bg);
  bg->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* glow = add_child(Ekran::glow(head_col, 0.32f));
  glow->set_mouse_filter(eng::MouseFilter::IGNORE);
  // 420 is half the glow's width of 840, which centres it across the screen.
  glow->set_position(Vec2(vs.x * 0.5f - 420, ins.top + 20));
  glow->set_size(Vec2(840, 320));

  auto* area = make_child<eng::MarginContainer>();
  area->set_name("alan");
  full(area);
  area->set_mouse_filter(eng::MouseFilter::IGNORE);
  area->set_margins(static_cast<int>(ins.left + 40), static_cast<int>(ins.top + 24), static_cast<int>(ins.right + 40),
                    static_cast<int>(ins.bottom + 24));
  auto* col = area->make_child<eng::VBoxContainer>();
  col->set_name("kolon");
  col->set_separation(UI::B_S);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);

  // The game row.
  auto* game = col->make_child<eng::HBoxContainer>();
  game->set_alignment(eng::BoxAlignment::CENTER);
  game->set_separation(UI::B_S);
  game->set_mouse_filter(eng::MouseFilter::IGNORE);
  const std::string task = text_of(data, "task");
  if (auto tex = OyunIci::rozet_tex(task, 52)) {
    auto* pic = game->make_child<eng::TextureRect>();
    pic->set_texture(tex);
    pic->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    pic->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    pic->set_custom_minimum_size(Vec2(52, 52));
    pic->set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  // Translated first and capitalised after, because the capitals would be a different lookup text.
  // Automatic translation is off since the label already holds its final text.
  auto* gname = game->add_child(UI::title(Dil::buyuk(Dil::t(text_of(data, "title"))), UI::FS_BUYUK, GOLD));
  gname->set_name("oyun");
  gname->set_auto_translate(false);

  // The headline, fitted and popping in.
  const float hw = vs.x - 80;
  // 80 is the sum of the two 40-pixel side margins, and the same `head` is measured and shown.
  baslik = col->add_child(UI::title(head, sigan_boy(head, 60, hw), head_col, true));
  baslik->set_name("baslik");
  anim::pivot_centre(baslik);
  baslik->set_scale(Vec2(1.6f, 1.6f));
  auto tw = baslik->create_tween();
  anim::out(anim::scale(tw, baslik, Vec2(1, 1), 0.35), eng::Trans::BACK);

  const float k = bekleme(data);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto* l = col->add_child(UI::label(lines[i], UI::FS_ORTA, UI::METIN, true));
    l->set_name("detay");
    l->set_auto_translate(false);
    l->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    anim::set_alpha(l, 0);
    auto lt = l->create_tween();
    // At full length the lines start to fade in at 0.2 and 0.35 seconds, before the first table
    // row at 0.45.
    anim::alpha(lt, l, 1.0f, 0.25)->set_delay((0.2 + 0.15 * static_cast<double>(i)) * k);
  }

  const std::string msg = ben_mesaji(data);
  // The rows share what the headline, the lines, the card and the bottom row leave.
  const float used = ins.top + ins.bottom + 48 + 60 + 88 + 40.0f * static_cast<float>(lines.size()) +
                     (msg.empty() ? 0.0f : 96.0f) + 100 + 6 * UI::B_S;
  // On a low screen the fixed parts can exceed the height; 0 then makes `satir_olcu` return its
  // smallest row instead of working with a negative space.
  const float avail = std::max(0.0f, vs.y - used);
  auto* mid = col->make_child<eng::VBoxContainer>();
  mid->set_name("orta");
  mid->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  mid->set_alignment(eng::BoxAlignment::CENTER);
  mid->set_separation(UI::B_L);
  mid->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (!items.empty()) {
    const auto [h, fs] = satir_olcu(avail, static_cast<int>(items.size()));
    auto* wrap = mid->make_child<eng::CenterContainer>();
    wrap->set_mouse_filter(eng::MouseFilter::IGNORE);
    satirlar = wrap->make_child<eng::VBoxContainer>();
    satirlar->set_name("satirlar");
    satirlar->set_separation(8);
    satirlar->set_custom_minimum_size(Vec2(std::min(900.0f, vs.x - 120), 0));
    satirlar->set_mouse_filter(eng::MouseFilter::IGNORE);
    for (const auto& r : items) {
      auto* rc = satirlar->add_child(_row(r, h, fs));
      // Hidden by alpha rather than left out, so the layout already holds the row's place when
      // `_reveal` slides it in.
      anim::set_alpha(rc, 0);
      row_ctrls_.push_back(rc);
    }
  }

  if (!msg.empty()) {
    // The sign of `mood` picks the card's colour here and its sound in `_reveal`: above zero good,
    // below zero bad, zero neutral. Keep the two in step.
    const Color kc = mood > 0 ? GREEN : mood < 0 ? RED : TEAL;
    auto* wrap = mid->make_child<eng::CenterContainer>();
    wrap->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* card = wrap->make_child<eng::PanelContainer>();
    card->set_name("sen");
    card->set_custom_minimum_size(Vec2(std::min(760.0f, vs.x - 120), 84));
    card->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto st = UI::flat(Color(kc.r * 0.25f, kc.g * 0.25f, kc.b * 0.25f, 0.85f), kc, 16);
    st->content_margin = {20, 10, 24, 10};
    card->add_theme_stylebox_override("panel", st);
    auto* hb = card->make_child<eng::HBoxContainer>();
    hb->set_separation(UI::B_M);
    hb->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* tag = hb->add_child(UI::title("SEN", 30, kc));
    tag->set_vertical_alignment(eng::VAlign::CENTER);
    // Leaves 140 pixels of the card for the tag, padding and gap: a 760-wide card gives the
    // message 620.
    const float mw = card->get_custom_minimum_size().x - 140;
    auto* ml = hb->add_child(UI::title(msg, sigan_boy(msg, 26, mw), Color(1, 1, 1)));
    ml->set_name("mesaj");
    ml->set_auto_translate(false);
    ml->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    ml->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    ml->set_vertical_alignment(eng::VAlign::CENTER);
    anim::pivot_centre(card);
    anim::set_alpha(card, 0);
    sen_kart = card;
  }

  // The bottom row.
  auto* bottom = col->make_child<eng::HBoxContainer>();
  bottom->set_name("alt");
  bottom->set_alignment(eng::BoxAlignment::CENTER);
  bottom->set_separation(UI::B_XL);
  bottom->set_mouse_filter(eng::MouseFilter::IGNORE);
  tamam = bottom->add_child(UI::button("TAMAM", "ana", UI::BTN_H, 28, "", 280));
  tamam->set_name("tamam");
  tamam->pressed.connect(this, [this] { kapat(); });
  const std::string next = text_of(data, "sonraki");
  if (!next.empty()) {
    auto* nb = bottom->make_child<eng::VBoxContainer>();
    nb->set_separation(-4);
    nb->set_mouse_filter(eng::MouseFilter::IGNORE);
    nb->add_child(UI::title("SIRADAKİ OYUN", 18, UI::METIN_SOLUK, true));
    auto* nl = nb->add_child(UI::title(Dil::buyuk(Dil::t(next)), UI::FS_BUYUK, GOLD, true));
    nl->set_name("sonraki");
    nl->set_auto_translate(false);
  }
  if (kalan > 0) {
    auto* badge = bottom->make_child<eng::PanelContainer>();
    badge->set_name("sayac");
    badge->set_custom_minimum_size(Vec2(76, 76));
    badge->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto st = UI::flat(Color(0, 0, 0, 0.55f), UI::AMBER, 38);
    st->content_margin = {0, 0, 0, 0};
    badge->add_theme_stylebox_override("panel", st);
    sayac = badge->add_child(UI::title(std::to_string(gosterilen), UI::FS_BUYUK, UI::AMBER, true));
    sayac->set_auto_translate(false);
    sayac->set_vertical_alignment(eng::VAlign::CENTER);
  }

  // The back key, the button and the countdown all end in `kapat`, which lets only the first of
  // them through.
  UI::geri_tusu(this, [this] { kapat(); });
  anim::set_alpha(this, 0);
  auto in = create_tween();
  anim::alpha(in, this, 1.0f, 0.2);
  _ses("anons", -6);
  _reveal();
}

// Queues the steps on one tween, with every wait scaled by `bekleme`. At factor 1 the rows come at
// 0.45, 0.57, 0.69 and so on, and the card 0.32 seconds after the last row.
void TurSonu::_reveal() {
  const double k = bekleme(data);
  auto tw = create_tween();
  tw->tween_interval(0.45 * k);
  for (eng::Control* rc : row_ctrls_) {
    tw->tween_callback([this, rc] {
      // Read when the row's turn comes, not while building, because the container sets the row's
      // place in between. The row then starts 50 pixels to the right and slides back to this spot.
      const Vec2 at = rc->get_position();
      rc->set_position(at + Vec2(50, 0));
      auto t = rc->create_tween();
      // Slide and fade run together on the row's own tween, so the outer one can go on to the next
      // row before this one has finished.
      t->set_parallel(true);
      anim::out(t->tween_property<Vec2>([rc] { return rc->get_position(); },
                                        [rc](const Vec2& p) { rc->set_position(p); }, at, 0.25),
                eng::Trans::CUBIC);
      anim::alpha(t, rc, 1.0f, 0.2);
      _ses("tik_ui", -8);
    });
    tw->tween_interval(0.12 * k);
  }
  if (sen_kart) {
    tw->tween_interval(0.2 * k);
    tw->tween_callback([this] {
      eng::Control* c = sen_kart;
      c->set_scale(Vec2(0.85f, 0.85f));
      auto t = c->create_tween();
      t->set_parallel(true);
      anim::out(anim::scale(t, c, Vec2(1, 1), 0.3), eng::Trans::BACK);
      anim::alpha(t, c, 1.0f, 0.2);
      if (mood > 0) _ses("odul", -4);
      else if (mood < 0) _ses("hata", -5, 0.85f);
      else _ses("parilti", -6);
    });
  }
}

void TurSonu::_process(double delta) {
  // Also keeps a screen without a countdown open until the player closes it.
  if (kapaniyor_ || kalan <= 0) return;
  kalan -= delta;
  // The tiny subtraction absorbs rounding left by the repeated deltas: 2.0000000001 should show 2,
  // not 3.
  const int n = std::max(0, static_cast<int>(std::ceil(kalan - 1e-9)));
  if (n != gosterilen) {
    gosterilen = n;
    if (sayac) sayac->set_text(std::to_string(n));
    // Ticks only when the number changes to 3, 2 or 1. A countdown starting at exactly 3 therefore
    // ticks at 2 and 1, and a long frame that skips a number skips its tick too.
    if (n >= 1 && n <= 3) {
      tikler.push_back(n);
      _ses("tik", -10);
    }
  }
  if (kalan <= 0) kapat();
}

// The flag is set before anything else, so later calls do nothing and `closed` is emitted at most
// once. It also stops the countdown in `_process` during the fade.
void TurSonu::kapat() {
  if (kapaniyor_) return;
  kapaniyor_ = true;
  // The back-key stack passes over a closing screen.
  set_extra("_kapaniyor", true);
  // During the fade the screen no longer takes the mouse.
  set_mouse_filter(eng::MouseFilter::IGNORE);
  // Outside the tree no fade is started; the signal and the release follow at once.
  if (!is_inside_tree()) {
    closed.emit();
    queue_free();
    return;
  }
  auto tw = create_tween();
  anim::alpha(tw, this, 0.0f, 0.2);
  // Listeners hear `closed` only after the 0.2-second fade, and before the screen asks to be
  // freed.
  tw->tween_callback([this] {
    closed.emit();
    queue_free();
  });
}
