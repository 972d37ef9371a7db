// The store's card kit and its request wait.
#include "scripts/store/character.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/core/math_constants.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;

// Takes the colour by value, so shared toolkit colours such as UI::AMBER stay as they are.
Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Card parts sit on top of the button that owns them; ignoring the mouse lets a press reach that
// button.
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }

// The preset writes all four offsets, so any set_offset that insets or widens a control has to
// come after this call.
void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

// A radial glow filling `parent`, its top `top` below the parent's top and its bottom `below`
// past the parent's bottom.
void glow_in(eng::Control* parent, const Color& color, float alpha, float top, float below) {
  auto* g = parent->add_child(Character::_glow(color, alpha));
  ignore(g);
  full(g);
  g->set_offset(eng::SIDE_TOP, top);
  g->set_offset(eng::SIDE_BOTTOM, below);
}

// Skin colour of a look: the catalog's palette at its "ten" (index 1 when absent).
Color skin_of(const nlohmann::json& look) {
  // A look that is no object, or whose "ten" is missing or not an integer, keeps index 1. An
  // integer out of range is clamped to the nearest end of the palette, so -4 gives entry 0.
  int i = 1;
  if (look.is_object() && look.contains("ten") && look["ten"].is_number_integer()) i = look["ten"].get<int>();
  i = std::clamp(i, 0, static_cast<int>(Catalog::SKIN.size()) - 1);
  return Color::html(std::string(Catalog::SKIN[i]));
}

}  // namespace

// --- tables ----------------------------------------------------------------------------------------

const std::map<std::string, std::string>& Character::CAT_ICONS() {
  // Built on the first call and shared afterwards. Several keys may name one icon, as "sac" and
  // "sac_renk" do.
  static const std::map<std::string, std::string> t = {
      {"vitrin", "deal"},       {"setler", "gift"},   {"sandik", "chest"},    {"govde", "profile"},
      {"ten", "skin"},          {"sac", "hair"},      {"sac_renk", "hair"},   {"sakal", "beard"},
      {"kiyafet", "outfit"},    {"aksesuar", "accessory"}, {"sapka", "hat"}, {"dovme", "tattoo"},
      {"hareket", "emote"}};
  return t;
}

std::string Character::cat_icon(const std::string& key) {
  auto it = CAT_ICONS().find(key);
  return it == CAT_ICONS().end() ? "chest" : it->second;
}

// --- the item card -----------------------------------------------------------------------------------

namespace {

}  // namespace

std::unique_ptr<eng::PanelContainer> Character::_selection_frame() {
  auto sel = std::make_unique<eng::PanelContainer>();
  sel->set_name("sel");
  // The style object is made anew for each frame, so the border and shadow changes below touch
  // this frame alone.
  auto s = UI::flat(with_alpha(UI::AMBER, 0.22f), with_alpha(UI::AMBER, 0.95f), UI::R_ORTA,
                    with_alpha(UI::AMBER, 0.5f));
  s->set_border_width_all(3);
  s->shadow_size = 16;
  sel->add_theme_stylebox_override("panel", s);
  full(sel.get());
  // Pushes each edge 3 px outwards, the width of the border, so the frame shows around the card
  // instead of under it.
  for (auto side : {eng::SIDE_LEFT, eng::SIDE_TOP}) sel->set_offset(side, -3);
  for (auto side : {eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) sel->set_offset(side, 3);
  ignore(sel.get());
  // Starts hidden; set_card_selected switches it later through the card's "sel" attachment.
  sel->hide();
  return sel;
}

namespace {

// The placeholder icon hides itself once the picture beside it has a texture.
class PicWatch : public eng::TextureRect {
 public:
  eng::Ref<eng::Control> placeholder;

 protected:
  void _draw() override {
    // The picture may arrive long after the card was built, so the check runs at each draw. The
    // placeholder is held by reference and may already be gone.
    if (get_texture())
      if (auto* p = placeholder.get()) p->hide();
    eng::TextureRect::_draw();
  }
};

}  // namespace

// Press feel shared by cards: a quick shrink, then an overshooting return.
static void press_feel(eng::Button* b, float to) {
  // Scaling works around the pivot; without centring it the card would shrink towards a corner.
  anim::pivot_centre(b);
  // The handlers keep a checked reference rather than the raw pointer, because a press can lead to
  // a rebuild that frees the button.
  eng::Ref<eng::Button> ref(b);
  b->button_down.connect(b, [ref, to] {
    auto* c = ref.get();
    if (!c) return;
    auto tw = c->create_tween();
    anim::scale(tw, c, Vec2(to, to), 0.06);
  });
  b->button_up.connect(b, [ref] {
    auto* c = ref.get();
    if (!c) return;
    auto tw = c->create_tween();
    anim::out(anim::scale(tw, c, Vec2(1, 1), 0.16), eng::Trans::BACK);
  });
}

std::unique_ptr<eng::Button> Character::item_card(const std::string& cat, const std::string& id,
                                                  const std::string& title, const std::string& rarity,
                                                  Thumbs* thumbs, const Json& look, float h) {
  auto b = std::make_unique<eng::Button>();
  b->set_focus_mode(eng::FocusMode::NONE);
  b->set_custom_minimum_size(Vec2(0, h));
  b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto empty = std::make_shared<eng::StyleBoxEmpty>();
  // Blanks the button's look in all five states, leaving the rarity frame and the selection frame
  // as what the player sees.
  for (const char* st : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(st, empty);
  // The card carries its own category and id, so code holding just the button can tell which item
  // it stands for.
  b->set_extra("kat", cat);
  b->set_extra("id", id);

  auto* sel = b->add_child(_selection_frame());
  // Parts are hung on the button as node references under fixed names. set_card_selected looks up
  // "sel"; renaming a key here breaks such lookups without a build error.
  b->set_meta("sel", eng::NodeRef(sel));

  auto* frame = b->add_child(UI::card_frame(rarity, Vec2(0, h)));
  full(frame);
  ignore(frame);
  auto* col = frame->make_child<eng::VBoxContainer>();
  col->set_separation(0);
  ignore(col);

  auto* pic = col->make_child<eng::Control>();
  pic->set_name("pic");
  pic->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  pic->set_clip_contents(true);
  ignore(pic);
  b->set_meta("pic", eng::NodeRef(pic));
  // The glow starts 30 px down and runs 40 px past the bottom; the clipping set on the picture
  // area cuts off what sticks out. A card without rarity gets the muted text colour.
  glow_in(pic, rarity.empty() ? UI::METIN_SOLUK : UI::rarity_color(rarity), 0.32f, 30, 40);
  auto* ph = pic->add_child(UI::icon(cat_icon(cat), 56));
  ph->set_name("yer_tutucu");
  ph->set_modulate(with_alpha(Color(1, 1, 1), 0.4f));
  ph->set_anchors_preset(eng::LayoutPreset::CENTER);
  // Offsets count from the centre anchor: 28 px each way makes the 56 px icon's square.
  ph->set_offset(eng::SIDE_LEFT, -28);
  ph->set_offset(eng::SIDE_TOP, -28);
  ph->set_offset(eng::SIDE_RIGHT, 28);
  ph->set_offset(eng::SIDE_BOTTOM, 28);
  ignore(ph);

  auto* thumb = pic->make_child<PicWatch>();
  thumb->set_name("thumb");
  thumb->placeholder = ph;
  thumb->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  thumb->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  ignore(thumb);
  b->set_meta("thumb", eng::NodeRef(thumb));

  // A real tattoo is drawn as ink on a skin-coloured disc and needs no rendered thumbnail. The id
  // "yok" and an empty id take the ordinary branch.
  if (cat == "dovme" && id != "yok" && !id.empty()) {
    const Color skin = skin_of(look);
    auto* disc = pic->make_child<eng::Panel>();
    disc->set_name("disk");
    // The corner radius equals half of the 104 px side set below, which turns the square panel
    // into a circle. Change 52 in all of these places together.
    auto ds = UI::flat(skin, skin.darkened(0.3f), 52);
    ds->set_border_width_all(3);
    disc->add_theme_stylebox_override("panel", ds);
    disc->set_anchors_preset(eng::LayoutPreset::CENTER);
    disc->set_offset(eng::SIDE_LEFT, -52);
    disc->set_offset(eng::SIDE_TOP, -52);
    disc->set_offset(eng::SIDE_RIGHT, 52);
    disc->set_offset(eng::SIDE_BOTTOM, 52);
    ignore(disc);
    // The disc was added after the picture; moving it to the picture's index puts it before the
    // picture in child order, so the ink lies over the skin.
    pic->move_child(disc, thumb->get_index());
    thumb->set_anchors_preset(eng::LayoutPreset::CENTER);
    // A 92 px picture on the 104 px disc leaves 6 px of skin on each side.
    thumb->set_offset(eng::SIDE_LEFT, -46);
    thumb->set_offset(eng::SIDE_TOP, -46);
    thumb->set_offset(eng::SIDE_RIGHT, 46);
    thumb->set_offset(eng::SIDE_BOTTOM, 46);
    thumb->set_texture(ModelBody::ink_texture(id));
    ph->hide();
  } else {
    full(thumb);
    thumb->set_material(_fade_material());
    // The request is handed the picture control to fill. Without a thumbnail maker or an id
    // nothing is requested, and the placeholder icon stays.
    if (thumbs && !id.empty()) thumbs->request(look, cat, id, thumb);
  }

  auto* t = col->add_child(UI::title(title, 17, UI::METIN, true));
  t->set_name("ad");
  t->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  t->set_clip_contents(true);
  eng::Ref<eng::Label> tref(t);
  // The label's width is not known until layout has run and changes with the grid, so the title is
  // fitted again at each resize, with 4 px to spare.
  t->resized.connect(t, [tref] {
    if (auto* l = tref.get()) UI::sigdir(l, l->get_size().x - 4);
  });

  auto* foot = col->make_child<eng::HBoxContainer>();
  foot->set_name("foot");
  foot->set_alignment(eng::BoxAlignment::CENTER);
  foot->set_separation(4);
  // The reserved height keeps the title at the same level whether or not the foot is filled; a
  // default price row's 24 px icon fits in it.
  foot->set_custom_minimum_size(Vec2(0, 28));
  ignore(foot);
  b->set_meta("foot", eng::NodeRef(foot));

  press_feel(b.get(), 0.95f);
  return b;
}

void Character::set_card_selected(eng::Control* b, bool on) {
  // A card without the attachment is left alone: the cast then gives null.
  if (auto* s = dynamic_cast<eng::Control*>(UI::part(b, "sel"))) s->set_visible(on);
}

void Character::card_lock(eng::Control* b) {
  auto* k = b->add_child(UI::icon("kilit", 30));
  k->set_name("kilit");
  ignore(k);
  k->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  // Right-anchored offsets are negative: from -50 to -20 is a 30 px wide icon ending 20 px inside
  // the card's right edge.
  k->set_offset(eng::SIDE_LEFT, -50);
  k->set_offset(eng::SIDE_RIGHT, -20);
  k->set_offset(eng::SIDE_TOP, 18);
  k->set_offset(eng::SIDE_BOTTOM, 48);
}

void Character::card_heart(eng::Control* b) {
  auto* h = b->make_child<Heart>();
  h->set_name("kalp");
  h->on = true;
  h->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  // Same size and height as the lock but further left: the heart ends at -54 and the lock starts
  // at -50, so a card can show both.
  h->set_offset(eng::SIDE_LEFT, -84);
  h->set_offset(eng::SIDE_RIGHT, -54);
  h->set_offset(eng::SIDE_TOP, 18);
  h->set_offset(eng::SIDE_BOTTOM, 48);
}

// Appends to a box the caller provides, such as a card's "foot". `enough` changes just the colour
// of the number; whether a purchase is allowed is not decided here.
void Character::price_row(eng::Control* box, int price, bool enough, int size) {
  auto* ic = box->add_child(UI::icon("elmas", static_cast<float>(size + 4)));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  ignore(ic);
  auto* l = box->add_child(UI::title(Ekran::sayi(price), size, enough ? UI::ELMAS : UI::KIRMIZI.lightened(0.25f)));
  l->set_name("fiyat");
  l->set_auto_translate(false);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
}

namespace {

// A red bar across the middle of its label, 2 px past the text on each side.
class Strike : public eng::Control {
 protected:
  void _draw() override {
    const Vec2 s = get_size();
    // For a 40 by 20 label the bar starts at x -2, y 8.5 and measures 44 by 3, so it ends 2 px
    // past the text and is centred on its height.
    draw_rect(eng::Rect2(Vec2(-2, s.y / 2 - 1.5f), Vec2(s.x + 4, 3)), UI::KIRMIZI);
  }
  // The bar is computed from the size, so a new size needs a new drawing.
  void _resized() override { queue_redraw(); }
};

}  // namespace

std::unique_ptr<eng::Label> Character::_old_price(int n, int size) {
  auto l = UI::title(Ekran::sayi(n), size, UI::METIN_SOLUK);
  l->set_name("eski_fiyat");
  l->set_auto_translate(false);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* bar = l->make_child<Strike>();
  full(bar);
  ignore(bar);
  return l;
}

void Character::_ribbon(eng::Control* parent, int off, int size) {
  auto* p = parent->make_child<eng::PanelContainer>();
  p->set_name("kurdele");
  auto s = UI::flat(UI::KIRMIZI, Color::html("#ffb3a8"), UI::R_KUCUK);
  s->content_margin = {10, 2, 10, 2};
  s->shadow_size = 4;
  p->add_theme_stylebox_override("panel", s);
  p->set_position(Vec2(14, 16));
  p->set_rotation(-0.1f);
  ignore(p);
  char buf[32];
  // The format itself is translated, so each translation must keep a single integer conversion for
  // `off`; 25 gives "-%25" with the key's own format. The result is already final, hence no
  // auto-translation on the label.
  std::snprintf(buf, sizeof buf, Dil::t("-%%%d").c_str(), off);
  auto* l = p->add_child(UI::title(buf, size, Color(1, 1, 1), true));
  l->set_auto_translate(false);
  ignore(l);
}

std::unique_ptr<eng::HBoxContainer> Character::gem_widget() {
  auto row = std::make_unique<eng::HBoxContainer>();
  row->set_name("elmas_sayac");
  row->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* area = row->make_child<eng::Control>();
  area->set_custom_minimum_size(Vec2(170, UI::DOKUNMA));
  auto* c = area->add_child(UI::counter("elmas", "0", 44));
  full(c);
  c->set_offset(eng::SIDE_TOP, 6);
  c->set_offset(eng::SIDE_BOTTOM, -6);
  if (auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(c->get_theme_stylebox("panel"))) {
    // The theme's style may be shared with other counters, so a copy is changed and set as an
    // override on this one.
    auto s2 = std::make_shared<eng::StyleBoxFlat>(*s);
    s2->content_margin[2] = 22;
    c->add_theme_stylebox_override("panel", s2);
  }
  if (auto* l = dynamic_cast<eng::Label*>(c->find_child("label"))) {
    l->set_font_color(UI::ELMAS);
    l->set_font_size(26);
    l->set_auto_translate(false);
    l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    // The caller updates the number through this attachment. It is missing when the counter has no
    // child named "label".
    row->set_meta("label", eng::NodeRef(l));
  }
  return row;
}

std::unique_ptr<eng::TextureRect> Character::_glow(const Color& color, float alpha) {
  static std::map<std::string, std::shared_ptr<eng::Texture>> made;
  char key[64];
  // The key rounds to three decimals, so colours that differ by less than that can share one
  // texture. Both the colour's own alpha and the strength are part of it.
  std::snprintf(key, sizeof key, "%.3f %.3f %.3f %.3f %.3f", color.r, color.g, color.b, color.a, alpha);
  auto it = made.find(key);
  if (it == made.end()) {
    // The first request for a key returns the toolkit's own control and keeps its texture; later
    // ones wrap that texture in a new control, which must set its size, stretch and mouse modes
    // itself.
    auto first = Ekran::glow(color, alpha);
    made[key] = first->get_texture();
    return first;
  }
  auto r = std::make_unique<eng::TextureRect>();
  r->set_texture(it->second);
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  r->set_mouse_filter(eng::MouseFilter::IGNORE);
  return r;
}

eng::CanvasMaterialPtr Character::_fade_material() {
  // One material serves every card picture, so changing it on one card would change them all.
  static const eng::CanvasMaterialPtr m = [] {
    auto mat = std::make_shared<eng::CanvasMaterial>("COLOR.a *= smoothstep(1.0, 0.72, UV.y);");
    // The same fade for drawing on the CPU; keep its edges equal to those in the shader text.
    // Alpha is full down to 72% of the height and zero at the bottom: at uv.y 0.86, t is 0.5 and
    // the factor 0.25 * 2 = 0.5.
    mat->cpu_fragment = [](const Color& c, Vec2 uv, Vec2) {
      const float e0 = 1.0f, e1 = 0.72f;
      const float t = std::clamp((uv.y - e0) / (e1 - e0), 0.0f, 1.0f);
      Color out = c;
      out.a *= t * t * (3.0f - 2.0f * t);
      return out;
    };
    return mat;
  }();
  return m;
}

std::string Character::tr_upper(std::string_view s) {
  // Translation comes first, because the letters to replace are those of the translated text.
  std::string t = Dil::t(s);
  // Turkish pairs i with İ and ı with I, unlike the common rule that turns i into I. Both are
  // replaced before the general upper-casing: "kırık iki" becomes "kIrIk İkİ" here.
  if (Dil::tr_mi()) {
    std::string r;
    for (std::size_t i = 0; i < t.size();) {
      if (t[i] == 'i') {
        r += "İ";
        ++i;
      } else if (t.compare(i, 2, "ı") == 0) {
        r += "I";
        // The dotless ı takes two bytes in UTF-8. Other bytes are copied one by one, which keeps
        // multi-byte letters intact.
        i += 2;
      } else {
        r += t[i++];
      }
    }
    t = std::move(r);
  }
  return Dil::buyuk(t);
}

eng::Label* Character::_fixed(eng::Label* l, const std::string& text) {
  // Null passes through, so a failed label lookup can be handed in directly, as _toast does.
  if (!l) return l;
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

eng::Control* Character::_toast(const std::string& text, float sure, const std::string& kind, bool hazir) {
  // A ready text is kept out of the toast's constructor call and put on its label afterwards by
  // _fixed, so it is not translated a second time.
  eng::Control* t = UI::toast(hazir ? std::string() : text, nullptr, sure, kind);
  if (hazir && t) _fixed(t->find_child_of_type<eng::Label>(), text);
  return t;
}

// --- the heart -------------------------------------------------------------------------------------

std::vector<Vec2> Character::Heart::points(Vec2 sz) {
  // The curve below is 32 units wide, so dividing the shorter side by 36 leaves a margin of 2
  // units on each side for the line.
  const float k = std::min(sz.x, sz.y) / 36.0f;
  const Vec2 c = sz / 2.0f;
  std::vector<Vec2> p;
  p.reserve(40);
  // The last point does not repeat the first, which gives the fill a polygon without a duplicate
  // corner; _draw closes the outline itself.
  for (int i = 0; i < 40; ++i) {
    const float t = 2.0f * eng::PI<float> * static_cast<float>(i) / 40.0f;
    const float s = std::sin(t);
    const float x = 16.0f * s * s * s;
    // Negated because y grows downwards on screen; the 2.5 shift centres the heart vertically. In
    // a 72 by 72 control k is 2: i = 0 gives the notch at (36, 21), i = 20 the tip at (36, 65).
    const float y = -(13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t)) - 2.5f;
    p.push_back(c + Vec2(x, y) * k);
  }
  return p;
}

void Character::Heart::_draw() {
  const Vec2 sz = get_size();
  std::vector<Vec2> p = points(sz);
  const float k = std::min(sz.x, sz.y) / 36.0f;
  if (on) draw_colored_polygon(p, color);
  // Closes the line back to its start; it has to follow the fill, which uses the open list.
  p.push_back(p.front());
  // The line grows with the heart but is at least 2 px wide: the 30 px card heart gets about 2.2
  // px.
  draw_polyline(p, on ? color : Color::html("#f3ead8"), std::max(2.0f, 2.6f * k), true);
}

// --- the request wait ------------------------------------------------------------------------------

namespace {

std::int64_t clock_ms() {
  // A clock set on Account takes precedence. The fallback is steady, so changing the system time
  // cannot stretch or cut a wait; its values are useful just as differences.
  if (Account::saat) return static_cast<std::int64_t>(Account::saat());
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

eng::Task<Character::Sonuc> Character::islem_bekle(eng::Node* host, Account* account, Json d, std::string cevap) {
  // The host and the account can be freed while this coroutine is suspended, so both are held as
  // checked references from the start. The request and answer name are parameters by value for the
  // same reason.
  eng::NodeRef h(host);
  eng::Ref<Account> acc(account);
  if (!acc || !acc->connected) co_return Sonuc{false, Json{{"m", "Sunucuya bağlanılamadı"}}};
  // One awaited answer type: a second wait sends only after the running one has returned.
  while (_bekleyen > 0) {
    co_await eng::next_frame();
    // Time spent queueing here does not count towards the ten seconds, which start after sending.
    if (!h || !acc) co_return Sonuc{false, Json{{"m", "Sunucu yanıt vermedi"}}};
  }
  // The connection may have dropped while queueing. This exit comes before the counter is raised,
  // so it has nothing to undo.
  if (!acc->connected) co_return Sonuc{false, Json{{"m", "Sunucuya bağlanılamadı"}}};
  // Nothing suspends between leaving the loop and this line, so two queued waits cannot both slip
  // through. Keep it free of co_await.
  ++_bekleyen;
  struct Biter {
    // Lowers the counter on every exit, also when the suspended task is destroyed. Being declared
    // before `listening`, it is destroyed after it, so the next wait starts once this one has
    // stopped listening.
    ~Biter() { --Character::_bekleyen; }
  } biter;
  // Shared by the coroutine and the callback, each holding its own pointer. The first answer is
  // kept and later ones are ignored.
  auto result = std::make_shared<std::optional<Sonuc>>();
  // Stops listening however the wait ends, also when its task is dropped with its owner.
  struct Listening {
    eng::Ref<Account> acc;
    eng::ConnectionId id;
    ~Listening() {
      if (acc) acc->islem_sonuc.disconnect(id);
    }
  } listening{acc, acc->islem_sonuc.connect([result](bool ok, Json r) {
    if (!*result) *result = Sonuc{ok, std::move(r)};
  })};
  // Sent after the listener is connected, so an answer that arrives during this very call is not
  // lost.
  acc->islem(d, cevap);
  const std::int64_t t0 = clock_ms();
  while (!*result && h && acc && static_cast<double>(clock_ms() - t0) < BEKLEME_MS) co_await eng::next_frame();
  // Tests the answer and not the reason the loop ended, so a result that came in on the last frame
  // still counts. With a start at 5000, 14999 waits on and 15000 ends the wait.
  if (!*result) co_return Sonuc{false, Json{{"m", "Sunucu yanıt vermedi"}}};
  co_return std::move(**result);
}
